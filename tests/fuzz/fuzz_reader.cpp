// Fuzz target: the input is a WAV file; both questions are answered 1, so that the reader goes
// as far as it can.
#include "wave_stuff.h"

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
            // Every value is a whole sample of at most 24 bits, 8-bit ones unsigned.
            if (count < 0)
                std::abort();
            for (std::int32_t i = 0; i < count; ++i) {
                const float v = samples[i];
                if (v != static_cast<float>(static_cast<std::int32_t>(v)) || v < -8388608.0f ||
                    v > 8388607.0f)
                    std::abort();
            }
        }
    }
    std::fclose(wav);
    std::fclose(answers);
    return 0;
}
