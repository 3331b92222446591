// The score synthesizer: a score of sine tones rendered into a mono WAV file, 16-bit at
// 44100 Hz unless the options choose otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// Fields of a text cut at its delimiters. list holds a pointer to each field, in order,
// then a null entry; it is null when the text held no field. capacity counts its entries.
struct split_fields {
    std::unique_ptr<char*[]> list;
    std::size_t capacity = 0;
};

// Cuts text in place at every character of delims, dropping empty fields. When the list
// cannot be enlarged it writes "Memoire insuffisante" and ends the process with status 1.
split_fields str_split(char* text, const char* delims);

// Adds a sine tone of amplitude 32767 into samples[start] .. samples[start + count - 1].
// The phase of each sample comes from its absolute index, so all notes of one frequency are
// slices of one wave. The caller keeps the whole run inside the array.
void generer_note(std::int32_t sample_rate, std::int32_t frequency, std::int32_t count,
                  float* samples, std::int32_t start);

// The same tone for the indices first .. first + count - 1, added into out[0] ..
// out[count - 1]: a run of the piece wherever its samples are held (a window of it, say).
// first + count stays within the signed 32-bit range. The rate is a whole number of Hz (any
// the format holds), as a double.
void add_note(double sample_rate, std::int32_t frequency, std::int32_t first, std::int32_t count,
              float* out);

// The same tone set into out[0] .. out[count - 1] instead of added: the very values adding it
// into zeros would give, without the zeros first.
void set_note(double sample_rate, std::int32_t frequency, std::int32_t first, std::int32_t count,
              float* out);

// The plain sine of the same phases, sin((2 pi f) x index / rate), for the indices first ..
// first + count - 1 into out[0] .. out[count - 1]: the precise fast sine (within 6e-16 of the
// true sine) where the phase is within its range, libm's beyond. Every lane width gives the same
// values. A rate of 0 or below, or 0 Hz, gives zeros.
void note_sines(double sample_rate, std::int32_t frequency, std::int32_t first, std::int32_t count,
                double* out);

// The vector lanes the fast sine runs in; the widest the CPU has is chosen at run time.
enum class sine_lanes { portable, avx2, avx512 };
sine_lanes widest_sine_lanes();

// The fast part of generer_note: for j < n, adds into out[j] the tone of index first + j, whose
// phase is (2 pi f) x index / rate, except where libm's sin must compute it (the truncation of
// the fast value could differ from libm's, or the phase is beyond the fast reduction's range):
// those keep their value and are marked NaN in scaled[j]. Returns how many there are. n is at
// most the block of 256 samples generer_note hands it.
std::int32_t add_fast_tones(sine_lanes lanes, double two_pi_f, double rate, std::int32_t first,
                            std::int32_t n, float* out, double* scaled);

// The fast part of note_sines: for j < n, the sine of index first + j into out[j], or NaN
// where the phase is beyond the fast sine's range. Returns how many NaNs there are. n is at most
// 256.
std::int32_t fast_sines(sine_lanes lanes, double two_pi_f, double rate, std::int32_t first,
                        std::int32_t n, double* out);

// The sizes of a piece, in the single-precision steps that fix them.
struct piece_sizes {
    float per_beat_product = 0;         // rate x beat length
    std::int32_t samples_per_beat = 0;  // per-beat product truncated, saturated
    std::int64_t beats_to_allocate = 0; // beat count, plus room for the gaps in silence mode
    bool fits = false;                  // the total length fits a signed 32-bit integer
    std::int32_t total_length = 0;      // samples in the piece, when it fits
};

// Reads a tempo as a leading decimal number (blanks, an optional sign, digits, a fraction, an
// exponent); text that does not begin with one reads as 0. Returns false when the number is
// too large or too small for double precision.
bool read_tempo(const char* text, double& bpm);

// Seconds per beat in single precision: (1 / bpm) x 60, computed in double precision.
float beat_length(double bpm);

// The sizes at a sample rate (a whole number of Hz): the per-beat product is rate x beat
// length, in single precision.
piece_sizes size_piece(float beat_length, std::int32_t beat_count, bool silence,
                       double rate = 44100);

// The whole command: arguments in, exit status out.
int generateur_main(int argc, char** argv);
