#include "chunk_walk.h"

#include "fmt_chunk.h"
#include "header_fields.h"
#include "le_bytes.h"
#include "leading_number.h"

#include <cstring>

namespace wave_detail
{

namespace
{

using tag = unsigned char[4];

bool is(const tag t, const char* text)
{
    return std::memcmp(t, text, 4) == 0;
}

// A tag as text, up to its first zero byte.
struct tag_text {
    char text[5];
};

tag_text as_text(const tag t)
{
    tag_text shown{};
    std::memcpy(shown.text, t, 4);
    return shown;
}

// Chunks that hold no samples, skipped wherever they stand before the data.
constexpr const char* skipped_chunks[] = {
    "fact", "LIST", "list", "JUNK", "junk", "PAD ", "FLLR", "bext", "iXML", "axml", "cue ",
    "PEAK", "levl", "smpl", "inst", "acid", "cart", "id3 ", "ID3 ", "umid", "DISP", "plst",
    "labl", "ltxt", "note", "_PMX", "afsp", "chna", "minf", "elm1", "regn"};

bool is_skipped(const tag t)
{
    for (const char* id : skipped_chunks)
        if (is(t, id))
            return true;
    return false;
}

// Reads a chunk's size after its tag, and lists the chunk in the report, if any.
bool read_chunk_size(byte_source& in, const tag t, std::uint32_t& size, walk_report* inventory)
{
    const std::uint64_t at = in.offset - 4;
    if (!read_u32(in, size, "could not read offset"))
        return false;
    if (inventory != nullptr) {
        chunk_entry e{{}, size, at};
        std::memcpy(e.tag, t, 4);
        list_chunk(*inventory, e);
    }
    return true;
}

// Skips a metadata chunk whose tag and size have been read, with its pad byte.
bool skip_chunk(byte_source& in, const tag t, std::uint32_t size, std::int32_t verbose)
{
    if (is(t, "LIST")) {
        report(verbose, "found list block skipping %u bytes", size);
    } else if (verbose != 0) {
        std::fprintf(stderr, "found %s block skipping %u bytes", as_text(t).text, size);
    }
    if (!skip_bytes(in, chunk_span(size))) {
        say("could not read data");
        return false;
    }
    return true;
}

// RF64 and BW64 put the 64-bit sizes in a ds64 chunk before fmt: the RIFF size, the data
// size, the sample count, then a table of other chunks' sizes.
bool read_ds64(byte_source& in, std::uint32_t size, std::int32_t verbose, wave_header& h)
{
    unsigned char fields[24];
    const std::size_t held = size < sizeof fields ? size : sizeof fields;
    if (read_bytes(in, fields, held) != held || !skip_bytes(in, chunk_span(size) - held)) {
        say("could not read data");
        return false;
    }
    if (held == sizeof fields) {
        h.has_ds64_size = true;
        h.ds64_data_size = get_le64(fields + 8);
        if (verbose != 0)
            std::fprintf(stderr, "found ds64 block DataSize %llu",
                         static_cast<unsigned long long>(h.ds64_data_size));
    }
    return true;
}

} // namespace

void list_chunk(walk_report& inventory, const chunk_entry& e)
{
    if (inventory.chunks.size() < walk_report::most_listed || std::memcmp(e.tag, "data", 4) == 0)
        inventory.chunks.push_back(e);
    else
        ++inventory.unlisted;
}

bool user_goes_on(std::FILE* answers)
{
    if (answers == nullptr)
        return false;
    const leading_int answer = read_leading_int(answers);
    return answer.has_digits && !answer.overflow && answer.value == 1;
}

bool walk_to_data(byte_source& in, std::FILE* answers, channel_choice channel, std::int32_t verbose,
                  wave_header& h, walk_report* inventory)
{
    tag t;
    if (!read_field(in, t, 4, "could not read RIFF label"))
        return false;
    h.bw64 = is(t, "BW64");
    h.rf64 = is(t, "RF64") || h.bw64;
    if (!is(t, "RIFF") && !h.rf64) {
        say("could not read RIFF tag");
        return false;
    }
    if (!read_u32(in, h.file_size, "could not read File size"))
        return false;
    report(verbose, "file size %u", h.file_size);
    if (!read_field(in, t, 4, "could not read WAVE label"))
        return false;
    if (!is(t, "WAVE")) {
        say("could not read WAVE tag");
        return false;
    }

    // Up to fmt: metadata, and in RF64 the ds64 chunk. Anything else is not a WAV file.
    for (;;) {
        if (!read_field(in, t, 4, "could not read fmt label"))
            return false;
        if (is(t, "fmt "))
            break;
        if (!(h.rf64 && is(t, "ds64")) && !is_skipped(t)) {
            say("could not read fmt tag");
            return false;
        }
        std::uint32_t size = 0;
        if (!read_chunk_size(in, t, size, inventory))
            return false;
        if (is(t, "ds64") ? !read_ds64(in, size, verbose, h) : !skip_chunk(in, t, size, verbose))
            return false;
    }
    const std::uint64_t fmt_at = in.offset - 4;
    if (!read_fmt(in, verbose, channel, h, inventory))
        return false;
    if (inventory != nullptr)
        list_chunk(*inventory, chunk_entry{"fmt ", h.offset, fmt_at});

    // Up to data: metadata is skipped; any other chunk is taken as the data only when the
    // user says so (the way to recover a file whose data tag is damaged).
    for (;;) {
        if (!read_field(in, t, 4, "could not read data label"))
            return false;
        if (is(t, "data"))
            break;
        // A report lists an unknown chunk and goes on, as past metadata.
        if (is_skipped(t) || inventory != nullptr) {
            std::uint32_t size = 0;
            if (!read_chunk_size(in, t, size, inventory) || !skip_chunk(in, t, size, verbose))
                return false;
            continue;
        }
        std::fprintf(stderr,
                     "could not read data tag!\n read %s instead \ntype 1 to continue anything "
                     "else to stop",
                     as_text(t).text);
        if (!user_goes_on(answers))
            return false;
        break;
    }
    const std::uint64_t data_at = in.offset - 4;
    if (!read_u32(in, h.data_size_field, "could not read datasize"))
        return false;
    if (inventory != nullptr)
        list_chunk(*inventory, chunk_entry{"data", h.data_size_field, data_at});
    h.data_size = h.data_size_field;
    if (h.data_size_field == 0xFFFFFFFFu) {
        // RF64 defers to ds64; a ds64 size of 0 is what a writer into a pipe leaves there.
        if (h.has_ds64_size && h.ds64_data_size != 0)
            h.data_size = h.ds64_data_size;
        else
            h.data_to_end = true;
    } else if (h.data_size_field == 0 && std::uint64_t{h.file_size} + 8 <= in.offset) {
        // Streaming writers leave DataSize 0, and a RIFF size that ends where the samples
        // begin, or 0. Samples that follow belong to the data all the same.
        h.data_to_end = true;
    }
    return true;
}

void list_chunks_after_data(byte_source& in, walk_report& inventory)
{
    tag t;
    std::uint32_t size = 0;
    while (read_bytes(in, t, 4) == 4 && read_chunk_size(in, t, size, &inventory) &&
           skip_bytes(in, chunk_span(size)))
        ;
}

} // namespace wave_detail
