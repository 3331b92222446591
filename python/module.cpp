// wavetools._wavetools: libwavetools's reader and writer for Python, over a path, bytes in
// memory or a Python file object (through the library's read, seek and write functions). The
// frames go from the library straight into numpy arrays the caller made; the GIL is released
// while the library reads and writes, and taken again only to call into Python.
#include "description_dict.h"
#include "metadata_dict.h"
#include "python_io.h"
#include "wavetools/description.hpp"
#include "wavetools/reader.hpp"
#include "wavetools/writer.hpp"

#include <pybind11/functional.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace py = pybind11;

namespace
{

using namespace python_io;

// An encoding without a case of its own comes out as gsm610.
const char* encoding_name(wavetools::encoding e)
{
    switch (e) {
    case wavetools::encoding::pcm_unsigned:
        return "pcm_unsigned";
    case wavetools::encoding::pcm_signed:
        return "pcm_signed";
    case wavetools::encoding::ieee_float:
        return "float";
    case wavetools::encoding::mu_law:
        return "mu_law";
    case wavetools::encoding::a_law:
        return "a_law";
    case wavetools::encoding::ima_adpcm:
        return "ima_adpcm";
    case wavetools::encoding::ms_adpcm:
        return "ms_adpcm";
    default:
        return "gsm610";
    }
}

// Where a stream's bytes past the reader's memory bound are held: Python's own temporary
// folder ($TMPDIR, $TEMP or $TMP, else /tmp), as tempfile finds it.
std::string temporary_folder()
{
    return py::module_::import("tempfile").attr("gettempdir")().cast<std::string>();
}

// The threads that measure the levels: WAVETOOLS_THREADS where it is a number from 1 to 64, as
// for the programs, else the CPUs, at most 8.
unsigned measuring_threads()
{
    if (const char* set = std::getenv("WAVETOOLS_THREADS")) {
        char* end = nullptr;
        const long n = std::strtol(set, &end, 10);
        if (end != set && n >= 1 && n <= 64)
            return unsigned(n);
    }
    const unsigned cpus = std::thread::hardware_concurrency();
    return cpus < 1 ? 1 : cpus < 8 ? cpus : 8;
}

// A question as Python sees it: its kind, its facts and its text (str() of it).
py::object question_of(const wavetools::question& q)
{
    const bool byte_rate = q.kind == wavetools::question_kind::byte_rate;
    return py::module_::import("wavetools")
        .attr("Question")(
            byte_rate ? "byte_rate" : "damaged_data_tag",
            byte_rate ? py::object(py::none()) : py::object(py::bytes(q.tag, std::strlen(q.tag))),
            byte_rate ? py::object(py::int_(q.byte_rate)) : py::object(py::none()),
            byte_rate ? py::object(py::int_(q.rate)) : py::object(py::none()),
            byte_rate ? py::object(py::int_(q.block_align)) : py::object(py::none()), q.text);
}

class reader
{
  public:
    reader(const target& t, py::object on_question, bool partial)
        : on_question_(std::move(on_question))
    {
        wavetools::reader_options o;
        o.partial = partial;
        o.spill_folder = temporary_folder();
        if (!on_question_.is_none()) {
            o.on_question = [this](const wavetools::question& q) {
                py::gil_scoped_acquire gil;
                try {
                    return py::bool_(on_question_(question_of(q))).cast<bool>();
                } catch (py::error_already_set& e) {
                    keep_failure(file_, e);
                    return false;
                }
            };
        }
        r_ = open_source(
            t, file_, buffer_, [&o](const char* path) { return wavetools::reader::open(path, o); },
            [&o](const void* data, std::size_t size) {
                return wavetools::reader::open_memory(data, size, o);
            },
            [&o](const wavetools::io_functions& io) { return wavetools::reader::open_io(io, o); });
        check();
    }

    const wavetools::format_info& format() const { return r_.format(); }
    std::optional<std::uint64_t> frames() const { return r_.frames(); }
    std::optional<std::uint64_t> promised_frames() const { return r_.promised_frames(); }
    std::optional<std::uint64_t> header_frames() const { return r_.header_frames(); }
    std::uint64_t tell() const { return r_.tell(); }

    template <typename T> std::size_t read(py::array_t<T, py::array::c_style> out, bool native)
    {
        const std::size_t channels = r_.format().channels;
        const std::size_t frames = channels > 0 ? std::size_t(out.size()) / channels : 0;
        const std::size_t n = read_frames(out.mutable_data(), frames, native);
        check();
        return n;
    }

    // The rest of a stream of unknown length, as one array of frames x channels that owns its
    // memory: grown by realloc (which moves pages, not bytes, and touches none it adds), so
    // that the read takes about the array's size. From the header's count and a frame more,
    // where its sizes are real; else half again each time it fills.
    // Large buffers in huge pages where the kernel gives them on request (as numpy asks for
    // its arrays'): a fault then maps 2 MiB, not 4 KiB.
    static void advise_huge_pages(void* p, std::size_t bytes)
    {
        const std::uintptr_t page = 4096;
        const std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(p) + page - 1) & ~(page - 1);
        const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(p) + bytes;
        if (bytes >= (std::size_t{4} << 20) && end > start)
            madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
    }

    template <typename T> py::array read_rest(bool native)
    {
        const std::size_t channels = r_.format().channels;
        const std::optional<std::uint64_t> header = r_.header_frames();
        std::size_t capacity =
            header && *header < (std::size_t{1} << 40) ? std::size_t(*header) + 1 : 65536;
        std::unique_ptr<T, decltype(&std::free)> buffer(nullptr, &std::free);
        std::size_t n = 0;
        while (true) {
            T* grown = static_cast<T*>(std::realloc(buffer.get(), capacity * channels * sizeof(T)));
            if (grown == nullptr)
                throw std::bad_alloc();
            buffer.release();
            buffer.reset(grown);
            if (header) // (a buffer that grows keeps to small pages: realloc then moves them)
                advise_huge_pages(grown, capacity * channels * sizeof(T));
            const std::size_t got = read_frames(grown + n * channels, capacity - n, native);
            check();
            n += got;
            if (n < capacity)
                break;
            capacity += std::max<std::size_t>(capacity / 2, 65536);
        }
        if (T* shrunk = static_cast<T*>(
                std::realloc(buffer.get(), std::max<std::size_t>(n, 1) * channels * sizeof(T)))) {
            buffer.release();
            buffer.reset(shrunk);
        }
        T* data = buffer.release();
        py::capsule owner(data, [](void* p) { std::free(p); });
        return py::array_t<T>({py::ssize_t(n), py::ssize_t(channels)}, data, owner);
    }

    void seek(std::uint64_t frame)
    {
        bool ok = false;
        {
            py::gil_scoped_release free;
            ok = r_.seek(frame);
        }
        if (!ok)
            check();
    }

  private:
    // Up to `frames` frames into `to`, the GIL released: 64-bit integers and, with `native`,
    // floats as the file holds them; else converted as the library's typed reads convert.
    template <typename T> std::size_t read_frames(T* to, std::size_t frames, bool native)
    {
        py::gil_scoped_release free;
        if constexpr (std::is_same_v<T, std::int64_t>)
            return r_.read_native(to, frames);
        else if constexpr (std::is_floating_point_v<T>)
            return native ? r_.read_native(to, frames) : r_.read(to, frames);
        else
            return r_.read(to, frames);
    }

    // Raises the reader's error, or the Python exception its file or its question raised.
    void check() { ::check(file_, r_.error()); }

    py::object on_question_;
    py::buffer_info buffer_; // the view of bytes read from memory
    python_file file_;
    // Declared last, so it is destroyed first, while the file object, the buffer and the callback
    // it refers to still exist.
    wavetools::reader r_;
};

wavetools::sample_format format_of(const std::string& subtype)
{
    if (subtype == "PCM_U8")
        return wavetools::sample_format::pcm_u8;
    if (subtype == "PCM_16")
        return wavetools::sample_format::pcm_16;
    if (subtype == "PCM_24")
        return wavetools::sample_format::pcm_24;
    if (subtype == "PCM_32")
        return wavetools::sample_format::pcm_32;
    if (subtype == "FLOAT")
        return wavetools::sample_format::float32;
    if (subtype == "DOUBLE")
        return wavetools::sample_format::float64;
    if (subtype == "ULAW")
        return wavetools::sample_format::mu_law;
    if (subtype == "ALAW")
        return wavetools::sample_format::a_law;
    if (subtype == "IMA_ADPCM")
        return wavetools::sample_format::ima_adpcm;
    if (subtype == "MS_ADPCM")
        return wavetools::sample_format::ms_adpcm;
    if (subtype == "GSM610")
        return wavetools::sample_format::gsm610;
    raise(wavetools::errc::bad_argument,
          "no subtype " + subtype +
              ": PCM_U8, PCM_16, PCM_24, PCM_32, FLOAT, DOUBLE, ULAW, ALAW, IMA_ADPCM, MS_ADPCM "
              "or GSM610");
}

class writer
{
  public:
    writer(const target& t, std::uint16_t channels, std::uint32_t rate, const std::string& subtype,
           const py::dict& metadata, const py::dict& chunks)
    {
        wavetools::writer_options o;
        o.channels = channels;
        o.rate = rate;
        o.format = format_of(subtype);
        o.metadata = metadata_of(metadata);
        o.chunks = chunks_of(chunks);
        o.floats = wavetools::float_scaling::full_scale; // soundfile's: read and written again
                                                         // to the bit
        if (t.kind == "path") {
            const std::string path = t.what.cast<std::string>();
            py::gil_scoped_release free;
            w_ = wavetools::writer::create(path.c_str(), o);
        } else {
            file_.file = t.what;
            const wavetools::write_functions io{write_python,
                                                seekable(t.what) ? seek_python : nullptr, &file_};
            py::gil_scoped_release free;
            w_ = wavetools::writer::create_io(io, o);
        }
        check();
    }

    // An array that is not contiguous in row order is converted to one that is before this runs,
    // so the data pointer sees the values of a frame side by side.
    template <typename T> void write(py::array_t<T, py::array::c_style> frames)
    {
        const std::size_t channels = frames.ndim() == 2 ? std::size_t(frames.shape(1)) : 1;
        const std::size_t n = std::size_t(frames.size()) / channels;
        const T* from = frames.data();
        {
            py::gil_scoped_release free;
            w_.write(from, n);
        }
        check();
    }

    // Finishing can still write and seek, so an error may first appear here, even where each write
    // before it succeeded.
    void close()
    {
        {
            py::gil_scoped_release free;
            w_.finish();
        }
        check();
    }

    // Raises nothing from the library's error state, unlike close(), as check() is not called.
    void abandon() { w_.abandon(); }

  private:
    void check() { ::check(file_, w_.error()); }

    // Declared before the writer, so it outlives it: the writer holds this member's address.
    python_file file_;
    wavetools::writer w_;
};

// What read_wav --info --json reports, as Python values, and the facts the module names the
// format by: the decoder's encoding, a sample's bytes, WAVE_FORMAT_EXTENSIBLE, the frames held.
py::tuple describe(const target& t, const std::string& name, bool peaks, bool levels)
{
    wavetools::describe_options o;
    o.peaks = peaks;
    o.levels = levels;
    o.threads = measuring_threads();
    o.spill_folder = temporary_folder();
    wavetools::description d;
    python_file file;
    py::buffer_info held;
    const wavetools::error e = open_source(
        t, file, held, [&](const char* path) { return wavetools::describe(path, d, o); },
        [&](const void* data, std::size_t size) {
            return wavetools::describe_memory(data, size, d, o);
        },
        [&](const wavetools::io_functions& io) { return wavetools::describe_io(io, d, o); });
    check(file, e);
    py::dict facts;
    facts["encoding"] =
        d.encoding ? py::object(py::str(encoding_name(*d.encoding))) : py::object(py::none());
    facts["container_bytes"] =
        d.channels > 0 && d.encoding && d.block % d.channels == 0 ? d.block / d.channels : 0;
    facts["extensible"] = d.extensible;
    facts["frames"] = d.frames_known ? py::object(py::int_(d.frames)) : py::object(py::none());
    facts["frames_held"] =
        d.frames_known ? py::object(py::int_(d.frames_held)) : py::object(py::none());
    return py::make_tuple(description_dict(d, name), facts);
}

} // namespace

PYBIND11_MODULE(_wavetools, m)
{
    m.doc() = "libwavetools's reader and writer; see the wavetools package for the calls.";
    static py::exception<library_error> error(m, "Error", PyExc_RuntimeError);
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p)
                std::rethrow_exception(p);
        } catch (const library_error& e) {
            PyErr_SetObject(error.ptr(),
                            py::make_tuple(e.e.message, int(e.e.code), int(e.e.what)).ptr());
        }
    });

    py::class_<target>(m, "Target").def(py::init([](std::string kind, py::object what) {
        return target{std::move(kind), std::move(what)};
    }));

    py::class_<reader>(m, "Reader")
        .def(py::init<const target&, py::object, bool>())
        .def_property_readonly("samplerate", [](const reader& r) { return r.format().rate; })
        .def_property_readonly("channels", [](const reader& r) { return r.format().channels; })
        .def_property_readonly("frames", &reader::frames)
        .def_property_readonly("promised_frames", &reader::promised_frames)
        .def_property_readonly("header_frames", &reader::header_frames)
        .def_property_readonly("seekable", [](const reader& r) { return r.format().seekable; })
        .def_property_readonly("block_align",
                               [](const reader& r) { return r.format().block_align; })
        .def_property_readonly("big_endian", [](const reader& r) { return r.format().big_endian; })
        .def_property_readonly("bits", [](const reader& r) { return r.format().bits; })
        .def_property_readonly("container_bytes",
                               [](const reader& r) { return r.format().container_bytes; })
        .def_property_readonly("valid_bits", [](const reader& r) { return r.format().valid_bits; })
        .def_property_readonly("channel_mask",
                               [](const reader& r) { return r.format().channel_mask; })
        .def_property_readonly(
            "container", [](const reader& r) { return wavetools::to_string(r.format().container); })
        .def_property_readonly("encoding",
                               [](const reader& r) { return encoding_name(r.format().encoding); })
        .def("tell", &reader::tell)
        .def("seek", &reader::seek)
        .def("read_int16", &reader::read<std::int16_t>, py::arg("out").noconvert(),
             py::arg("native"))
        .def("read_int32", &reader::read<std::int32_t>, py::arg("out").noconvert(),
             py::arg("native"))
        .def("read_float32", &reader::read<float>, py::arg("out").noconvert(), py::arg("native"))
        .def("read_float64", &reader::read<double>, py::arg("out").noconvert(), py::arg("native"))
        .def("read_int64", &reader::read<std::int64_t>, py::arg("out").noconvert(),
             py::arg("native"))
        .def("read_rest_int16", &reader::read_rest<std::int16_t>)
        .def("read_rest_int32", &reader::read_rest<std::int32_t>)
        .def("read_rest_float32", &reader::read_rest<float>)
        .def("read_rest_float64", &reader::read_rest<double>)
        .def("read_rest_int64", &reader::read_rest<std::int64_t>);

    py::class_<writer>(m, "Writer")
        .def(py::init<const target&, std::uint16_t, std::uint32_t, const std::string&,
                      const py::dict&, const py::dict&>(),
             py::arg("target"), py::arg("channels"), py::arg("rate"), py::arg("subtype"),
             py::arg("metadata") = py::dict(), py::arg("chunks") = py::dict())
        .def("write_int16", &writer::write<std::int16_t>)
        .def("write_int32", &writer::write<std::int32_t>)
        .def("write_float32", &writer::write<float>)
        .def("write_float64", &writer::write<double>)
        .def("close", &writer::close)
        .def("abandon", &writer::abandon);

    m.def("describe", &describe, py::arg("target"), py::arg("name"), py::arg("peaks") = false,
          py::arg("levels") = false);
    m.attr("version") = WAVETOOLS_VERSION_STRING;
}
