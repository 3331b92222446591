/*
 * Measures stretches of frames on worker threads, or on the calling thread when there are none,
 * and joins the results in the order they were handed on. The calling thread repeats take, fill
 * and measure, then calls finish to join what is left. A stretch passes from free_ to the caller,
 * then to in_flight_ and, with workers, queue_. With workers, lock_ guards queue_, closing_ and
 * the measured flags; free_, in_flight_ and join_ belong to the calling thread.
 */
#include "analysis/stretch_pool.h"

#include <algorithm>
#include <new>

namespace wave_detail
{

void measure_stretch(stretch& s, const stretch_plan& p)
{
    const std::size_t vb = value_bytes(p.r.type);
    // A codec without a state leaves the reader as it is: any thread may decode with it.
    if (p.raw)
        for (std::uint32_t c = 0; c < p.r.channels; ++c)
            decode_wave_units(const_cast<wave_reader&>(p.r), s.raw.data(), s.lead + s.frames,
                              p.r.unit_bytes, c, plane_of(s, p, c));
    s.search.assign(p.r.channels, peak_search{});
    for (std::uint32_t c = 0; c < p.r.channels; ++c) {
        peak_search& found = s.search[c];
        found.peak.channel = c;
        found.peak.type = p.r.type;
        // The scan starts past the lead: those frames were the previous stretch's own, and would
        // count twice.
        scan_values(found, p.r, p.scale, plane_of(s, p, c) + s.lead * vb, s.frames, s.first,
                    p.levels);
    }
    if (p.meter == nullptr)
        return;
    start_stretch(*p.meter, s.first - p.first_frame, s.frames, s.loudness);
    const auto read = [&](std::size_t c, std::ptrdiff_t from, std::size_t count, double* out) {
        // `from` counts from the stretch's first own frame, so a negative one reaches into the
        // lead: with a lead of 100, -100 is the plane's start.
        scaled_values(p.r, p.scale,
                      plane_of(s, p, c) + std::size_t(std::ptrdiff_t(s.lead) + from) * vb, count,
                      out);
    };
    meter_stretch(*p.meter, p.r.channels, read, s.lead, s.frames, s.loudness,
                  s.first - p.first_frame, p.carried_state);
}

stretch_pool::stretch_pool(const stretch_plan& plan, std::size_t threads,
                           std::function<void(const stretch&)> join)
    : plan_(plan), join_(std::move(join))
{
    // Two at least: the one being filled takes its lead from the one before.
    slots_.resize(std::max<std::size_t>(2, threads + 2));
    for (stretch& s : slots_)
        free_.push_back(&s);
    // take pops from the back, so reversing hands the slots out from the first.
    std::reverse(free_.begin(), free_.end());
    // Where threads cannot be had (a limit on the address space, say), fewer do the work, or
    // the calling thread alone.
    for (std::size_t t = 0; t < threads; ++t) {
        try {
            workers_.emplace_back([this] { work(); });
        } catch (const std::exception&) {
            break;
        }
    }
}

stretch_pool::~stretch_pool()
{
    {
        std::lock_guard<std::mutex> held(lock_);
        // Set under the lock, so that a worker between its test and its sleep cannot miss the
        // wake-up.
        closing_ = true;
    }
    to_measure_.notify_all();
    for (std::thread& t : workers_)
        t.join();
}

void stretch_pool::work()
{
    std::unique_lock<std::mutex> held(lock_);
    for (;;) {
        to_measure_.wait(held, [this] { return closing_ || !queue_.empty(); });
        // Closing alone does not end a worker: it leaves once the queue is empty too.
        if (queue_.empty())
            return;
        stretch* s = queue_.front();
        queue_.pop_front();
        held.unlock();
        measure_stretch(*s, plan_);
        held.lock();
        s->measured = true;
        measured_.notify_all();
    }
}

bool stretch_pool::make_room(stretch& s)
{
    if (!s.planes.empty())
        return true;
    try {
        s.planes.resize(plan_.r.channels * plan_.plane_bytes);
        if (plan_.raw)
            s.raw.resize((plan_.most_lead + plan_.own) * plan_.r.unit_bytes);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

stretch* stretch_pool::take()
{
    stretch* s = nullptr;
    if (!free_.empty()) {
        s = free_.back();
        free_.pop_back();
    } else {
        // The oldest is waited for even if a later one is done, which keeps the joins in order.
        // The one just handed on stands at the back, so with two slots or more its frames remain
        // for the next lead.
        s = in_flight_.front();
        {
            std::unique_lock<std::mutex> held(lock_);
            measured_.wait(held, [s] { return s->measured; });
        }
        in_flight_.pop_front();
        join_(*s);
    }
    s->lead = 0;
    s->frames = 0;
    return make_room(*s) ? s : nullptr;
}

void stretch_pool::measure(stretch& s)
{
    in_flight_.push_back(&s);
    if (workers_.empty()) {
        measure_stretch(s, plan_);
        s.measured = true;
        return;
    }
    {
        std::lock_guard<std::mutex> held(lock_);
        // A reused stretch still has the flag set from its last round; left so, take or finish
        // would join it before it is measured.
        s.measured = false;
        queue_.push_back(&s);
    }
    to_measure_.notify_one();
}

void stretch_pool::finish()
{
    while (!in_flight_.empty()) {
        stretch* s = in_flight_.front();
        {
            std::unique_lock<std::mutex> held(lock_);
            measured_.wait(held, [s] { return s->measured; });
        }
        in_flight_.pop_front();
        join_(*s);
        free_.push_back(s);
    }
}

} // namespace wave_detail
