// Metadata to write, from the Python values info() gives it in (its "info", "bext", "cues",
// "regions", "sampler", "instrument" and "acid" keys), and chunks of the caller's bytes.
#pragma once

#include "wavetools/writer.hpp"

#include <pybind11/pybind11.h>

namespace py = pybind11;

// The metadata of `d`; TypeError or ValueError, naming the key, for a value it cannot be.
wavetools::metadata metadata_of(const py::dict& d);

// {"iXML": b"...", ...}: each a chunk of those bytes.
std::vector<wavetools::chunk_bytes> chunks_of(const py::dict& d);
