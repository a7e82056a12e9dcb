// SPDX-License-Identifier: MIT
#ifndef TEVRIN_VET_LOOP_PASS_H
#define TEVRIN_VET_LOOP_PASS_H

// One pass through a loop, from its target to its branch, under given
// widths: whether it decodes exactly to the branch, and whether it only waits.

#include <cstdint>
#include <optional>

#include "lib/scan/core_types.h"
#include "lib/vet/look_behind.h"
#include "lib/vet/reasons.h"

namespace tevrin::vet {

struct LoopPass {
    bool landsOnBranch = false;     // the instructions from the target end exactly at the branch
    bool sameFlagsEachPass = false; // REP and SEP leave the widths as they found them
    bool writes = false;            // stores, changes memory, pushes or pulls, or calls
    std::optional<Reason> failure;  // why the loop is not a wait loop, if it is not
    bool endsByItsOwnRead = false;  // it goes round while a flag is set that its own read clears
};

inline constexpr std::size_t kLongestLoop = 128; // a branch reaches back 126 bytes before itself

// One pass through the loop from its target, starting with `flags`: the
// access is the instruction that started the match.
LoopPass passThroughLoop(core::ScanKind kind, const LookBehind& rom, std::uint64_t target, std::uint64_t branch,
    std::uint64_t access, std::uint8_t flags);

} // namespace tevrin::vet

#endif // TEVRIN_VET_LOOP_PASS_H
