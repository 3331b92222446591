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

template <typename Open>
wavetools::error described(Open open, description& d, const describe_options& options) noexcept
{
    try {
        std::string message;
        const wave_detail::source_stream source = open(message);
        if (!source.opened)
            return {wave_detail::code_of_message(message), message};
        if (!describe_wave(source.input, wave_input::regular_file, d, options, &message)) {
            if (message.empty())
                message = describe(errc::read_failed);
            return {wave_detail::code_of_message(message), message};
        }
        return {};
    } catch (...) {
        return {errc::no_memory, "could not create float array"};
    }
}

} // namespace

wavetools::error describe(const char* path, description& d,
                          const describe_options& options) noexcept
{
    return described([path](std::string& m) { return wave_detail::open_path_source(path, m); }, d,
                     options);
}

wavetools::error describe_file(std::FILE* file, description& d,
                               const describe_options& options) noexcept
{
    return described([file](std::string& m) { return wave_detail::open_file_source(file, m); }, d,
                     options);
}

wavetools::error describe_memory(const void* data, std::size_t size, description& d,
                                 const describe_options& options) noexcept
{
    return described(
        [data, size](std::string& m) { return wave_detail::open_memory_source(data, size, m); }, d,
        options);
}

wavetools::error describe_io(const io_functions& io, description& d,
                             const describe_options& options) noexcept
{
    return described([&io](std::string& m) { return wave_detail::open_io_source(io, m); }, d,
                     options);
}

std::string printable(std::string_view text) noexcept
{
    try {
        return wave_detail::printable(text);
    } catch (...) {
        return {};
    }
}

} // namespace wavetools
