// An error's facts as the C interface gives them, for the reader and the writer alike.
#pragma once

#include "wavetools/error.hpp"
#include "wavetools/wavetools.h"

namespace wave_detail
{

// Fills the caller's struct from `e` (its strings those of e); returns e's code, or
// WT_ERROR_BAD_ARGUMENT where the struct is null or too small.
int facts_into(const wavetools::error& e, wt_error_facts* facts);

// The refusal of a C call: a null argument, or a struct of `size` bytes smaller than `least`.
wavetools::error refusal_of_struct(const void* given, std::size_t size, std::size_t least);

} // namespace wave_detail
