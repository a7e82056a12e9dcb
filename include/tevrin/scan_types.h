// SPDX-License-Identifier: MIT
#ifndef TEVRIN_SCAN_TYPES_H
#define TEVRIN_SCAN_TYPES_H

// SPDX-License-Identifier: MIT
// The values the C++ layer in tevrin/scan.h deals in, for C++11 and later.

#include <cstdint>

#include <tevrin.h>

namespace tevrin {

// Bytes to write at a ROM offset: one (0x80) or two (0xEA 0xEA, 0x42 yy, 0xDB yy).
// An aggregate, so PatchEntry{} is all zeros and PatchEntry{offset, 1, {0x80, 0}} works.
struct PatchEntry {
    std::uint64_t romOffset;
    std::uint8_t length;
    std::uint8_t bytes[2];
};

inline bool operator==(const PatchEntry& a, const PatchEntry& b)
{
    return a.romOffset == b.romOffset && a.length == b.length && a.bytes[0] == b.bytes[0] && a.bytes[1] == b.bytes[1];
}

inline bool operator!=(const PatchEntry& a, const PatchEntry& b)
{
    return !(a == b);
}

// The values are those of tevrin_kind.
enum class ScanKind {
    Fixes = 0,      // BEQ/BNE after an access to $2140-$2143 becomes BRA (80) or two NOPs (EAEA)
    SpeedHacks = 1, // short backward branch after a read of $4210 becomes a WDM (42yy) or STP (DByy) marker
};

// The ranges the tool recommends: Fixes with 16, Speed Hacks with 40.
constexpr std::int32_t kRecommendedFixRange = 16;
constexpr std::int32_t kRecommendedHackRange = 40;

// How a scan ended: through all the data, or on a branch opcode in the last
// byte whose displacement is missing (the tool reports "End of file." there).
// InvalidArgument: null data with a size, or a kind that is not a ScanKind.
// The values are those of tevrin_result.
enum class ScanEnd { InvalidArgument = -1, Complete = 0, BranchCutShort = 1 };

// What vetting says an entry's branch is; the values are those of tevrin_verdict.
// Apply only Loop entries: patching them only removes waiting.
enum class Verdict { Data = 0, Code = 1, Loop = 2 };

// As tevrin_vetting has it; valid only during the call.
struct Vetting {
    Verdict verdict;
    const char* reason;         // static text, never null
    std::uint64_t accessOffset; // of the opcode that started the match
    std::uint64_t loopOffset;   // Loop: where the loop starts; otherwise accessOffset
    tevrin_reason reasonCode;   // the reason as a code
    std::uint8_t loopFlags;     // TEVRIN_FLAG_M, TEVRIN_FLAG_X (set: 8 bits) as the code was decoded
    const std::uint8_t* code;   // the ROM bytes from codeOffset through the branch's displacement
    std::uint64_t codeOffset;
    std::uint32_t codeSize;
};

} // namespace tevrin

#endif // TEVRIN_SCAN_TYPES_H
