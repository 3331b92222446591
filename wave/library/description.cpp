// The public header report: a source opened as the reader opens it, walked by the module's
// report.
#include "wavetools/description.hpp"

#include "base/error_text.h"
#include "base/printable_text.h"
#include "description/wave_description.h"
#include "library/sources.h"

#include <cmath>
#include <cstdio>
#include <iterator>
#include <new>

namespace wavetools
{

namespace
{

using wavetools::fault;

// Shared body of the four describe functions: open gets an error to fill and returns the source.
// These are noexcept, so whatever is thrown has to end here as an error value.
template <typename Open>
wavetools::error described(Open open, description& d, const describe_options& options) noexcept
{
    try {
        wavetools::error failure;
        // Held in a local so that the source outlives the walk that reads its input.
        const wave_detail::source_stream source = open(failure);
        if (!source.opened)
            return failure;
        // A chunk cut short before the data raises its failure and the walk goes on: the
        // description holds it as its refusal.
        if (describe_wave(source.input, wave_input::regular_file, d, options, &failure))
            return {};
        // A failed walk that left no error of its own is reported as a read failure, so that
        // failure never looks like success.
        return failure ? failure : wave_detail::worded(errc::read_failed, fault::none);
    } catch (...) {
        return wave_detail::worded(errc::no_memory, fault::no_memory);
    }
}

} // namespace

wavetools::error describe(const char* path, description& d,
                          const describe_options& options) noexcept
{
    return described([path](wavetools::error& m) { return wave_detail::open_path_source(path, m); },
                     d, options);
}

wavetools::error describe_file(std::FILE* file, description& d,
                               const describe_options& options) noexcept
{
    return described([file](wavetools::error& m) { return wave_detail::open_file_source(file, m); },
                     d, options);
}

wavetools::error describe_memory(const void* data, std::size_t size, description& d,
                                 const describe_options& options) noexcept
{
    return described(
        [data, size](wavetools::error& m) {
            return wave_detail::open_memory_source(data, size, m);
        },
        d, options);
}

wavetools::error describe_io(const io_functions& io, description& d,
                             const describe_options& options) noexcept
{
    return described([&io](wavetools::error& m) { return wave_detail::open_io_source(io, m); }, d,
                     options);
}

// bits matters only for the integer and float encodings, and byte order is named only for floats
// and signed integers: 24 bits big-endian gives "24-bit signed integer, big-endian". An empty
// string means that memory ran out.
std::string to_string(encoding e, std::uint16_t bits, bool big_endian) noexcept
{
    try {
        switch (e) {
        case encoding::mu_law:
            return "mu-law";
        case encoding::a_law:
            return "A-law";
        case encoding::ima_adpcm:
            return "IMA ADPCM";
        case encoding::ms_adpcm:
            return "MS ADPCM";
        case encoding::gsm610:
            return "GSM 6.10";
        case encoding::ieee_float:
            return std::to_string(bits) + "-bit float" + (big_endian ? ", big-endian" : "");
        case encoding::pcm_unsigned:
            return std::to_string(bits) + "-bit unsigned integer";
        case encoding::pcm_signed:
            break;
        }
        return std::to_string(bits) + "-bit signed integer" + (big_endian ? ", big-endian" : "");
    } catch (...) {
        return {};
    }
}

namespace
{

struct format_entry {
    std::uint16_t code;
    const char* name;
};

constexpr format_entry format_names[] = {
    {1, "integer PCM"},     {2, "MS ADPCM"},      {3, "IEEE float"},    {6, "A-law"},
    {7, "mu-law"},          {17, "IMA ADPCM"},    {49, "GSM 6.10"},     {64, "G.721 ADPCM"},
    {80, "MPEG"},           {85, "MPEG layer 3"}, {100, "G.726 ADPCM"}, {0xF1AC, "FLAC"},
    {0xFFFE, "EXTENSIBLE"},
};

// The index is the bit number in the speaker mask, so the order must not change: bit 3 is LFE.
constexpr const char* speaker_names_of_bits[] = {"FL",  "FR",  "FC",  "LFE", "BL",  "BR",
                                                 "FLC", "FRC", "BC",  "SL",  "SR",  "TC",
                                                 "TFL", "TFC", "TFR", "TBL", "TBC", "TBR"};

} // namespace

// The result points to a string literal, which the caller may keep and must not free.
const char* format_tag_name(std::uint16_t code) noexcept
{
    for (const format_entry& f : format_names)
        if (f.code == code)
            return f.name;
    return "unknown";
}

// Overwrites all five figures and the version, even where every figure ends up unset.
void set_bext_loudness(bext_fields& bext, const loudness_figures& loudness) noexcept
{
    // Figures are stored as whole hundredths: -23.04 becomes -2304. The finite test is needed
    // because NaN passes both range comparisons and would reach the cast; 32767 is turned down
    // although it would fit.
    const auto hundredths = [&](double figure) -> std::optional<std::int16_t> {
        const double h = std::round(figure * 100);
        if (loudness.too_short || !std::isfinite(h) || h < -32768 || h > 32766)
            return std::nullopt;
        return std::int16_t(h);
    };
    bext.version = 2;
    bext.loudness_value = hundredths(loudness.integrated);
    bext.loudness_range = hundredths(loudness.range);
    bext.max_true_peak_level = hundredths(loudness.true_peak);
    bext.max_momentary_loudness = hundredths(loudness.max_momentary);
    bext.max_short_term_loudness = hundredths(loudness.max_short_term);
}

std::string duration_text(std::uint64_t frames, std::uint32_t rate) noexcept
{
    if (rate == 0)
        return {};
    std::uint64_t seconds = frames / rate;
    // Only the remainder is multiplied by 1000; it is below a 32-bit rate, so the product fits 64
    // bits, which frames * 1000 might not. Adding half the rate rounds to the nearest millisecond.
    std::uint64_t ms = ((frames % rate) * 1000 + rate / 2) / rate;
    // Rounding can reach a full second: 44099 frames at 44100 Hz give 1000 ms, which is carried
    // over to print 00:00:01.000 and not a four-digit fraction.
    if (ms == 1000) {
        ++seconds;
        ms = 0;
    }
    char text[64];
    // Two digits is a minimum width, so 100 hours or more simply print longer; even the largest
    // frame count fits the buffer.
    std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu.%03llu",
                  static_cast<unsigned long long>(seconds / 3600),
                  static_cast<unsigned long long>(seconds / 60 % 60),
                  static_cast<unsigned long long>(seconds % 60),
                  static_cast<unsigned long long>(ms));
    try {
        return text;
    } catch (...) {
        return {};
    }
}

// Names come in rising bit order: 0x3F gives FL, FR, FC, LFE, BL, BR. Bits past the table are
// skipped, so the list can be shorter than the number of bits set.
std::vector<std::string> speaker_names(std::uint32_t mask) noexcept
{
    std::vector<std::string> names;
    try {
        for (std::size_t bit = 0; bit < std::size(speaker_names_of_bits); ++bit)
            if ((mask >> bit & 1u) != 0)
                names.emplace_back(speaker_names_of_bits[bit]);
    } catch (...) {
        // A partly filled list would pass for a complete one, so it is dropped; the caller sees
        // the same empty list as for a mask of 0.
        names.clear();
    }
    return names;
}

std::string printable(std::string_view text) noexcept
{
    try {
        // The qualified name reaches the throwing version; unqualified, this function would call
        // itself.
        return wave_detail::printable(text);
    } catch (...) {
        return {};
    }
}

} // namespace wavetools
