/*
 * Hands a reader's errors, notes and questions to the caller's functions, giving each its English
 * text on the way. An error starts in fault_of, gets its facts from whoever raises it, and is
 * worded last, so facts set after that are missing from its text.
 */
#include "base/reader_voice.h"

#include "base/english_words.h"

#include <cstring>

namespace
{

void keep_first(void* user, const wavetools::error& e)
{
    auto* kept = static_cast<wavetools::error*>(user);
    // An error already kept stays, so later failures do not hide the first.
    if (!*kept)
        *kept = e;
}

} // namespace

reader_voice voice_into(wavetools::error* e)
{
    return reader_voice{keep_first, nullptr, nullptr, e};
}

namespace wave_detail
{

wavetools::error fault_of(wavetools::errc code, wavetools::fault what)
{
    wavetools::error e;
    e.code = code;
    e.what = what;
    return e;
}

wavetools::error with_words(wavetools::error e)
{
    e.message = english(e);
    return e;
}

void raise(const reader_voice& v, wavetools::error e)
{
    // Checked before wording, so an unheard error builds no text.
    if (v.fail == nullptr)
        return;
    e.message = english(e);
    v.fail(v.user, e);
}

void note(const reader_voice& v, wavetools::header_note n)
{
    if (v.note == nullptr)
        return;
    n.text = english(n);
    v.note(v.user, n);
}

bool ask(const reader_voice& v, wavetools::question q)
{
    if (v.ask == nullptr)
        return false;
    q.text = english(q);
    return v.ask(v.user, q);
}

void raise_cut_header(const reader_voice& v, wavetools::header_field field, std::uint64_t offset)
{
    wavetools::error e =
        fault_of(wavetools::errc::header_cut_short, wavetools::fault::header_cut_short);
    e.field = field;
    e.offset = offset;
    raise(v, std::move(e));
}

void raise_no_memory(const reader_voice& v)
{
    raise(v, fault_of(wavetools::errc::no_memory, wavetools::fault::no_memory));
}

void copy_tag(char (&to)[5], const unsigned char* tag)
{
    std::memcpy(to, tag, 4);
    // quoted_tag measures the tag with strlen and relies on this zero.
    to[4] = '\0';
}

} // namespace wave_detail
