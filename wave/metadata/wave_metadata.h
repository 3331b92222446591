// The metadata of a WAV file, as the public interface gives it (wavetools/metadata.hpp), under
// the module's names.
#pragma once

#include "wavetools/metadata.hpp"

using info_entry = wavetools::info_entry;
using bext_fields = wavetools::bext_fields;
using cue_point = wavetools::cue_point;
using cue_region = wavetools::cue_region;
using sampler_loop = wavetools::sampler_loop;
using sampler_fields = wavetools::sampler_fields;
using instrument_fields = wavetools::instrument_fields;
using acid_fields = wavetools::acid_fields;
using peak_entry = wavetools::peak_entry;
using peak_fields = wavetools::peak_fields;
using wave_metadata = wavetools::metadata;
