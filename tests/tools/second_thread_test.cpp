// SPDX-License-Identifier: MIT
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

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

} // namespace
} // namespace tevrin
