/*
 * Makes and keeps errors without throwing, falling back to the bare code and fault when wording or
 * copying fails.
 */
#include "base/error_text.h"

#include "base/reader_voice.h"

namespace wave_detail
{

void keep_first_error(wavetools::error& kept, const wavetools::error& e) noexcept
{
    if (kept)
        return;
    try {
        kept = e;
    } catch (...) {
        // A fresh value clears what a half-done copy may have left.
        kept = wavetools::error{};
        kept.code = e.code;
        kept.what = e.what;
    }
}

wavetools::error worded(wavetools::errc code, wavetools::fault what) noexcept
{
    try {
        return with_words(fault_of(code, what));
    } catch (...) {
        wavetools::error e;
        e.code = code;
        e.what = what;
        return e;
    }
}

} // namespace wave_detail
