// The share of samples the fast sine leaves to libm for one frequency, over the first N
// indices, in the lanes this CPU runs.
//   libm_share FREQUENCY SAMPLES
#include "generateur.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 3)
        return 64;
    const long frequency = std::strtol(argv[1], nullptr, 10);
    const long samples = std::strtol(argv[2], nullptr, 10);
    float out[256];
    double scaled[256];
    long left = 0;
    for (long first = 0; first < samples; first += 256) {
        const auto n = static_cast<std::int32_t>(samples - first < 256 ? samples - first : 256);
        left += add_fast_tones(widest_sine_lanes(), 6.283185307179586 * double(frequency), 44100,
                               static_cast<std::int32_t>(first), n, out, scaled);
    }
    std::printf("%.4f\n", samples > 0 ? double(left) / double(samples) : 0.0);
    return 0;
}
