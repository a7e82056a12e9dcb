// SPDX-License-Identifier: MIT
#include "lib/vet/vetting.h"

#include <iterator>

#include "lib/cpu/decoder.h"
#include "lib/vet/instruction_effects.h"

namespace tevrin::vet {
namespace {

using core::ScanKind;

using cpu::Instruction;

// The four widths the code may run with: M and X each 8 or 16 bits.
constexpr std::uint8_t kSettings[] = {cpu::kFlagM | cpu::kFlagX, cpu::kFlagM, cpu::kFlagX, 0};

namespace reason {
constexpr char kPollsPorts[] = "loop back that only polls the sound ports: the patch only removes waiting";
constexpr char kPollsFlag[] = "loop back that only polls the vertical-blank flag: the patch only removes waiting";
constexpr char kInsideInstruction[] = "the branch byte lies inside another instruction";
constexpr char kNotReached[] = "a return, jump or stop lies between the access and the branch";
constexpr char kForwardTaken[] = "forward branch: the patch always takes it, which changes what the code does";
constexpr char kForwardSkipped[] = "forward branch: the patch never takes it, which changes what the code does";
constexpr char kWindowTooLong[] = "the window from the access to the branch is too long to decode";
constexpr char kTargetBeforeData[] = "the branch leads before the start of the data";
constexpr char kTargetNotInstruction[] = "the branch target is not the start of an instruction that leads to the branch";
constexpr char kInnerTargetNotInstruction[] =
    "a branch inside the loop leads into the middle of an instruction, or to code that REP or SEP decodes otherwise";
constexpr char kInnerBranchBack[] = "a branch inside the loop leads back before it, to code that runs on the way round";
constexpr char kFlagsChange[] = "REP or SEP in the loop changes how it decodes from one pass to the next";
constexpr char kNeverEnds[] = "the loop closes with BRA and has no branch out: it never ends";
constexpr char kNoPortRead[] = "the loop does not read $2140-$2143";
constexpr char kNoFlagRead[] = "the loop does not read $4210";
constexpr char kWritesUnderAnotherWidth[] = "decoded with other register widths, the loop writes, pushes or calls";
constexpr char kMissesAccess[] = "the loop does not pass through the access instruction";
constexpr char kImmediate[] = "the access is an immediate operand, which reads no register, and the loop reads none";
} // namespace reason

// What a loop holding an instruction of each effect does besides waiting, in
// the order of Effect; the higher the rank, the more it says about the loop.
struct EffectReason {
    int rank;
    const char* text;
};

constexpr EffectReason kEffectReasons[] = {
    {0, nullptr},                                                         // Polls
    {0, nullptr},                                                         // Branches
    {8, "the loop writes to memory"},                                     // Stores
    {7, "the loop changes memory"},                                       // ChangesMemory
    {5, "the loop pushes or pulls"},                                      // UsesStack
    {6, "the loop calls a subroutine"},                                   // Calls
    {4, "the loop jumps"},                                                // Jumps
    {3, "the loop returns"},                                              // Returns
    {2, "the loop stops, waits, traps or switches the processor's mode"}, // Stops
    {1, "the loop does arithmetic besides polling"},                      // Computes
};
static_assert(std::size(kEffectReasons) == static_cast<std::size_t>(Effect::Computes) + 1);

// The bytes vetting may read: from kLookBehind before the branch (and not
// before the view) through the branch's displacement.
class Window {
public:
    Window(const RomView& view, std::uint64_t lowest, std::uint64_t end)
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
Reach reachBranch(const Window& rom, std::uint64_t from, std::uint64_t branch)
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
    const char* failure = nullptr;  // why the loop is not a wait loop, if it is not
};

constexpr std::size_t kLongestLoop = 128; // a branch reaches back 126 bytes before itself

// One pass through the loop from its target, starting with `flags`.
LoopPass passThroughLoop(ScanKind kind, const Window& rom, std::uint64_t target, std::uint64_t branch,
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
            pass.failure = other.text;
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
    if (pass.failure != nullptr)
        return pass;
    if (access >= target && access < branch && !starts[access - target]) {
        pass.failure = reason::kMissesAccess;
        return pass;
    }
    if (leadsBackBeforeTheLoop) {
        pass.failure = reason::kInnerBranchBack;
        return pass;
    }
    // An inner branch must land on an instruction, with the widths it was decoded under there.
    for (std::size_t i = 0; i < innerCount; ++i) {
        const std::uint64_t landing = innerBranches[i].target - target;
        if (!starts[landing] || widthsAt[landing] != innerBranches[i].widths) {
            pass.failure = reason::kInnerTargetNotInstruction;
            return pass;
        }
    }
    if (rom.at(branch) == 0x80 && !hasWayOut)
        pass.failure = reason::kNeverEnds;
    else if (!readsRegister)
        pass.failure = kind == ScanKind::Fixes ? reason::kNoPortRead : reason::kNoFlagRead;
    return pass;
}

bool isImmediate(std::uint8_t opcode)
{
    const cpu::Mode mode = cpu::kOpcodes[opcode].mode;
    return mode == cpu::Mode::ImmediateM || mode == cpu::Mode::ImmediateX;
}

} // namespace

Vetting vetEntry(ScanKind kind, const RomView& view, std::uint64_t branchOffset, std::uint64_t accessOffset)
{
    const std::uint64_t branch = branchOffset;
    const std::uint64_t lowest = branch > kLookBehind ? branch - kLookBehind : 0;
    const Window rom(view, lowest, branch + 2);
    const auto code = [&](const char* why) { return Vetting{Verdict::Code, why, accessOffset, accessOffset}; };

    const auto displacement = static_cast<std::int8_t>(rom.at(branch + 1));
    const bool backward = displacement <= -2; // the target is at or before the branch
    const bool targetInData = static_cast<std::int64_t>(branch) + 2 + displacement >= 0;
    const std::uint64_t target = branch + 2 + static_cast<std::uint64_t>(displacement);

    // Data: nothing that runs on from the access instruction (nor, for a loop
    // back, from its target) has an instruction start at the branch.
    const bool windowFits = rom.holds(accessOffset);
    if (windowFits) {
        const Reach fromAccess = reachBranch(rom, accessOffset, branch);
        const bool reachedFromTarget = backward && target < branch && targetInData && rom.holds(target) &&
            reachBranch(rom, target, branch).reached;
        if (!fromAccess.reached && !reachedFromTarget)
            return {Verdict::Data, fromAccess.stopped ? reason::kNotReached : reason::kInsideInstruction,
                accessOffset, accessOffset};
    }

    if (!backward) {
        if (displacement == -1)
            return code(reason::kTargetNotInstruction); // into its own displacement
        const bool alwaysTaken = kind == ScanKind::Fixes && static_cast<std::uint8_t>(displacement) < 0x10;
        return code(alwaysTaken ? reason::kForwardTaken : reason::kForwardSkipped);
    }
    if (!targetInData)
        return code(reason::kTargetBeforeData);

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
        return code(windowFits ? reason::kTargetNotInstruction : reason::kWindowTooLong);
    const char* failure = first->failure;
    if ((failure == reason::kNoPortRead || failure == reason::kNoFlagRead) && windowFits &&
        isImmediate(rom.at(accessOffset)))
        failure = reason::kImmediate;
    if (failure == nullptr && !first->sameFlagsEachPass)
        failure = reason::kFlagsChange;
    if (failure == nullptr && writesUnderAnotherWidth)
        failure = reason::kWritesUnderAnotherWidth;
    if (failure != nullptr)
        return code(failure);
    return {Verdict::Loop, kind == ScanKind::Fixes ? reason::kPollsPorts : reason::kPollsFlag, accessOffset, target};
}

} // namespace tevrin::vet
