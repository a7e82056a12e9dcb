// SPDX-License-Identifier: MIT
// The places the finder examines, sixteen at a time, against the plain rule.

#include <cstdint>
#include <random>

#include <gtest/gtest.h>

#include "lib/waits/marker_branches.h"

namespace {

using tevrin::waits::isMarkerBranch;
using tevrin::waits::kBranchesAtOnce;
using tevrin::waits::markerBranches;

std::uint32_t byTheRule(const std::uint8_t* bytes)
{
    std::uint32_t found = 0;
    for (std::size_t i = 0; i < kBranchesAtOnce; ++i)
        if (isMarkerBranch(bytes[i], bytes[i + 1]))
            found |= std::uint32_t{1} << i;
    return found;
}

TEST(MarkerBranches, TheFastPathFollowsTheRuleForEveryPairAtEveryPlace)
{
    for (std::size_t place = 0; place < kBranchesAtOnce; ++place) {
        for (int opcode = 0; opcode < 256; ++opcode) {
            for (int displacement = 0; displacement < 256; ++displacement) {
                std::uint8_t bytes[kBranchesAtOnce + 1] = {};
                bytes[place] = static_cast<std::uint8_t>(opcode);
                bytes[place + 1] = static_cast<std::uint8_t>(displacement);
                ASSERT_EQ(markerBranches(bytes), byTheRule(bytes))
                    << "opcode " << opcode << ", displacement " << displacement << " at " << place;
            }
        }
    }
}

// Bytes that are branches and displacements at once, side by side: nothing
// from one place may leak into the next.
TEST(MarkerBranches, TheFastPathFollowsTheRuleOnBytesMadeOfBranchesAndDisplacements)
{
    constexpr std::uint8_t kMix[] = {0x10, 0x80, 0xD0, 0xF0, 0xE0, 0xEF, 0xFE, 0xFF, 0x00, 0x7F, 0x90, 0xDF};
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kMix - 1);
    for (int round = 0; round < 200000; ++round) {
        std::uint8_t bytes[kBranchesAtOnce + 1];
        for (std::uint8_t& byte : bytes)
            byte = kMix[pick(random)];
        ASSERT_EQ(markerBranches(bytes), byTheRule(bytes)) << "round " << round;
    }
}

} // namespace
