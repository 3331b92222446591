// A real value rounded to the nearest integer of T (as lrint rounds), saturated at T's range;
// NaN gives 0.
#pragma once

#include <cmath>
#include <limits>

namespace wave_detail
{

template <typename T> T saturated(double v)
{
    if (std::isnan(v))
        return 0;
    constexpr double low = double(std::numeric_limits<T>::min());
    constexpr double high = double(std::numeric_limits<T>::max());
    return v <= low    ? std::numeric_limits<T>::min()
           : v >= high ? std::numeric_limits<T>::max()
                       : T(std::lrint(v));
}

} // namespace wave_detail
