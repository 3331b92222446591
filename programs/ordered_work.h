// Work cut into numbered pieces, done on several threads and handed on strictly in their order:
// the calling thread takes the pieces as they come (reading input, say) and hands on what each
// gave (writing it), while workers do the pieces in between. A piece is never handed on before
// the ones before it, and with one thread none is started: the output is the same either way.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <optional>

#include <pthread.h>

// The threads to work on: WAVETOOLS_THREADS where it is set to a number from 1 to 64, else the
// CPUs this process may run on, at most 8.
std::size_t work_threads();

// A thread with a small stack (the work needs a few tens of KiB; the default of 8 MiB a thread
// would take the address space a limited process has), joined when it goes.
class worker_thread
{
  public:
    worker_thread() = default;
    worker_thread(const worker_thread&) = delete;
    worker_thread& operator=(const worker_thread&) = delete;
    ~worker_thread() { join(); }

    // Runs (*work)() on the new thread; false when no thread could be had.
    template <typename Work> bool start(Work* work)
    {
        pthread_attr_t attributes;
        if (pthread_attr_init(&attributes) != 0)
            return false;
        pthread_attr_setstacksize(&attributes, std::size_t{256} << 10);
        started_ = pthread_create(
                       &id_, &attributes,
                       [](void* w) -> void* {
                           (*static_cast<Work*>(w))();
                           return nullptr;
                       },
                       work) == 0;
        pthread_attr_destroy(&attributes);
        return started_;
    }
    void join()
    {
        if (started_)
            pthread_join(id_, nullptr);
        started_ = false;
    }

  private:
    pthread_t id_{};
    bool started_ = false;
};

// Runs the pieces that next() gives (an empty optional at the end) through make(piece) on
// `threads` threads, at most `in_flight` of them taken and not yet handed on, and hands each
// result to use(result) in the order next() gave them, on the calling thread. The first use()
// that returns false stops it: no later piece is handed on. Returns false then, or when memory
// for the pieces in flight ran out; true when every piece was handed on.
template <typename Piece, typename Result, typename Next, typename Make, typename Use>
bool in_order(std::size_t threads, std::size_t in_flight, Next next, Make make, Use use)
{
    const auto alone = [&] {
        while (std::optional<Piece> piece = next())
            if (!use(make(*piece)))
                return false;
        return true;
    };
    if (threads <= 1 || in_flight == 0)
        return alone();
    // The pieces in flight, in a ring had before anything runs: once the work has begun it
    // allocates nothing, so that a limit on memory (the address space, say) is met before the
    // threads take what is left of it, not half way through.
    struct slot {
        std::optional<Piece> piece;
        std::optional<Result> result;
        bool taken = false;
    };
    std::unique_ptr<slot[]> ring(new (std::nothrow) slot[in_flight]);
    if (!ring)
        return alone();
    std::size_t oldest = 0;
    std::size_t held_count = 0;
    std::mutex lock;
    std::condition_variable work_to_do; // a piece to take, or the end
    std::condition_variable work_done;  // a result
    bool closing = false;

    auto worker = [&] {
        std::unique_lock<std::mutex> held(lock);
        for (;;) {
            slot* mine = nullptr;
            for (std::size_t i = 0; i < held_count; ++i) {
                slot& s = ring[(oldest + i) % in_flight];
                if (!s.taken) {
                    mine = &s;
                    break;
                }
            }
            if (mine == nullptr) {
                if (closing)
                    return;
                work_to_do.wait(held);
                continue;
            }
            mine->taken = true;
            Piece piece = std::move(*mine->piece);
            held.unlock();
            Result result = make(piece);
            held.lock();
            mine->result.emplace(std::move(result));
            work_done.notify_all();
        }
    };
    bool ok = true;
    bool more = true;
    // A piece taken into the ring: false where there is none left, or no room for it.
    const auto take = [&] {
        std::optional<Piece> piece = next();
        if (!piece)
            return more = false;
        std::lock_guard<std::mutex> held(lock);
        slot& s = ring[(oldest + held_count) % in_flight];
        try {
            s.piece.emplace(std::move(*piece));
        } catch (const std::bad_alloc&) {
            ok = more = false; // no room for it: the work stops, unfinished
            return false;
        }
        s.result.reset();
        s.taken = false;
        ++held_count;
        work_to_do.notify_one();
        return true;
    };
    // The first piece is had before the threads start (the input's first read may allocate
    // what the rest reuse). Where threads cannot be had, fewer do the work, or the calling
    // thread alone.
    if (!take())
        return ok;
    std::unique_ptr<worker_thread[]> workers(new (std::nothrow) worker_thread[threads]);
    std::size_t started = 0;
    while (workers && started < threads && workers[started].start(&worker))
        ++started;
    if (started == 0) {
        // The piece taken is done here, then the rest one at a time.
        slot& first = ring[oldest];
        if (!use(make(*first.piece)))
            return false;
        return alone();
    }
    for (;;) {
        // Take pieces while there is room, then hand on the oldest once it is done.
        for (;;) {
            if (!more)
                break;
            {
                std::lock_guard<std::mutex> held(lock);
                if (held_count >= in_flight)
                    break;
            }
            if (!take())
                break;
        }
        std::unique_lock<std::mutex> held(lock);
        if (held_count == 0 || !ok)
            break;
        slot& front = ring[oldest];
        work_done.wait(held, [&] { return front.result.has_value(); });
        Result result = std::move(*front.result);
        front.result.reset();
        front.piece.reset();
        oldest = (oldest + 1) % in_flight;
        --held_count;
        held.unlock();
        if (!use(std::move(result))) {
            ok = false;
            break;
        }
    }
    {
        std::lock_guard<std::mutex> held(lock);
        closing = true;
        // Pieces not yet taken are dropped; those being made finish, and are not handed on.
        for (std::size_t i = 0; i < held_count; ++i)
            ring[(oldest + i) % in_flight].taken = true;
    }
    work_to_do.notify_all();
    for (std::size_t t = 0; t < started; ++t)
        workers[t].join();
    return ok;
}
