// SPDX-License-Identifier: MIT
#include "lib/waits/wait_loop.h"

#include <algorithm>

#include "lib/cpu/decoder.h"
#include "lib/vet/clearing_reads.h"
#include "lib/vet/instruction_effects.h"

namespace tevrin::waits {
namespace {

using cpu::Instruction;
using cpu::Mnemonic;
using cpu::Mode;
using vet::isConditionalBranch;
using vet::Reason;

// What hangs on a polled read: the registers and the flags the branches test.
enum Taint : std::uint8_t { kA = 1, kX = 2, kY = 4, kN = 8, kZ = 16, kC = 32, kV = 64 };

// A loop the marker can carry is at most 32 bytes long, its branch included.
constexpr std::size_t kLongestLoop = 34;

// The flag a conditional branch tests.
std::uint8_t testedFlag(Mnemonic mnemonic)
{
    // BNE and BEQ reach the default, as does BRA; for a BRA, the exit test relies on the branches
    // inside the loop instead.
    switch (mnemonic) {
    case Mnemonic::BPL: case Mnemonic::BMI:
        return kN;
    case Mnemonic::BVC: case Mnemonic::BVS:
        return kV;
    case Mnemonic::BCC: case Mnemonic::BCS:
        return kC;
    default:
        return kZ;
    }
}

// The instructions a wait loop may hold: reads, compares, tests, masks,
// shifts of the accumulator, moves between registers, flag settings that
// change nothing else, and branches.
bool mayWait(const Instruction& instruction)
{
    switch (instruction.mnemonic) {
    case Mnemonic::LDA: case Mnemonic::LDX: case Mnemonic::LDY: case Mnemonic::CMP: case Mnemonic::CPX:
    case Mnemonic::CPY: case Mnemonic::BIT: case Mnemonic::AND: case Mnemonic::ORA: case Mnemonic::EOR:
    case Mnemonic::TAX: case Mnemonic::TAY: case Mnemonic::TXA: case Mnemonic::TYA: case Mnemonic::TXY:
    case Mnemonic::TYX: case Mnemonic::TDC: case Mnemonic::TSC: case Mnemonic::TSX: case Mnemonic::XBA:
    case Mnemonic::CLC: case Mnemonic::SEC: case Mnemonic::CLV: case Mnemonic::NOP: case Mnemonic::BRA:
        return true;
    // The memory forms of these shifts write their result back to memory, so only the accumulator
    // form may wait.
    case Mnemonic::ASL: case Mnemonic::LSR: case Mnemonic::ROL: case Mnemonic::ROR:
        return instruction.mode == Mode::Accumulator;
    // Every other mnemonic is refused unless it is a conditional branch, so any counting, store or
    // stack use ends the loop's examination.
    default:
        return isConditionalBranch(instruction.mnemonic);
    }
}

// What hangs on a polled read after the instruction, given what did before.
std::uint8_t taintAfter(const Instruction& instruction, std::uint8_t taint, bool readsPolled)
{
    // Setting clears as well as marks: a register loaded from an untainted place, such as LDA #$00
    // after LDA $4212, loses its taint along with N and Z.
    const auto set = [&taint](std::uint8_t bits, bool on) {
        taint = static_cast<std::uint8_t>(on ? taint | bits : taint & ~bits);
    };
    const bool immediate = instruction.mode == Mode::ImmediateM || instruction.mode == Mode::ImmediateX;
    const bool a = (taint & kA) != 0;
    switch (instruction.mnemonic) {
    case Mnemonic::LDA:
        set(kA | kN | kZ, readsPolled);
        break;
    case Mnemonic::LDX:
        set(kX | kN | kZ, readsPolled);
        break;
    case Mnemonic::LDY:
        set(kY | kN | kZ, readsPolled);
        break;
    case Mnemonic::CMP:
        set(kN | kZ | kC, a || readsPolled);
        break;
    case Mnemonic::CPX:
        set(kN | kZ | kC, (taint & kX) != 0 || readsPolled);
        break;
    case Mnemonic::CPY:
        set(kN | kZ | kC, (taint & kY) != 0 || readsPolled);
        break;
    // BIT with an immediate operand sets only Z, so N and V keep whatever taint they had.
    case Mnemonic::BIT:
        if (!immediate)
            set(kN | kV, readsPolled);
        set(kZ, a || readsPolled);
        break;
    case Mnemonic::AND: case Mnemonic::ORA: case Mnemonic::EOR:
        set(kA | kN | kZ, a || readsPolled);
        break;
    // The shifted value and the carry it pushes out both come from A alone; A's own taint stays as
    // it was.
    case Mnemonic::ASL: case Mnemonic::LSR:
        set(kC | kN | kZ, a);
        break;
    // The new A takes the old carry in, while the new carry comes from A alone: with A clean and C
    // tainted by CMP $4212, ROL taints A, N and Z and clears C.
    case Mnemonic::ROL: case Mnemonic::ROR: {
        const bool carried = a || (taint & kC) != 0;
        set(kC, a);
        set(kA | kN | kZ, carried);
        break;
    }
    case Mnemonic::TAX:
        set(kX | kN | kZ, a);
        break;
    case Mnemonic::TAY:
        set(kY | kN | kZ, a);
        break;
    case Mnemonic::TXA:
        set(kA | kN | kZ, (taint & kX) != 0);
        break;
    case Mnemonic::TYA:
        set(kA | kN | kZ, (taint & kY) != 0);
        break;
    case Mnemonic::TXY:
        set(kY | kN | kZ, (taint & kX) != 0);
        break;
    case Mnemonic::TYX:
        set(kX | kN | kZ, (taint & kY) != 0);
        break;
    // The direct page and stack registers never hang on a read, so the copy clears A's taint.
    case Mnemonic::TDC: case Mnemonic::TSC:
        set(kA | kN | kZ, false);
        break;
    case Mnemonic::TSX:
        set(kX | kN | kZ, false);
        break;
    // N and Z come from the swapped-in high byte; A's taint covers both bytes, so they follow it.
    case Mnemonic::XBA:
        set(kN | kZ, a);
        break;
    // Either way carry becomes a constant that no read decides.
    case Mnemonic::CLC: case Mnemonic::SEC:
        set(kC, false);
        break;
    case Mnemonic::CLV:
        set(kV, false);
        break;
    // Branches and NOP change no register or flag.
    default:
        break;
    }
    return taint;
}

// Only called with a location that changes from outside, so the default is reached by Ram alone.
Reason reasonFor(Location location)
{
    switch (location) {
    case Location::Status4210:
        return Reason::Polls4210;
    case Location::Status4211:
        return Reason::Polls4211;
    case Location::Status4212:
        return Reason::Polls4212;
    case Location::Joypads:
        return Reason::PollsJoypads;
    case Location::SoundPorts:
        return Reason::PollsSoundPortsForFixes;
    case Location::Coprocessor:
        return Reason::PollsCoprocessor;
    case Location::Moving:
        return Reason::ReadMovesSomething;
    default:
        return Reason::PollsRam;
    }
}

} // namespace

// Lets callers reject a place from its first byte before decoding it under each of the four
// widths.
bool mayWaitWith(std::uint8_t opcode)
{
    // What mayWait() asks of an instruction is its mnemonic and its mode: the opcode's.
    const cpu::Opcode& row = cpu::kOpcodes[opcode];
    // mayWait reads neither the length nor the operand, so 1 and 0 do not change its answer.
    Instruction instruction = {opcode, row.mnemonic, row.mode, 1, 0};
    return mayWait(instruction);
}

Examination examineLoop(const std::uint8_t* rom, std::size_t size, std::uint64_t target, std::uint64_t branch,
    std::uint8_t flags)
{
    // Starts as DoesNotDecode, which every early return before the decode loop reports.
    Examination result;
    // Needs the displacement byte inside the data and a target at or before the branch, at most 34
    // bytes back: target 0x100 with branch 0x122 passes, 0x123 does not.
    if (branch + 2 > size || target > branch || branch - target > kLongestLoop)
        return result;
    const bool closesWithBra = rom[branch] == 0x80;
    // A conditional branch to itself keeps the DoesNotDecode outcome; only BRA to itself waits,
    // and its access is the branch.
    if (target == branch) {
        if (closesWithBra)
            result = {Outcome::Waits, Reason::WaitsForInterrupt, true, branch};
        return result;
    }

    // The instructions from the target, each ending at or before the branch.
    struct Step {
        Instruction instruction;
        std::uint8_t flags;
    };
    // At least one byte per instruction, so kLongestLoop slots are always enough.
    Step steps[kLongestLoop];
    std::uint8_t stepAt[kLongestLoop + 1]; // the step starting at each offset from the target, or none
    std::fill(std::begin(stepAt), std::end(stepAt), std::uint8_t{0xFF});
    std::size_t count = 0;
    std::uint64_t at = target;
    while (at < branch) {
        Instruction instruction;
        // Decoding is bounded by the bytes left before the branch, so an instruction that would
        // run across it fails and the loop does not decode.
        if (!cpu::decode(rom + at, static_cast<std::size_t>(branch - at), flags, instruction))
            return result;
        stepAt[at - target] = static_cast<std::uint8_t>(count);
        steps[count++] = {instruction, flags};
        at += instruction.length;
    }
    const std::size_t length = static_cast<std::size_t>(branch - target);
    // Once decoding ends exactly at the branch, every later failure reports Refused.
    result.outcome = Outcome::Refused;
    for (std::size_t i = 0; i < count; ++i)
        if (!mayWait(steps[i].instruction))
            return result;

    // What hangs on a polled read, forward through the loop: where ways meet,
    // only what hangs on it on every way.
    constexpr std::uint16_t kNoWay = 0x100;
    // kNoWay lies outside the byte range, so it tells an unreached step from one reached with no
    // taint.
    std::uint16_t into[kLongestLoop + 1]; // per step, and the branch last
    std::fill(std::begin(into), std::end(into), kNoWay);
    into[0] = 0;
    // Meeting ways keep only the shared bits: kA|kN|kZ meeting kZ leaves kZ.
    const auto join = [&into](std::size_t index, std::uint8_t taint) {
        into[index] = into[index] == kNoWay ? taint : static_cast<std::uint16_t>(into[index] & taint);
    };
    Location strongest = Location::None;
    bool exitHangsOnPoll = false;
    vet::ClearingReads clearingReads;
    std::uint64_t offset = target;
    for (std::size_t i = 0; i < count; offset += steps[i].instruction.length, ++i) {
        if (into[i] == kNoWay)
            continue; // no way leads here
        const Instruction& instruction = steps[i].instruction;
        const Location location = readLocation(instruction, steps[i].flags);
        // A read through a pointer or the stack could be anything, including a location the loop
        // must leave alone.
        if (location == Location::Unknown)
            return result;
        // The offset of the first outside-changing read becomes the reported access.
        if (changesFromOutside(location)) {
            if (strongest == Location::None)
                result.access = offset;
            strongest = std::max(strongest, location);
        }
        const std::uint8_t taint = taintAfter(instruction, static_cast<std::uint8_t>(into[i]), changesFromOutside(location));
        if (instruction.mode != Mode::Relative)
            clearingReads.step(instruction, steps[i].flags);
        if (instruction.mode == Mode::Relative) {
            // The displacement counts from the byte after the two-byte branch: offset 0x105 with
            // operand 0xFB leads to 0x102.
            const std::int64_t leadsTo = static_cast<std::int64_t>(offset) + 2 + static_cast<std::int8_t>(instruction.operand);
            if (leadsTo < static_cast<std::int64_t>(target))
                return result; // back before the loop: other code runs on the way round
            clearingReads.branchInside(instruction.mnemonic, leadsTo >= static_cast<std::int64_t>(branch) + 2);
            // Landing at or past the byte after the closing branch leaves the loop; such an exit
            // counts only when a conditional branch tests a flag that hangs on the poll.
            if (leadsTo >= static_cast<std::int64_t>(branch) + 2) {
                exitHangsOnPoll = exitHangsOnPoll ||
                    (isConditionalBranch(instruction.mnemonic) && (taint & testedFlag(instruction.mnemonic)) != 0);
            } else {
                // A landing equal to the loop length is the closing branch itself, whose entry is
                // the last slot of into.
                const auto landing = static_cast<std::size_t>(leadsTo - static_cast<std::int64_t>(target));
                if (landing == length)
                    join(count, taint);
                else if (landing < length && stepAt[landing] != 0xFF)
                    join(stepAt[landing], taint);
                else
                    return result; // into the middle of an instruction
            }
            if (instruction.mnemonic == Mnemonic::BRA)
                continue; // nothing falls through
        }
        // Falling through hands this step's taint to the next one, or to the closing branch after
        // the last.
        join(i + 1, taint);
    }
    // Refused unless something read changes from outside and some way reaches the closing branch.
    if (!changesFromOutside(strongest) || into[count] == kNoWay)
        return result;
    const cpu::Mnemonic closing = cpu::kOpcodes[rom[branch]].mnemonic;
    // For LDA $4212, AND #$80, BEQ back, Z is tainted on entry to the BEQ, so the loop waits; a
    // closing BRA ends only through an exit branch inside it.
    const bool hangsOnPoll =
        closesWithBra ? exitHangsOnPoll : (into[count] & testedFlag(closing)) != 0;
    if (!hangsOnPoll)
        return result;
    result.outcome = Outcome::Waits;
    result.reason = reasonFor(strongest);
    // By the enum order this covers Ram, the joypads and the three status registers.
    result.skippable = strongest <= Location::Status4212;
    // A loop that fails the closing-branch check of clearingReads is reported as ending by its own
    // read and is not skippable.
    if (result.skippable && !clearingReads.waitsForTheBit(closing)) {
        result.reason = Reason::EndsByItsOwnRead;
        result.skippable = false;
    }
    return result;
}

} // namespace tevrin::waits
