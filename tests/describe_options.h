// The description's options the tests ask for most: the peaks, or the levels with them, over a
// span.
#pragma once

#include "wavetools/description.hpp"

inline wavetools::describe_options measuring(bool levels = false, wavetools::frame_span span = {})
{
    wavetools::describe_options o;
    o.peaks = true;
    o.levels = levels;
    o.span = span;
    return o;
}
