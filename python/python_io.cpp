// A Python file object as the library's source and output; the errors raised into Python.
#include "python_io.h"

#include <algorithm>
#include <cstring>

namespace python_io
{

// Carries calls and failures between the library and Python. The library, running without the GIL,
// calls the read, seek and write functions here; each retakes the GIL, calls the file object's
// method and turns an exception into a kept failure and -1. Once the library has returned, check
// raises that failure, or else the library's own error as a library_error, which the module
// translates for Python.
void raise(const wavetools::error& e)
{
    throw library_error{e};
}

void raise(wavetools::errc code, std::string message)
{
    wavetools::error e;
    e.code = code;
    e.message = std::move(message);
    raise(e);
}

namespace
{

// A TypeError of the module's own, kept as a file object's exception would be.
long long keep_type_error(python_file& f, const char* message)
{
    // Sets Python's error only so that error_already_set can take it up at once, leaving no error
    // pending in the interpreter.
    PyErr_SetString(PyExc_TypeError, message);
    py::error_already_set e;
    return keep_failure(f, e);
}

} // namespace

long long keep_failure(python_file& f, py::error_already_set& e)
{
    // The first failure wins: later ones, perhaps only its consequences, must not hide the cause.
    if (!f.failure)
        f.failure.emplace(e);
    return -1;
}

long long read_python(void* user, void* buffer, std::size_t n)
{
    auto* f = static_cast<python_file*>(user);
    py::gil_scoped_acquire gil;
    try {
        // readinto() fills the library's buffer directly and saves a copy. The view is over
        // borrowed memory, so the file object must not use it after the call.
        if (py::hasattr(f->file, "readinto")) {
            py::memoryview view = py::memoryview::from_memory(buffer, py::ssize_t(n), false);
            const py::object got = f->file.attr("readinto")(view);
            if (got.is_none())
                return 0;
            if (!py::isinstance<py::int_>(got))
                return keep_type_error(*f, "the file object's readinto() gave no number of bytes");
            // Capped at n, so that an object claiming more cannot make the library count bytes
            // beyond its buffer.
            return std::min<long long>(got.cast<long long>(), static_cast<long long>(n));
        }
        const py::object got = f->file.attr("read")(n);
        if (!py::isinstance<py::bytes>(got) && !py::isinstance<py::bytearray>(got))
            return keep_type_error(*f, "the file object gives text: open it in binary mode ('rb')");
        const std::string bytes = got.cast<std::string>();
        // The copy and the returned count are both limited to n; a shorter read returns its own
        // length.
        std::memcpy(buffer, bytes.data(), std::min(n, bytes.size()));
        return static_cast<long long>(std::min(n, bytes.size()));
    } catch (py::error_already_set& e) {
        return keep_failure(*f, e);
    } catch (...) { // nothing may be thrown through the library
        return keep_type_error(*f, "the file object gave what a binary file does not");
    }
}

long long seek_python(void* user, long long offset, int whence)
{
    auto* f = static_cast<python_file*>(user);
    py::gil_scoped_acquire gil;
    try {
        // whence goes through unchanged, so it must have Python's meaning: 0 start, 1 current, 2
        // end. A result that is no integer, such as None, fails the cast and ends as the TypeError
        // below.
        return f->file.attr("seek")(offset, whence).cast<long long>();
    } catch (py::error_already_set& e) {
        return keep_failure(*f, e);
    } catch (...) { // nothing may be thrown through the library
        return keep_type_error(*f, "the file object's seek() gave no position");
    }
}

long long write_python(void* user, const void* bytes, std::size_t n)
{
    auto* f = static_cast<python_file*>(user);
    py::gil_scoped_acquire gil;
    try {
        // The bytes object is a copy, so the file object may keep it after the library reuses its
        // buffer.
        const py::object wrote =
            f->file.attr("write")(py::bytes(static_cast<const char*>(bytes), n));
        // An object whose write() returns None is taken to have written all n bytes.
        if (wrote.is_none())
            return static_cast<long long>(n);
        if (!py::isinstance<py::int_>(wrote))
            return keep_type_error(*f, "the file object's write() gave no number of bytes");
        return wrote.cast<long long>();
    } catch (py::error_already_set& e) {
        return keep_failure(*f, e);
    } catch (...) { // nothing may be thrown through the library
        return keep_type_error(*f, "the file object gave what a binary file does not");
    }
}

bool seekable(const py::object& file)
{
    // Calls into Python, so callers ask before they release the GIL. On false they give the
    // library a null seek function.
    return py::hasattr(file, "seekable") && file.attr("seekable")().cast<bool>();
}

void check(python_file& f, const wavetools::error& e)
{
    // Looked at first, because the library's error is then merely its report of the failed call.
    // The failure is cleared before the throw, so that the next check does not raise it again.
    if (f.failure) {
        py::error_already_set raised = *f.failure;
        f.failure.reset();
        throw raised;
    }
    if (e)
        raise(e);
}

} // namespace python_io
