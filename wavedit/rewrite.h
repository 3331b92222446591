// What wavedit's commands that write a file again share: the frames copied through the
// library's writer in the type that keeps them, a writer's options like a reader's file, and
// the failure said on standard error.
#pragma once

#include "wavetools/reader.hpp"
#include "wavetools/writer.hpp"

#include <cstdint>
#include <string>

// "wavedit: PATH: WHY" on standard error; false.
bool fail(const char* path, const std::string& why);

// The frames of `r` (at most `most`) into `w`: doubles for float files, int32 for integers
// (left-justified, so that every width passes whole). False, said, on an error.
bool copy_frames(wavetools::reader& r, wavetools::writer& w, const char* in, const char* out,
                 std::uint64_t most = UINT64_MAX);

// The writer's format of the reader's, where no option asks another.
wavetools::sample_format same_format(const wavetools::format_info& f);

// A file whose samples the writer writes again to the byte: PCM and float of whole bytes.
bool rewrites_exactly(const wavetools::format_info& f);

// A writer's options for the file a reader reads, as it is (floats at the reader's scale).
wavetools::writer_options options_like(const wavetools::reader& r);

// A reader of a path, or of the standard input for "-".
wavetools::reader open_input(const char* path, bool partial);
