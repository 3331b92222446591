// The floor under generateur: the work every sample must cost, one double-precision sine per
// sample into a zero-filled float array of the same length, and nothing else.
#include <cmath>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 64;
    const long count = std::strtol(argv[1], nullptr, 10);
    float* samples = static_cast<float*>(std::calloc(std::size_t(count > 0 ? count : 1), 4));
    if (samples == nullptr)
        return 1;
    const double step = 6.283185307179586 * 440.0;
    for (long i = 0; i < count; ++i)
        samples[i] += static_cast<float>(std::sin(step * static_cast<double>(i) / 44100.0));
    double sum = 0; // keeps the work observable
    for (long i = 0; i < count; ++i)
        sum += samples[i];
    std::printf("%g\n", sum);
    std::free(samples);
    return 0;
}
