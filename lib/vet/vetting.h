// SPDX-License-Identifier: MIT
#ifndef TEVRIN_VET_VETTING_H
#define TEVRIN_VET_VETTING_H

// The vetting rules: from the ROM bytes around an entry, whether its branch
// closes a wait loop (patching it only removes waiting), belongs to other
// code, or lies in data.

#include <cstddef>
#include <cstdint>

#include "lib/scan/core_types.h"
#include "lib/trace/code_map.h"
#include "lib/vet/reasons.h"

namespace tevrin::vet {

enum class Verdict : std::uint8_t { Data = 0, Code = 1, Loop = 2 };

struct Vetting {
    Verdict verdict;
    Reason reason;
    std::uint64_t accessOffset; // the opcode that started the match
    std::uint64_t loopOffset;   // Loop: where the loop starts (the branch target); otherwise accessOffset
    // Where the code is shown from: the target of a branch back that lies in
    // the look-behind (the loop's start, for a loop), else the access, else
    // (the access too far back) the byte before the branch; never after that byte.
    std::uint64_t decodedFrom;
    // The M and X bits (set: 8 bits) under which the code runs on from
    // decodedFrom to the branch: for a loop, those it was vetted under; else
    // the first widths, 8 bits first, that reach the branch with no trap, or
    // 8 bits when none do.
    std::uint8_t flags;
    bool reached; // the tracer reached the branch as the start of an instruction
};

// The look-behind: vetting reads no byte more than this before the branch, and
// none after its displacement, so that data fed in pieces is vetted alike from
// a short history.
inline constexpr std::size_t kLookBehind = 512;

// ROM bytes [first, first + size) of the data being scanned.
struct RomView {
    const std::uint8_t* bytes;
    std::uint64_t first;
    std::size_t size;
};

// Vets the entry whose branch opcode is at branchOffset; the view must hold
// the bytes from kLookBehind before it (or from offset 0) through its
// displacement. With the code map of the data (`traced`, or nullptr): a branch
// the tracer reached is vetted under the widths it reached it with; one inside
// an instruction it reached is data; a loop it did not reach says so.
Vetting vetEntry(core::ScanKind kind, const RomView& view, std::uint64_t branchOffset, std::uint64_t accessOffset,
    const trace::CodeMap* traced = nullptr);

} // namespace tevrin::vet

#endif // TEVRIN_VET_VETTING_H
