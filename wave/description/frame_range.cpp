// Times and counts of a span made frames at a rate: the one resolver of them.
#include "wavetools/description.hpp"

#include <cmath>

namespace wavetools
{

std::uint64_t frame_at(double seconds, std::uint32_t rate) noexcept
{
    const double f = std::round(seconds * double(rate));
    if (!(f >= 0)) // negative, or NaN
        return 0;
    return f < 18446744073709551616.0 ? std::uint64_t(f) : UINT64_MAX;
}

frame_range frames_of(const frame_span& span, std::uint32_t rate) noexcept
{
    frame_range f;
    f.first = span.first_seconds ? frame_at(*span.first_seconds, rate) : span.first;
    f.end = span.end_seconds ? frame_at(*span.end_seconds, rate)
            : span.count ? (*span.count > UINT64_MAX - f.first ? UINT64_MAX : f.first + *span.count)
                         : span.end;
    return f;
}

} // namespace wavetools
