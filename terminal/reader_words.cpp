/*
 * Puts the library's errors, questions and header notes into the words a user reads. Each of
 * message_of, prompt_of and note_of switches on the kind of its argument and formats the fields
 * that this kind uses; the helpers above them name header fields, sample types and codecs.
 * Everything is returned as a string and nothing is printed here, so the caller chooses the stream
 * and the line ends. An empty string means there is nothing to say.
 */
#include "terminal/reader_words.h"

#include "wavetools/description.hpp"

#include <cstdio>
#include <cstring>

using wavetools::fault;
using wavetools::header_field;

namespace
{

// printf into a string.
template <typename... Args> std::string formatted(const char* format, Args... args)
{
    // Text beyond 511 characters is cut off, not overrun. Paths, which can be longer, are
    // therefore joined as strings by the callers instead of passing through here. The arguments
    // must match the format exactly, hence the casts at each call.
    char text[512];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

// Takes an array of five: four characters and a terminator, which must be there. A tag with a zero
// byte inside ends at that byte.
std::string tag_text(const char (&tag)[5])
{
    return wavetools::printable(std::string_view(tag, std::strlen(tag)));
}

// The field a read ended inside, as "could not read ..." names it.
const char* field_name(header_field f)
{
    // Several names differ from the enumerator: a chunk's size is called "offset" and its body
    // "data". The two cases that break share the final "data" with any value outside the list.
    switch (f) {
    case header_field::riff_id:
        return "RIFF label";
    case header_field::riff_size:
        return "File size";
    case header_field::wave_id:
        return "WAVE label";
    case header_field::fmt_id:
        return "fmt label";
    case header_field::chunk_size:
        return "offset";
    case header_field::chunk_body:
        return "data";
    case header_field::audio_format:
        return "Audio format";
    case header_field::channels:
        return "Nb. of canaux";
    case header_field::rate:
        return "Frequence";
    case header_field::byte_rate:
        return "BytePerSec";
    case header_field::block_align:
        return "BytePerBloc";
    case header_field::bits:
        return "BitsPerSamp";
    case header_field::fmt_extension:
        return "fmt extension";
    case header_field::data_id:
        return "data label";
    case header_field::data_size:
        return "datasize";
    case header_field::none:
    case header_field::samples:
        break;
    }
    return "data";
}

// The samples' type, as a short read names it ("short int ", "" for 24-bit PCM).
const char* sample_words(const wavetools::error& e)
{
    using wavetools::encoding;
    // Each word ends with a space because data_message puts it straight before "data"; 24-bit PCM
    // gives an empty word, and the sentence still reads well. Signed widths other than 2, 3 and 4
    // bytes count as "long int", and floats other than 4 bytes as "double".
    switch (e.encoding) {
    case encoding::pcm_unsigned:
        return "unsigned int ";
    case encoding::pcm_signed:
        return e.sample_bytes == 2   ? "short int "
               : e.sample_bytes == 3 ? ""
               : e.sample_bytes == 4 ? "int "
                                     : "long int ";
    case encoding::ieee_float:
        return e.sample_bytes == 4 ? "float " : "double ";
    case encoding::mu_law:
        return "mu-law ";
    case encoding::a_law:
        return "A-law ";
    case encoding::ima_adpcm:
        return "IMA ADPCM ";
    case encoding::ms_adpcm:
        return "MS ADPCM ";
    case encoding::gsm610:
        return "GSM 6.10 ";
    }
    return "";
}

// Every code but 0x0002 and 0x0031 comes out as IMA ADPCM, so call it only for a format already
// known to be one of the block codecs.
const char* block_codec_name(unsigned format)
{
    return format == 0x0002 ? "MS ADPCM" : format == 0x0031 ? "GSM 6.10" : "IMA ADPCM";
}

// Says where the reading stopped, channel first and then frame: 16-bit data failing on channel 1
// at frame 500 gives "could not read short int data at 1 500".
std::string data_message(const wavetools::error& e)
{
    return formatted("could not read %sdata at %u %llu", sample_words(e), unsigned(e.channel),
                     static_cast<unsigned long long>(e.frame));
}

} // namespace

// The field e.found has a different meaning for each fault: a descriptor, a format code, a width,
// a block size or a count of pairs. An empty result is possible, and callers have to allow for it.
std::string message_of(const wavetools::error& e)
{
    const wavetools::fmt_fields& f = e.fmt;
    switch (e.what) {
    case fault::cannot_open:
        return "could not open file " + e.path + " to read wav";
    case fault::cannot_duplicate:
        return formatted("could not open file descriptor %lld to read wav",
                         static_cast<long long>(e.found));
    case fault::header_cut_short:
        return std::string("could not read ") + field_name(e.field);
    case fault::read_error:
        // A failure among the samples is placed by channel and frame; one in the header can only
        // be placed by the field being read.
        return e.field == header_field::samples
                   ? data_message(e)
                   : std::string("could not read ") + field_name(e.field);
    case fault::not_riff:
        return "could not read RIFF tag";
    case fault::not_wave:
        return "could not read WAVE tag";
    case fault::no_fmt_chunk:
        return "could not read fmt tag";
    case fault::fmt_too_short:
        return formatted("fmt chunk too short: offset %u", unsigned(f.size));
    case fault::extension_too_short:
        return formatted("%s fmt chunk too short: offset %u", block_codec_name(f.audio_format),
                         unsigned(f.size));
    case fault::unsupported_format:
        return formatted("unsupported Audio format %u", unsigned(e.found));
    case fault::unsupported_bits:
        return formatted("unsupported BitsPerSamp %u", unsigned(e.found));
    // Shows both sides of the failed check: a block of 3 bytes with 2 channels of 16 bits prints
    // "3 != NbrCanaux 2 x Bitspersample 16/8", where 4 was expected.
    case fault::block_align:
        return formatted("Byte per bloc pb!\nByte per bloc %u != NbrCanaux %u x Bitspersample %u/8",
                         unsigned(e.found), unsigned(f.channels), unsigned(f.bits));
    case fault::no_channels:
        return formatted("canal all not found, NbrCanaux %u", unsigned(f.channels));
    case fault::no_such_channel:
        return formatted("canal %d not found, NbrCanaux %u", int(e.channel), unsigned(f.channels));
    // GSM 6.10 is decoded in a single layout, so its message lists the accepted figures: 320
    // samples, 65 bytes, 1 channel. For the ADPCM formats the right count depends on the block
    // size and the channels, so those are printed instead.
    case fault::block_frames:
        if (f.audio_format == 0x0031)
            return formatted("GSM 6.10 block pb!\nsamples per block %u, Byte per bloc %u, "
                             "NbrCanaux %u: only 320, 65 and 1 are decoded",
                             unsigned(e.found), unsigned(f.block_align), unsigned(f.channels));
        return formatted("%s block pb!\nsamples per block %u != those of Byte per bloc %u and "
                         "NbrCanaux %u",
                         block_codec_name(f.audio_format), unsigned(e.found),
                         unsigned(f.block_align), unsigned(f.channels));
    case fault::coefficients:
        return formatted("MS ADPCM coefficients pb!\n%u pairs in a fmt chunk of %u bytes",
                         unsigned(e.found), unsigned(f.size));
    case fault::damaged_data_tag:
        // After a declined question the user has already been shown the bad tag by prompt_of, so
        // nothing is repeated. Any other code means the search went on and found no data chunk.
        if (e.code == wavetools::errc::question_declined)
            return {};
        return "could not read data tag! read " + tag_text(e.tag) +
               " instead: no data chunk follows it";
    // Silent because the mismatch is worded in full by prompt_of.
    case fault::byte_rate:
        return {};
    case fault::chunk_past_end:
        return "could not read data: the " + tag_text(e.tag) +
               " chunk runs past the end of the input";
    case fault::data_cut_short:
        return data_message(e);
    case fault::spill_write:
        // Uses the error number kept in the error itself, as errno may have changed since the
        // write failed.
        return "could not write temporary file in " + e.path + ": " + std::strerror(e.os_error);
    case fault::spill_read:
        return "could not read back temporary file in " + e.path;
    case fault::no_memory:
        return "could not create float array";
    // A fault with no wording of its own here falls back on the text that came with the error.
    default:
        return e.message;
    }
}

// Any kind other than byte_rate is worded as a damaged data tag, so a new kind of question needs
// its own branch. In the byte rate check, 44100 frames a second of 4 bytes should give 176400.
// Neither text ends with a newline.
std::string prompt_of(const wavetools::question& q)
{
    if (q.kind == wavetools::question_kind::byte_rate)
        return formatted("Byte count pb!\nByte per sec %u != Frequence %u x Byte per bloc %u\ntype "
                         "1 to continue anything else to stop",
                         unsigned(q.byte_rate), unsigned(q.rate), unsigned(q.block_align));
    return "could not read data tag!\n read " + tag_text(q.tag) +
           " instead \ntype 1 to continue anything else to stop";
}

std::string note_of(const wavetools::header_note& n)
{
    using wavetools::note_kind;
    // Widened once so that every %llu below gets the type it expects.
    const auto value = static_cast<unsigned long long>(n.value);
    switch (n.kind) {
    case note_kind::riff_size:
        return formatted("file size %llu", value);
    case note_kind::fmt_size:
        return formatted("offset %llu", value);
    case note_kind::channels:
        return formatted("NbrCanaux %llu", value);
    case note_kind::rate:
        return formatted("Frequence %llu", value);
    case note_kind::byte_rate:
        return formatted("BytePerSec %llu", value);
    case note_kind::block_align:
        return formatted("BytePerBloc %llu", value);
    case note_kind::bits:
        return formatted("BitsPerSamp %llu", value);
    case note_kind::fmt_extension:
        return formatted("found fmt extension skipping %llu bytes", value);
    case note_kind::chunk_skipped:
        // A LIST chunk has its own fixed wording; the others are named by their tag, made
        // printable because it comes from the file.
        if (std::memcmp(n.tag, "LIST", 4) == 0)
            return formatted("found list block skipping %llu bytes", value);
        return formatted("found %s block skipping %llu bytes", tag_text(n.tag).c_str(), value);
    case note_kind::ds64_data_size:
        return formatted("found ds64 block DataSize %llu", value);
    // Bytes, then frames, then bytes per sample: 400 bytes of 16-bit stereo read "DataSize 400 nx
    // 100 noctets 2".
    case note_kind::data_size:
        return formatted("DataSize %llu nx %llu noctets %d", value,
                         static_cast<unsigned long long>(n.frames), int(n.sample_bytes));
    case note_kind::data_to_end:
        return " read to the end of the input";
    case note_kind::data_placeholder:
        return formatted(" placeholder DataSize: reading the %llu frames the file holds",
                         static_cast<unsigned long long>(n.frames));
    case note_kind::data_read_to_end:
        return formatted(" read to the end: %llu frames",
                         static_cast<unsigned long long>(n.frames));
    case note_kind::data_past_end:
        return " DataSize runs past the end of the file";
    }
    // Reached only by a kind that has no case above; the caller gets an empty note.
    return {};
}

// The path must not be null, since it is appended as a C string.
std::string save_open_failure(const char* path)
{
    return std::string("could not open file ") + path + " to save wav";
}

// The figure is 2^31 - 1, the largest signed 32-bit value. It is only text here: changing it does
// not move any limit.
std::string too_many_frames_words()
{
    return "data chunk holds more than 2147483647 frames";
}

// The same words as message_of gives for fault::no_memory; change both together to keep them
// alike.
std::string no_array_words()
{
    return "could not create float array";
}
