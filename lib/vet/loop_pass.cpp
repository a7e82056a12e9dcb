// SPDX-License-Identifier: MIT
#include "lib/vet/loop_pass.h"

#include <iterator>

#include "lib/vet/clearing_reads.h"
#include "lib/vet/instruction_effects.h"

namespace tevrin::vet {
namespace {

using core::ScanKind;
using cpu::Instruction;

// What a loop holding an instruction of each effect does besides waiting, in
// the order of Effect; the higher the rank, the more it says about the loop.
struct EffectReason {
    int rank;
    Reason reason;
};

constexpr EffectReason kEffectReasons[] = {
    {0, Reason::PollsSoundPorts},   // Polls: no failure
    {0, Reason::PollsSoundPorts},   // Branches: no failure
    {8, Reason::LoopStores},        // Stores
    {7, Reason::LoopChangesMemory}, // ChangesMemory
    {5, Reason::LoopUsesStack},     // UsesStack
    {6, Reason::LoopCalls},         // Calls
    {4, Reason::LoopJumps},         // Jumps
    {3, Reason::LoopReturns},       // Returns
    {2, Reason::LoopStops},         // Stops
    {1, Reason::LoopComputes},      // Computes
};
static_assert(std::size(kEffectReasons) == static_cast<std::size_t>(Effect::Computes) + 1);

bool isPolled(ScanKind kind, std::uint32_t address)
{
    return kind == ScanKind::Fixes ? address >= 0x2140 && address <= 0x2143 : address == 0x4210;
}

// A read of the polled register through an absolute or long address. A 16-bit
// read takes the byte after the address too.
bool readsPolledRegister(ScanKind kind, const Instruction& instruction, std::uint8_t flags)
{
    using enum cpu::Mnemonic;
    bool wide = false;
    switch (instruction.mnemonic) {
    case LDA: case CMP: case BIT: case AND: case ORA: case EOR:
        wide = (flags & cpu::kFlagM) == 0;
        break;
    case LDX: case LDY: case CPX: case CPY:
        wide = (flags & cpu::kFlagX) == 0;
        break;
    default:
        return false;
    }
    std::uint32_t address = 0;
    if (instruction.mode == cpu::Mode::Absolute) {
        address = instruction.operand;
    } else if (instruction.mode == cpu::Mode::AbsoluteLong) {
        // The registers appear in banks $00-$3F and $80-$BF only.
        if ((instruction.operand >> 16 & 0x40) != 0)
            return false;
        address = instruction.operand & 0xFFFF;
    } else {
        return false;
    }
    return isPolled(kind, address) || (wide && isPolled(kind, (address + 1) & 0xFFFF));
}

} // namespace

// One pass through the loop from its target, starting with `flags`.
LoopPass passThroughLoop(ScanKind kind, const LookBehind& rom, std::uint64_t target, std::uint64_t branch,
    std::uint64_t access, std::uint8_t flags)
{
    LoopPass pass;
    bool starts[kLongestLoop + 1] = {};
    std::uint8_t widthsAt[kLongestLoop + 1] = {}; // the flags each instruction starts with
    struct InnerBranch {
        std::uint64_t target;
        std::uint8_t widths; // that it takes there
    };
    InnerBranch innerBranches[kLongestLoop / 2];
    std::size_t innerCount = 0;
    bool leadsBackBeforeTheLoop = false;
    bool readsRegister = false;
    bool hasWayOut = false;
    int failureRank = 0;
    ClearingReads clearingReads;
    const std::uint8_t startFlags = flags;

    std::uint64_t at = target;
    while (at < branch) {
        Instruction instruction;
        if (!rom.decodeAt(at, flags, instruction))
            return pass;
        // Code that runs on to the branch holds no trap or stop: this width does not reach it.
        if (isTrap(instruction.mnemonic))
            return pass;
        starts[at - target] = true;
        widthsAt[at - target] = flags;
        const Effect effect = effectOf(instruction.mnemonic, instruction.mode);
        if (effect == Effect::Branches) {
            const std::int64_t leadsTo =
                static_cast<std::int64_t>(at) + 2 + static_cast<std::int8_t>(instruction.operand);
            // Forward past the loop is a way out; back before it runs other code on the way round.
            const bool leaves = leadsTo >= static_cast<std::int64_t>(branch) + 2;
            if (leaves)
                hasWayOut = true;
            else if (leadsTo < static_cast<std::int64_t>(target))
                leadsBackBeforeTheLoop = true;
            else
                innerBranches[innerCount++] = {static_cast<std::uint64_t>(leadsTo), flags};
            clearingReads.branchInside(instruction.mnemonic, leaves);
        } else if (const EffectReason other = kEffectReasons[static_cast<int>(effect)]; other.rank > failureRank) {
            failureRank = other.rank;
            pass.failure = other.reason;
        }
        pass.writes = pass.writes || effect == Effect::Stores || effect == Effect::ChangesMemory ||
            effect == Effect::UsesStack || effect == Effect::Calls;
        readsRegister = readsRegister || readsPolledRegister(kind, instruction, flags);
        if (effect != Effect::Branches)
            clearingReads.step(instruction, flags);
        flags = cpu::flagsAfter(instruction, flags);
        at += instruction.length;
    }
    if (at != branch)
        return pass;
    pass.landsOnBranch = true;
    pass.sameFlagsEachPass = flags == startFlags;
    starts[branch - target] = true;
    widthsAt[branch - target] = flags;
    if (pass.failure)
        return pass;
    if (access >= target && access < branch && !starts[access - target]) {
        pass.failure = Reason::MissesAccess;
        return pass;
    }
    if (leadsBackBeforeTheLoop) {
        pass.failure = Reason::InnerBranchBack;
        return pass;
    }
    // An inner branch must land on an instruction, with the widths it was decoded under there.
    for (std::size_t i = 0; i < innerCount; ++i) {
        const std::uint64_t landing = innerBranches[i].target - target;
        if (!starts[landing] || widthsAt[landing] != innerBranches[i].widths) {
            pass.failure = Reason::InnerTargetNotInstruction;
            return pass;
        }
    }
    if (rom.at(branch) == 0x80 && !hasWayOut)
        pass.failure = Reason::NeverEnds;
    else if (!readsRegister)
        pass.failure = kind == ScanKind::Fixes ? Reason::NoPortRead : Reason::NoFlagRead;
    pass.endsByItsOwnRead = !clearingReads.waitsForTheBit(cpu::kOpcodes[rom.at(branch)].mnemonic);
    return pass;
}

} // namespace tevrin::vet
