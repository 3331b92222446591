#include "le_bytes.h"
#include "leading_number.h"
#include "wave_stuff.h"

#include <cstring>
#include <new>

namespace
{

struct file_closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

void say(const char* text)
{
    std::fputs(text, stderr);
}

// Reads exactly n bytes; on a short read writes message and returns false.
bool read_field(std::FILE* in, unsigned char* bytes, std::size_t n, const char* message)
{
    if (std::fread(bytes, 1, n, in) == n)
        return true;
    say(message);
    return false;
}

bool read_i32(std::FILE* in, std::int32_t& value, const char* message)
{
    unsigned char b[4];
    if (!read_field(in, b, 4, message))
        return false;
    value = as_signed32(get_le32(b));
    return true;
}

bool read_i16(std::FILE* in, std::int16_t& value, const char* message)
{
    unsigned char b[2];
    if (!read_field(in, b, 2, message))
        return false;
    value = as_signed16(get_le16(b));
    return true;
}

// A four-byte tag that must be `expected`.
bool read_expected_tag(std::FILE* in, const char* expected, const char* short_message,
                       const char* mismatch_message)
{
    unsigned char tag[4];
    if (!read_field(in, tag, 4, short_message))
        return false;
    if (std::memcmp(tag, expected, 4) != 0) {
        say(mismatch_message);
        return false;
    }
    return true;
}

void report(std::int32_t verbose, const char* format, std::int32_t value)
{
    if (verbose != 0)
        std::fprintf(stderr, format, value);
}

// Skips n bytes by reading them; false when the stream ends first.
bool skip_bytes(std::FILE* in, std::int64_t n)
{
    unsigned char buffer[4096];
    while (n > 0) {
        const std::size_t k = n < std::int64_t(sizeof buffer) ? std::size_t(n) : sizeof buffer;
        if (std::fread(buffer, 1, k, in) != k)
            return false;
        n -= std::int64_t(k);
    }
    return true;
}

// One integer from the answers; only 1 means go on.
bool answer_is_yes(std::FILE* answers)
{
    const leading_int answer = read_leading_int(answers);
    return answer.has_digits && !answer.overflow && answer.value == 1;
}

struct wave_header {
    std::int32_t file_size = 0;
    std::int32_t offset = 0;
    std::int16_t audio_format = 0;
    std::int16_t channels = 0;
    std::int32_t rate = 0;
    std::int32_t byte_rate = 0;
    std::int16_t block = 0;
    std::int16_t bits = 0;
    std::int32_t data_size = 0;
};

constexpr std::int16_t format_pcm = 1;
constexpr std::int16_t format_extensible = -2; // 0xFFFE

// RIFF header and the 16 bytes of fmt fields, then the fmt chunk's extension.
bool read_format(std::FILE* in, std::int32_t verbose, wave_header& h)
{
    if (!read_expected_tag(in, "RIFF", "could not read RIFF label", "could not read RIFF tag") ||
        !read_i32(in, h.file_size, "could not read File size"))
        return false;
    report(verbose, "file size %d", h.file_size);
    if (!read_expected_tag(in, "WAVE", "could not read WAVE label", "could not read WAVE tag") ||
        !read_expected_tag(in, "fmt ", "could not read fmt label", "could not read fmt tag") ||
        !read_i32(in, h.offset, "could not read offset"))
        return false;
    report(verbose, "offset %d", h.offset);
    if (!read_i16(in, h.audio_format, "could not read Audio format") ||
        !read_i16(in, h.channels, "could not read Nb. of canaux"))
        return false;
    report(verbose, "NbrCanaux %d", h.channels);
    if (!read_i32(in, h.rate, "could not read Frequence"))
        return false;
    report(verbose, "Frequence %d", h.rate);
    if (!read_i32(in, h.byte_rate, "could not read BytePerSec"))
        return false;
    report(verbose, "BytePerSec %d", h.byte_rate);
    if (!read_i16(in, h.block, "could not read BytePerBloc"))
        return false;
    report(verbose, "BytePerBloc %d", h.block);
    if (!read_i16(in, h.bits, "could not read BitsPerSamp"))
        return false;
    report(verbose, "BitsPerSamp %d", h.bits);

    // A longer fmt chunk (WAVE_FORMAT_EXTENSIBLE and the like) carries more fields; chunks are
    // word-aligned, so an odd size is followed by a pad byte.
    if (h.offset > 16) {
        const std::int64_t extension = std::int64_t{h.offset} - 16 + (h.offset % 2);
        report(verbose, "found fmt extension skipping %d bytes", std::int32_t(extension));
        if (!skip_bytes(in, extension)) {
            say("could not read fmt extension");
            return false;
        }
    }
    return true;
}

// From the tag after the fmt chunk to the data size: one LIST chunk is skipped, and any other
// chunk found in place of "data" is taken as the data only when the user says so.
bool read_data_chunk(std::FILE* in, std::FILE* answers, std::int32_t verbose, wave_header& h)
{
    unsigned char tag[4];
    if (!read_field(in, tag, 4, "could not read data label"))
        return false;
    if (std::memcmp(tag, "LIST", 4) == 0) {
        std::int32_t size = 0;
        if (!read_i32(in, size, "could not read offset"))
            return false;
        report(verbose, "found list block skipping %d bytes", size);
        const std::int64_t skip = size > 0 ? std::int64_t{size} + (size % 2) : 0;
        if (!skip_bytes(in, skip)) {
            say("could not read data");
            return false;
        }
        if (!read_field(in, tag, 4, "could not read data label"))
            return false;
    }
    if (std::memcmp(tag, "data", 4) != 0) {
        char shown[5] = {};
        std::memcpy(shown, tag, 4);
        std::fprintf(stderr,
                     "could not read data tag!\n read %s instead \ntype 1 to continue anything "
                     "else to stop",
                     shown);
        if (!answer_is_yes(answers))
            return false;
    }
    return read_i32(in, h.data_size, "could not read datasize");
}

// What the header must hold before any sample is read.
bool check_layout(const wave_header& h, std::int32_t canal)
{
    if (h.audio_format != format_pcm && h.audio_format != format_extensible) {
        std::fprintf(stderr, "unsupported Audio format %d", h.audio_format);
        return false;
    }
    if (h.block != (h.channels * h.bits) / 8) {
        std::fprintf(stderr,
                     "Byte per bloc pb!\nByte per bloc %d != NbrCanaux %d x Bitspersample %d/8",
                     h.block, h.channels, h.bits);
        return false;
    }
    const int bytes_per_sample = h.bits / 8;
    if (bytes_per_sample < 1 || bytes_per_sample > 3) {
        std::fprintf(stderr, "unsupported BitsPerSamp %d", h.bits);
        return false;
    }
    if (canal < 0 || canal >= h.channels) {
        std::fprintf(stderr, "canal %d not found, NbrCanaux %d", canal, h.channels);
        return false;
    }
    return true;
}

template <int width> std::int32_t decode(const unsigned char* p)
{
    if constexpr (width == 1)
        return p[0]; // unsigned: silence is 128
    else if constexpr (width == 2)
        return as_signed16(get_le16(p));
    else
        return as_signed32((std::uint32_t(p[0]) << 8) | (std::uint32_t(p[1]) << 16) |
                           (std::uint32_t(p[2]) << 24)) /
               256;
}

template <int width>
void decode_frames(const unsigned char* src, std::size_t frames, std::size_t stride, float* dst)
{
    for (std::size_t f = 0; f < frames; ++f)
        dst[f] = static_cast<float>(decode<width>(src + f * stride));
}

void decode_block(int width, const unsigned char* src, std::size_t frames, std::size_t stride,
                  float* dst)
{
    switch (width) {
    case 1:
        decode_frames<1>(src, frames, stride, dst);
        break;
    case 2:
        decode_frames<2>(src, frames, stride, dst);
        break;
    default:
        decode_frames<3>(src, frames, stride, dst);
        break;
    }
}

const char* short_data_message(int width)
{
    switch (width) {
    case 1:
        return "could not read unsigned int data at %d %d";
    case 2:
        return "could not read short int data at %d %d";
    default:
        return "could not read data at %d %d";
    }
}

// Grows the array to hold at least `needed` of its `frames` values.
bool grow(sample_array& samples, std::int64_t& capacity, std::int64_t needed, std::int64_t frames)
{
    if (needed <= capacity)
        return true;
    std::int64_t wanted = capacity * 2 > needed ? capacity * 2 : needed;
    if (wanted > frames)
        wanted = frames;
    void* grown = std::realloc(samples.get(), std::size_t(wanted) * sizeof(float));
    if (grown == nullptr)
        return false;
    (void)samples.release();
    samples.reset(static_cast<float*>(grown));
    capacity = wanted;
    return true;
}

} // namespace

sample_array read_wave_stream(std::FILE* in, std::FILE* answers, std::int32_t canal,
                              std::int32_t verbose, std::int32_t* count_out, std::int32_t* rate_out)
{
    wave_header h;
    if (!read_format(in, verbose, h) || !read_data_chunk(in, answers, verbose, h) ||
        !check_layout(h, canal))
        return nullptr;

    const int width = h.bits / 8;
    const std::int32_t frames = h.data_size / h.block; // the checks make block at least 1
    if (verbose != 0)
        std::fprintf(stderr, "DataSize %d nx %d noctets %d", h.data_size, frames, width);

    if (wrap32(std::int64_t{h.block} * h.rate) != h.byte_rate) {
        std::fprintf(stderr,
                     "Byte count pb!\nByte per sec %d != Frequence %d x Byte per bloc %d\ntype 1 "
                     "to continue anything else to stop",
                     h.byte_rate, h.rate, h.block);
        if (!answer_is_yes(answers))
            return nullptr;
    }

    // The array grows with the data actually read, so that a header announcing more than the
    // file holds costs no more memory than the file can fill.
    constexpr std::int64_t first_capacity = std::int64_t{1} << 16;
    std::int64_t capacity = frames < first_capacity ? frames : first_capacity;
    sample_array samples(static_cast<float*>(
        frames < 0 ? nullptr
                   : std::calloc(capacity > 0 ? std::size_t(capacity) : 1, sizeof(float))));
    // Blocks small enough to stay in cache: reads into larger ones cost more than they save.
    constexpr std::size_t block_bytes = std::size_t{1} << 16;
    const std::size_t frame_bytes = std::size_t(h.channels) * std::size_t(width);
    std::size_t block_frames = block_bytes / frame_bytes > 0 ? block_bytes / frame_bytes : 1;
    if (frames >= 0 && std::int64_t(block_frames) > frames)
        block_frames = std::size_t(frames);
    std::unique_ptr<unsigned char[]> block(
        frames > 0 ? new (std::nothrow) unsigned char[block_frames * frame_bytes] : nullptr);
    if (!samples || (frames > 0 && !block)) {
        say("could not create float array");
        return nullptr;
    }
    if (rate_out != nullptr)
        *rate_out = h.rate;
    if (count_out != nullptr)
        *count_out = frames;

    const std::size_t channel_offset = std::size_t(canal) * std::size_t(width);
    std::int64_t done = 0;
    while (done < frames) {
        const std::int64_t left = frames - done;
        const std::size_t want =
            left < std::int64_t(block_frames) ? std::size_t(left) : block_frames;
        const std::size_t wanted_bytes = want * frame_bytes;
        const std::size_t got = std::fread(block.get(), 1, wanted_bytes, in);
        const std::size_t whole = got / frame_bytes;
        if (!grow(samples, capacity, done + std::int64_t(whole), frames)) {
            say("could not create float array");
            return nullptr;
        }
        decode_block(width, block.get() + channel_offset, whole, frame_bytes, samples.get() + done);
        done += std::int64_t(whole);
        if (got < wanted_bytes) {
            const auto position = std::int32_t((got % frame_bytes) / std::size_t(width));
            std::fprintf(stderr, short_data_message(width), position, std::int32_t(done));
            return nullptr;
        }
    }
    return samples;
}

sample_array read_wave_create_array(const char* path, std::int32_t canal, std::int32_t verbose,
                                    std::int32_t* count_out, std::int32_t* rate_out)
{
    if (path == nullptr)
        return nullptr;
    std::unique_ptr<std::FILE, file_closer> file(std::fopen(path, "rb"));
    if (!file) {
        std::fprintf(stderr, "could not open file %s to read wav", path);
        return nullptr;
    }
    return read_wave_stream(file.get(), stdin, canal, verbose, count_out, rate_out);
}
