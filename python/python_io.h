// The binding's I/O: a Python file object as the library's source or output, the targets a
// reader or a writer goes to, and the errors raised back into Python (the library's as
// wavetools.Error, a file object's or a callback's as itself).
#pragma once

#include "wavetools/error.hpp"
#include "wavetools/reader.hpp"

#include <pybind11/pybind11.h>

#include <cstddef>
#include <optional>
#include <string>

namespace python_io
{

namespace py = pybind11;

// The library's error, raised as wavetools.Error(message, code, fault).
struct library_error {
    wavetools::error e;
};

[[noreturn]] void raise(const wavetools::error& e);
// An error of the module's own: its code and its words.
[[noreturn]] void raise(wavetools::errc code, std::string message);

// A Python file object as the library's source or output. Its methods are called with the GIL
// taken again; the exception one raises (KeyboardInterrupt from a signal, OSError,
// UnicodeDecodeError, or anything else) is kept, the library told the call failed, and raised
// as itself once the library returns.
struct python_file {
    py::object file;
    std::optional<py::error_already_set> failure;
};

// The Python exception being raised, kept in `f`: the call failed (-1).
long long keep_failure(python_file& f, py::error_already_set& e);

// The library's read, seek and write functions over a python_file (`user`).
long long read_python(void* user, void* buffer, std::size_t n);
long long seek_python(void* user, long long offset, int whence);
long long write_python(void* user, const void* bytes, std::size_t n);

// The file object says it seeks.
bool seekable(const py::object& file);

// Where a reader or a writer goes: "path" (a str), "bytes" (a buffer kept alive here) or
// "file" (a Python file object).
struct target {
    std::string kind;
    py::object what;
};

// Raises the Python exception a file object's call (or a question's answer) raised, as
// itself, or else the library's error, if any.
void check(python_file& f, const wavetools::error& e);

// Opens a source for reading with the GIL released: path(path), memory(data, size) or
// io(functions) as the target is a path, bytes (whose view `held` keeps) or a file object
// (read through `file`).
template <typename Path, typename Memory, typename Io>
auto open_source(const target& t, python_file& file, py::buffer_info& held, Path path,
                 Memory memory, Io io)
{
    if (t.kind == "path") {
        const std::string p = t.what.cast<std::string>();
        py::gil_scoped_release free;
        return path(p.c_str());
    }
    if (t.kind == "bytes") {
        held = py::buffer(t.what).request();
        py::gil_scoped_release free;
        return memory(held.ptr, std::size_t(held.size));
    }
    file.file = t.what;
    const wavetools::io_functions functions{read_python, seekable(t.what) ? seek_python : nullptr,
                                            &file};
    py::gil_scoped_release free;
    return io(functions);
}

} // namespace python_io
