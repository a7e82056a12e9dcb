// SPDX-License-Identifier: MIT
#pragma once

// The reference the scan core is checked against: both scans written straight
// from their rules, one byte at a time over the whole data, with nothing
// skipped. Slow and plain on purpose; shared by the unit tests, the fuzzer and
// the benchmark.

#include <cstdint>
#include <span>
#include <vector>

#include "lib/scan/core_types.h"
#include "lib/scan/scan_state.h"

namespace tevrin::reference {

using namespace tevrin::core;

// Everything a scan reports: its entries in order, the offset of the opcode
// that started each one's match (the access instruction), and how it ended.
struct Outcome {
    std::vector<PatchEntry> entries;
    std::vector<std::uint64_t> accesses;
    ScanEnd end = ScanEnd::Complete;
    bool operator==(const Outcome&) const = default;
};

// One non-branch byte in an open window: false when it closes the window
// instead, because the counter (before it) exceeds the range.
inline bool countInWindow(WindowCounter& counter, std::int32_t range)
{
    if (counter > range) {
        counter = 0;
        return false;
    }
    counter = static_cast<WindowCounter>(counter + 1);
    return true;
}

// The opcode tables, as 256-entry tables so that the reference runs about as
// fast as a plain byte-at-a-time scanner can, for the benchmark's comparison.
inline constexpr OpcodeTable kPortAccessOpcodes = makeOpcodeTable({
    0x8C, 0x8D, 0x8E, 0x8F, 0x99, 0x9D, 0x9F,                   // stores
    0xA0, 0xA2, 0xA9, 0xAC, 0xAD, 0xAE, 0xB9, 0xBC, 0xBD, 0xBE, // loads
    0xC0, 0xC9, 0xCC, 0xCD, 0xD9, 0xDD, 0xE0, 0xEC,             // compares
});
inline constexpr OpcodeTable kFlagReadOpcodes = makeOpcodeTable({
    0xA0, 0xA2, 0xA9, 0xAC, 0xAD, 0xAE, 0xAF, 0xB9, 0xBC, 0xBD, 0xBE, // loads
    0xC9, 0xCD, 0xCF, 0xD9, 0xDD,                                     // compares
});
inline constexpr OpcodeTable kLoopBranches = makeOpcodeTable({0x10, 0x30, 0x50, 0x70, 0x80, 0x90, 0xB0, 0xD0, 0xF0});

inline bool isLoopBranch(std::uint8_t b) { return kLoopBranches[b]; }

inline Outcome scanFixes(std::span<const std::uint8_t> rom, std::int32_t fixRange)
{
    Outcome out;
    ScanState state = ScanState::FIND_SPC;
    WindowCounter counter = 0;
    std::uint64_t access = 0;
    for (std::size_t i = 0; i < rom.size(); ++i) {
        const std::uint8_t b = rom[i];
        switch (state) {
        case ScanState::FIND_SPC:
            if (kPortAccessOpcodes[b])
                state = ScanState::FOUND_SPC_OP;
            break;
        case ScanState::FOUND_SPC_OP:
            state = b >= 0x40 && b <= 0x43 ? ScanState::FOUND_0x4X : ScanState::FIND_SPC;
            break;
        case ScanState::FOUND_0x4X:
            state = b == 0x21 ? ScanState::FOUND_0x21 : ScanState::FIND_SPC;
            access = i - 2;
            break;
        case ScanState::FOUND_0x21:
            if (b == 0xF0 || b == 0xD0) {
                counter = 0;
                state = ScanState::FIND_SPC;
                if (++i == rom.size()) {
                    out.end = ScanEnd::BranchCutShort;
                    return out;
                }
                if (rom[i] < 0x10)
                    out.entries.push_back({i - 1, 1, {0x80, 0}});
                else
                    out.entries.push_back({i - 1, 2, {0xEA, 0xEA}});
                out.accesses.push_back(access);
            } else if (!countInWindow(counter, fixRange)) {
                state = ScanState::FIND_SPC;
            }
            break;
        default:
            break;
        }
    }
    return out;
}

inline Outcome scanSpeedHacks(std::span<const std::uint8_t> rom, std::int32_t hackRange)
{
    Outcome out;
    ScanState state = ScanState::FIND_VBLANK;
    WindowCounter counter = 0;
    std::uint8_t loopOp = 0;
    std::uint64_t access = 0;
    for (std::size_t i = 0; i < rom.size(); ++i) {
        const std::uint8_t b = rom[i];
        switch (state) {
        case ScanState::FIND_VBLANK:
            if (kFlagReadOpcodes[b])
                state = ScanState::FOUND_POTENTIAL_OP;
            break;
        case ScanState::FOUND_POTENTIAL_OP:
            state = b == 0x10 ? ScanState::FOUND_0x10 : ScanState::FIND_VBLANK;
            break;
        case ScanState::FOUND_0x10:
            state = b == 0x42 ? ScanState::FOUND_0x42 : ScanState::FIND_VBLANK;
            access = i - 2;
            break;
        case ScanState::FOUND_0x42:
            if (kLoopBranches[b]) {
                loopOp = b;
                counter = 0;
                state = ScanState::FIND_VBLANK;
                if (++i == rom.size()) {
                    out.end = ScanEnd::BranchCutShort;
                    return out;
                }
                const std::uint8_t d = rom[i];
                const std::size_t entriesBefore = out.entries.size();
                if (d < 0xE0)
                    state = ScanState::FOUND_0x42;
                else if (d < 0xF0 && loopOp == 0xD0)
                    out.entries.push_back({i - 1, 2, {0xDB, static_cast<std::uint8_t>(d & 0x7F)}});
                else if (d < 0xF0 && loopOp == 0xF0)
                    out.entries.push_back({i - 1, 2, {0xDB, static_cast<std::uint8_t>(d | 0x50)}});
                else if (d >= 0xF0)
                    out.entries.push_back({i - 1, 2, {0x42, static_cast<std::uint8_t>(loopOp + d - 0xF0)}});
                if (out.entries.size() != entriesBefore)
                    out.accesses.push_back(access);
            } else if (!countInWindow(counter, hackRange)) {
                state = ScanState::FIND_VBLANK;
            }
            break;
        default:
            break;
        }
    }
    return out;
}

inline Outcome scan(ScanKind kind, std::span<const std::uint8_t> rom, std::int32_t range)
{
    return kind == ScanKind::Fixes ? scanFixes(rom, range) : scanSpeedHacks(rom, range);
}

} // namespace tevrin::reference
