// The public header report: a source opened as the reader opens it, walked by the module's
// report.
#include "wavetools/description.hpp"

#include "error_text.h"
#include "printable_text.h"
#include "sources.h"
#include "wave_description.h"

#include <new>

namespace wavetools
{

namespace
{

// Takes the source by value, so it lasts until the report is done. Without a file, open_failure
// supplies both the words and, through code_of_message, the number.
wavetools::error described(wave_detail::source_stream source, const std::string& open_failure,
                           description& d, bool peaks, frame_span span, bool levels) noexcept
{
    if (source.file == nullptr)
        return {wave_detail::code_of_message(open_failure), open_failure};
    try {
        std::string message;
        if (!describe_wave(source.file, wave_input::regular_file, d, peaks, &message, span,
                           levels)) {
            // A failure without words gets those of read_failed. They match none of the texts
            // code_of_message looks for, so its last line gives read_failed back.
            if (message.empty())
                message = describe(errc::read_failed);
            return {wave_detail::code_of_message(message), message};
        }
        return {};
    } catch (const std::bad_alloc&) {
        return {errc::no_memory, "could not create float array"};
    }
}

} // namespace

wavetools::error describe(const char* path, description& d, bool peaks, frame_span span,
                          bool levels) noexcept
{
    std::string message;
    try {
        // The open fills message while the arguments are evaluated. That works in either order
        // because described takes it by reference and reads it only afterwards; a parameter by
        // value could be copied while still empty.
        return described(wave_detail::open_path_source(path, message), message, d, peaks, span,
                         levels);
    } catch (...) {
        // described is noexcept, so what lands here was thrown while the source was being opened.
        return {errc::no_memory, "could not create float array"};
    }
}

wavetools::error describe_file(std::FILE* file, description& d, bool peaks, frame_span span,
                               bool levels) noexcept
{
    if (file == nullptr)
        return {errc::open_failed, "no FILE to read"};
    try {
        wave_detail::source_stream given;
        given.file = file;
        // The file is known not to be null, so the empty open_failure is never used.
        return described(std::move(given), "", d, peaks, span, levels);
    } catch (...) {
        return {errc::no_memory, "could not create float array"};
    }
}

wavetools::error describe_memory(const void* data, std::size_t size, description& d, bool peaks,
                                 frame_span span, bool levels) noexcept
{
    std::string message;
    try {
        return described(wave_detail::open_memory_source(data, size, message), message, d, peaks,
                         span, levels);
    } catch (...) {
        return {errc::no_memory, "could not create float array"};
    }
}

wavetools::error describe_io(const io_functions& io, description& d, bool peaks, frame_span span,
                             bool levels) noexcept
{
    std::string message;
    try {
        return described(wave_detail::open_io_source(io, message), message, d, peaks, span, levels);
    } catch (...) {
        return {errc::no_memory, "could not create float array"};
    }
}

// An exception becomes an empty string, so an empty result need not mean an empty text. The call
// inside names wave_detail because a plain printable would call this function again.
std::string printable(std::string_view text) noexcept
{
    try {
        return wave_detail::printable(text);
    } catch (...) {
        return {};
    }
}

} // namespace wavetools
