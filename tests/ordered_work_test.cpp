// Work done on several threads and handed on in order: every piece once, in order, whatever
// the threads and the room in flight; a stop ends it with nothing handed on after it.
#include "ordered_work.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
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
