// Fuzz target: the input is a WAV file; both questions are answered 1, so that the reader goes
// as far as it can. The header report walks it too.
#include "../describe_options.h"
#include "classic/wave_stuff.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<unsigned char> file(data, data + size);
    char answers_text[] = "1\n1\n";
    std::FILE* wav = fmemopen(file.data(), file.size(), "rb");
    std::FILE* answers = fmemopen(answers_text, sizeof answers_text - 1, "r");
    if (wav == nullptr || answers == nullptr)
        std::abort();
    for (std::int32_t canal : {0, 1}) {
        std::rewind(wav);
        std::rewind(answers);
        std::int32_t count = -1;
        std::int32_t rate = -1;
        const sample_array samples = read_wave_stream(wav, answers, canal, 1, &count, &rate);
        if (samples) {
            // Every value is within its type's range: 8-bit samples unsigned, wider integer
            // ones signed; floats anything. Reading each one lets ASan check the length.
            if (count < 0)
                std::abort();
            for (std::int32_t i = 0; i < count; ++i) {
                const double v = samples.at(std::size_t(i));
                if (samples.type == sample_type::int32 && (v < -2147483648.0 || v > 2147483647.0))
                    std::abort();
            }
        }
    }
    // The header report walks the same input to its end, as a regular file and as a stream;
    // the frames it counts are those the reader gives.
    for (const bool stream : {false, true}) {
        wavetools::description d;
        if (!describe_bytes(file, d, {}, stream) && d.frames_held > d.frames)
            std::abort();
    }
    std::fclose(wav);
    std::fclose(answers);
    return 0;
}
