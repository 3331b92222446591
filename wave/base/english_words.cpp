// The library's line of English for each error, question and note, from its facts alone.
#include "base/english_words.h"

#include "base/printable_text.h"

#include <cstring>
#include <string>

using wavetools::fault;
using wavetools::header_field;

namespace wave_detail
{

namespace
{

// 5292 as "5,292".
std::string grouped(std::uint64_t n)
{
    // Only the digits are counted here, since n is unsigned and so brings no minus sign.
    std::string digits = std::to_string(n);
    // Commas go in from the right, so each insertion leaves the places still to come unmoved. For
    // 1234567, at is 7 and a comma goes in at 4, giving "1234,567"; then at is 4 and one goes in
    // at 1, giving "1,234,567"; at 1 the loop ends. Stopping at 3 keeps a comma from leading
    // "123".
    for (std::size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, 1, ',');
    return digits;
}

// Header fields and sizes are printed through this without commas, while frame positions and byte
// offsets in errors go through grouped.
std::string number(std::uint64_t n)
{
    return std::to_string(n);
}

// "1 channel", "2 channels".
std::string counted(std::uint64_t n, const char* thing)
{
    // Only exactly 1 is singular, so a count of 0 reads "0 channels".
    return number(n) + " " + thing + (n == 1 ? "" : "s");
}

// Text in double quotes, made printable.
std::string quoted(std::string_view text)
{
    // The parentheses matter: with braces, 1 and the quote would be taken as a list of two
    // characters.
    std::string q(1, '"');
    // A double quote inside the text is printable and stays as it is, so the result is for
    // reading, not for parsing back.
    q += printable(text);
    q += '"';
    return q;
}

// Takes the five-byte array itself, so a bare pointer does not compile. The fifth byte must be the
// zero that copy_tag writes, or strlen would run on. A zero byte earlier in the tag ends the shown
// text there, while trailing spaces stay: the tag of a fmt chunk shows as "fmt " with its space.
std::string quoted_tag(const char (&tag)[5])
{
    return quoted(std::string_view(tag, std::strlen(tag)));
}

// strerror_r in both its forms: GNU's gives the text, POSIX's fills the buffer. strerror
// itself may share one buffer between threads.
[[maybe_unused]] const char* reason_of(int failed, const char* buffer)
{
    // The type strerror_r returns picks the overload at compile time: an int is the POSIX form,
    // where anything but 0 means the buffer may hold no usable text. The overload not picked stays
    // uncalled, hence maybe_unused on both.
    return failed == 0 ? buffer : "an unknown error";
}
[[maybe_unused]] const char* reason_of(const char* text, const char*)
{
    // The GNU form may return a string of its own and leave the buffer untouched, so the returned
    // pointer is the one to use.
    return text;
}

std::string os_reason(int error)
{
    // An error number of 0 means that the system gave no reason; looking it up could yield a text
    // such as "Success" after "read failed".
    if (error == 0)
        return "an I/O error";
    char buffer[256] = "";
    // The result may point into the local buffer. It is copied into the returned string before the
    // buffer goes out of scope.
    return reason_of(strerror_r(error, buffer, sizeof buffer), buffer);
}

// Each phrase is worded to follow "inside", as in "the input ends inside the fmt chunk's sample
// rate", so a new one must read well there too.
const char* field_words(header_field f)
{
    // With no default label, a compiler that checks switches over enums can point out a field that
    // has no phrase.
    switch (f) {
    case header_field::riff_id:
        return "the container's tag";
    case header_field::riff_size:
        return "the container's size";
    case header_field::wave_id:
        return "the WAVE tag";
    case header_field::fmt_id:
        return "a chunk's tag before the fmt chunk";
    case header_field::chunk_size:
        return "a chunk's size";
    case header_field::chunk_body:
        return "a chunk before the data";
    case header_field::audio_format:
        return "the fmt chunk's format tag";
    case header_field::channels:
        return "the fmt chunk's channel count";
    case header_field::rate:
        return "the fmt chunk's sample rate";
    case header_field::byte_rate:
        return "the fmt chunk's byte rate";
    case header_field::block_align:
        return "the fmt chunk's block align";
    case header_field::bits:
        return "the fmt chunk's bits per sample";
    case header_field::fmt_extension:
        return "the fmt chunk's extension";
    case header_field::data_id:
        return "a chunk's tag before the data chunk";
    case header_field::data_size:
        return "the data chunk's size";
    case header_field::samples:
        return "the samples";
    case header_field::none:
        break;
    }
    // Reached for none and for a value outside the enum, so the sentence still has a noun.
    return "the header";
}

// Tags without a name here are given in decimal: 0x0055 becomes "format 85".
std::string codec_name(std::uint16_t format)
{
    switch (format) {
    case 0x0002:
        return "MS ADPCM";
    case 0x0011:
        return "IMA ADPCM";
    case 0x0031:
        return "GSM 6.10";
    default:
        return "format " + number(format);
    }
}

std::string data_words(const wavetools::error& e)
{
    // The frame number does two jobs below: counting from 0, the index of the frame that was cut
    // is also the number of whole frames before it.
    const std::string where =
        "channel " + number(std::uint64_t(e.channel)) + " of frame " + grouped(e.frame);
    // With frame 1200, channel 1 and 5292 expected, this reads "the data chunk holds 1,200 of the
    // 5,292 frames its header promises (it ends inside channel 1 of frame 1,200)". An expected
    // count that is not above the frame, such as 0, gives no total to compare with, and the
    // shorter line is used.
    if (e.expected > e.frame)
        return "the data chunk holds " + grouped(e.frame) + " of the " + grouped(e.expected) +
               " frames its header promises (it ends inside " + where + ")";
    return "the data ends inside " + where;
}

std::string fmt_words(const wavetools::error& e)
{
    // The header's own fields come from here, while found and expected change meaning with the
    // fault: a format tag, a bit depth, a block size or a frame count.
    const wavetools::fmt_fields& f = e.fmt;
    switch (e.what) {
    case fault::fmt_too_short:
        return "the fmt chunk holds " + number(f.size) + " bytes, fewer than its 16 of fields";
    case fault::extension_too_short:
        return "the " + codec_name(f.audio_format) + " fmt chunk holds " + number(f.size) +
               " bytes, too few for its extension";
    // The refused tag is in found, which can differ from the outer audio_format. An outer 0xFFFE
    // with 85 found reads "format tag 85 is not decoded inside WAVE_FORMAT_EXTENSIBLE".
    case fault::unsupported_format:
        return "format tag " + number(e.found) + " is not decoded" +
               (f.audio_format == 0xFFFE ? " inside WAVE_FORMAT_EXTENSIBLE" : "");
    case fault::unsupported_bits:
        return number(e.found) + "-bit samples of format tag " + number(f.audio_format) +
               " are not decoded";
    // For 2 channels of 16 bits with 6 found and 4 expected: "block align is 6, not the 4 bytes of
    // 2 channels of 16 bits".
    case fault::block_align:
        return "block align is " + number(e.found) + ", not the " + number(e.expected) +
               " bytes of " + counted(f.channels, "channel") + " of " + number(f.bits) + " bits";
    case fault::no_channels:
        return "the fmt chunk declares no channel";
    // std::to_string keeps the field's own type, so a negative channel shows its minus sign;
    // number would turn it into a huge unsigned value.
    case fault::no_such_channel:
        return "channel " + std::to_string(e.channel) + " was asked for, of a file of " +
               counted(f.channels, "channel");
    case fault::block_frames:
        return "the " + codec_name(f.audio_format) + " header declares " + number(e.found) +
               " frames a block, not the " + number(e.expected) + " of " + number(f.block_align) +
               "-byte blocks of " + counted(f.channels, "channel");
    case fault::coefficients:
        return "the MS ADPCM header declares " + number(e.found) +
               " coefficient pairs in a fmt chunk of " + number(f.size) + " bytes";
    // Catches a fault that english sends here without a case of its own above.
    default:
        return "the fmt chunk is not decoded";
    }
}

} // namespace

std::string english(const wavetools::error& e)
{
    switch (e.what) {
    // Without a particular fault, the general text of the code is all there is to say.
    case fault::none:
        return to_string(e.code);
    case fault::cannot_open:
        return "cannot open " + quoted(e.path) + ": " + os_reason(e.os_error);
    // Here found carries the descriptor's number.
    case fault::cannot_duplicate:
        return "cannot duplicate descriptor " + number(e.found) + ": " + os_reason(e.os_error);
    case fault::header_cut_short:
        return std::string("the input ends inside ") + field_words(e.field) + ", at byte " +
               grouped(e.offset);
    case fault::not_riff:
        return "not a WAV file: " + quoted_tag(e.tag) + " where RIFF, RF64, BW64 or RIFX should be";
    case fault::not_wave:
        return "not a WAV file: " + quoted_tag(e.tag) + " where WAVE should be";
    case fault::no_fmt_chunk:
        return "no fmt chunk: chunk " + quoted_tag(e.tag) + " at byte " + grouped(e.offset) +
               " leads to none";
    // These share the facts in e.fmt. A fault added to this list needs a case in fmt_words as
    // well, or it gets only the general line there.
    case fault::fmt_too_short:
    case fault::extension_too_short:
    case fault::unsupported_format:
    case fault::unsupported_bits:
    case fault::block_align:
    case fault::no_channels:
    case fault::no_such_channel:
    case fault::block_frames:
    case fault::coefficients:
        return fmt_words(e);
    case fault::damaged_data_tag:
        return "chunk " + quoted_tag(e.tag) + " at byte " + grouped(e.offset) +
               " stands where the data chunk should, and no data chunk follows it";
    // The product is spelled out so that a reader can check it: 44100 Hz x 4 bytes a frame makes
    // 176400 expected.
    case fault::byte_rate:
        return "the byte rate is " + number(e.found) + ", not " + number(e.expected) + " (" +
               number(e.fmt.rate) + " Hz x " + number(e.fmt.block_align) + " bytes a frame)";
    case fault::chunk_past_end:
        return "chunk " + quoted_tag(e.tag) + " at byte " + grouped(e.offset) +
               " runs past the end of the input, before any data";
    case fault::data_cut_short:
        return data_words(e);
    case fault::read_error:
        // The place is told as closely as the facts allow: channel and frame within the samples,
        // field and byte offset within the header, and otherwise the system's reason alone.
        if (e.field == header_field::samples)
            return "read failed inside channel " + number(std::uint64_t(e.channel)) + " of frame " +
                   grouped(e.frame) + ": " + os_reason(e.os_error);
        if (e.field != header_field::none)
            return std::string("read failed inside ") + field_words(e.field) + ", at byte " +
                   grouped(e.offset) + ": " + os_reason(e.os_error);
        return "read failed: " + os_reason(e.os_error);
    case fault::seek_error:
        return "seek failed: " + os_reason(e.os_error);
    case fault::spill_write:
        return "cannot hold a stream's bytes in " + quoted(e.path) + ": " + os_reason(e.os_error);
    case fault::spill_read:
        return "cannot read a stream's bytes back from " + quoted(e.path) + ": " +
               os_reason(e.os_error);
    // These thirteen characters fit inside the string object in the common standard libraries, so
    // the line needs no allocation just when memory has run out.
    case fault::no_memory:
        return "out of memory";
    case fault::null_argument:
        return "a null argument";
    case fault::not_open:
        return "the handle is not open";
    case fault::struct_too_small:
        return "a struct of " + number(e.found) + " bytes, of the " + number(e.expected) +
               " its size field must give at least";
    case fault::seek_past_end:
        return "a seek to frame " + grouped(e.found) + ", past the " + grouped(e.expected) +
               " frames of the data";
    // Here expected is the frame the stream has already reached, not a limit as in the case above.
    case fault::seek_backwards:
        return "a seek back to frame " + grouped(e.found) + " in a stream at frame " +
               grouped(e.expected);
    case fault::wrong_type:
        return "the file's samples are not of that type";
    case fault::reads_mixed:
        return "planes and typed reads mixed on one reader";
    case fault::no_such_units:
        return "only a stream not yet read is held, of channels it has, and held frames do not "
               "seek";
    case fault::bad_channels:
        return "channels must be 1 to 65535, not " + number(e.found);
    case fault::bad_rate:
        return "the sample rate must not be 0";
    case fault::bad_format:
        return "sample format " + number(e.found) + " is none the writer writes";
    // A permitted channel count can still fail here: 40000 channels of 2 bytes make a frame of
    // 80000 bytes, too many for the 16-bit block align field.
    case fault::frame_too_wide:
        return "a frame of " + number(e.found) + " bytes: block align holds 65535 at most";
    case fault::empty_path:
        return "an empty path names no file to write";
    case fault::frames_over:
        return "frame " + grouped(e.found) + " written past the " + grouped(e.expected) +
               " announced";
    case fault::too_many_frames:
        return grouped(e.found) + " frames announced, past the " + grouped(e.expected) +
               " a file of that format holds";
    case fault::codec_channels:
        return "the encoding takes " + number(e.expected) + " channel" +
               (e.expected == 1 ? "" : "s") + " at most, not " + number(e.found);
    // One fault covers two refusals, and found tells them apart: 0 stands for a block size given
    // to an encoding that takes none, any other value is the size that was refused.
    case fault::bad_block_align:
        return e.found == 0 ? "only IMA and Microsoft ADPCM take a block size"
                            : "a block of " + number(e.found) +
                                  " bytes holds no whole block of the encoding's";
    case fault::mask_needs_pcm:
        return "a channel mask is written with PCM and float alone";
    // The path field names a piece of metadata here, not a file, so it stands without quotes.
    case fault::bad_metadata:
        return "cannot write the metadata's " + e.path;
    case fault::bad_float_scale:
        return "float scaling " + number(e.found) +
               " is neither WT_FLOAT_SYMMETRIC (0) nor WT_FLOAT_FULL_SCALE (1)";
    case fault::chunks_unreadable:
        return "a file's chunks are read from RIFF, RF64 and BW64 sources that seek alone";
    case fault::chunks_after_stream:
        return "no chunk can follow the data of an output that does not seek";
    case fault::frames_under:
        return grouped(e.found) + " frames written, of the " + grouped(e.expected) + " announced";
    case fault::write_error:
        return "write failed: " + os_reason(e.os_error);
    case fault::close_error:
        return "close failed: " + os_reason(e.os_error);
    case fault::rename_error:
        return "cannot put the new file in place at " + quoted(e.path) + ": " +
               os_reason(e.os_error);
    }
    // Reached only by a value with no case above; the code still gives a usable line.
    return to_string(e.code);
}

std::string english(const wavetools::question& q)
{
    // The rate is widened to 64 bits before multiplying, so 2000000000 Hz x 4 gives 8000000000
    // instead of wrapping round at 32 bits.
    if (q.kind == wavetools::question_kind::byte_rate)
        return "the byte rate is " + number(q.byte_rate) + ", not " +
               number(std::uint64_t{q.rate} * q.block_align) + " (" + number(q.rate) + " Hz x " +
               number(q.block_align) + " bytes a frame): read the samples as the fields say?";
    // Any other kind is worded as a damaged data tag, so a new kind of question needs a branch
    // before this.
    return "chunk " + quoted_tag(q.tag) +
           " stands where the data chunk should, and no data chunk follows it: read it as the "
           "samples?";
}

std::string english(const wavetools::header_note& n)
{
    using wavetools::note_kind;
    // What value holds depends on the kind: a size, a count, a rate or a bit depth. Some kinds use
    // only frames, or no number at all.
    switch (n.kind) {
    case note_kind::riff_size:
        return "container size " + number(n.value);
    case note_kind::fmt_size:
        return "fmt chunk of " + number(n.value) + " bytes";
    case note_kind::channels:
        return number(n.value) + (n.value == 1 ? " channel" : " channels");
    case note_kind::rate:
        return number(n.value) + " Hz";
    case note_kind::byte_rate:
        return number(n.value) + " bytes a second";
    case note_kind::block_align:
        return number(n.value) + " bytes a frame";
    case note_kind::bits:
        return number(n.value) + " bits a sample";
    case note_kind::fmt_extension:
        return "a fmt extension of " + number(n.value) + " bytes";
    case note_kind::chunk_skipped:
        return "chunk " + quoted_tag(n.tag) + " of " + number(n.value) + " bytes skipped";
    case note_kind::ds64_data_size:
        return "ds64 data size " + number(n.value);
    // With 4-byte frames, 21168 bytes read "data chunk of 21168 bytes: 5292 frames".
    case note_kind::data_size:
        return "data chunk of " + number(n.value) + " bytes: " + number(n.frames) + " frames";
    case note_kind::data_to_end:
        return "the data is read to the end of the input";
    case note_kind::data_placeholder:
        return "a placeholder data size: the " + number(n.frames) + " frames the file holds";
    case note_kind::data_read_to_end:
        return "the data is read to the end of the file: " + number(n.frames) + " frames";
    case note_kind::data_past_end:
        return "the data size runs past the end of the file";
    }
    // A kind with no case gives empty text, which note still hands to the caller.
    return {};
}

} // namespace wave_detail

namespace wavetools
{

// Returns string literals, so it cannot fail for want of memory, and the caller must not free the
// result.
const char* to_string(errc code) noexcept
{
    switch (code) {
    case errc::ok:
        return "ok";
    case errc::open_failed:
        return "the source could not be opened";
    case errc::not_wave:
        return "not a WAV file";
    case errc::header_cut_short:
        return "the input ends inside the header";
    case errc::unsupported:
        return "a format this library does not decode";
    case errc::inconsistent:
        return "the header's fields contradict each other";
    case errc::question_declined:
        return "a damaged file, and going on was declined";
    case errc::data_cut_short:
        return "the data ends before its sizes say";
    case errc::read_failed:
        return "the source could not be read";
    case errc::no_memory:
        return "memory ran out";
    case errc::temporary_file:
        return "a stream's bytes could not be held in the temporary file";
    case errc::bad_argument:
        return "a call that does not fit the reader or the writer";
    case errc::write_failed:
        return "the output could not be written";
    }
    // For a number cast to errc that matches no enumerator.
    return "unknown error";
}

} // namespace wavetools
