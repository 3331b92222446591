// Writing WAV files: 1 to 65535 channels at any rate, integer PCM of 8, 16, 24 and 32 bits,
// IEEE float of 32 and 64 bits, G.711, IMA and Microsoft ADPCM and GSM 6.10, to a path, a
// descriptor, a FILE* or the caller's write (and seek) functions, as it is made.
//
// The header is WAVE_FORMAT_PCM (or IEEE_FLOAT, with its fact chunk) for one or two channels
// of any width, WAVE_FORMAT_EXTENSIBLE for more or where a channel mask is given (without one,
// the speakers of the channel count's usual layout: quad, 5.0, 5.1, 6.1, 7.1), each with a
// fact chunk but plain PCM. The other encodings have their own format tag (for any channel
// count; a channel mask is refused with them), the fmt fields libsndfile writes for them, and a
// fact chunk. An
// output that seeks gets its sizes when finish() is called; one that does not (a pipe) gets
// the sizes a stream's writer leaves, 0xFFFFFFFF, which read_wav and this library's reader
// read to the end. Room for an RF64 ds64 chunk is kept from the start (a JUNK chunk, as BW64
// writers keep it): a file that grows past 4 GiB becomes RF64 when it is finished.
//
// Nothing is printed and nothing thrown: failures are error values, the first one sticks. A
// writer is used by one thread at a time; separate writers may be used on separate threads.
//
// Example (a complete program):
//
//     #include <wavetools/writer.hpp>
//
//     #include <cmath>
//     #include <cstdio>
//     #include <vector>
//
//     // A second of a 440 Hz sine, 16-bit mono at 48 kHz.
//     int main(int argc, char** argv)
//     {
//         wavetools::writer_options o;
//         o.rate = 48000;
//         o.frames = 48000; // known before: the final sizes are written at once
//         wavetools::writer w = wavetools::writer::create(argc > 2 ? argv[2] : "tone.wav", o);
//         std::vector<float> second(48000);
//         for (std::size_t i = 0; i < second.size(); ++i)
//             second[i] = 0.5f * float(std::sin(2 * 3.141592653589793 * 440 * double(i) / 48000));
//         if (!w.write(second.data(), second.size()) || !w.finish()) {
//             std::fprintf(stderr, "%s\n", w.error().message.c_str());
//             return 2;
//         }
//         return 0;
//     }
#pragma once

#include "wavetools/metadata.hpp"
#include "wavetools/reader.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace wavetools
{

// Integer PCM and IEEE float; G.711 mu-law and A-law; IMA (DVI) and Microsoft ADPCM; GSM 6.10
// (mono only). The encodings of 16-bit values (G.711, ADPCM, GSM) take the frames as 16-bit
// values first, as a 16-bit file would hold them, then encode those.
enum class sample_format {
    pcm_u8,
    pcm_16,
    pcm_24,
    pcm_32,
    float32,
    float64,
    mu_law,
    a_law,
    ima_adpcm,
    ms_adpcm,
    gsm610,
};

// How floats become integers in an integer file. symmetric: as libsndfile's sf_writef_* by
// default, multiplied by 2^(bits - 1) - 1 and rounded to the nearest. full_scale: as
// soundfile writes (libsndfile with SFC_SET_CLIPPING), the reader's own scale: multiplied by
// 2^31 and rounded to the nearest 32-bit integer, then shifted down to the width as integers
// are, so that -1.0 is the lowest value and a file read as floats writes again to the bit.
// Either way values beyond full scale are saturated and NaN is 0.
enum class float_scaling : std::uint8_t { symmetric, full_scale };

struct writer_options {
    std::uint16_t channels = 1; // 1 to 65535
    std::uint32_t rate = 44100; // any, but 0
    sample_format format = sample_format::pcm_16;
    // EXTENSIBLE's speakers; none: those of the usual layout of the channel count (FL FR FC
    // for 3, FL FR BL BR for 4, 5.0, 5.1, 6.1 and 7.1 up to 8, the first positions past that)
    std::optional<std::uint32_t> channel_mask;
    // The frames that will be written, where they are known before: the header is written
    // with its final sizes at once, so that an output that does not seek (a pipe) has them
    // too, and where they fit RIFF's 32-bit sizes no room is kept for ds64 (one or two
    // channels of 16-bit PCM get the plain 44-byte header); past that the file is RF64 from
    // the start. A write past the count, and a finish short of it, fail with bad_argument.
    std::optional<std::uint64_t> frames;
    // IMA and Microsoft ADPCM's block size in bytes. Unset: libsndfile's, by rate x channels
    // (256 bytes under 12000, 512 under 23000, 1024 under 44000, 2048 past that), brought down
    // to a size the layout divides (IMA: a multiple of 4 bytes a channel). The last block is
    // filled with silence; the fact chunk says how many frames are real. Any other format, or
    // a size of no whole block (or of more than 65535 frames), is refused.
    std::optional<std::uint32_t> block_align;
    // Metadata written before the data, as read_wav --info and describe() read it back: INFO
    // tags (any four-letter id, UTF-8 text), bext (versions 0 to 2; without a version, 2 where
    // a loudness figure is given, else 1), cue points with their labels and notes, labelled
    // regions (a region whose cue point is not among the cues gets one at its frame), smpl,
    // inst, acid and PEAK; then the caller's chunks, in their order. fact_frames is the
    // writer's own. A text longer than its bext field, or a UMID that is not hex of 64 bytes
    // at most, is refused.
    wavetools::metadata metadata;
    std::vector<chunk_bytes> chunks;
    // A file whose chunks are kept (reader::chunks): each in its order, before the data or
    // after it as it stood, but for those the writer writes itself (fmt, fact, data, ds64) and
    // those the metadata above replaces (LIST INFO where there are tags, bext, cue and LIST
    // adtl where there are cue points or regions, smpl, inst, acid, PEAK) and those of a tag
    // that `chunks` holds (an iXML given replaces the file's). Read when the writer
    // is created; refused (the reader's error) where they cannot be read, and, for chunks after
    // the data, into an output that does not seek without its frames announced.
    reader* chunks_of = nullptr;
    float_scaling floats = float_scaling::symmetric;
};

// The caller's write, and its seek where the output seeks (as io_functions' seek): write
// returns the bytes it took, fewer on an error.
struct write_functions {
    long long (*write)(void* user, const void* bytes, std::size_t n) = nullptr;
    long long (*seek)(void* user, long long offset, int whence) = nullptr; // may be null
    void* user = nullptr;
};

class WAVETOOLS_API writer
{
  public:
    writer() noexcept; // closed: every call fails with bad_argument
    writer(writer&&) noexcept;
    writer& operator=(writer&&) noexcept;
    // Finishes the file, if finish() was not called: its error is lost then.
    ~writer();

    // Each refuses options it cannot write (bad_argument) before anything is opened or
    // written, and writes the header. A path that names a regular file, or none yet, is
    // written under a temporary name beside it and takes the name only when finish()
    // succeeds: a failure leaves the old file, or none, where it was. Anything else there (a
    // pipe, a device) is written through.
    static writer create(const char* path, const writer_options& options) noexcept;
    static writer create_fd(int fd, const writer_options& options) noexcept; // fd is dup'ed
    static writer create_file(std::FILE* file, const writer_options& options) noexcept;
    static writer create_io(const write_functions& io, const writer_options& options) noexcept;

    bool is_open() const noexcept;
    const wavetools::error& error() const noexcept;

    // `frames` interleaved frames, converted as libsndfile's sf_writef_* convert by default:
    // integers left-justified (int16_t into 24 bits is shifted up 8 bits; int32_t into 16 bits
    // loses its low 16 bits, by an arithmetic shift; 8-bit files are offset by 128), floats of
    // full scale -1.0 to 1.0 as writer_options::floats says (by default multiplied by
    // 2^(bits - 1) - 1 and rounded to the nearest), values beyond full scale saturated;
    // integers into float files divided by 2^15 or 2^31. False on an error.
    bool write(const std::int16_t* frames, std::size_t n) noexcept;
    bool write(const std::int32_t* frames, std::size_t n) noexcept;
    bool write(const float* frames, std::size_t n) noexcept;
    bool write(const double* frames, std::size_t n) noexcept;

    // Metadata and chunks written after the data, when the file is finished: for what is
    // known only at the end (the levels a bext's loudness takes, say). An output that does not
    // seek refuses them (bad_argument): its sizes went out before them. False on an error.
    bool add_metadata(const wavetools::metadata& m,
                      const std::vector<chunk_bytes>& chunks = {}) noexcept;
    // The frames written so far.
    std::uint64_t frames() const noexcept;

    // Writes the sizes (an output that seeks), flushes and closes what it opened, and puts a
    // file created by path in place. False, with error(), when any write failed or the output
    // failed to take its last bytes; a file created by path is then removed.
    bool finish() noexcept;
    // Gives the file up: closes what it opened; a file created by path is removed.
    void abandon() noexcept;

    struct state;

  private:
    explicit writer(std::unique_ptr<state> s) noexcept;
    static writer start(std::unique_ptr<state> s) noexcept;
    std::unique_ptr<state> s_;
};

} // namespace wavetools
