// Stretches of the frames measured for their peaks, levels and loudness: each filled by the
// thread that reads, measured by any thread, and joined in the order of their frames.
#pragma once

#include "analysis/loudness.h"
#include "analysis/peak_scan.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace wave_detail
{

// Its own frames, and the `lead` frames before them that set the K filter going, a plane of
// values a channel; and what measuring them found.
struct stretch {
    std::uint64_t first = 0; // its first frame of its own, counted in the data
    std::size_t lead = 0;
    std::size_t frames = 0;
    std::vector<unsigned char> raw; // its units as read, where the plan decodes them here
    std::vector<unsigned char> planes;
    std::vector<peak_search> search; // a channel each
    stretch_loudness loudness;
    bool measured = false;
};

struct stretch_plan {
    const wave_reader& r;
    level_scale scale;
    const loudness_meter* meter; // null: no loudness
    bool levels;
    std::uint64_t first_frame; // of the slice
    std::size_t own;           // frames a stretch holds, but the last
    std::size_t most_lead;     // frames before them that the K filter runs over first
    std::size_t plane_bytes;
    // Units of one frame that do not depend on those before: filled with their raw bytes, and
    // decoded by the thread that measures them.
    bool raw;
    // Where a lead long enough for the K filter would take too much memory (hundreds of
    // channels): the filter's state carried from stretch to stretch, measured in order on the
    // calling thread.
    double* carried_state = nullptr;
};

inline unsigned char* plane_of(stretch& s, const stretch_plan& p, std::size_t c)
{
    return s.planes.data() + c * p.plane_bytes;
}

// Measures s: its peaks and sums, and its loudness where the plan meters it.
void measure_stretch(stretch& s, const stretch_plan& p);

// Stretches measured on up to `threads` threads (none: by the calling thread, as they come),
// a few more of them than the threads being filled or measured at a time; `join` is given
// each once it is measured, in the order they were handed on, on the calling thread.
class stretch_pool
{
  public:
    stretch_pool(const stretch_plan& plan, std::size_t threads,
                 std::function<void(const stretch&)> join);
    stretch_pool(const stretch_pool&) = delete;
    stretch_pool& operator=(const stretch_pool&) = delete;
    ~stretch_pool();

    // A stretch to fill, its room had: a free one, else the oldest handed on once it is
    // measured and joined; null when memory runs out.
    stretch* take();
    // Hands s on to be measured. It may still be read (for the next one's lead), not changed.
    void measure(stretch& s);
    // Waits for every stretch handed on, and joins them.
    void finish();

  private:
    void work();
    bool make_room(stretch& s);

    const stretch_plan& plan_;
    std::function<void(const stretch&)> join_;
    std::deque<stretch> slots_;
    std::vector<stretch*> free_;
    std::deque<stretch*> in_flight_; // in the order handed on
    std::mutex lock_;
    std::condition_variable to_measure_;
    std::condition_variable measured_;
    std::deque<stretch*> queue_;
    bool closing_ = false;
    std::vector<std::thread> workers_;
};

} // namespace wave_detail
