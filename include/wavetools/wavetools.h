/* The C interface of the WAV reader: opaque handles, integer error codes, no exception, no
 * output of its own. It reads RIFF, RF64, BW64, RIFX and Wave64 files of integer PCM (1 to 64
 * bits), IEEE float, G.711, IMA and Microsoft ADPCM and GSM 6.10 from a path, a descriptor, a
 * FILE*, memory or the caller's read and seek functions.
 *
 * Each open returns a handle (NULL only when there is no memory even for that): wt_error()
 * says whether the open succeeded, wt_error_message() why not in a line of English, and
 * wt_error_facts_of() the fault and its facts (see error.hpp). A NULL argument, or a struct
 * whose size is smaller than the struct it names, is WT_ERROR_BAD_ARGUMENT. The first failure of a
 * handle's data (a short read, data cut short, an I/O error, memory) sticks; a refused call (a
 * seek past the end or backwards in a stream, a NULL buffer, a native read of another type)
 * fails alone, wt_error() says so until the next call, and the handle goes on where it was.
 * Handles are independent: separate handles may be used on separate threads at
 * once, one handle by one thread at a time.
 *
 * Structs that may grow begin with their size: set it to sizeof the struct you pass. The
 * description (everything read_wav --info reports) is in description.h.
 *
 * Example (a complete program):
 *
 *     #include <wavetools/wavetools.h>
 *
 *     #include <stdio.h>
 *
 *     int main(int argc, char** argv)
 *     {
 *         wt_reader* r = wt_open(argc > 1 ? argv[1] : "take.wav", NULL);
 *         if (r == NULL || wt_error(r) != WT_OK) {
 *             fprintf(stderr, "%s\n", r != NULL ? wt_error_message(r) : "no memory");
 *             wt_close(r);
 *             return 2;
 *         }
 *         wt_format f = {0};
 *         f.size = sizeof f;
 *         wt_get_format(r, &f);
 *         short block[4096];
 *         unsigned long long frames = 0;
 *         size_t n;
 *         while (f.channels > 0 && (n = wt_readf_short(r, block, 4096 / f.channels)) > 0)
 *             frames += n;
 *         printf("%u channels at %u Hz: %llu frames\n", f.channels, f.rate, frames);
 *         int status = wt_error(r) == WT_OK ? 0 : 2;
 *         wt_close(r);
 *         return status;
 *     }
 */
#ifndef WAVETOOLS_H
#define WAVETOOLS_H

#include "wavetools/version.h"

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Error codes: the values of wavetools::errc. */
enum {
    WT_OK = 0,
    WT_ERROR_OPEN = 1,              /* the path or the source could not be opened */
    WT_ERROR_NOT_WAVE = 2,          /* not a WAV file, or no fmt chunk */
    WT_ERROR_HEADER_CUT_SHORT = 3,  /* the input ends inside the header */
    WT_ERROR_UNSUPPORTED = 4,       /* a format, width or layout not decoded */
    WT_ERROR_INCONSISTENT = 5,      /* fields that contradict each other */
    WT_ERROR_QUESTION_DECLINED = 6, /* a damaged data tag or byte rate, and no going on */
    WT_ERROR_DATA_CUT_SHORT = 7,    /* the data ends before its sizes say */
    WT_ERROR_READ = 8,              /* the source failed to read or seek */
    WT_ERROR_NO_MEMORY = 9,
    WT_ERROR_TEMPORARY_FILE = 10, /* a stream's bytes could not be held */
    WT_ERROR_BAD_ARGUMENT = 11,   /* a null pointer, a struct too small, a seek out of reach */
    WT_ERROR_WRITE = 12           /* the output did not take every byte, or failed to close */
};

/* Containers and encodings, as wt_format gives them. */
enum { WT_RIFF = 0, WT_RF64 = 1, WT_BW64 = 2, WT_RIFX = 3, WT_W64 = 4 };
enum {
    WT_PCM_UNSIGNED = 0, /* 1 to 8 bits in a byte, 0 to 255 */
    WT_PCM_SIGNED = 1,   /* 9 to 64 bits */
    WT_FLOAT = 2,
    WT_MU_LAW = 3,
    WT_A_LAW = 4,
    WT_IMA_ADPCM = 5,
    WT_MS_ADPCM = 6,
    WT_GSM610 = 7
};
/* The two questions of a damaged file, as on_question receives them. */
enum { WT_QUESTION_DATA_TAG = 1, WT_QUESTION_BYTE_RATE = 2 };
/* What wt_readf_native* takes, as wt_format.native gives it. */
enum { WT_NATIVE_INT64 = 0, WT_NATIVE_FLOAT = 1, WT_NATIVE_DOUBLE = 2 };

/* The fault behind an error (wt_error_facts.fault): the values of wavetools::fault, whose
 * comments in error.hpp say which facts each one fills. */
enum {
    WT_FAULT_NONE = 0,
    WT_FAULT_CANNOT_OPEN = 1,
    WT_FAULT_CANNOT_DUPLICATE = 2,
    WT_FAULT_HEADER_CUT_SHORT = 10,
    WT_FAULT_NOT_RIFF = 11,
    WT_FAULT_NOT_WAVE = 12,
    WT_FAULT_NO_FMT_CHUNK = 13,
    WT_FAULT_FMT_TOO_SHORT = 20,
    WT_FAULT_EXTENSION_TOO_SHORT = 21,
    WT_FAULT_UNSUPPORTED_FORMAT = 22,
    WT_FAULT_UNSUPPORTED_BITS = 23,
    WT_FAULT_BLOCK_ALIGN = 24,
    WT_FAULT_NO_CHANNELS = 25,
    WT_FAULT_NO_SUCH_CHANNEL = 26,
    WT_FAULT_BLOCK_FRAMES = 27,
    WT_FAULT_COEFFICIENTS = 28,
    WT_FAULT_DAMAGED_DATA_TAG = 30,
    WT_FAULT_BYTE_RATE = 31,
    WT_FAULT_CHUNK_PAST_END = 32,
    WT_FAULT_DATA_CUT_SHORT = 40,
    WT_FAULT_READ_ERROR = 50,
    WT_FAULT_SEEK_ERROR = 51,
    WT_FAULT_SPILL_WRITE = 52,
    WT_FAULT_SPILL_READ = 53,
    WT_FAULT_NO_MEMORY = 54,
    WT_FAULT_NULL_ARGUMENT = 60,
    WT_FAULT_NOT_OPEN = 61,
    WT_FAULT_STRUCT_TOO_SMALL = 62,
    WT_FAULT_SEEK_PAST_END = 63,
    WT_FAULT_SEEK_BACKWARDS = 64,
    WT_FAULT_WRONG_TYPE = 65,
    WT_FAULT_READS_MIXED = 66,
    WT_FAULT_NO_SUCH_UNITS = 67,
    WT_FAULT_BAD_CHANNELS = 70,
    WT_FAULT_BAD_RATE = 71,
    WT_FAULT_BAD_FORMAT = 72,
    WT_FAULT_FRAME_TOO_WIDE = 73,
    WT_FAULT_EMPTY_PATH = 74,
    WT_FAULT_FRAMES_OVER = 75,
    WT_FAULT_FRAMES_UNDER = 76,
    WT_FAULT_WRITE_ERROR = 77,
    WT_FAULT_CLOSE_ERROR = 78,
    WT_FAULT_RENAME_ERROR = 79,
    WT_FAULT_TOO_MANY_FRAMES = 80,
    WT_FAULT_CODEC_CHANNELS = 81,
    WT_FAULT_BAD_BLOCK_ALIGN = 82,
    WT_FAULT_MASK_NEEDS_PCM = 83,
    WT_FAULT_BAD_METADATA = 84,
    WT_FAULT_CHUNKS_AFTER_STREAM = 85,
    WT_FAULT_CHUNKS_UNREADABLE = 86,
    WT_FAULT_BAD_FLOAT_SCALE = 87
};

/* The header field the input ended inside (wt_error_facts.field): wavetools::header_field. */
enum {
    WT_FIELD_NONE = 0,
    WT_FIELD_RIFF_ID,
    WT_FIELD_RIFF_SIZE,
    WT_FIELD_WAVE_ID,
    WT_FIELD_FMT_ID,
    WT_FIELD_CHUNK_SIZE,
    WT_FIELD_CHUNK_BODY,
    WT_FIELD_AUDIO_FORMAT,
    WT_FIELD_CHANNELS,
    WT_FIELD_RATE,
    WT_FIELD_BYTE_RATE,
    WT_FIELD_BLOCK_ALIGN,
    WT_FIELD_BITS,
    WT_FIELD_FMT_EXTENSION,
    WT_FIELD_DATA_ID,
    WT_FIELD_DATA_SIZE,
    WT_FIELD_SAMPLES
};

/* An error's facts, as wavetools::error holds them; the strings stay valid until the handle's
 * next call. */
typedef struct wt_error_facts {
    size_t size;
    int code;  /* WT_ERROR_* */
    int fault; /* WT_FAULT_* */
    int field; /* WT_FIELD_* */
    unsigned long long offset;
    unsigned long long expected;
    unsigned long long found;
    unsigned long long frame;
    int channel;
    int os_error;
    char tag[5];
    const char* path;
    const char* message;
    /* the fmt chunk's fields, as far as they were read */
    unsigned fmt_size;
    unsigned audio_format;
    unsigned channels;
    unsigned rate;
    unsigned byte_rate;
    unsigned block_align;
    unsigned bits;
    int encoding;          /* WT_PCM_UNSIGNED ... of data cut short */
    unsigned sample_bytes; /* 0 for a block codec */
} wt_error_facts;

/* A question, with its facts and a line of English. */
typedef struct wt_question {
    size_t size;
    int kind; /* WT_QUESTION_* */
    char tag[5];
    unsigned byte_rate;
    unsigned rate;
    unsigned block_align;
    const char* text;
} wt_question;

/* What a verbose walk notes (wt_note.kind): wavetools::note_kind. */
enum {
    WT_NOTE_RIFF_SIZE = 0,
    WT_NOTE_FMT_SIZE,
    WT_NOTE_CHANNELS,
    WT_NOTE_RATE,
    WT_NOTE_BYTE_RATE,
    WT_NOTE_BLOCK_ALIGN,
    WT_NOTE_BITS,
    WT_NOTE_FMT_EXTENSION,
    WT_NOTE_CHUNK_SKIPPED,
    WT_NOTE_DS64_DATA_SIZE,
    WT_NOTE_DATA_SIZE,
    WT_NOTE_DATA_TO_END,
    WT_NOTE_DATA_PLACEHOLDER,
    WT_NOTE_DATA_READ_TO_END,
    WT_NOTE_DATA_PAST_END
};

typedef struct wt_note {
    size_t size;
    int kind; /* WT_NOTE_* */
    unsigned long long value;
    unsigned long long frames;
    unsigned sample_bytes;
    char tag[5];
    const char* text;
} wt_note;

typedef struct wt_reader wt_reader;

/* The caller's read and seek: read returns the bytes given (fewer only at the end, -1 on an
 * error); seek moves as fseek's whence says and returns the new offset from the start, or -1.
 * A NULL seek makes the source a stream, read once, strictly forward. */
typedef struct wt_io {
    size_t size;
    long long (*read)(void* user, void* buffer, size_t bytes);
    long long (*seek)(void* user, long long offset, int whence);
    void* user;
} wt_io;

typedef struct wt_reader_options {
    size_t size;
    /* A question: nonzero goes on. NULL: the answer is no. */
    int (*on_question)(void* user, const wt_question* question);
    /* With verbose, each field of the header and each chunk passed. NULL: noted nowhere. */
    void (*on_note)(void* user, const wt_note* note);
    void* user;
    int verbose;
    size_t spill_memory_bytes; /* 0: 4 MiB */
    const char* spill_folder;  /* NULL or "": /tmp (pass $TMPDIR here: none is read) */
    int partial;               /* data cut short: read the frames held (see reader.hpp) */
    int has_channel;           /* the one channel the caller takes, where has_channel */
    int channel;
} wt_reader_options;

typedef struct wt_format {
    size_t size;
    int container;
    int encoding;
    unsigned channels;
    unsigned rate;
    unsigned bits;            /* BitsPerSamp */
    unsigned container_bytes; /* 0 for a block codec */
    int has_extensible;       /* valid_bits and channel_mask hold EXTENSIBLE's */
    unsigned valid_bits;
    uint32_t channel_mask;
    int big_endian;
    int native;   /* WT_NATIVE_* */
    int seekable; /* the source seeks: wt_seek goes anywhere, and backwards */
    int values;   /* what planes hold: WT_VALUES_* */
    int reads_at; /* wt_read_planes_at serves this reader */
    unsigned block_align;
    unsigned frames_per_block; /* 1, or the frames of a block codec's block */
} wt_format;

/* What planes hold (wt_format.values): int32_t, int64_t, float, double. */
enum { WT_VALUES_INT32 = 0, WT_VALUES_INT64 = 1, WT_VALUES_FLOAT = 2, WT_VALUES_DOUBLE = 3 };

/* The library's version, "3.0.0". */
WAVETOOLS_API const char* wt_version(void);
/* The words of an error code. */
WAVETOOLS_API const char* wt_strerror(int code);

/* A NULL options is every default. */
WAVETOOLS_API wt_reader* wt_open(const char* path, const wt_reader_options* options);
WAVETOOLS_API wt_reader* wt_open_fd(int fd, const wt_reader_options* options); /* fd is dup'ed */
WAVETOOLS_API wt_reader* wt_open_file(FILE* file, const wt_reader_options* options);
WAVETOOLS_API wt_reader* wt_open_memory(const void* data, size_t size,
                                        const wt_reader_options* options);
WAVETOOLS_API wt_reader* wt_open_io(const wt_io* io, const wt_reader_options* options);
WAVETOOLS_API void wt_close(wt_reader* reader);

/* WT_OK, the failure of the data, or the last call's refusal; its message; its facts (facts->size
 * set by the caller), returning the same code. */
WAVETOOLS_API int wt_error(const wt_reader* reader);
WAVETOOLS_API const char* wt_error_message(const wt_reader* reader);
WAVETOOLS_API int wt_error_facts_of(const wt_reader* reader, wt_error_facts* facts);

/* Fills format (format->size set by the caller); returns an error code. */
WAVETOOLS_API int wt_get_format(const wt_reader* reader, wt_format* format);
/* 1 with *frames where the count is known (at open for a source that seeks, at the end for a
 * stream), else 0. */
WAVETOOLS_API int wt_frames(const wt_reader* reader, unsigned long long* frames);
WAVETOOLS_API unsigned long long wt_tell(const wt_reader* reader);
/* Data cut short and read with wt_reader_options.partial: 1 with *frames, the frames its sizes
 * promised (wt_frames giving those held); else 0. */
WAVETOOLS_API int wt_promised_frames(const wt_reader* reader, unsigned long long* frames);
/* 1 with *frames, the frames the header's sizes give where they are real (not a pipe writer's
 * placeholder): at open, for a stream too, which may yet end short of them; else 0. */
WAVETOOLS_API int wt_header_frames(const wt_reader* reader, unsigned long long* frames);

/* Up to `frames` interleaved frames, converted as libsndfile's sf_readf_* convert by default
 * (see reader.hpp); returns the frames read, fewer only at the end or on an error. */
WAVETOOLS_API size_t wt_readf_short(wt_reader* reader, int16_t* out, size_t frames);
WAVETOOLS_API size_t wt_readf_int(wt_reader* reader, int32_t* out, size_t frames);
WAVETOOLS_API size_t wt_readf_float(wt_reader* reader, float* out, size_t frames);
WAVETOOLS_API size_t wt_readf_double(wt_reader* reader, double* out, size_t frames);
/* The exact values, in the file's own type (wt_format.native). */
WAVETOOLS_API size_t wt_readf_native_int64(wt_reader* reader, int64_t* out, size_t frames);
WAVETOOLS_API size_t wt_readf_native_float(wt_reader* reader, float* out, size_t frames);
WAVETOOLS_API size_t wt_readf_native_double(wt_reader* reader, double* out, size_t frames);

/* The next read starts at `frame`; returns an error code (a stream seeks forward only). */
WAVETOOLS_API int wt_seek(wt_reader* reader, unsigned long long frame);

/* Planes, for callers that decode on threads of their own (see reader.hpp): the values of
 * `channels` channels from `first_channel`, planes[c] with room for `frames` values of
 * wt_format.values. wt_read_planes_at reads from where they stand, from any thread at once,
 * where wt_format.reads_at; wt_read_planes the next frames in order; wt_hold reads a stream
 * to its end first, holding frames [first, first + most) of those channels (nonzero where it
 * could). Each returns the frames given. */
WAVETOOLS_API size_t wt_read_planes_at(const wt_reader* reader, unsigned long long first,
                                       unsigned first_channel, unsigned channels,
                                       void* const* planes, size_t frames);
WAVETOOLS_API size_t wt_read_planes(wt_reader* reader, unsigned first_channel, unsigned channels,
                                    void* const* planes, size_t frames);
WAVETOOLS_API int wt_hold(wt_reader* reader, unsigned long long first, unsigned long long most,
                          unsigned first_channel, unsigned channels);

/* Writing. Sample formats of wt_writer_options.format: */
enum {
    WT_WRITE_PCM_U8 = 0,
    WT_WRITE_PCM_16 = 1,
    WT_WRITE_PCM_24 = 2,
    WT_WRITE_PCM_32 = 3,
    WT_WRITE_FLOAT = 4,
    WT_WRITE_DOUBLE = 5,
    WT_WRITE_ULAW = 6,      /* G.711 mu-law */
    WT_WRITE_ALAW = 7,      /* G.711 A-law */
    WT_WRITE_IMA_ADPCM = 8, /* block_align bytes a block, 0: the usual */
    WT_WRITE_MS_ADPCM = 9,  /* the same */
    WT_WRITE_GSM610 = 10    /* mono */
};

/* How floats become integers (wt_writer_options.float_scale; writer.hpp's float_scaling):
 * WT_FLOAT_SYMMETRIC times 2^(bits - 1) - 1, as libsndfile's sf_writef_* by default;
 * WT_FLOAT_FULL_SCALE times 2^31 rounded, then shifted to the width, as soundfile writes (the
 * reader's scale: a file read as floats writes again to the bit). */
enum { WT_FLOAT_SYMMETRIC = 0, WT_FLOAT_FULL_SCALE = 1 };

typedef struct wt_writer wt_writer;
/* Metadata to write: INFO tags, bext, cue points, regions, smpl, inst, acid, PEAK and chunks
 * of the caller's bytes (built with description.h's wt_metadata_*). */
typedef struct wt_metadata wt_metadata;

typedef struct wt_writer_options {
    size_t size;
    unsigned channels; /* 1 to 65535 */
    unsigned rate;     /* not 0 */
    int format;        /* WT_WRITE_* */
    int has_channel_mask;
    uint32_t channel_mask; /* EXTENSIBLE's speakers, where has_channel_mask */
    int has_frames;
    unsigned long long frames;   /* the frames that will be written, where has_frames */
    unsigned block_align;        /* ADPCM's block size in bytes; 0: the usual */
    const wt_metadata* metadata; /* written before the data; NULL: none */
    wt_reader* chunks_of;        /* a file whose other chunks are kept (writer.hpp); NULL: none */
    int float_scale;             /* WT_FLOAT_*; a struct of an older size, without it, is taken
                                    as WT_FLOAT_SYMMETRIC */
} wt_writer_options;

/* The caller's write (the bytes it took, fewer on an error) and, where the output seeks, its
 * seek (as wt_io's). */
typedef struct wt_write_io {
    size_t size;
    long long (*write)(void* user, const void* bytes, size_t n);
    long long (*seek)(void* user, long long offset, int whence);
    void* user;
} wt_write_io;

/* Each refuses options it cannot write (WT_ERROR_BAD_ARGUMENT) before anything is written, and
 * writes the header; see writer.hpp for the layout and the conversions. A handle comes back
 * whatever happens (NULL only without memory for it): wt_writer_error() tells. */
WAVETOOLS_API wt_writer* wt_writer_open(const char* path, const wt_writer_options* options);
WAVETOOLS_API wt_writer* wt_writer_open_fd(int fd, const wt_writer_options* options);
WAVETOOLS_API wt_writer* wt_writer_open_file(FILE* file, const wt_writer_options* options);
WAVETOOLS_API wt_writer* wt_writer_open_io(const wt_write_io* io, const wt_writer_options* options);
WAVETOOLS_API int wt_writer_error(const wt_writer* writer);
WAVETOOLS_API const char* wt_writer_error_message(const wt_writer* writer);
WAVETOOLS_API int wt_writer_error_facts_of(const wt_writer* writer, wt_error_facts* facts);
/* `frames` interleaved frames; return an error code. */
WAVETOOLS_API int wt_writef_short(wt_writer* writer, const int16_t* frames, size_t n);
WAVETOOLS_API int wt_writef_int(wt_writer* writer, const int32_t* frames, size_t n);
WAVETOOLS_API int wt_writef_float(wt_writer* writer, const float* frames, size_t n);
WAVETOOLS_API int wt_writef_double(wt_writer* writer, const double* frames, size_t n);
/* Metadata written after the data, when the writer is closed (an output that seeks). */
WAVETOOLS_API int wt_writer_add_metadata(wt_writer* writer, const wt_metadata* metadata);
/* Writes the sizes, closes what it opened, frees the handle; returns the writer's error code. */
WAVETOOLS_API int wt_writer_close(wt_writer* writer);
/* Gives the output up and frees the handle: a file written by path is not put in place (the
 * old one stays), anything else is left as far as it was written. */
WAVETOOLS_API void wt_writer_abandon(wt_writer* writer);

#ifdef __cplusplus
}
#endif

#endif
