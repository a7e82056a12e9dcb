// SPDX-License-Identifier: MIT
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tools/tevrin-vet/in_order.h"
#include "tools/tevrin-vet/second_thread.h"

namespace tevrin {
namespace {

TEST(SecondThread, RunsTheJobsInTheOrderGivenAndSaysWhenEachIsDone)
{
    std::vector<int> ran;
    SecondThread second;
    for (int job = 0; job < 100; ++job) {
        second.give([&ran, job] { ran.push_back(job); });
        if (job % 10 == 9) {
            second.waitFor(static_cast<std::size_t>(job) + 1);
            ASSERT_EQ(ran.size(), static_cast<std::size_t>(job) + 1); // read only once they are done
        }
    }
    for (int job = 0; job < 100; ++job)
        EXPECT_EQ(ran[static_cast<std::size_t>(job)], job);
}

TEST(SecondThread, ThrowsWhatAJobThrewToTheOneWhoWaits)
{
    SecondThread second;
    second.give([] { throw std::runtime_error("no memory left"); });
    EXPECT_THROW(second.waitFor(1), std::runtime_error);
}

// Jobs given and not waited for still run before the thread goes.
TEST(SecondThread, RunsWhatItWasGivenBeforeItGoes)
{
    int ran = 0;
    {
        SecondThread second;
        for (int job = 0; job < 10; ++job)
            second.give([&ran] { ++ran; });
    }
    EXPECT_EQ(ran, 10);
}

// Images that take very different times on two threads: each is vetted
// once, reported in order, and never more are held than the limit.
TEST(VetInOrder, ReportsEveryImageOnceInOrderHoldingFewAtATime)
{
    constexpr std::size_t kCount = 60;
    std::atomic<int> vetted[kCount] = {};
    std::atomic<std::size_t> vettedCount{0};
    std::vector<std::size_t> reported;
    std::size_t mostAhead = 0;
    vetInOrder(
        kCount,
        [&](std::size_t index, ImageBuffer&, ImageVetting& image) {
            std::this_thread::sleep_for(std::chrono::microseconds(index % 7 == 0 ? 3000 : 100));
            image.info.path = std::to_string(index);
            ++vetted[index];
            ++vettedCount;
        },
        [&](std::size_t index, ImageVetting& image) {
            EXPECT_EQ(image.info.path, std::to_string(index));
            mostAhead = std::max(mostAhead, vettedCount.load() - reported.size());
            reported.push_back(index);
        });
    ASSERT_EQ(reported.size(), kCount);
    for (std::size_t index = 0; index < kCount; ++index) {
        EXPECT_EQ(reported[index], index);
        EXPECT_EQ(vetted[index].load(), 1) << "image " << index;
    }
    EXPECT_LE(mostAhead, kImagesHeld);
}

} // namespace
} // namespace tevrin
