// A consumer of the installed library: reads a file through every kind of source (a path, a
// descriptor, a FILE*, memory, read and seek functions, a read function alone), checks that
// all give the same values, and prints them as read_wav FILE all prints integers.
#include <wavetools/reader.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace
{

struct memory {
    std::vector<unsigned char> bytes;
    // Stays between 0 and bytes.size(): both functions below keep it there, so the subtraction in
    // read_memory cannot wrap.
    std::size_t at = 0;
};

long long read_memory(void* user, void* buffer, std::size_t n)
{
    auto* m = static_cast<memory*>(user);
    // At the end this is 0, which tells the reader that no bytes are left. With 10 bytes and at on
    // 8, a request for 4 gives 2 and moves at to 10.
    const std::size_t k = n < m->bytes.size() - m->at ? n : m->bytes.size() - m->at;
    std::memcpy(buffer, m->bytes.data() + m->at, k);
    m->at += k;
    return static_cast<long long>(k);
}

long long seek_memory(void* user, long long offset, int whence)
{
    auto* m = static_cast<memory*>(user);
    const long long base = whence == SEEK_SET   ? 0
                           : whence == SEEK_CUR ? static_cast<long long>(m->at)
                                                : static_cast<long long>(m->bytes.size());
    // The position just after the last byte is allowed; beyond either end nothing moves and -1
    // tells of the failure.
    if (base + offset < 0 || base + offset > static_cast<long long>(m->bytes.size()))
        return -1;
    m->at = static_cast<std::size_t>(base + offset);
    return base + offset;
}

// Taking the reader by value ends its life with the call, before main closes the descriptor or the
// FILE* behind it. A source that does not open gives an empty list, which main has to notice.
std::vector<std::int64_t> values_of(wavetools::reader r)
{
    std::vector<std::int64_t> all;
    if (!r.is_open())
        return all;
    const std::size_t channels = r.format().channels;
    std::vector<std::int64_t> block(1000 * channels);
    // n counts frames, not values: a last block of 3 stereo frames adds 6 values. A count of 0
    // ends the loop.
    while (const std::size_t n = r.read_native(block.data(), 1000))
        all.insert(all.end(), block.begin(), block.begin() + static_cast<long>(n * channels));
    return all;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 64;
    const char* path = argv[1];
    std::ifstream in(path, std::ios::binary);
    memory m{{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}};
    const std::vector<std::int64_t> by_path = values_of(wavetools::reader::open(path));
    const int fd = open(path, O_RDONLY);
    const std::vector<std::int64_t> by_fd = values_of(wavetools::reader::open_fd(fd));
    close(fd);
    std::FILE* file = std::fopen(path, "rb");
    const std::vector<std::int64_t> by_file = values_of(wavetools::reader::open_file(file));
    std::fclose(file);
    const std::vector<std::int64_t> in_memory =
        values_of(wavetools::reader::open_memory(m.bytes.data(), m.bytes.size()));
    const std::vector<std::int64_t> seeking =
        values_of(wavetools::reader::open_io({read_memory, seek_memory, &m}));
    // The seeking reader left at wherever it stopped, and the next one has no seek function to go
    // back with: without the reset it would start from there.
    m.at = 0;
    const std::vector<std::int64_t> streamed =
        values_of(wavetools::reader::open_io({read_memory, nullptr, &m}));
    // Six empty lists would agree with each other, hence the test for an empty one first.
    if (by_path.empty() || by_fd != by_path || by_file != by_path || in_memory != by_path ||
        seeking != by_path || streamed != by_path) {
        std::fprintf(stderr, "the sources disagree\n");
        return 1;
    }
    const std::size_t channels = wavetools::reader::open(path).format().channels;
    std::printf("%zu channels\n", channels);
    for (std::size_t i = 0; i < by_path.size(); ++i)
        std::printf("%lld%c", static_cast<long long>(by_path[i]),
                    (i + 1) % channels != 0 ? ' ' : '\n');
    return 0;
}
