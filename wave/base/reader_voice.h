// What a reader says as it goes, as values: its failure (once: the walk or the read stops
// there), its verbose notes, and its two questions, through the caller's functions.
#pragma once

#include "wavetools/error.hpp"

#include <string>

struct reader_voice {
    void (*fail)(void* user, const wavetools::error& e) = nullptr; // null: said nowhere
    void (*note)(void* user, const wavetools::header_note& n) = nullptr;
    // A question: true goes on (as the answer 1 does), false stops. Null: it stops.
    bool (*ask)(void* user, const wavetools::question& q) = nullptr;
    void* user = nullptr;
};

// A voice that keeps the first failure in *e and stops at any question.
reader_voice voice_into(wavetools::error* e);

namespace wave_detail
{

// An error of `code` and `what`, its facts to be filled in before it is raised.
wavetools::error fault_of(wavetools::errc code, wavetools::fault what);

// The error with its English words, for a refusal that is kept rather than raised.
wavetools::error with_words(wavetools::error e);

// Each gives the value its English words, then hands it to the voice.
void raise(const reader_voice& v, wavetools::error e);
void note(const reader_voice& v, wavetools::header_note n);
bool ask(const reader_voice& v, wavetools::question q);

// The failure of a field the input ended inside, at byte `offset`.
void raise_cut_header(const reader_voice& v, wavetools::header_field field, std::uint64_t offset);
// Memory ran out.
void raise_no_memory(const reader_voice& v);

// A tag's four bytes as a C string.
void copy_tag(char (&to)[5], const unsigned char* tag);

} // namespace wave_detail
