/*
 * Carries errors across the border between the C++ library and its C interface. One function
 * flattens an error into the caller's struct of numbers and borrowed strings; the other makes the
 * error for a null or undersized argument. The handles keep such an error, and the first function
 * can later report it like any other. The strings in a filled struct live only as long as the
 * error they came from.
 */
#include "library/c_facts.h"

#include "base/reader_voice.h"

#include <cstring>

namespace wave_detail
{

int facts_into(const wavetools::error& e, wt_error_facts* facts)
{
    if (facts == nullptr || facts->size < sizeof(wt_error_facts))
        return WT_ERROR_BAD_ARGUMENT;
    wt_error_facts c{};
    c.size = sizeof c;
    c.code = static_cast<int>(e.code);
    c.fault = static_cast<int>(e.what);
    c.field = static_cast<int>(e.field);
    c.offset = e.offset;
    c.expected = e.expected;
    c.found = e.found;
    c.frame = e.frame;
    c.channel = e.channel;
    c.os_error = e.os_error;
    // The length is that of the C field, so the error's tag must be at least as long.
    std::memcpy(c.tag, e.tag, sizeof c.tag);
    c.path = e.path.c_str();
    c.message = e ? e.message.c_str() : "ok";
    c.fmt_size = e.fmt.size;
    c.audio_format = e.fmt.audio_format;
    c.channels = e.fmt.channels;
    c.rate = e.fmt.rate;
    c.byte_rate = e.fmt.byte_rate;
    c.block_align = e.fmt.block_align;
    c.bits = e.fmt.bits;
    c.encoding = static_cast<int>(e.encoding);
    c.sample_bytes = e.sample_bytes;
    *facts = c;
    return c.code;
}

wavetools::error refusal_of_struct(const void* given, std::size_t size, std::size_t least)
{
    if (given != nullptr && size >= least)
        return {};
    wavetools::error e = fault_of(wavetools::errc::bad_argument,
                                  given == nullptr ? wavetools::fault::null_argument
                                                   : wavetools::fault::struct_too_small);
    // Sizes are given only where there was a struct: 8 bytes against a needed 40 gives found 8 and
    // expected 40.
    if (given != nullptr) {
        e.found = size;
        e.expected = least;
    }
    // The words are added last, when the error already has its sizes.
    return with_words(std::move(e));
}

} // namespace wave_detail
