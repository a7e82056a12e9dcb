// SPDX-License-Identifier: MIT
#ifndef TEVRIN_SCAN_SCAN_RULES_H
#define TEVRIN_SCAN_SCAN_RULES_H

// Each scan's rules in one place: the opcodes that start a match, the address
// (low byte, then high byte), the branches looked for in the window after it,
// and the patch that a branch's displacement leads to. The scan core runs
// either set through the same steps.
//
// The byte tests are written so that they take one byte or a vector of bytes
// alike; a static_assert ties each branch test to its table.

#include <cstdint>

#include "lib/scan/scan_state.h"
#include "lib/scan/core_types.h"

namespace tevrin::core {

// What the displacement byte of a recognised branch leads to.
enum class AfterBranch {
    Patch,  // the loop: its entry is written, and the scan searches again
    LookOn, // not the loop: the window starts over after the displacement
    Search, // not the loop: the scan searches again
};

struct BranchOutcome {
    AfterBranch next;
    PatchEntry entry{}; // for Patch
};

constexpr std::uint8_t kBra = 0x80;
constexpr std::uint8_t kBne = 0xD0;
constexpr std::uint8_t kBeq = 0xF0;
constexpr std::uint8_t kNop = 0xEA;
constexpr std::uint8_t kWdm = 0x42;
constexpr std::uint8_t kStp = 0xDB;

// Sound-port waits: an access to $2140-$2143, then BEQ or BNE.
struct FixRules {
    static constexpr ScanState kSearch = ScanState::FIND_SPC;
    static constexpr ScanState kOpcodeSeen = ScanState::FOUND_SPC_OP;
    static constexpr ScanState kLowByteSeen = ScanState::FOUND_0x4X;
    static constexpr ScanState kWindow = ScanState::FOUND_0x21;

    // Instructions with an absolute (or immediate, or long) operand that can name a port.
    static constexpr OpcodeTable kOpcodes = makeOpcodeTable({
        0x8C, 0x8D, 0x8E, 0x8F, 0x99, 0x9D, 0x9F, // STY, STA, STX abs, STA long, STA abs,Y, STA abs,X, STA long,X
        0xA0, 0xA2, 0xA9,                         // LDY, LDX, LDA immediate
        0xAC, 0xAD, 0xAE,                         // LDY, LDA, LDX absolute
        0xB9, 0xBC, 0xBD, 0xBE,                   // LDA abs,Y, LDY abs,X, LDA abs,X, LDX abs,Y
        0xC0, 0xC9, 0xCC, 0xCD, 0xD9, 0xDD,       // CPY #, CMP #, CPY abs, CMP abs, CMP abs,Y, CMP abs,X
        0xE0, 0xEC,                               // CPX #, CPX abs
    });

    // $2140 to $2143, low byte first.
    static constexpr auto isLowByte(auto b) { return (b & 0xFC) == 0x40; }
    static constexpr std::uint8_t kHighByte = 0x21;

    static constexpr OpcodeTable kBranches = makeOpcodeTable({kBne, kBeq});
    static constexpr auto isBranch(auto b) { return (b == kBne) | (b == kBeq); }

    // A short forward branch becomes BRA and is always taken; any other one two NOPs.
    static constexpr BranchOutcome onDisplacement(std::uint8_t, std::uint8_t d, std::uint64_t at)
    {
        if (d < 0x10)
            return {AfterBranch::Patch, {at, 1, {kBra, 0}}};
        return {AfterBranch::Patch, {at, 2, {kNop, kNop}}};
    }
};

// Vertical-blank waits: a read of $4210, then a short backward branch.
struct SpeedHackRules {
    static constexpr ScanState kSearch = ScanState::FIND_VBLANK;
    static constexpr ScanState kOpcodeSeen = ScanState::FOUND_POTENTIAL_OP;
    static constexpr ScanState kLowByteSeen = ScanState::FOUND_0x10;
    static constexpr ScanState kWindow = ScanState::FOUND_0x42;

    // Loads and compares that can read $4210; unlike the port table, no stores and no CPX/CPY.
    static constexpr OpcodeTable kOpcodes = makeOpcodeTable({
        0xA0, 0xA2, 0xA9,             // LDY, LDX, LDA immediate
        0xAC, 0xAD, 0xAE, 0xAF,       // LDY, LDA, LDX absolute, LDA long
        0xB9, 0xBC, 0xBD, 0xBE,       // LDA abs,Y, LDY abs,X, LDA abs,X, LDX abs,Y
        0xC9, 0xCD, 0xCF, 0xD9, 0xDD, // CMP #, CMP abs, CMP long, CMP abs,Y, CMP abs,X
    });

    // $4210, low byte first.
    static constexpr auto isLowByte(auto b) { return b == 0x10; }
    static constexpr std::uint8_t kHighByte = 0x42;

    static constexpr OpcodeTable kBranches = makeOpcodeTable({
        0x10, 0x30, 0x50, 0x70, 0x80, 0x90, 0xB0, 0xD0, 0xF0, // BPL BMI BVC BVS BRA BCC BCS BNE BEQ
    });
    // The conditional branches are the opcodes xxx10000; BRA is 0x80.
    static constexpr auto isBranch(auto b) { return ((b & 0x1F) == 0x10) | (b == kBra); }

    // Back 1 to 16 bytes: WDM with the branch's high and the displacement's low
    // four bits. Back 17 to 32: STP for BNE and BEQ; any other branch that far
    // back is not the loop, and the scan searches again. Forward, or further
    // back: not the loop, and the window starts over after the displacement.
    static constexpr BranchOutcome onDisplacement(std::uint8_t loopOp, std::uint8_t d, std::uint64_t at)
    {
        if (d < 0xE0)
            return {AfterBranch::LookOn};
        if (d < 0xF0) {
            if (loopOp == kBne)
                return {AfterBranch::Patch, {at, 2, {kStp, static_cast<std::uint8_t>(d & 0x7F)}}};
            if (loopOp == kBeq)
                return {AfterBranch::Patch, {at, 2, {kStp, static_cast<std::uint8_t>(d | 0x50)}}};
            return {AfterBranch::Search};
        }
        return {AfterBranch::Patch, {at, 2, {kWdm, static_cast<std::uint8_t>(loopOp + d - 0xF0)}}};
    }
};

template <typename Rules>
constexpr bool branchTestMatchesTable()
{
    for (int b = 0; b < 256; ++b)
        if (static_cast<bool>(Rules::isBranch(static_cast<std::uint8_t>(b))) != Rules::kBranches[b])
            return false;
    return true;
}
static_assert(branchTestMatchesTable<FixRules>());
static_assert(branchTestMatchesTable<SpeedHackRules>());

} // namespace tevrin::core

#endif // TEVRIN_SCAN_SCAN_RULES_H
