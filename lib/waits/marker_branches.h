// SPDX-License-Identifier: MIT
#ifndef TEVRIN_WAITS_MARKER_BRANCHES_H
#define TEVRIN_WAITS_MARKER_BRANCHES_H

// The finder's fast path. A branch the marker may carry is one of the nine
// branch opcodes followed by a displacement of 0xE0-0xFE (back 2-32 bytes
// from the displacement; 0xFF leads into itself): a few in a thousand bytes
// of a real image. The finder examines sixteen places at a time only when
// one of them may hold such a branch.

#include <cstddef>
#include <cstdint>

namespace tevrin::waits {

inline constexpr std::size_t kBranchesAtOnce = 16;

// Whether one of the kBranchesAtOnce places from `bytes` holds a branch
// opcode followed by a displacement of 0xE0-0xFE; reads one byte more.
// Never false where one does (the plain rule: isMarkerBranch at each place).
bool anyMarkerBranch(const std::uint8_t* bytes);

inline bool isMarkerBranch(std::uint8_t opcode, std::uint8_t displacement)
{
    // BPL BMI BVC BVS BCC BCS BNE BEQ are xxx10000; BRA is 0x80.
    const bool isBranch = (opcode & 0x1F) == 0x10 || opcode == 0x80;
    return isBranch && displacement >= 0xE0 && displacement != 0xFF;
}

} // namespace tevrin::waits

#endif // TEVRIN_WAITS_MARKER_BRANCHES_H
