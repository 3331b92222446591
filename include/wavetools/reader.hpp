// Reading WAV files: RIFF, RF64, BW64, RIFX and Wave64; integer PCM of 1 to 64 bits, IEEE float
// of 32 and 64 bits, mu-law and A-law, IMA and Microsoft ADPCM, GSM 6.10; chunks of any name,
// the sizes writers leave in pipes, from a path, a descriptor, a FILE*, memory or the caller's
// read and seek functions.
//
// Nothing here prints, reads standard input or the environment, starts a thread, exits or
// throws: every failure is an error value (error.hpp: a code, the fault and its facts, a line
// of English), kept by the reader that met it. A failure of the data (a short read, data cut short,
// an I/O error, memory) sticks: the first one stays, and every later read fails. A refused call (a
// seek past the end or backwards in a stream, a null buffer, a native read of a type the
// file's values are not, planes and typed reads mixed, a bad argument) fails alone: error() says
// why until the next call, and the reader goes on where it was. Readers are independent: separate
// readers may be used on separate threads at once; one reader is used by one thread at a
// time.
//
// Example (a complete program):
//
//     #include <wavetools/reader.hpp>
//
//     #include <cstdio>
//     #include <cstdlib>
//     #include <vector>
//
//     // The largest sample of a file, read in blocks of 4096 frames.
//     int main(int argc, char** argv)
//     {
//         wavetools::reader r = wavetools::reader::open(argc > 1 ? argv[1] : "take.wav");
//         if (!r.is_open()) {
//             std::fprintf(stderr, "%s\n", r.error().message.c_str());
//             return 2;
//         }
//         std::vector<float> block(4096 * std::size_t{r.format().channels});
//         float peak = 0;
//         while (const std::size_t n = r.read(block.data(), 4096))
//             for (std::size_t i = 0; i < n * r.format().channels; ++i)
//                 peak = std::abs(block[i]) > peak ? std::abs(block[i]) : peak;
//         std::printf("%u Hz, peak %g\n", unsigned(r.format().rate), peak);
//         return r.error() ? 2 : 0; // a failure of the data, where the loop stopped early
//     }
#pragma once

#include "wavetools/error.hpp"
#include "wavetools/values.hpp"
#include "wavetools/version.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wavetools
{

// What the header says, and what the samples are.
struct format_info {
    wavetools::container container = container::riff;
    wavetools::encoding encoding = encoding::pcm_signed;
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint16_t bits = 0;                  // BitsPerSamp as the fmt chunk holds it
    std::uint16_t container_bytes = 0;       // bytes a sample takes; 0 for a block codec
    std::optional<std::uint16_t> valid_bits; // WAVE_FORMAT_EXTENSIBLE's, where it has them
    std::optional<std::uint32_t> channel_mask;
    bool big_endian = false; // RIFX
    // The values of read_native: 64-bit integers, or floats of the file's width (float for
    // 32-bit float files, double for 64-bit ones).
    bool native_float = false;
    bool native_double = false;
    // The source seeks: seek() goes anywhere, backwards too; a stream only reads forward.
    bool seekable = false;
    // What planes hold (values.hpp): int32 for integers of up to 32 bits and the codecs of
    // 16-bit values, int64 wider, float and double for float files.
    value_type values = value_type::int32;
    // read_planes_at serves this reader: a regular file whose blocks stand alone (not GSM 6.10).
    bool reads_at = false;
    // The data's units: a frame (1 frame of block_align bytes), or a block of a block codec.
    std::uint16_t block_align = 0;
    std::uint32_t frames_per_block = 1;
};

// The caller's read and seek, as libsndfile's virtual I/O or dr_wav's callbacks: read returns
// the bytes it gave (fewer only at the end, or -1 on an error); seek moves by `offset` from
// where whence says (SEEK_SET, SEEK_CUR, SEEK_END, as fseek's) and returns the new offset
// from the start, or -1 where it cannot. Without a seek function the source is a stream: read
// once, strictly forward, its sizes taken as a pipe's.
struct io_functions {
    long long (*read)(void* user, void* buffer, std::size_t bytes) = nullptr;
    long long (*seek)(void* user, long long offset, int whence) = nullptr; // may be null
    void* user = nullptr;
};

struct reader_options {
    // The two questions of a damaged file (error.hpp): a chunk of unknown name where the data
    // chunk should be (going on takes it as the data), and a byte rate other than rate x block
    // size (going on reads the samples as the fields say). True goes on. Unset: the answer is
    // no, and the open fails with question_declined (the fault names the question).
    std::function<bool(const question& q)> on_question;
    // With `verbose`, each field of the header and each chunk passed, as the walk reads them.
    std::function<void(const header_note& n)> on_note;
    bool verbose = false;
    // The one channel the caller will take, counted from 0: a file without it is refused
    // (inconsistent) as soon as its fmt chunk is read, before any question. Unset: any file
    // with at least one channel.
    std::optional<std::int32_t> channel;
    // A stream whose count is known only at its end holds the bytes it looks ahead over in
    // memory up to this bound, then in an unlinked temporary file in this folder (empty:
    // /tmp; the library reads no environment variable: a program passes its $TMPDIR here).
    std::size_t spill_memory_bytes = std::size_t{4} << 20;
    std::string spill_folder;
    // Data that ends before its size says (a real size: the placeholders that writers leave
    // in pipes are read to the end whatever this says). False: the reader fails with
    // data_cut_short at the frame where the data ends, a regular file at open, a stream when
    // its end is met. True: the frames held are read (a block codec's last block as far as
    // it goes), frames() counts them, and promised_frames() says what the sizes promised.
    bool partial = false;
};

// A chunk as its bytes: those of a file a reader reads, or those a writer is given (iXML,
// axml, XMP's "_PMX", or any other), written with its pad byte where they are odd.
struct chunk_bytes {
    char tag[5] = {};
    std::vector<unsigned char> bytes;
    bool after_data = false; // it stands after the data chunk
};

class WAVETOOLS_API reader
{
  public:
    reader() noexcept; // closed: every call fails with bad_argument
    reader(reader&&) noexcept;
    reader& operator=(reader&&) noexcept;
    ~reader();

    // Each walks the header to the samples. On failure the reader is closed and error() says
    // why; nothing is thrown.
    static reader open(const char* path, const reader_options& options = {}) noexcept;
    // A descriptor is duplicated: the caller keeps and closes its own.
    static reader open_fd(int fd, const reader_options& options = {}) noexcept;
    // The FILE* stays the caller's, and is not closed.
    static reader open_file(std::FILE* file, const reader_options& options = {}) noexcept;
    // The bytes stay the caller's, and must outlive the reader.
    static reader open_memory(const void* data, std::size_t size,
                              const reader_options& options = {}) noexcept;
    static reader open_io(const io_functions& io, const reader_options& options = {}) noexcept;

    bool is_open() const noexcept;
    const wavetools::error& error() const noexcept;
    const format_info& format() const noexcept;
    // The frames of the data: known at open for a source that seeks, at the end for a stream.
    std::optional<std::uint64_t> frames() const noexcept;
    // The frame the next read starts at.
    std::uint64_t tell() const noexcept;
    // Where the data was cut short and read with reader_options::partial: the frames its sizes
    // promised (frames() being those held); unset otherwise. A regular file's is known at open,
    // a stream's once its end is met.
    std::optional<std::uint64_t> promised_frames() const noexcept;
    // The frames the header's sizes give, where they are real sizes (unset for a pipe
    // writer's placeholders, whose data is read to the end): known at open, for a stream too,
    // which may yet end short of them (frames() says, at its end).
    std::optional<std::uint64_t> header_frames() const noexcept;
    // Every chunk of the file but its container's own (fmt, fact, data, RF64's ds64), in their
    // order, each body byte for byte: from a RIFF, RF64 or BW64 source that seeks (bad_argument
    // for a stream, RIFX or Wave64, as a refused call). The next read starts where it would
    // have.
    wavetools::error chunks(std::vector<chunk_bytes>& out) noexcept;

    // Up to `frames` frames, interleaved, converted as libsndfile's sf_readf_* convert by
    // default: integers are left-justified to the type's width (an 8-bit sample's 128 is 0;
    // 24-bit samples read into int16_t lose their low byte, by an arithmetic shift), G.711,
    // ADPCM and GSM decode to 16-bit values; into float and double, integers are divided by
    // 2^(width - 1) of their container, so that full scale is -1.0 to just under 1.0; float
    // samples are rounded to the nearest integer (lrint, no scaling, as libsndfile does)
    // where an integer type is read, saturated at its range. Returns the frames read: fewer
    // than asked only at the end of the data, or on an error (error() says which).
    std::size_t read(std::int16_t* out, std::size_t frames) noexcept;
    std::size_t read(std::int32_t* out, std::size_t frames) noexcept;
    std::size_t read(float* out, std::size_t frames) noexcept;
    std::size_t read(double* out, std::size_t frames) noexcept;
    // The exact values a dump prints: integers of every width as int64_t (8-bit and narrower
    // unsigned, 0 to 255), float files in their own width. Fails with bad_argument for a type
    // that is not the file's (format().native_float / native_double).
    std::size_t read_native(std::int64_t* out, std::size_t frames) noexcept;
    std::size_t read_native(float* out, std::size_t frames) noexcept;
    std::size_t read_native(double* out, std::size_t frames) noexcept;

    // The next read starts at `frame`. A source that seeks: in one move for frame encodings,
    // from the start of the block that holds it for ADPCM. GSM 6.10, whose blocks depend on
    // those before, keeps the decoder's state every 16 blocks (0.64 s) as decoding passes
    // them (every 32, 64, ... past 1024 of them: 600 KiB at most) and decodes again from the
    // nearest one before the frame, from the start where none is kept yet: the same samples
    // as a read from the start. A stream: forward only, by reading.
    // False (bad_argument) past the end or backwards in a stream.
    bool seek(std::uint64_t frame) noexcept;

    // Planes: the values of some channels, a plane a channel (planes[c] has room for
    // `frames` values of format().values, channel first_channel + c), for callers that decode
    // and format on threads of their own, as read_wav's dump does. A reader is read by planes
    // or by the typed reads above, not both: the first call of one way after the other fails
    // with bad_argument.
    //
    // Where format().reads_at (a regular file whose codec's blocks stand alone): frames
    // [first, first + frames) straight from where they stand, from any thread at once, without
    // changing the reader (nor its error). Returns the frames given: fewer only where the data
    // ends first, or the file was cut short or failed while it was read (a seek there and a
    // read_planes then fail with why); 0 for a reader that does not read there, a null plane or
    // channels the file lacks. It takes 64 KiB of the calling thread's stack for the bytes.
    std::size_t read_planes_at(std::uint64_t first, std::uint16_t first_channel,
                               std::uint16_t channels, void* const* planes,
                               std::size_t frames) const noexcept;
    // Any reader: the next frames, in order, as read() would give them; fewer only at the end
    // of the data or on an error.
    std::size_t read_planes(std::uint16_t first_channel, std::uint16_t channels,
                            void* const* planes, std::size_t frames) noexcept;
    // A stream: reads it to its end now, so that frames() is known, holding the frames
    // [first, first + most) of channels [first_channel, first_channel + channels) in memory up
    // to the spill bound and in an unlinked temporary file past it (of a frame encoding, those
    // channels alone); read_planes then gives them, from `first`, and only them. False on an
    // error, or for a reader whose count was known at open or that has been read.
    bool hold(std::uint64_t first, std::uint64_t most, std::uint16_t first_channel,
              std::uint16_t channels) noexcept;

    struct state;

  private:
    explicit reader(std::unique_ptr<state> s) noexcept;
    static reader walk(std::unique_ptr<state> s) noexcept;
    std::unique_ptr<state> s_;
};

} // namespace wavetools
