// SPDX-License-Identifier: MIT
#include "lib/vet/vetting.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "lib/cpu/decoder.h"
#include "lib/vet/instruction_effects.h"

namespace tevrin::vet {
namespace {

using core::ScanKind;

using cpu::Instruction;

// The four widths the code may run with: M and X each 8 or 16 bits.
constexpr std::uint8_t kSettings[] = {cpu::kFlagM | cpu::kFlagX, cpu::kFlagM, cpu::kFlagX, 0};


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

// The bytes vetting may read: the look-behind, from kLookBehind before the
// branch (and not before the view), through the branch's displacement.
class LookBehind {
public:
    LookBehind(const RomView& view, std::uint64_t lowest, std::uint64_t end)
        : view_(view), lowest_(lowest > view.first ? lowest : view.first),
          end_(end < view.first + view.size ? end : view.first + view.size)
    {
    }

    bool holds(std::uint64_t offset) const { return offset >= lowest_ && offset < end_; }

    std::uint8_t at(std::uint64_t offset) const { return view_.bytes[offset - view_.first]; }

    bool decodeAt(std::uint64_t offset, std::uint8_t flags, Instruction& out) const
    {
        if (!holds(offset))
            return false;
        return cpu::decode(view_.bytes + (offset - view_.first), static_cast<std::size_t>(end_ - offset), flags, out);
    }

private:
    RomView view_;
    std::uint64_t lowest_;
    std::uint64_t end_;
};

struct Reach {
    bool reached = false; // some way runs on to an instruction start at the branch
    bool stopped = false; // some way ends at a return, jump or stop before it
};

// Runs on from `from` under each of the four widths, following REP and SEP,
// and after PLP or XCE (which set the widths from what the bytes cannot tell)
// under each width again, up to the branch. Every way only goes forward, so
// one sweep over the offsets visits each (offset, width) once.
Reach reachBranch(const LookBehind& rom, std::uint64_t from, std::uint64_t branch)
{
    Reach reach;
    constexpr std::uint8_t kAllWidths = 0xF;
    std::uint8_t live[kLookBehind + 1] = {}; // per offset from `from`: a bit for each entry of kSettings
    live[0] = kAllWidths;
    for (std::uint64_t at = from; at < branch; ++at) {
        const std::uint8_t widths = live[at - from];
        for (std::size_t i = 0; i < 4; ++i) {
            if ((widths >> i & 1) == 0)
                continue;
            Instruction instruction;
            if (!rom.decodeAt(at, kSettings[i], instruction))
                continue; // it would reach past the displacement
            const bool widthsUnknown = setsUnknownWidths(instruction.mnemonic);
            if (neverFallsThrough(instruction.mnemonic)) {
                reach.stopped = true;
                continue;
            }
            const std::uint64_t next = at + instruction.length;
            if (next > branch)
                continue;
            const std::uint8_t after = cpu::flagsAfter(instruction, kSettings[i]);
            std::uint8_t nextWidths = kAllWidths;
            if (!widthsUnknown) {
                std::size_t j = 0;
                while (kSettings[j] != after)
                    ++j;
                nextWidths = static_cast<std::uint8_t>(1u << j);
            }
            live[next - from] |= nextWidths;
        }
    }
    reach.reached = live[branch - from] != 0;
    return reach;
}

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

struct LoopPass {
    bool landsOnBranch = false;     // the instructions from the target end exactly at the branch
    bool sameFlagsEachPass = false; // REP and SEP leave the widths as they found them
    bool writes = false;            // stores, changes memory, pushes or pulls, or calls
    std::optional<Reason> failure;  // why the loop is not a wait loop, if it is not
};

constexpr std::size_t kLongestLoop = 128; // a branch reaches back 126 bytes before itself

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
            if (leadsTo >= static_cast<std::int64_t>(branch) + 2)
                hasWayOut = true;
            else if (leadsTo < static_cast<std::int64_t>(target))
                leadsBackBeforeTheLoop = true;
            else
                innerBranches[innerCount++] = {static_cast<std::uint64_t>(leadsTo), flags};
        } else if (const EffectReason other = kEffectReasons[static_cast<int>(effect)]; other.rank > failureRank) {
            failureRank = other.rank;
            pass.failure = other.reason;
        }
        pass.writes = pass.writes || effect == Effect::Stores || effect == Effect::ChangesMemory ||
            effect == Effect::UsesStack || effect == Effect::Calls;
        readsRegister = readsRegister || readsPolledRegister(kind, instruction, flags);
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
    return pass;
}

bool isImmediate(std::uint8_t opcode)
{
    const cpu::Mode mode = cpu::kOpcodes[opcode].mode;
    return mode == cpu::Mode::ImmediateM || mode == cpu::Mode::ImmediateX;
}

// The first widths, in the order of kSettings, under which the instructions
// from `from` run on to an instruction start at the branch with no trap on the way.
std::optional<std::uint8_t> firstWidthsReaching(const LookBehind& rom, std::uint64_t from, std::uint64_t branch)
{
    for (const std::uint8_t widths : kSettings) {
        std::uint8_t flags = widths;
        std::uint64_t at = from;
        Instruction instruction;
        while (at < branch && rom.decodeAt(at, flags, instruction) && !isTrap(instruction.mnemonic)) {
            flags = cpu::flagsAfter(instruction, flags);
            at += instruction.length;
        }
        if (at == branch)
            return widths;
    }
    return std::nullopt;
}

struct Judgement {
    Verdict verdict;
    Reason reason;
    std::uint64_t loopOffset;
};

Judgement judge(ScanKind kind, const LookBehind& rom, std::uint64_t branch, std::uint64_t accessOffset)
{
    const auto code = [&](Reason why) { return Judgement{Verdict::Code, why, accessOffset}; };

    const auto displacement = static_cast<std::int8_t>(rom.at(branch + 1));
    const bool backward = displacement <= -2; // the target is at or before the branch
    const bool targetInData = static_cast<std::int64_t>(branch) + 2 + displacement >= 0;
    const std::uint64_t target = branch + 2 + static_cast<std::uint64_t>(displacement);

    // Data: nothing that runs on from the access instruction (nor, for a loop
    // back, from its target) has an instruction start at the branch.
    const bool accessInLookBehind = rom.holds(accessOffset);
    if (accessInLookBehind) {
        const Reach fromAccess = reachBranch(rom, accessOffset, branch);
        const bool reachedFromTarget = backward && target < branch && targetInData && rom.holds(target) &&
            reachBranch(rom, target, branch).reached;
        if (!fromAccess.reached && !reachedFromTarget)
            return {Verdict::Data, fromAccess.stopped ? Reason::StopsBeforeBranch : Reason::InsideInstruction,
                accessOffset};
    }

    if (!backward) {
        if (displacement == -1)
            return code(Reason::TargetNotInstruction); // into its own displacement
        const bool alwaysTaken = kind == ScanKind::Fixes && static_cast<std::uint8_t>(displacement) < 0x10;
        return code(alwaysTaken ? Reason::ForwardTaken : Reason::ForwardSkipped);
    }
    if (!targetInData)
        return code(Reason::TargetBeforeData);

    // Loop: the first width, in the order of kSettings, under which the loop
    // decodes to end exactly at the branch must give a pure poll that keeps
    // its widths from one pass to the next and passes through the access
    // instruction. No other width that decodes so may show a write, a push or
    // a call: a wrong width could hide one.
    const LoopPass* first = nullptr;
    LoopPass passes[4];
    bool writesUnderAnotherWidth = false;
    for (std::size_t i = 0; i < 4; ++i) {
        passes[i] = passThroughLoop(kind, rom, target, branch, accessOffset, kSettings[i]);
        if (!passes[i].landsOnBranch)
            continue;
        if (first == nullptr)
            first = &passes[i];
        else
            writesUnderAnotherWidth = writesUnderAnotherWidth || passes[i].writes;
    }
    if (first == nullptr)
        return code(accessInLookBehind ? Reason::TargetNotInstruction : Reason::AccessTooFarBack);
    std::optional<Reason> failure = first->failure;
    if ((failure == Reason::NoPortRead || failure == Reason::NoFlagRead) && accessInLookBehind &&
        isImmediate(rom.at(accessOffset)))
        failure = Reason::Immediate;
    if (!failure && !first->sameFlagsEachPass)
        failure = Reason::WidthsChange;
    if (!failure && writesUnderAnotherWidth)
        failure = Reason::WritesUnderOtherWidths;
    if (failure)
        return code(*failure);
    return {Verdict::Loop, kind == ScanKind::Fixes ? Reason::PollsSoundPorts : Reason::PollsVblankFlag, target};
}

} // namespace

Vetting vetEntry(ScanKind kind, const RomView& view, std::uint64_t branchOffset, std::uint64_t accessOffset)
{
    const std::uint64_t branch = branchOffset;
    const std::uint64_t lowest = branch > kLookBehind ? branch - kLookBehind : 0;
    const LookBehind rom(view, lowest, branch + 2);
    const Judgement judgement = judge(kind, rom, branch, accessOffset);

    // Shown from the loop's start, or any other branch back's target, else from the access.
    const auto displacement = static_cast<std::int8_t>(rom.at(branch + 1));
    const std::int64_t target = static_cast<std::int64_t>(branch) + 2 + displacement;
    std::uint64_t from = branch;
    if (judgement.verdict == Verdict::Loop)
        from = judgement.loopOffset;
    else if (judgement.verdict == Verdict::Code && displacement <= -2 && target >= 0 &&
        rom.holds(static_cast<std::uint64_t>(target)))
        from = static_cast<std::uint64_t>(target);
    else if (rom.holds(accessOffset))
        from = accessOffset;
    // Never after the byte before the branch, which a patch file may need.
    from = branch > 0 ? std::min(from, branch - 1) : 0;
    const std::uint8_t flags = firstWidthsReaching(rom, from, branch).value_or(kSettings[0]);
    return {judgement.verdict, judgement.reason, accessOffset, judgement.loopOffset, from, flags};
}

} // namespace tevrin::vet
