// A program that links the WAV module may name its own functions as it likes: the module's
// helpers are not global names. This program defines the names the module's helpers once had,
// with their very signatures, and links; then it writes and reads a file through the module.
#include "classic/wave_stuff.h"

#include <cstdint>
#include <cstdio>

struct byte_source {
    int mine = 0;
};
struct codec {
    int mine = 0;
};

void say(const char*) {}
void report(std::int32_t, const char*, std::uint32_t) {}
std::size_t read_bytes(byte_source&, void*, std::size_t)
{
    return 0;
}
bool read_u16(byte_source&, std::uint16_t&, const char*)
{
    return false;
}
bool read_u32(byte_source&, std::uint32_t&, const char*)
{
    return false;
}
const codec* find_codec(std::uint16_t, std::uint16_t)
{
    return nullptr;
}
bool user_goes_on(std::FILE*)
{
    return false;
}
bool skip_bytes(byte_source&, std::uint64_t)
{
    return false;
}

int main()
{
    const float written[] = {0.0f, 812.0f, -37.0f};
    if (save_wave_from_array(written, 3, "own_names.wav", 44100, 16) != 0)
        return 1;
    std::int32_t count = 0;
    const sample_array values = read_wave_create_array("own_names.wav", 0, 0, &count, nullptr);
    std::remove("own_names.wav");
    return values && count == 3 && values.at(1) == 812 ? 0 : 1;
}
