/*
 * Both scans share one shape. Three states match an opcode from a fixed set followed by two fixed
 * operand bytes. An open window then turns the next listed branch into a patch entry, while other
 * bytes count against the range until countInWindow closes it. ScanState, WindowCounter,
 * PatchEntry and ScanEnd come from the included scan headers, so the defaulted == can compare an
 * Outcome directly with one the scan core filled.
 */
#pragma once

// The reference the scan core is checked against: both scans written straight
// from their rules, one byte at a time over the whole data, with nothing
// skipped. Slow and plain on purpose; shared by the unit tests, the fuzzer and
// the benchmark.

#include <cstdint>
#include <span>
#include <vector>

#include "scan/scan_state.h"
#include "tevrin/scan.h"

namespace tevrin::reference {

// Everything a scan reports: its entries in order, and how it ended.
struct Outcome {
    // Entries come in the order their branches are met, each one at the branch byte's offset.
    std::vector<PatchEntry> entries;
    // Stays Complete unless a matched branch was the last byte of the data.
    ScanEnd end = ScanEnd::Complete;
    bool operator==(const Outcome&) const = default;
};

// One non-branch byte in an open window: false when it closes the window
// instead, because the counter (before it) exceeds the range.
inline bool countInWindow(WindowCounter& counter, std::int32_t range)
{
    // With range 2 the counter goes 0→1→2→3 over three bytes. A fourth byte sees 3 > 2, resets the
    // counter and closes the window, so range + 1 bytes fit.
    if (counter > range) {
        counter = 0;
        return false;
    }
    counter = static_cast<WindowCounter>(counter + 1);
    return true;
}

// Tested on every byte in FIND_SPC with no instruction lengths decoded, so an operand byte that
// equals one of these opcodes also starts a match.
inline bool isPortAccessOpcode(std::uint8_t b)
{
    switch (b) {
    case 0x8C: case 0x8D: case 0x8E: case 0x8F: case 0x99: case 0x9D: case 0x9F: // stores
    case 0xA0: case 0xA2: case 0xA9: case 0xAC: case 0xAD: case 0xAE:             // loads
    case 0xB9: case 0xBC: case 0xBD: case 0xBE:
    case 0xC0: case 0xC9: case 0xCC: case 0xCD: case 0xD9: case 0xDD: case 0xE0: case 0xEC: // compares
        return true;
    default:
        return false;
    }
}

inline bool isFlagReadOpcode(std::uint8_t b)
{
    switch (b) {
    case 0xA0: case 0xA2: case 0xA9: case 0xAC: case 0xAD: case 0xAE: case 0xAF: // loads
    case 0xB9: case 0xBC: case 0xBD: case 0xBE:
    case 0xC9: case 0xCD: case 0xCF: case 0xD9: case 0xDD:                       // compares
        return true;
    default:
        return false;
    }
}

inline bool isLoopBranch(std::uint8_t b)
{
    switch (b) {
    case 0x10: case 0x30: case 0x50: case 0x70: case 0x80: case 0x90: case 0xB0: case 0xD0: case 0xF0:
        return true;
    default:
        return false;
    }
}

inline Outcome scanFixes(std::span<const std::uint8_t> rom, std::int32_t fixRange)
{
    Outcome out;
    ScanState state = ScanState::FIND_SPC;
    WindowCounter counter = 0;
    for (std::size_t i = 0; i < rom.size(); ++i) {
        const std::uint8_t b = rom[i];
        switch (state) {
        case ScanState::FIND_SPC:
            if (isPortAccessOpcode(b))
                state = ScanState::FOUND_SPC_OP;
            break;
        case ScanState::FOUND_SPC_OP:
            // The byte that breaks a partial match is not tested again as an opcode: an 0xAD seen
            // here just returns the state to FIND_SPC.
            state = b >= 0x40 && b <= 0x43 ? ScanState::FOUND_0x4X : ScanState::FIND_SPC;
            break;
        case ScanState::FOUND_0x4X:
            state = b == 0x21 ? ScanState::FOUND_0x21 : ScanState::FIND_SPC;
            break;
        case ScanState::FOUND_0x21:
            // The branch byte is not counted, and its displacement is consumed here, so the loop
            // never sees the displacement as an opcode.
            if (b == 0xF0 || b == 0xD0) {
                counter = 0;
                state = ScanState::FIND_SPC;
                // A branch as the final byte has no displacement to read, so the scan ends with
                // BranchCutShort and records no entry for it.
                if (++i == rom.size()) {
                    out.end = ScanEnd::BranchCutShort;
                    return out;
                }
                // A displacement below 0x10 gives a one-byte 0x80 entry (BRA in the opcode table)
                // at the branch. Any other displacement, backward ones included, gives 0xEA 0xEA
                // over the branch and its displacement.
                if (rom[i] < 0x10)
                    out.entries.push_back({i - 1, 1, {0x80, 0}});
                else
                    out.entries.push_back({i - 1, 2, {0xEA, 0xEA}});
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
    for (std::size_t i = 0; i < rom.size(); ++i) {
        const std::uint8_t b = rom[i];
        switch (state) {
        case ScanState::FIND_VBLANK:
            if (isFlagReadOpcode(b))
                state = ScanState::FOUND_POTENTIAL_OP;
            break;
        case ScanState::FOUND_POTENTIAL_OP:
            state = b == 0x10 ? ScanState::FOUND_0x10 : ScanState::FIND_VBLANK;
            break;
        case ScanState::FOUND_0x10:
            state = b == 0x42 ? ScanState::FOUND_0x42 : ScanState::FIND_VBLANK;
            break;
        case ScanState::FOUND_0x42:
            if (isLoopBranch(b)) {
                loopOp = b;
                counter = 0;
                state = ScanState::FIND_VBLANK;
                if (++i == rom.size()) {
                    out.end = ScanEnd::BranchCutShort;
                    return out;
                }
                // BNE with 0xFC writes {0x42, 0xDC}, BNE with 0xEE writes {0xDB, 0x6E} and BEQ
                // with 0xE6 writes {0xDB, 0xF6}. Other branches with 0xE0-0xEF write nothing.
                const std::uint8_t d = rom[i];
                // Below 0xE0 nothing is written, and the window stays open with its counter reset
                // to zero, so a later branch within range + 1 bytes can still match.
                if (d < 0xE0)
                    state = ScanState::FOUND_0x42;
                else if (d < 0xF0 && loopOp == 0xD0)
                    out.entries.push_back({i - 1, 2, {0xDB, static_cast<std::uint8_t>(d & 0x7F)}});
                else if (d < 0xF0 && loopOp == 0xF0)
                    out.entries.push_back({i - 1, 2, {0xDB, static_cast<std::uint8_t>(d | 0x50)}});
                else if (d >= 0xF0)
                    out.entries.push_back({i - 1, 2, {0x42, static_cast<std::uint8_t>(loopOp + d - 0xF0)}});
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
    // Any kind other than Fixes runs the speed-hack scan.
    return kind == ScanKind::Fixes ? scanFixes(rom, range) : scanSpeedHacks(rom, range);
}

} // namespace tevrin::reference
