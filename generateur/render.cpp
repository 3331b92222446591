#include "render.h"

#include "generateur.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace
{

// Samples rendered together: 16 KiB of floats, which stay in cache while every note of the
// window is added and the window is converted.
constexpr std::int32_t window = 4096;

bool grow(note_list& list)
{
    const std::size_t wanted = list.capacity > 0 ? list.capacity * 2 : 1024;
    if (wanted > std::numeric_limits<std::uint32_t>::max())
        return false;
    void* grown = std::realloc(list.notes.get(), wanted * sizeof(placed_note));
    if (grown == nullptr)
        return false;
    (void)list.notes.release();
    list.notes.reset(static_cast<placed_note*>(grown));
    list.capacity = wanted;
    return true;
}

note_indices allocate_indices(std::size_t n)
{
    return note_indices(static_cast<std::uint32_t*>(std::malloc((n > 0 ? n : 1) * 4)));
}

} // namespace

bool place_note(note_list& list, std::int32_t frequency, std::int64_t start, std::int64_t length)
{
    if (length <= 0)
        return true;
    const std::int64_t lo = start > 0 ? start : 0;
    const std::int64_t end = saturating_add(start, length);
    const std::int64_t hi = end < list.piece_length ? end : list.piece_length;
    const std::int64_t inside = lo < hi ? hi - lo : 0;
    list.dropped = saturating_add(list.dropped, length - inside);
    // At 0 Hz a note adds nothing: only its samples outside the piece count.
    if (inside == 0 || frequency == 0)
        return true;
    if (list.count == list.capacity && !grow(list))
        return false;
    list.notes[list.count++] = placed_note{std::int32_t(lo), std::int32_t(inside), frequency};
    return true;
}

bool plan_piece(const note_list& list, render_plan& plan)
{
    plan.by_start = allocate_indices(list.count);
    plan.sounding = allocate_indices(list.count);
    if (!plan.by_start || !plan.sounding)
        return false;
    const placed_note* notes = list.notes.get();
    for (std::size_t i = 0; i < list.count; ++i)
        plan.by_start[i] = std::uint32_t(i);
    std::stable_sort(
        plan.by_start.get(), plan.by_start.get() + list.count,
        [&](std::uint32_t a, std::uint32_t b) { return notes[a].start < notes[b].start; });
    return true;
}

void render_piece(const note_list& list, render_plan& plan, std::int32_t sample_rate,
                  wave_writer& out)
{
    const placed_note* notes = list.notes.get();
    std::uint32_t* const sounding = plan.sounding.get();
    std::size_t sounding_count = 0; // the notes of the window, in score order
    std::size_t next = 0;           // in by_start: the first note not yet sounding
    float samples[window];
    for (std::int64_t w0 = 0; w0 < list.piece_length; w0 += window) {
        const std::int64_t w1 = std::min<std::int64_t>(w0 + window, list.piece_length);
        // Notes that ended before this window go; those that begin in it come.
        sounding_count = std::size_t(
            std::remove_if(sounding, sounding + sounding_count,
                           [&](std::uint32_t i) {
                               return std::int64_t{notes[i].start} + notes[i].count <= w0;
                           }) -
            sounding);
        for (; next < list.count && notes[plan.by_start[next]].start < w1; ++next) {
            const std::uint32_t i = plan.by_start[next];
            std::uint32_t* at = std::lower_bound(sounding, sounding + sounding_count, i);
            std::memmove(at + 1, at, std::size_t(sounding + sounding_count - at) * sizeof i);
            *at = i;
            ++sounding_count;
        }
        std::fill_n(samples, w1 - w0, 0.0f);
        for (std::size_t k = 0; k < sounding_count; ++k) {
            const placed_note& n = notes[sounding[k]];
            const std::int64_t lo = std::max<std::int64_t>(n.start, w0);
            const std::int64_t hi = std::min<std::int64_t>(std::int64_t{n.start} + n.count, w1);
            add_note(sample_rate, n.frequency, std::int32_t(lo), std::int32_t(hi - lo),
                     samples + (lo - w0));
        }
        if (write_wave_samples(out, samples, std::size_t(w1 - w0)) != wave_write_ok)
            return;
    }
}
