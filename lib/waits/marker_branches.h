// SPDX-License-Identifier: MIT
#ifndef TEVRIN_WAITS_MARKER_BRANCHES_H
#define TEVRIN_WAITS_MARKER_BRANCHES_H

// The finder's fast path. A branch the marker may carry is one of the nine
// branch opcodes followed by a displacement of 0xE0-0xFE (back 2-32 bytes
// from the displacement; 0xFF leads into itself): a few in a thousand bytes
// of a real image. The finder takes sixteen places at a time and examines
// only those.

#include <cstddef>
#include <cstdint>

namespace tevrin::waits {

inline constexpr std::size_t kBranchesAtOnce = 16;

inline bool isMarkerBranch(std::uint8_t opcode, std::uint8_t displacement)
{
    // BPL BMI BVC BVS BCC BCS BNE BEQ are xxx10000; BRA is 0x80.
    const bool isBranch = (opcode & 0x1F) == 0x10 || opcode == 0x80;
    return isBranch && displacement >= 0xE0 && displacement != 0xFF;
}

// The kBranchesAtOnce places from `bytes` (it reads one byte more) that hold
// a branch the marker may carry, as bits: bit i for bytes + i. The plain
// rule is isMarkerBranch at each place.
std::uint32_t markerBranches(const std::uint8_t* bytes);

} // namespace tevrin::waits

#endif // TEVRIN_WAITS_MARKER_BRANCHES_H
