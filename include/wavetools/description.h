/* The description in C: everything a WAV file says about itself, as read_wav --info reports
 * it and wavetools::describe gives it in C++ (description.hpp says what each fact means): the
 * fmt fields and the frames, every chunk, the INFO tags, bext, cue points and their labels,
 * regions, the sampler's loops, inst, acid and PEAK, each channel's peak and levels, and the
 * loudness.
 *
 * Example (a complete program):
 *
 *     #include <wavetools/description.h>
 *
 *     #include <stdio.h>
 *
 *     int main(int argc, char** argv)
 *     {
 *         wt_description* d = wt_describe(argc > 1 ? argv[1] : "take.wav", NULL);
 *         if (d == NULL || wt_description_error(d) != WT_OK) {
 *             fprintf(stderr, "%s\n", d ? wt_description_error_message(d) : "no memory");
 *             wt_description_close(d);
 *             return 2;
 *         }
 *         wt_description_format f = {0};
 *         f.size = sizeof f;
 *         wt_description_format_of(d, &f);
 *         printf("%s, %u channels, %llu frames\n", wt_container_name(f.container), f.channels,
 *                f.frames);
 *         wt_info tag = {0};
 *         tag.size = sizeof tag;
 *         for (size_t i = 0; wt_description_info(d, i, &tag) == WT_OK; ++i)
 *             printf("%s: %s\n", tag.id, tag.text);
 *         wt_description_close(d);
 *         return 0;
 *     }
 *
 * Every list is read an entry at a time by index: WT_OK while the index is in the list,
 * WT_ERROR_BAD_ARGUMENT past it (or for a struct too small); wt_description_count gives its
 * length. The strings belong to the description and live as long as it does. Structs that
 * may grow begin with their size: set it to sizeof the struct you pass. */
#ifndef WAVETOOLS_DESCRIPTION_H
#define WAVETOOLS_DESCRIPTION_H

#include "wavetools/wavetools.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct wt_description wt_description;

typedef struct wt_describe_options {
    size_t size;
    int peaks;  /* each channel's peak */
    int levels; /* each channel's levels and the loudness too, peaks and all */
    /* The frames measured: from first_frame (or first_seconds, where has_first_seconds) to
     * end_frame (has_end), end_seconds (has_end_seconds), or `count` frames (has_count);
     * without any of them, to the end. */
    unsigned long long first_frame;
    int has_first_seconds;
    double first_seconds;
    int has_end;
    unsigned long long end_frame;
    int has_end_seconds;
    double end_seconds;
    int has_count;
    unsigned long long count;
    unsigned threads;          /* that measure the levels; 0 or 1: the calling thread alone */
    size_t spill_memory_bytes; /* 0: 4 MiB */
    const char* spill_folder;  /* NULL or "": /tmp */
} wt_describe_options;

/* Each returns a description (NULL only without memory for it); wt_description_error says
 * whether the header could be walked. A NULL options is every default. */
WAVETOOLS_API wt_description* wt_describe(const char* path, const wt_describe_options* options);
WAVETOOLS_API wt_description* wt_describe_file(FILE* file, const wt_describe_options* options);
WAVETOOLS_API wt_description* wt_describe_memory(const void* data, size_t size,
                                                 const wt_describe_options* options);
WAVETOOLS_API wt_description* wt_describe_io(const wt_io* io, const wt_describe_options* options);
WAVETOOLS_API void wt_description_close(wt_description* description);

WAVETOOLS_API int wt_description_error(const wt_description* description);
WAVETOOLS_API const char* wt_description_error_message(const wt_description* description);
WAVETOOLS_API int wt_description_error_facts_of(const wt_description* description,
                                                wt_error_facts* facts);

/* A container's name as read_wav --info prints it (WT_RIFF: "RIFF", ...). */
WAVETOOLS_API const char* wt_container_name(int container);

typedef struct wt_description_format {
    size_t size;
    int container; /* WT_RIFF ... */
    unsigned audio_format;
    int extensible;
    unsigned sub_format;
    int decoded;               /* the samples are decoded; else wt_description_refusal says why */
    int encoding;              /* WT_PCM_UNSIGNED ..., where decoded */
    const char* encoding_name; /* as read_wav --info prints it: "16-bit signed integer" */
    int big_endian;
    unsigned channels;
    int has_channel_mask;
    uint32_t channel_mask;
    int has_valid_bits;
    unsigned valid_bits;
    unsigned rate;
    unsigned bits;
    unsigned block_align;
    unsigned byte_rate;
    unsigned expected_byte_rate;
    int byte_rate_fixed;
    int frames_known;
    unsigned long long frames;
    unsigned long long frames_held;
    int has_file_size;
    unsigned long long file_size;
    unsigned long long chunks_unlisted;
    int has_fact_frames;
    unsigned fact_frames;
    unsigned long long peak_first; /* the frames the peaks and levels were measured over */
    unsigned long long peak_end;
} wt_description_format;

WAVETOOLS_API int wt_description_format_of(const wt_description* description,
                                           wt_description_format* format);
/* Why the samples are not decoded: WT_OK (and nothing filled) where they are. */
WAVETOOLS_API int wt_description_refusal(const wt_description* description, wt_error_facts* facts);

/* The lists, for wt_description_count. */
enum {
    WT_LIST_CHUNKS = 0,
    WT_LIST_INFO = 1,
    WT_LIST_CODING_HISTORY = 2,
    WT_LIST_CUES = 3,
    WT_LIST_REGIONS = 4,
    WT_LIST_LOOPS = 5,
    WT_LIST_PEAK_CHUNK = 6,
    WT_LIST_PEAKS = 7,
    WT_LIST_LEVELS = 8
};
WAVETOOLS_API size_t wt_description_count(const wt_description* description, int list);

typedef struct wt_chunk {
    size_t size;
    char tag[5];
    unsigned long long chunk_size;
    unsigned long long offset;
    int placeholder;
} wt_chunk;
WAVETOOLS_API int wt_description_chunk(const wt_description* d, size_t index, wt_chunk* chunk);

typedef struct wt_info {
    size_t size;
    char id[5];
    const char* text;
} wt_info;
WAVETOOLS_API int wt_description_info(const wt_description* d, size_t index, wt_info* info);

/* Broadcast Wave's bext: WT_OK where the file has one. */
typedef struct wt_bext {
    size_t size;
    const char* description;
    const char* originator;
    const char* originator_reference;
    const char* origination_date;
    const char* origination_time;
    int has_time_reference;
    unsigned long long time_reference;
    int has_version;
    unsigned version;
    const char* umid;
    int has_loudness_value;
    int loudness_value; /* hundredths, as the field holds them */
    int has_loudness_range;
    int loudness_range;
    int has_max_true_peak_level;
    int max_true_peak_level;
    int has_max_momentary_loudness;
    int max_momentary_loudness;
    int has_max_short_term_loudness;
    int max_short_term_loudness;
} wt_bext;
WAVETOOLS_API int wt_description_bext(const wt_description* d, wt_bext* bext);
/* A line of the bext coding history. */
WAVETOOLS_API const char* wt_description_coding_history(const wt_description* d, size_t index);

typedef struct wt_cue {
    size_t size;
    unsigned id;
    unsigned frame;
    const char* label; /* NULL where there is none */
    const char* note;
} wt_cue;
WAVETOOLS_API int wt_description_cue(const wt_description* d, size_t index, wt_cue* cue);

typedef struct wt_region {
    size_t size;
    unsigned id;
    int has_frame;
    unsigned frame;
    unsigned length;
    char purpose[5];
    const char* text;
} wt_region;
WAVETOOLS_API int wt_description_region(const wt_description* d, size_t index, wt_region* region);

/* The sampler's smpl: WT_OK where the file has one; its loops by index. */
typedef struct wt_sampler {
    size_t size;
    unsigned unity_note;
    unsigned pitch_fraction;
    unsigned period_ns;
    unsigned loops_declared;
} wt_sampler;
WAVETOOLS_API int wt_description_sampler(const wt_description* d, wt_sampler* sampler);

typedef struct wt_loop {
    size_t size;
    unsigned id;
    unsigned type;
    unsigned start;
    unsigned end;
    unsigned fraction;
    unsigned play_count;
} wt_loop;
WAVETOOLS_API int wt_description_loop(const wt_description* d, size_t index, wt_loop* loop);

typedef struct wt_instrument {
    size_t size;
    unsigned unshifted_note;
    int fine_tune_cents;
    int gain_db;
    unsigned low_note;
    unsigned high_note;
    unsigned low_velocity;
    unsigned high_velocity;
} wt_instrument;
WAVETOOLS_API int wt_description_instrument(const wt_description* d, wt_instrument* instrument);

typedef struct wt_acid {
    size_t size;
    int one_shot;
    int has_root_note;
    unsigned root_note;
    unsigned beats;
    unsigned meter_denominator;
    unsigned meter_numerator;
    double tempo;
} wt_acid;
WAVETOOLS_API int wt_description_acid(const wt_description* d, wt_acid* acid);

/* The PEAK chunk's version (WT_OK where the file has one), and its entries by index. */
typedef struct wt_peak_entry {
    size_t size;
    unsigned channel;
    double value;
    unsigned frame;
} wt_peak_entry;
WAVETOOLS_API int wt_description_peak_chunk(const wt_description* d, unsigned* version);
WAVETOOLS_API int wt_description_peak_entry(const wt_description* d, size_t index,
                                            wt_peak_entry* entry);

/* Each channel's peak, where peaks were asked for: the sample in the file's own type
 * (WT_NATIVE_*: `integer` for WT_NATIVE_INT64, `real` for the others). */
typedef struct wt_signal_peak {
    size_t size;
    unsigned channel;
    int native;
    long long integer;
    double real;
    unsigned long long frame;
    double dbfs;
    int found;
} wt_signal_peak;
WAVETOOLS_API int wt_description_peak(const wt_description* d, size_t index, wt_signal_peak* peak);

typedef struct wt_levels {
    size_t size;
    unsigned channel;
    double rms;
    double rms_dbfs;
    double dc;
    double dc_dbfs;
    unsigned long long clipped;
} wt_levels;
WAVETOOLS_API int wt_description_levels(const wt_description* d, size_t index, wt_levels* levels);

/* The loudness, where the levels were asked for at 4000 Hz or more: WT_OK then. */
typedef struct wt_loudness {
    size_t size;
    int too_short;
    double integrated;
    double range;
    double max_momentary;
    double max_short_term;
    double true_peak;
    const char* layout;
    int layout_from_mask;
} wt_loudness;
WAVETOOLS_API int wt_description_loudness(const wt_description* d, wt_loudness* loudness);

/* Metadata to write, a field or an entry at a time, with the structs above (their texts copied:
 * NULL is an empty text; has_* say which optional fields are set). A description's metadata,
 * to write again, is wt_metadata_of. Each returns WT_OK, or WT_ERROR_BAD_ARGUMENT for a null
 * handle or a struct too small; WT_ERROR_NO_MEMORY. */
WAVETOOLS_API wt_metadata* wt_metadata_new(void);
WAVETOOLS_API wt_metadata* wt_metadata_of(const wt_description* description);
WAVETOOLS_API void wt_metadata_free(wt_metadata* metadata);
WAVETOOLS_API int wt_metadata_add_info(wt_metadata* m, const wt_info* info);
WAVETOOLS_API int wt_metadata_set_bext(wt_metadata* m, const wt_bext* bext);
WAVETOOLS_API int wt_metadata_add_coding_history(wt_metadata* m, const char* line);
WAVETOOLS_API int wt_metadata_add_cue(wt_metadata* m, const wt_cue* cue);
WAVETOOLS_API int wt_metadata_add_region(wt_metadata* m, const wt_region* region);
WAVETOOLS_API int wt_metadata_set_sampler(wt_metadata* m, const wt_sampler* sampler);
WAVETOOLS_API int wt_metadata_add_loop(wt_metadata* m, const wt_loop* loop);
WAVETOOLS_API int wt_metadata_set_instrument(wt_metadata* m, const wt_instrument* instrument);
WAVETOOLS_API int wt_metadata_set_acid(wt_metadata* m, const wt_acid* acid);
WAVETOOLS_API int wt_metadata_set_peak_chunk(wt_metadata* m, unsigned version);
WAVETOOLS_API int wt_metadata_add_peak_entry(wt_metadata* m, const wt_peak_entry* entry);
/* A chunk of the caller's bytes (iXML, axml, XMP's "_PMX"): `tag` is its four letters. */
WAVETOOLS_API int wt_metadata_add_chunk(wt_metadata* m, const char* tag, const void* bytes,
                                        size_t size);

#ifdef __cplusplus
}
#endif

#endif
