// The description of a WAV file as Python values, as read_wav --info --json reports it.
#pragma once

#include "wavetools/description.hpp"

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <string>

namespace py = pybind11;

// Every fact of `d` under the keys of the JSON report, `name` as its "file"; the refusal in
// the library's words.
py::dict description_dict(const wavetools::description& d, const std::string& name);
