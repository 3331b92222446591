// The description in C: a handle holding the C++ description, read a fact at a time.
#include "library/c_facts.h"
#include "library/c_handles.h"

#include <cstring>
#include <new>

namespace
{

// Whether `given` is a struct the caller sized at least as large as T.
template <typename T> bool sized(const T* given)
{
    // The null test comes first because size is read through the pointer. A size larger than this
    // T also passes, so a caller with a longer struct is still served.
    return given != nullptr && given->size >= sizeof(T);
}

// The C++ options of the C ones; a null options is every default.
wavetools::error options_of(const wt_describe_options* given, wavetools::describe_options& o)
{
    // With no struct, o stays as its constructor left it, and the empty error returned tests
    // false, which lets the describe go on.
    if (given == nullptr)
        return {};
    // The size is checked before another field is read, since a shorter struct would end before
    // some of the fields copied below.
    wavetools::error e = wave_detail::refusal_of_struct(given, given->size, sizeof *given);
    if (e)
        return e;
    const wt_describe_options& c = *given;
    o.peaks = c.peaks != 0;
    o.levels = c.levels != 0;
    o.span.first = c.first_frame;
    // The has_ flags tell an unset bound from a bound of zero. With has_end at 1 and end_frame at
    // 0 the end is set to frame 0; with has_end at 0 the end_frame is ignored and the default
    // stays.
    if (c.has_first_seconds != 0)
        o.span.first_seconds = c.first_seconds;
    if (c.has_end != 0)
        o.span.end = c.end_frame;
    if (c.has_end_seconds != 0)
        o.span.end_seconds = c.end_seconds;
    if (c.has_count != 0)
        o.span.count = c.count;
    // Anything not above zero becomes one thread: 0 gives 1, 4 gives 4.
    o.threads = c.threads > 0 ? c.threads : 1;
    // Zero keeps the library's own limit, so a caller who clears the struct gets the default and
    // cannot ask for a limit of zero bytes.
    if (c.spill_memory_bytes != 0)
        o.spill_memory_bytes = c.spill_memory_bytes;
    // A null folder keeps the default; an empty string is not null and is passed on.
    if (c.spill_folder != nullptr)
        o.spill_folder = c.spill_folder;
    return {};
}

// The common path of the four wt_describe calls, which differ only in the function they pass. An
// ordinary failure still gives a handle, with the error kept in its failure, so the caller must
// ask wt_description_error and close the handle either way. Null is returned only when memory runs
// out or something throws.
template <typename Describe>
wt_description* described(const wt_describe_options* given, Describe describe)
{
    // This allocation stands outside the try, so it must not throw: an exception may not pass into
    // a C caller.
    auto* h = new (std::nothrow) wt_description;
    if (h == nullptr)
        return nullptr;
    try {
        wavetools::describe_options o;
        // Refused options stop here: describe is not called, and the description stays as it was
        // constructed.
        h->failure = options_of(given, o);
        if (!h->failure)
            h->failure = describe(h->d, o);
        // Made even after a failure, since the encoding may have been found by then. The text is
        // kept in the handle so that wt_description_format_of can give out a pointer that lives as
        // long as the handle does.
        if (h->d.encoding)
            h->encoding_name = wavetools::to_string(*h->d.encoding, h->d.bits, h->d.big_endian);
    } catch (...) {
        // The handle is a plain pointer until it is returned, so it has to be freed by hand on
        // this path.
        delete h;
        return nullptr;
    }
    return h;
}

// The entry `index` of a list, into the caller's struct by `fill`.
template <typename List, typename T, typename Fill>
int entry(const wt_description* d, const List& list, std::size_t index, T* out, Fill fill)
{
    // An index equal to the size is refused: a list of 3 takes 0, 1 and 2, and an empty list takes
    // none. The list comes in by reference, so a caller has to test d itself before it can name
    // one of its lists.
    if (d == nullptr || !sized(out) || index >= list.size())
        return WT_ERROR_BAD_ARGUMENT;
    // The entry is built in a zeroed local and copied over in one step. Fields that fill leaves
    // alone read as zero, and a refused call leaves the caller's struct untouched.
    T c{};
    // The size given back is that of this library's struct, even where the caller declared a
    // larger one.
    c.size = sizeof c;
    fill(list[index], c);
    *out = c;
    return WT_OK;
}

// The one record of an optional, into the caller's struct by `fill`; WT_ERROR_BAD_ARGUMENT
// where the file has none.
template <typename Optional, typename T, typename Fill>
int record(const wt_description* d, const Optional& o, T* out, Fill fill)
{
    // A null handle, a struct too small and a missing record all give the same code, so the caller
    // cannot tell them apart by it.
    if (d == nullptr || !sized(out) || !o)
        return WT_ERROR_BAD_ARGUMENT;
    // Built aside and copied whole, as in entry, so the caller's struct changes only on success.
    T c{};
    c.size = sizeof c;
    fill(*o, c);
    *out = c;
    return WT_OK;
}

// Turns a four-byte id into a C string. The source need not end in a zero, so exactly four bytes
// are taken, and the array reference makes the compiler insist on room for five. The tag "fmt "
// keeps its trailing space and gets its zero in to[4].
void copy_id(char (&to)[5], const char* from)
{
    std::memcpy(to, from, 4);
    to[4] = '\0';
}

// Splits an optional into a flag and a number, as C has no optional. An absent value gives 0 and
// 0, a held zero gives 1 and 0, so the flag must be read before the value.
template <typename T> void optional_into(const std::optional<T>& from, int& has, int& value)
{
    has = from.has_value();
    value = from ? int(*from) : 0;
}

} // namespace

extern "C" {

// The path is captured as a pointer, which is enough because described runs the function before it
// returns.
wt_description* wt_describe(const char* path, const wt_describe_options* options)
{
    return described(options,
                     [path](wavetools::description& d, const wavetools::describe_options& o) {
                         return wavetools::describe(path, d, o);
                     });
}

wt_description* wt_describe_file(FILE* file, const wt_describe_options* options)
{
    return described(options,
                     [file](wavetools::description& d, const wavetools::describe_options& o) {
                         return wavetools::describe_file(file, d, o);
                     });
}

wt_description* wt_describe_memory(const void* data, size_t size,
                                   const wt_describe_options* options)
{
    return described(options,
                     [data, size](wavetools::description& d, const wavetools::describe_options& o) {
                         return wavetools::describe_memory(data, size, d, o);
                     });
}

wt_description* wt_describe_io(const wt_io* io, const wt_describe_options* options)
{
    return described(options, [io](wavetools::description& d,
                                   const wavetools::describe_options& o) {
        // The struct is checked before its functions are read from it. The size is passed as 0 for
        // a null io so that the argument itself does not read through the pointer; the refusal
        // then names the null and not the size.
        if (io == nullptr || io->size < sizeof(wt_io))
            return wave_detail::refusal_of_struct(io, io != nullptr ? io->size : 0, sizeof(wt_io));
        // The three values fill the C++ struct by position, so their order must follow its
        // members.
        return wavetools::describe_io({io->read, io->seek, io->user}, d, o);
    });
}

// Frees every string that the other calls gave out from this handle, so their pointers must not be
// used afterwards. A null handle is allowed, as delete ignores it.
void wt_description_close(wt_description* description)
{
    delete description;
}

int wt_description_error(const wt_description* description)
{
    // The result of a wt_describe call can be passed here unchecked: a null one reads as a bad
    // argument.
    return description == nullptr ? WT_ERROR_BAD_ARGUMENT
                                  : static_cast<int>(description->failure.code);
}

const char* wt_description_error_message(const wt_description* description)
{
    if (description == nullptr)
        return "a null argument";
    // The message belongs to the handle and lasts until it is closed, while "ok" is a literal and
    // lasts for the whole program.
    return description->failure ? description->failure.message.c_str() : "ok";
}

int wt_description_error_facts_of(const wt_description* description, wt_error_facts* facts)
{
    if (description == nullptr)
        return WT_ERROR_BAD_ARGUMENT;
    // The return value is the code of the failure itself, so WT_ERROR_BAD_ARGUMENT can mean either
    // a refused facts struct or a describe that failed with that code.
    return wave_detail::facts_into(description->failure, facts);
}

const char* wt_container_name(int container)
{
    // The range is tested before the cast, so to_string sees only numbers between the two ends.
    // Other numbers give an empty string and not null. This relies on the C constants having the
    // same values as the C++ enum.
    return container >= WT_RIFF && container <= WT_W64
               ? wavetools::to_string(static_cast<wavetools::container>(container))
               : "";
}

int wt_description_format_of(const wt_description* description, wt_description_format* format)
{
    if (description == nullptr || !sized(format))
        return WT_ERROR_BAD_ARGUMENT;
    const wavetools::description& d = description->d;
    // Filled aside and copied at the end, so the caller's struct is either complete or untouched.
    wt_description_format c{};
    c.size = sizeof c;
    c.container = static_cast<int>(d.container);
    c.audio_format = d.audio_format;
    c.extensible = d.extensible;
    c.sub_format = d.sub_format;
    // Decoded means that the description holds no refusal; the failure of the describe itself is a
    // separate matter, told by the return value.
    c.decoded = !d.refusal;
    // An unknown encoding is given as -1, and encoding_name is then the empty string, because
    // described sets the name only where there is an encoding.
    c.encoding = d.encoding ? static_cast<int>(*d.encoding) : -1;
    c.encoding_name = description->encoding_name.c_str();
    c.big_endian = d.big_endian;
    c.channels = d.channels;
    // A file without a mask gives 0 and 0, a file with a mask of zero gives 1 and 0. The valid
    // bits, file size and fact frames below follow the same rule.
    c.has_channel_mask = d.channel_mask.has_value();
    c.channel_mask = d.channel_mask.value_or(0);
    c.has_valid_bits = d.valid_bits.has_value();
    c.valid_bits = d.valid_bits.value_or(0);
    c.rate = d.rate;
    c.bits = d.bits;
    c.block_align = d.block;
    c.byte_rate = d.byte_rate;
    c.expected_byte_rate = d.expected_byte_rate;
    c.byte_rate_fixed = d.byte_rate_fixed;
    c.frames_known = d.frames_known;
    c.frames = d.frames;
    c.frames_held = d.frames_held;
    c.has_file_size = d.file_size.has_value();
    c.file_size = d.file_size.value_or(0);
    c.chunks_unlisted = d.chunks_unlisted;
    c.has_fact_frames = d.metadata.fact_frames.has_value();
    c.fact_frames = d.metadata.fact_frames.value_or(0);
    c.peak_first = d.peak_span.first;
    c.peak_end = d.peak_span.end;
    *format = c;
    // The struct has been filled by now even if the describe failed, so a code other than WT_OK
    // can come with usable facts. Only the bad argument return above leaves the struct as it was.
    return static_cast<int>(description->failure.code);
}

int wt_description_refusal(const wt_description* description, wt_error_facts* facts)
{
    if (description == nullptr)
        return WT_ERROR_BAD_ARGUMENT;
    // Without a refusal the facts are not looked at: they may be null, and a struct passed in
    // keeps its old content. The caller should go by the WT_OK and not by the struct.
    if (!description->d.refusal)
        return WT_OK;
    return wave_detail::facts_into(description->d.refusal, facts);
}

// Gives the bound for the index of the matching call, counting the same list that call reads. A
// null handle or an unknown list counts as 0, so a loop up to the count simply does not run.
size_t wt_description_count(const wt_description* description, int list)
{
    if (description == nullptr)
        return 0;
    const wavetools::description& d = description->d;
    const wavetools::metadata& m = d.metadata;
    switch (list) {
    case WT_LIST_CHUNKS:
        return d.chunks.size();
    case WT_LIST_INFO:
        return m.info.size();
    case WT_LIST_CODING_HISTORY:
        // The history lives inside the optional bext record, which must be there before it can be
        // counted. A missing record and an empty history both give 0; the loops and the peak chunk
        // work the same way.
        return m.bext ? m.bext->coding_history.size() : 0;
    case WT_LIST_CUES:
        return m.cues.size();
    case WT_LIST_REGIONS:
        return m.regions.size();
    case WT_LIST_LOOPS:
        return m.sampler ? m.sampler->loops.size() : 0;
    case WT_LIST_PEAK_CHUNK:
        return m.peak ? m.peak->peaks.size() : 0;
    case WT_LIST_PEAKS:
        // These are the peaks held by the description itself, apart from those stored in the
        // file's peak chunk just above.
        return d.peaks.size();
    case WT_LIST_LEVELS:
        return d.levels.size();
    default:
        return 0;
    }
}

int wt_description_chunk(const wt_description* d, size_t index, wt_chunk* chunk)
{
    // Tested here although entry tests it too, because d->d.chunks is already read through the
    // pointer while the arguments of entry are formed. The other calls repeat the test for the
    // same reason.
    if (d == nullptr)
        return WT_ERROR_BAD_ARGUMENT;
    return entry(d, d->d.chunks, index, chunk, [](const wavetools::chunk& from, wt_chunk& c) {
        copy_id(c.tag, from.tag);
        c.chunk_size = from.size;
        c.offset = from.offset;
        c.placeholder = from.placeholder;
    });
}

int wt_description_info(const wt_description* d, size_t index, wt_info* info)
{
    if (d == nullptr)
        return WT_ERROR_BAD_ARGUMENT;
    return entry(d, d->d.metadata.info, index, info,
                 [](const wavetools::info_entry& from, wt_info& c) {
                     copy_id(c.id, from.id);
                     // Points into the handle's own string; the caller must copy the text to keep
                     // it past wt_description_close.
                     c.text = from.text.c_str();
                 });
}

int wt_description_bext(const wt_description* d, wt_bext* bext)
{
    if (d == nullptr)
        return WT_ERROR_BAD_ARGUMENT;
    return record(d, d->d.metadata.bext, bext, [](const wavetools::bext_fields& from, wt_bext& c) {
        // The texts are borrowed from the handle, and an empty one is given as "" and never as
        // null.
        c.description = from.description.c_str();
        c.originator = from.originator.c_str();
        c.originator_reference = from.originator_reference.c_str();
        c.origination_date = from.origination_date.c_str();
        c.origination_time = from.origination_time.c_str();
        c.has_time_reference = from.time_reference.has_value();
        c.time_reference = from.time_reference.value_or(0);
        c.has_version = from.version.has_value();
        c.version = from.version.value_or(0);
        c.umid = from.umid.c_str();
        // The loudness figures are passed on as the integers the description holds, without
        // scaling.
        optional_into(from.loudness_value, c.has_loudness_value, c.loudness_value);
        optional_into(from.loudness_range, c.has_loudness_range, c.loudness_range);
        optional_into(from.max_true_peak_level, c.has_max_true_peak_level, c.max_true_peak_level);
        optional_into(from.max_momentary_loudness, c.has_max_momentary_loudness,
                      c.max_momentary_loudness);
        optional_into(from.max_short_term_loudness, c.has_max_short_term_loudness,
                      c.max_short_term_loudness);
    });
}

const char* wt_description_coding_history(const wt_description* d, size_t index)
{
    // The record is tested before its list is reached. Null is returned both for a missing record
    // and for an index past the end, so a caller may also read lines until null comes.
    if (d == nullptr || !d->d.metadata.bext || index >= d->d.metadata.bext->coding_history.size())
        return nullptr;
    return d->d.metadata.bext->coding_history[index].c_str();
}

int wt_description_cue(const wt_description* d, size_t index, wt_cue* cue)
{
    if (d == nullptr)
        return WT_ERROR_BAD_ARGUMENT;
    return entry(d, d->d.metadata.cues, index, cue,
                 [](const wavetools::cue_point& from, wt_cue& c) {
                     c.id = from.id;
                     c.frame = from.frame;
                     // Null means the cue has no label, while "" means it has an empty one.
                     // wt_metadata_add_cue reads the two in the same way, so the difference
                     // survives a copy.
                     c.label = from.label ? from.label->c_str() : nullptr;
                     c.note = from.note ? from.note->c_str() : nullptr;
                 });
}

int wt_description_region(const wt_description* d, size_t index, wt_region* region)
{
    if (d == nullptr)
        return WT_ERROR_BAD_ARGUMENT;
    return entry(d, d->d.metadata.regions, index, region,
                 [](const wavetools::cue_region& from, wt_region& c) {
                     c.id = from.id;
                     // A region may have no frame of its own; frame then reads 0 and only the flag
                     // tells that from a region at the start.
                     c.has_frame = from.frame.has_value();
                     c.frame = from.frame.value_or(0);
                     c.length = from.length;
                     copy_id(c.purpose, from.purpose);
                     c.text = from.text.c_str();
                 });
}

int wt_description_sampler(const wt_description* d, wt_sampler* sampler)
{
    if (d == nullptr)
        return WT_ERROR_BAD_ARGUMENT;
    return record(d, d->d.metadata.sampler, sampler,
                  [](const wavetools::sampler_fields& from, wt_sampler& c) {
                      c.unity_note = from.unity_note;
                      c.pitch_fraction = from.pitch_fraction;
                      c.period_ns = from.period_ns;
                      // Passed on as the record holds it. The number of loops that can be read is
                      // the one wt_description_count gives, and nothing here makes the two agree.
                      c.loops_declared = from.loops_declared;
                  });
}

int wt_description_loop(const wt_description* d, size_t index, wt_loop* loop)
{
    // The loops are reached through the optional sampler, so it has to be there before entry is
    // called; reading through an empty optional is undefined.
    if (d == nullptr || !d->d.metadata.sampler)
        return WT_ERROR_BAD_ARGUMENT;
    return entry(d, d->d.metadata.sampler->loops, index, loop,
                 [](const wavetools::sampler_loop& from, wt_loop& c) {
                     c.id = from.id;
                     c.type = from.type;
                     c.start = from.start;
                     c.end = from.end;
                     c.fraction = from.fraction;
                     c.play_count = from.play_count;
                 });
}

int wt_description_instrument(const wt_description* d, wt_instrument* instrument)
{
    if (d == nullptr)
        return WT_ERROR_BAD_ARGUMENT;
    return record(d, d->d.metadata.instrument, instrument,
                  [](const wavetools::instrument_fields& from, wt_instrument& c) {
                      c.unshifted_note = from.unshifted_note;
                      // Signed 8-bit numbers, as the inst chunk holds them.
                      c.fine_tune_cents =
                          from.fine_tune_cents; // NOLINT(bugprone-signed-char-misuse)
                      c.gain_db = from.gain_db; // NOLINT(bugprone-signed-char-misuse)
                      c.low_note = from.low_note;
                      c.high_note = from.high_note;
                      c.low_velocity = from.low_velocity;
                      c.high_velocity = from.high_velocity;
                  });
}

int wt_description_acid(const wt_description* d, wt_acid* acid)
{
    if (d == nullptr)
        return WT_ERROR_BAD_ARGUMENT;
    return record(d, d->d.metadata.acid, acid, [](const wavetools::acid_fields& from, wt_acid& c) {
        c.one_shot = from.one_shot;
        // The flag is needed because 0 could otherwise not be told from a missing root note.
        c.has_root_note = from.root_note.has_value();
        c.root_note = from.root_note.value_or(0);
        c.beats = from.beats;
        c.meter_denominator = from.meter_denominator;
        c.meter_numerator = from.meter_numerator;
        c.tempo = from.tempo;
    });
}

int wt_description_peak_chunk(const wt_description* d, unsigned* version)
{
    if (d == nullptr || !d->d.metadata.peak)
        return WT_ERROR_BAD_ARGUMENT;
    // The version pointer may be null, which lets a caller ask only whether the file has the
    // chunk. An empty chunk still gives WT_OK, which a count of 0 cannot show.
    if (version != nullptr)
        *version = d->d.metadata.peak->version;
    return WT_OK;
}

int wt_description_peak_entry(const wt_description* d, size_t index, wt_peak_entry* out)
{
    if (d == nullptr || !d->d.metadata.peak)
        return WT_ERROR_BAD_ARGUMENT;
    // Reads the entries stored in the peak chunk, whereas wt_description_peak reads the
    // description's own list of peaks.
    return entry(d, d->d.metadata.peak->peaks, index, out,
                 [](const wavetools::peak_entry& from, wt_peak_entry& c) {
                     c.channel = from.channel;
                     c.value = from.value;
                     c.frame = from.frame;
                 });
}

int wt_description_peak(const wt_description* d, size_t index, wt_signal_peak* peak)
{
    if (d == nullptr)
        return WT_ERROR_BAD_ARGUMENT;
    return entry(d, d->d.peaks, index, peak,
                 [](const wavetools::signal_peak& from, wt_signal_peak& c) {
                     using wavetools::value_type;
                     c.channel = from.channel;
                     // A float64 peak is marked double, a float32 one float, and every other type
                     // int64. Both the integer and the real value are copied whatever the type, so
                     // native is there to tell the types apart.
                     c.native = from.type == value_type::float64   ? WT_NATIVE_DOUBLE
                                : from.type == value_type::float32 ? WT_NATIVE_FLOAT
                                                                   : WT_NATIVE_INT64;
                     c.integer = from.integer;
                     c.real = from.real;
                     c.frame = from.frame;
                     c.dbfs = from.dbfs;
                     c.found = from.found;
                 });
}

int wt_description_levels(const wt_description* d, size_t index, wt_levels* levels)
{
    if (d == nullptr)
        return WT_ERROR_BAD_ARGUMENT;
    return entry(d, d->d.levels, index, levels,
                 [](const wavetools::channel_levels& from, wt_levels& c) {
                     c.channel = from.channel;
                     c.rms = from.rms;
                     c.rms_dbfs = from.rms_dbfs;
                     c.dc = from.dc;
                     c.dc_dbfs = from.dc_dbfs;
                     c.clipped = from.clipped;
                 });
}

int wt_description_loudness(const wt_description* d, wt_loudness* loudness)
{
    if (d == nullptr)
        return WT_ERROR_BAD_ARGUMENT;
    // Loudness is optional as a whole, so a description without it gives WT_ERROR_BAD_ARGUMENT
    // even when the call itself is correct.
    return record(d, d->d.loudness, loudness,
                  [](const wavetools::loudness_figures& from, wt_loudness& c) {
                      // The figures below are copied whether or not this flag is set, so it should
                      // be read first.
                      c.too_short = from.too_short;
                      c.integrated = from.integrated;
                      c.range = from.range;
                      c.max_momentary = from.max_momentary;
                      c.max_short_term = from.max_short_term;
                      c.true_peak = from.true_peak;
                      // Borrowed from the handle, like the other texts.
                      c.layout = from.layout.c_str();
                      c.layout_from_mask = from.layout_from_mask;
                  });
}

} // extern "C"
