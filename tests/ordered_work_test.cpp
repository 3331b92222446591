// Work done on several threads and handed on in order: every piece once, in order, whatever
// the threads and the room in flight; a stop ends it with nothing handed on after it.
#include "ordered_work.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <vector>

TEST(OrderedWork, HandsOnEveryPieceInOrderWhateverTheThreads)
{
    for (const std::size_t threads : {1, 2, 3, 5, 8, 13})
        for (const std::size_t in_flight : {1, 2, 7, 40}) {
            int counter = 0;
            std::vector<int> handed;
            const auto next = [&]() -> std::optional<int> {
                return counter < 500 ? std::optional<int>(counter++) : std::nullopt;
            };
            const auto make = [](int& piece) {
                // Later pieces finish sooner, so that they are done out of order.
                std::this_thread::sleep_for(std::chrono::microseconds((500 - piece) % 7 * 30));
                return piece * 3;
            };
            const auto use = [&](int result) {
                handed.push_back(result);
                return true;
            };
            EXPECT_TRUE((in_order<int, int>(threads, in_flight, next, make, use)));
            ASSERT_EQ(handed.size(), 500u) << threads << " " << in_flight;
            for (int i = 0; i < 500; ++i)
                ASSERT_EQ(handed[std::size_t(i)], 3 * i) << threads << " " << in_flight;
        }
}

TEST(OrderedWork, AStopHandsOnNothingAfterIt)
{
    for (const std::size_t threads : {1, 4}) {
        int counter = 0;
        std::atomic<int> made{0};
        std::vector<int> handed;
        const auto next = [&]() -> std::optional<int> {
            return counter < 1000 ? std::optional<int>(counter++) : std::nullopt;
        };
        const auto make = [&](int& piece) {
            ++made;
            return piece;
        };
        const auto use = [&](int result) {
            handed.push_back(result);
            return result < 41;
        };
        EXPECT_FALSE((in_order<int, int>(threads, 6, next, make, use)));
        EXPECT_EQ(handed.back(), 41);
        EXPECT_EQ(handed.size(), 42u);
        EXPECT_LE(made.load(), 42 + 6);
    }
}

TEST(OrderedWork, ThreadsFollowTheSettingAndTheCpus)
{
    ::setenv("WAVETOOLS_THREADS", "3", 1);
    EXPECT_EQ(work_threads(), 3u);
    for (const char* ignored : {"0", "65", "x", ""}) {
        ::setenv("WAVETOOLS_THREADS", ignored, 1);
        EXPECT_GE(work_threads(), 1u) << ignored;
        EXPECT_LE(work_threads(), 8u) << ignored;
    }
    ::unsetenv("WAVETOOLS_THREADS");
}

TEST(OrderedWork, OneThreadStartsNoWorkerAndNThreadsStartN)
{
    const std::thread::id caller = std::this_thread::get_id();
    for (const std::size_t threads : {1, 2, 5}) {
        // Each piece waits until as many pieces as threads are being made at once (or 10 s),
        // so that every worker takes one.
        std::mutex lock;
        std::condition_variable all_in;
        std::size_t inside = 0;
        std::vector<std::thread::id> makers;
        int counter = 0;
        const auto next = [&]() -> std::optional<int> {
            return counter < int(threads) ? std::optional<int>(counter++) : std::nullopt;
        };
        const auto make = [&](int& piece) {
            std::unique_lock<std::mutex> held(lock);
            makers.push_back(std::this_thread::get_id());
            ++inside;
            all_in.notify_all();
            if (threads > 1)
                all_in.wait_for(held, std::chrono::seconds(10), [&] { return inside == threads; });
            return piece;
        };
        const auto use = [](int) { return true; };
        EXPECT_TRUE((in_order<int, int>(threads, threads, next, make, use)));
        std::vector<std::thread::id> distinct = makers;
        std::sort(distinct.begin(), distinct.end());
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        if (threads == 1) {
            EXPECT_EQ(distinct, std::vector<std::thread::id>{caller});
        } else {
            EXPECT_EQ(distinct.size(), threads);
            EXPECT_EQ(std::count(makers.begin(), makers.end(), caller), 0);
        }
    }
}

namespace
{

// A piece whose move runs out of memory, as a piece that holds a buffer may.
struct piece_that_may_throw {
    int n = 0;
    bool throws = false;
    piece_that_may_throw(int k, bool t) : n(k), throws(t) {}
    piece_that_may_throw(piece_that_may_throw&& other) : n(other.n), throws(other.throws)
    {
        if (throws)
            throw std::bad_alloc();
    }
    piece_that_may_throw& operator=(piece_that_may_throw&& other)
    {
        if (other.throws)
            throw std::bad_alloc();
        n = other.n;
        return *this;
    }
};

} // namespace

TEST(OrderedWork, APieceThatCannotBeHeldStopsTheWorkAtOnce)
{
    int counter = 0;
    std::vector<int> handed;
    const auto next = [&]() -> std::optional<piece_that_may_throw> {
        if (counter >= 100)
            return std::nullopt;
        const int k = counter++;
        return std::optional<piece_that_may_throw>(std::in_place, k, k == 3);
    };
    const auto make = [](piece_that_may_throw& p) { return p.n; };
    const auto use = [&](int result) {
        handed.push_back(result);
        return true;
    };
    EXPECT_FALSE((in_order<piece_that_may_throw, int>(3, 10, next, make, use)));
    EXPECT_EQ(counter, 4); // no piece taken after it
    EXPECT_LE(handed.size(), 3u);
    for (std::size_t i = 0; i < handed.size(); ++i)
        EXPECT_EQ(handed[i], int(i));
}

TEST(OrderedWork, AfterAStopNoPieceIsTakenOrMade)
{
    // Six pieces in flight when the first is handed on and refused: those a worker had not
    // begun are never made, and no piece is taken after the stop. The pieces begun wait (2 s
    // at the most) so that the stop comes while they are being made.
    std::mutex lock;
    std::condition_variable stopped_cv;
    bool stopped = false;
    std::vector<int> made;
    int counter = 0;
    int taken_at_stop = -1;
    const auto next = [&]() -> std::optional<int> {
        return counter < 100 ? std::optional<int>(counter++) : std::nullopt;
    };
    const auto make = [&](int& piece) {
        std::unique_lock<std::mutex> held(lock);
        made.push_back(piece);
        if (piece > 0)
            stopped_cv.wait_for(held, std::chrono::seconds(2), [&] { return stopped; });
        return piece;
    };
    const auto use = [&](int) {
        taken_at_stop = counter;
        return false;
    };
    EXPECT_FALSE((in_order<int, int>(2, 6, next, make, use)));
    {
        std::lock_guard<std::mutex> held(lock);
        stopped = true;
    }
    EXPECT_EQ(counter, taken_at_stop);
    EXPECT_EQ(taken_at_stop, 6);
    for (const int piece : made)
        EXPECT_LE(piece, 2) << "a piece not begun at the stop was made";
}
