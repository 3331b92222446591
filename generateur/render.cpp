#include "render.h"

#include "generateur.h"

#include "mix.h"
#include "ordered_work.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <type_traits>
#include <vector>

namespace
{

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
    if (!plan.by_start)
        return false;
    const placed_note* notes = list.notes.get();
    for (std::size_t i = 0; i < list.count; ++i)
        plan.by_start[i] = std::uint32_t(i);
    std::stable_sort(
        plan.by_start.get(), plan.by_start.get() + list.count,
        [&](std::uint32_t a, std::uint32_t b) { return notes[a].start < notes[b].start; });
    return true;
}

namespace
{

// Samples handed to a thread together: 512 KiB of output, about the size of the writes.
constexpr std::int32_t piece = 262144;
// The room the stretches in flight take together: their 16-bit samples.
constexpr std::size_t stretches_room = std::size_t{16} << 20;

// The notes of the score sounding at a position, in score order, and the first note (by
// start) that has not begun yet.
struct sounding_notes {
    std::vector<std::uint32_t> indices;
    std::size_t next = 0;
};

// Moves the notes sounding on to those of [w0, w1): those that ended before w0 go, those that
// begin before w1 come, each at its place in score order.
void advance(sounding_notes& s, const note_list& list, const render_plan& plan, std::int64_t w0,
             std::int64_t w1)
{
    const placed_note* notes = list.notes.get();
    s.indices.erase(std::remove_if(s.indices.begin(), s.indices.end(),
                                   [&](std::uint32_t i) {
                                       return std::int64_t{notes[i].start} + notes[i].count <= w0;
                                   }),
                    s.indices.end());
    for (; s.next < list.count && notes[plan.by_start[s.next]].start < w1; ++s.next) {
        const std::uint32_t i = plan.by_start[s.next];
        s.indices.insert(std::lower_bound(s.indices.begin(), s.indices.end(), i), i);
    }
}

// A stretch of the piece to render: where it starts and ends, the notes sounding at its
// start (with room for those that begin in it), and room for its values. All of it is allocated
// on the thread that cuts the stretches: the threads that render them allocate nothing, so
// that no thread of its own needs an arena of the allocator's.
template <typename T> struct stretch {
    std::int64_t from = 0;
    std::int64_t to = 0;
    sounding_notes notes;
    std::vector<T> values;
};

// Renders a stretch into its values, window by window, each the sum of the notes that overlap
// it.
template <typename T>
void render_stretch(const note_list& list, const render_plan& plan, const sample_settings& settings,
                    stretch<T>& s)
{
    for (std::int64_t w0 = s.from; w0 < s.to; w0 += mix_window) {
        const std::int64_t w1 = std::min<std::int64_t>(w0 + mix_window, s.to);
        advance(s.notes, list, plan, w0, w1);
        T* values = s.values.data() + std::size_t(w0 - s.from);
        if constexpr (std::is_same_v<T, std::int16_t>)
            mix_truncated(list, s.notes.indices, settings, w0, w1, values);
        else
            mix_plain(list, s.notes.indices, settings, w0, w1, values);
    }
}

template <typename T>
bool render_all(const note_list& list, render_plan& plan, const sample_settings& settings,
                wavetools::writer& out, std::size_t threads)
{
    // The stretches are cut here, in order, each with the notes sounding at its start; any
    // thread renders them; they are written in order, and their room is used again. Memory
    // that runs out on the way stops the writing.
    const placed_note* notes = list.notes.get();
    sounding_notes now;
    std::size_t begun = 0; // in by_start: the notes that begin before the stretch's end
    std::int64_t at = 0;
    bool memory_ran_out = false;
    std::vector<stretch<T>> spares;
    const auto next = [&]() -> std::optional<stretch<T>> {
        if (at >= list.piece_length || memory_ran_out)
            return std::nullopt;
        try {
            stretch<T> s;
            if (!spares.empty()) {
                s = std::move(spares.back());
                spares.pop_back();
            }
            s.from = at;
            s.to = std::min<std::int64_t>(at + piece, list.piece_length);
            advance(now, list, plan, s.from, s.from);
            for (; begun < list.count && notes[plan.by_start[begun]].start < s.to; ++begun)
                ;
            s.notes.next = now.next;
            s.notes.indices.assign(now.indices.begin(), now.indices.end());
            s.notes.indices.reserve(now.indices.size() + (begun - now.next));
            s.values.resize(std::size_t(s.to - s.from));
            at = s.to;
            return s;
        } catch (const std::bad_alloc&) {
            memory_ran_out = true;
            return std::nullopt;
        }
    };
    const auto make = [&](stretch<T>& s) {
        render_stretch(list, plan, settings, s);
        return std::move(s);
    };
    const auto write = [&](stretch<T> s) {
        const bool written = out.write(s.values.data(), s.values.size());
        spares.push_back(std::move(s));
        return written;
    };
    // Two stretches a thread in flight, within stretches_room whatever the thread count.
    const std::size_t in_flight =
        std::min(2 * threads, stretches_room / (sizeof(T) * std::size_t{piece}));
    const bool all = in_order<stretch<T>, stretch<T>>(std::min(threads, in_flight), in_flight, next,
                                                      make, write);
    // Stopped with the writer well: memory ran out for the stretches in flight.
    return !memory_ran_out && (all || out.error());
}

} // namespace

bool render_piece(const note_list& list, render_plan& plan, const sample_settings& settings,
                  wavetools::writer& out, std::size_t threads)
{
    if (truncated_tones(settings))
        return render_all<std::int16_t>(list, plan, settings, out, threads);
    if (settings.format == wavetools::sample_format::float32)
        return render_all<float>(list, plan, settings, out, threads);
    return render_all<std::int32_t>(list, plan, settings, out, threads);
}
