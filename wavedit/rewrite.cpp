// The frames copied through the writer, and a writer's options like a reader's file.
#include "rewrite.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

using wavetools::sample_format;

bool fail(const char* path, const std::string& why)
{
    std::fprintf(stderr, "wavedit: %s: %s\n", path, why.c_str());
    return false;
}

// The frames of `r` into `w`, in the type that keeps them: doubles for float files, int32
// for integers (left-justified, so that every width passes whole).
bool copy_frames(wavetools::reader& r, wavetools::writer& w, const char* in, const char* out,
                 std::uint64_t most)
{
    const std::size_t channels = r.format().channels;
    constexpr std::size_t block = 4096;
    const auto copy = [&](auto* frames) {
        while (most > 0) {
            const std::size_t n = r.read(frames, std::size_t(std::min<std::uint64_t>(block, most)));
            if (n == 0)
                return true;
            if (!w.write(frames, n))
                return fail(out, w.error().message);
            most -= n;
        }
        return true;
    };
    if (r.format().values == wavetools::value_type::float32 ||
        r.format().values == wavetools::value_type::float64) {
        std::vector<double> frames(block * channels);
        if (!copy(frames.data()))
            return false;
    } else {
        std::vector<std::int32_t> frames(block * channels);
        if (!copy(frames.data()))
            return false;
    }
    if (r.error())
        return fail(in, r.error().message);
    return true;
}

// The writer's format of the reader's, where no option asks another.
sample_format same_format(const wavetools::format_info& f)
{
    using wavetools::encoding;
    switch (f.encoding) {
    case encoding::pcm_unsigned:
        return sample_format::pcm_u8;
    case encoding::ieee_float:
        return f.bits > 32 ? sample_format::float64 : sample_format::float32;
    case encoding::mu_law:
        return sample_format::mu_law;
    case encoding::a_law:
        return sample_format::a_law;
    case encoding::ima_adpcm:
        return sample_format::ima_adpcm;
    case encoding::ms_adpcm:
        return sample_format::ms_adpcm;
    case encoding::gsm610:
        return sample_format::gsm610;
    default:
        return f.bits <= 16   ? sample_format::pcm_16
               : f.bits <= 24 ? sample_format::pcm_24
                              : sample_format::pcm_32;
    }
}

// Whether the writer writes the file's samples again to the byte: PCM of 8, 16, 24 and 32
// bits and float, little-endian.
bool rewrites_exactly(const wavetools::format_info& f)
{
    using wavetools::encoding;
    const bool pcm = f.encoding == encoding::pcm_unsigned || f.encoding == encoding::pcm_signed ||
                     f.encoding == encoding::ieee_float;
    return pcm && !f.big_endian && f.block_align == f.channels * ((f.bits + 7) / 8) &&
           (f.bits == 8 || f.bits == 16 || f.bits == 24 || f.bits == 32 || f.bits == 64);
}

// A writer's options for the file a reader reads, as it is.
wavetools::writer_options options_like(const wavetools::reader& r)
{
    wavetools::writer_options o;
    o.channels = r.format().channels;
    o.rate = r.format().rate;
    o.format = same_format(r.format());
    o.frames = r.frames();
    o.channel_mask = r.format().channel_mask;
    o.floats = wavetools::float_scaling::full_scale;
    return o;
}

wavetools::reader open_input(const char* path, bool partial)
{
    wavetools::reader_options o;
    o.partial = partial;
    if (std::strcmp(path, "-") == 0)
        return wavetools::reader::open_file(stdin, o);
    return wavetools::reader::open(path, o);
}
