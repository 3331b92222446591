// Opening a writer's output: a path (written beside the old file and put in place whole), a
// descriptor, a FILE* or the caller's functions; options it cannot write refused first.
#include "base/reader_voice.h"
#include "io/wave_file.h"
#include "writing/wave_header.h"
#include "writing/writer_state.h"

#include <cerrno>
#include <new>

using namespace wave_detail;

namespace wavetools
{

namespace
{

using state = writer::state;

// Null where memory runs out; the create functions then return an empty writer, whose error() is
// not_open.
std::unique_ptr<state> new_state(const writer_options& options)
{
    auto s = std::unique_ptr<state>(new (std::nothrow) state);
    if (s)
        s->options = options;
    return s;
}

// Options it cannot write (or no output at all) are refused before anything is opened.
bool refuse(state& s, bool no_output)
{
    // A fault in the options is reported ahead of a missing output. Marking the state finished
    // makes later writes and finish do nothing but return false.
    wavetools::error e = check_options(s.options);
    if (!e && !no_output)
        return false;
    if (!e)
        e = fault_of(errc::bad_argument, fault::null_argument);
    fail(s, std::move(e));
    s.finished = true;
    return true;
}

} // namespace

writer writer::create(const char* path, const writer_options& options) noexcept
{
    auto s = new_state(options);
    if (!s)
        return writer();
    // The null test has to come before path[0] is read.
    if (refuse(*s, path == nullptr))
        return writer(std::move(s));
    if (path[0] == '\0') {
        fail(*s, errc::bad_argument, fault::empty_path);
        s->finished = true;
        return writer(std::move(s));
    }
    // Cleared so that an errno left by an earlier call is not taken for the cause of this failure.
    errno = 0;
    s->owned.reset(open_output(path, s->pending));
    if (s->owned) {
        s->out = sink_of_file(s->owned.get());
        s->has_out = true;
    } else {
        wavetools::error e = fault_of(errc::open_failed, fault::cannot_open);
        e.os_error = errno != 0 ? errno : EIO;
        // Copying the path can throw, and this function is noexcept; the error is then kept
        // without its path.
        try {
            e.path = path;
        } catch (...) {
        }
        fail(*s, std::move(e));
    }
    // Also reached after a failed open: start finds has_out false, and its null_argument does not
    // displace the error kept above.
    return start(std::move(s));
}

// Writes through a duplicate of the descriptor, so the fclose in finish closes the duplicate and
// the caller's fd stays open.
writer writer::create_fd(int fd, const writer_options& options) noexcept
{
    auto s = new_state(options);
    if (!s)
        return writer();
    if (refuse(*s, false))
        return writer(std::move(s));
    errno = 0;
    s->owned = duplicate_descriptor(fd, "wb");
    if (s->owned) {
        s->out = sink_of_file(s->owned.get());
        s->has_out = true;
    } else {
        wavetools::error e = fault_of(errc::open_failed, fault::cannot_duplicate);
        e.os_error = errno != 0 ? errno : EBADF;
        // Widened with its sign before the cast: -1 is kept as 18446744073709551615.
        e.found = std::uint64_t(std::int64_t(fd));
        fail(*s, std::move(e));
    }
    return start(std::move(s));
}

// The FILE* stays the caller's: it is flushed at the end, not closed. A null one leaves has_out
// false, and start reports it as null_argument.
writer writer::create_file(std::FILE* file, const writer_options& options) noexcept
{
    auto s = new_state(options);
    if (!s)
        return writer();
    if (refuse(*s, false))
        return writer(std::move(s));
    if (file != nullptr) {
        s->out = sink_of_file(file);
        s->has_out = true;
    }
    return start(std::move(s));
}

// A write function is required. What io.user points to must last until the writer is finished or
// abandoned, as the last chunks and the header go through it.
writer writer::create_io(const write_functions& io, const writer_options& options) noexcept
{
    auto s = new_state(options);
    if (!s)
        return writer();
    if (refuse(*s, io.write == nullptr))
        return writer(std::move(s));
    s->out.write = io.write;
    s->out.seek = io.seek;
    s->out.user = io.user;
    s->has_out = true;
    return start(std::move(s));
}

} // namespace wavetools
