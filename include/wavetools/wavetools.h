/* The C interface of the WAV reader: opaque handles, integer error codes, no exception, no
 * output of its own. It reads RIFF, RF64, BW64, RIFX and Wave64 files of integer PCM (1 to 64
 * bits), IEEE float, G.711, IMA and Microsoft ADPCM and GSM 6.10 from a path, a descriptor, a
 * FILE*, memory or the caller's read and seek functions.
 *
 * Each open returns a handle (NULL only when there is no memory even for that): wt_error()
 * says whether the open succeeded, and wt_error_message() why not. The first failure of a
 * handle's data (a short read, data cut short, an I/O error, memory) sticks; a refused call (a
 * seek past the end or backwards in a stream, a NULL buffer, a native read of another type)
 * fails alone, wt_error() says so until the next call, and the handle goes on where it was.
 * Handles are independent: separate handles may be used on separate threads at
 * once, one handle by one thread at a time.
 *
 * Structs that may grow begin with their size: set it to sizeof the struct you pass. */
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
    /* A question (WT_QUESTION_*) and its text: nonzero goes on. NULL: the answer is no. */
    int (*on_question)(void* user, int question, const char* text);
    /* Every message and verbose report. NULL: said nowhere. */
    void (*on_diagnostic)(void* user, const char* text);
    void* user;
    int verbose;
    size_t spill_memory_bytes; /* 0: 4 MiB */
    const char* spill_folder;  /* NULL or "": /tmp (pass $TMPDIR here: none is read) */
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
    int native; /* WT_NATIVE_* */
} wt_format;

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

/* WT_OK, the failure of the data, or the last call's refusal; and its message. */
WAVETOOLS_API int wt_error(const wt_reader* reader);
WAVETOOLS_API const char* wt_error_message(const wt_reader* reader);

/* Fills format (format->size set by the caller); returns an error code. */
WAVETOOLS_API int wt_get_format(const wt_reader* reader, wt_format* format);
/* 1 with *frames where the count is known (at open for a source that seeks, at the end for a
 * stream), else 0. */
WAVETOOLS_API int wt_frames(const wt_reader* reader, unsigned long long* frames);
WAVETOOLS_API unsigned long long wt_tell(const wt_reader* reader);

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

/* Writing. Sample formats of wt_writer_options.format: */
enum {
    WT_WRITE_PCM_U8 = 0,
    WT_WRITE_PCM_16 = 1,
    WT_WRITE_PCM_24 = 2,
    WT_WRITE_PCM_32 = 3,
    WT_WRITE_FLOAT = 4,
    WT_WRITE_DOUBLE = 5
};

typedef struct wt_writer wt_writer;

typedef struct wt_writer_options {
    size_t size;
    unsigned channels; /* 1 to 65535 */
    unsigned rate;     /* not 0 */
    int format;        /* WT_WRITE_* */
    int has_channel_mask;
    uint32_t channel_mask; /* EXTENSIBLE's speakers, where has_channel_mask */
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
WAVETOOLS_API wt_writer* wt_create(const char* path, const wt_writer_options* options);
WAVETOOLS_API wt_writer* wt_create_fd(int fd, const wt_writer_options* options);
WAVETOOLS_API wt_writer* wt_create_file(FILE* file, const wt_writer_options* options);
WAVETOOLS_API wt_writer* wt_create_io(const wt_write_io* io, const wt_writer_options* options);
WAVETOOLS_API int wt_writer_error(const wt_writer* writer);
WAVETOOLS_API const char* wt_writer_error_message(const wt_writer* writer);
/* `frames` interleaved frames; return an error code. */
WAVETOOLS_API int wt_writef_short(wt_writer* writer, const int16_t* frames, size_t n);
WAVETOOLS_API int wt_writef_int(wt_writer* writer, const int32_t* frames, size_t n);
WAVETOOLS_API int wt_writef_float(wt_writer* writer, const float* frames, size_t n);
WAVETOOLS_API int wt_writef_double(wt_writer* writer, const double* frames, size_t n);
/* Writes the sizes, closes what it opened, frees the handle; returns the writer's error code. */
WAVETOOLS_API int wt_writer_close(wt_writer* writer);

#ifdef __cplusplus
}
#endif

#endif
