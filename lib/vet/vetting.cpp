// SPDX-License-Identifier: MIT
#include "lib/vet/vetting.h"

#include <algorithm>
#include <optional>

#include "lib/cpu/decoder.h"
#include "lib/vet/instruction_effects.h"
#include "lib/vet/look_behind.h"
#include "lib/vet/loop_pass.h"

namespace tevrin::vet {
namespace {

using core::ScanKind;
using cpu::Instruction;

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

// The widths the tracer reached an instruction start with, when it did and they are known.
std::optional<std::uint8_t> tracedWidths(const trace::CodeMap* traced, std::uint64_t offset)
{
    std::uint8_t widths = 0;
    if (traced == nullptr || !traced->widthsAt(offset, widths))
        return std::nullopt;
    return widths;
}

Judgement judge(ScanKind kind, const LookBehind& rom, std::uint64_t branch, std::uint64_t accessOffset,
    const trace::CodeMap* traced)
{
    const auto code = [&](Reason why) { return Judgement{Verdict::Code, why, accessOffset}; };

    const auto displacement = static_cast<std::int8_t>(rom.at(branch + 1));
    const bool backward = displacement <= -2; // the target is at or before the branch
    const bool targetInData = static_cast<std::int64_t>(branch) + 2 + displacement >= 0;
    const std::uint64_t target = branch + 2 + static_cast<std::uint64_t>(displacement);

    // The program runs the branch byte as part of another instruction.
    const bool reached = traced != nullptr && traced->isStart(branch);
    if (traced != nullptr && traced->isCode(branch) && !reached)
        return {Verdict::Data, Reason::InsideReachedInstruction, accessOffset};

    // Data: nothing that runs on from the access instruction (nor, for a loop
    // back, from its target) has an instruction start at the branch. The
    // program's own code is not data, whatever the bytes before it say.
    const bool accessInLookBehind = rom.holds(accessOffset);
    if (accessInLookBehind && !reached) {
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
    // a call: a wrong width could hide one. Where the tracer reached the loop
    // with known widths, those are the widths, and the only ones.
    const std::optional<std::uint8_t> known = reached ? tracedWidths(traced, target) : std::nullopt;
    const LoopPass* first = nullptr;
    LoopPass passes[4];
    bool writesUnderAnotherWidth = false;
    for (std::size_t i = 0; i < 4; ++i) {
        if (known && kSettings[i] != *known)
            continue;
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
    if (!failure && first->endsByItsOwnRead)
        failure = Reason::EndsByItsOwnRead;
    if (failure)
        return code(*failure);
    // A loop the tracer did not reach may be in data that only looks like one.
    if (traced != nullptr && !reached)
        return {Verdict::Loop,
            kind == ScanKind::Fixes ? Reason::PollsSoundPortsUnreached : Reason::PollsVblankFlagUnreached, target};
    return {Verdict::Loop, kind == ScanKind::Fixes ? Reason::PollsSoundPorts : Reason::PollsVblankFlag, target};
}

} // namespace

Vetting vetEntry(ScanKind kind, const RomView& view, std::uint64_t branchOffset, std::uint64_t accessOffset,
    const trace::CodeMap* traced)
{
    const std::uint64_t branch = branchOffset;
    const std::uint64_t lowest = branch > kLookBehind ? branch - kLookBehind : 0;
    const LookBehind rom(view, lowest, branch + 2);
    const Judgement judgement = judge(kind, rom, branch, accessOffset, traced);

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
    // The widths the program runs the code with, where the tracer knows them.
    const bool reached = traced != nullptr && traced->isStart(branch);
    const std::optional<std::uint8_t> known = reached ? tracedWidths(traced, from) : std::nullopt;
    const std::uint8_t flags = known ? *known : firstWidthsReaching(rom, from, branch).value_or(kSettings[0]);
    return {judgement.verdict, judgement.reason, accessOffset, judgement.loopOffset, from, flags, reached};
}

} // namespace tevrin::vet
