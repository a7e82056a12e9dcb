// SPDX-License-Identifier: MIT
#include "lib/trace/tracer.h"

#include <bit>
#include <cstdlib>

#include "lib/vet/instruction_effects.h"

namespace tevrin::trace {
namespace {

using cpu::Mnemonic;
using cpu::Mode;

// Banks that show ROM in their upper half only (0x00-0x3F, 0x80-0xBF), as
// against those that show it whole, where HiROM and ExHiROM put it.
bool isWholeBank(std::uint32_t bank)
{
    return (bank & 0x40) != 0;
}

// A loop the program waits in branches or jumps back by no more than this.
constexpr std::uint32_t kWaitLoopLength = 8;

// After these the processor goes on with the next instruction, and nowhere
// else: no branch, call, jump, return or trap.
bool runsOn(Mnemonic mnemonic)
{
    return !vet::isConditionalBranch(mnemonic) && !vet::neverFallsThrough(mnemonic) && mnemonic != Mnemonic::JSR &&
        mnemonic != Mnemonic::JSL;
}

// An instruction start, with the widths as code/data logs hold them: set
// anew each time its state grows, so the last time holds. Counts the bytes
// that become code.
void markStart(std::uint8_t& start, std::uint8_t& flags, CpuState state, std::uint64_t& newBytes)
{
    const std::uint16_t bits = state.bits();
    const bool mKnown = state.mKnown();
    const bool xKnown = state.xKnown();
    start = static_cast<std::uint8_t>((start & ~(kWidthMKnown | kWidthXKnown)) | kStart |
        (mKnown ? kWidthMKnown : 0) | (xKnown ? kWidthXKnown : 0));
    newBytes += (flags & kCode) == 0;
    flags = static_cast<std::uint8_t>((flags & ~(kAccumulator8 | kIndex8)) | kCode |
        (mKnown && (bits & CpuState::M8) != 0 ? kAccumulator8 : 0) |
        (xKnown && (bits & CpuState::X8) != 0 ? kIndex8 : 0));
}

void markCode(std::uint8_t& flags, std::uint64_t& newBytes)
{
    newBytes += (flags & kCode) == 0;
    flags |= kCode;
}

} // namespace

bool Tracer::allocate()
{
    readAhead_ = static_cast<ReadAhead*>(std::malloc(sizeof(ReadAhead)));
    return readAhead_ != nullptr && waiting_.allocate(size_) && tables_.allocate(size_) &&
        addresses_.allocate(size_) && tried_.allocate(size_) && loops_.allocate(size_);
}

Tracer::~Tracer()
{
    std::free(readAhead_);
}

void Tracer::run()
{
    std::size_t cursor = 0;
    while (!waiting_.empty() || !tables_.empty() || !addresses_.empty()) {
        while (!waiting_.empty()) {
            cursor = waiting_.nextFrom(cursor);
            waiting_.erase(cursor);
            for (std::size_t next = look(cursor); next != kNoNext; next = look(cursor))
                cursor = next;
        }
        // Tables and loaded addresses last: the code found by then bounds them best.
        if (!tables_.empty()) {
            const std::size_t at = tables_.nextFrom(0);
            tables_.erase(at);
            followTable(at);
        } else if (!addresses_.empty()) {
            const std::size_t at = addresses_.nextFrom(0);
            addresses_.erase(at);
            followLoadedAddress(at);
        }
    }
}

CpuState Tracer::waitingState() const
{
    constexpr std::uint16_t kM = CpuState::M8 | CpuState::M16;
    constexpr std::uint16_t kX = CpuState::X8 | CpuState::X16;
    // Where the program idles for good (a branch or jump back that is always
    // taken) it waits for the interrupts; else in its waits for a flag.
    std::uint16_t idles = 0;
    std::uint16_t waits = 0;
    for (std::size_t offset = loops_.atOrAfter(0); offset != OffsetSet::kNone; offset = loops_.atOrAfter(offset + 1)) {
        const CpuState state = states_[offset];
        const Loop loop = loopAt(offset, state);
        if (loop == Loop::Idles)
            idles |= state.bits() & (kM | kX);
        else if (loop == Loop::Waits)
            waits |= state.bits() & (kM | kX);
    }
    const std::uint16_t widths = idles != 0 ? idles : waits;
    std::uint16_t bits = CpuState::atNativeInterrupt().bits();
    if ((widths & kM) == CpuState::M8 || (widths & kM) == CpuState::M16)
        bits = static_cast<std::uint16_t>((bits & ~kM) | (widths & kM));
    if ((widths & kX) == CpuState::X8 || (widths & kX) == CpuState::X16)
        bits = static_cast<std::uint16_t>((bits & ~kX) | (widths & kX));
    return CpuState(bits);
}

// A branch or jump back to at most kWaitLoopLength bytes before it (or to
// itself): always taken, or not.
Tracer::Loop Tracer::loopAt(std::size_t offset, CpuState state) const
{
    cpu::Instruction instruction;
    if (!decodeAt(offset, state, instruction))
        return Loop::None;
    const std::uint32_t address = addressOf(offset, state.has(CpuState::WholeBank));
    std::uint32_t target = 0;
    if (instruction.mode == Mode::Relative || instruction.mode == Mode::RelativeLong)
        target = cpu::relativeTarget(instruction, address);
    else if (instruction.mnemonic == Mnemonic::JMP && instruction.mode == Mode::Absolute)
        target = (address & 0xFF0000) | instruction.operand;
    else
        return Loop::None;
    if (target > address || address - target > kWaitLoopLength)
        return Loop::None;
    const bool always = instruction.mnemonic == Mnemonic::BRA || instruction.mnemonic == Mnemonic::BRL ||
        instruction.mnemonic == Mnemonic::JMP;
    return always ? Loop::Idles : Loop::Waits;
}

// A path reaches `address` with `state`: the instruction there waits to be
// looked at again when that adds to what is known of it.
void Tracer::reach(std::uint32_t address, CpuState state, std::uint8_t flag)
{
    const std::optional<std::uint32_t> offset = romOffset(map_.map, address, size_);
    if (offset && reachOffset(*offset, state.withBank(isWholeBank(address >> 16)), flag))
        waiting_.insert(*offset);
}

// True when the state adds to what is known of the instruction at `offset`.
bool Tracer::reachOffset(std::size_t offset, CpuState state, std::uint8_t flag)
{
    map_.flags[offset] |= flag;
    if ((map_.starts[offset] & kStart) == 0) {
        map_.starts[offset] |= kStart;
        states_[offset] = state;
        ++map_.instructions;
        if (rom_[offset] == 0x42 || rom_[offset] == 0xDB)
            ++map_.stopsMet;
        return true;
    }
    return states_[offset].join(state);
}

// The instruction at `offset` runs on to `next`. Where that adds to what is
// known of it, and nothing waits between the two, it is the one the waiting
// order takes next: it is looked at at once. Else it waits.
std::size_t Tracer::reachNext(std::size_t offset, std::size_t next, CpuState state)
{
    if (!reachOffset(next, state, 0))
        return kNoNext;
    for (std::size_t between = offset + 1; between < next; ++between) {
        if (waiting_.contains(between)) {
            waiting_.insert(next);
            return kNoNext;
        }
    }
    waiting_.erase(next);
    return next;
}

// A store into one of the console's registers, which every program makes:
// random bytes read as code hardly do.
void Tracer::noteStore(const cpu::Instruction& instruction)
{
    const bool stores = vet::effectOf(instruction.mnemonic, instruction.mode) == vet::Effect::Stores;
    const bool absolute = instruction.mode == Mode::Absolute || instruction.mode == Mode::AbsoluteX;
    const bool systemLong = (instruction.mode == Mode::AbsoluteLong || instruction.mode == Mode::AbsoluteLongX) &&
        (instruction.operand >> 16 & 0x40) == 0;
    if (!stores || !(absolute || systemLong))
        return;
    const std::uint32_t address = instruction.operand & 0xFFFF;
    std::size_t index = 0;
    if (address >= 0x2100 && address <= 0x21FF)
        index = address - 0x2100;
    else if (address >= 0x4200 && address <= 0x43FF)
        index = 0x100 + (address - 0x4200);
    else
        return;
    registersStored_[index / 64] |= std::uint64_t{1} << (index % 64);
}

std::size_t Tracer::registersStored() const
{
    std::size_t count = 0;
    for (const std::uint64_t word : registersStored_)
        count += static_cast<std::size_t>(std::popcount(word));
    return count;
}

// The instruction at `offset` under the widths of `state`; false where its
// length hangs on a width the state does not know, or it runs past the image.
bool Tracer::decodeAt(std::size_t offset, CpuState state, cpu::Instruction& out) const
{
    return state.lengthKnown(cpu::kOpcodes[rom_[offset]].mode) &&
        cpu::decode(rom_ + offset, size_ - offset, state.flags(), out);
}

// Looks at the instruction at `offset`; returns the next one to look at at
// once, or kNoNext.
std::size_t Tracer::look(std::size_t offset)
{
    // Local copies: as far as the compiler knows, a store through a byte
    // pointer may change any member.
    std::uint8_t* const flags = map_.flags;
    std::uint8_t* const starts = map_.starts;
    const CpuState state = states_[offset];
    std::uint64_t newBytes = 0;
    markStart(starts[offset], flags[offset], state, newBytes);
    cpu::Instruction instruction;
    if (!decodeAt(offset, state, instruction)) {
        map_.bytes += newBytes;
        // A state only grows: a width once unknown here stays so.
        if (!state.lengthKnown(cpu::kOpcodes[rom_[offset]].mode) && (starts[offset] & kWidthsStopped) == 0) {
            starts[offset] |= kWidthsStopped;
            ++map_.widthsUnknown;
        }
        return kNoNext;
    }
    noteStore(instruction);
    // An instruction that would cover the start of another one the program
    // reaches is read wrong: the path that led here ends (say, the untaken
    // side of a branch the program always takes, decoded under widths that do
    // not fit it).
    for (std::size_t i = 1; i < instruction.length; ++i) {
        if ((starts[offset + i] & kStart) != 0) {
            map_.bytes += newBytes;
            starts[offset] |= kOverlaps;
            return kNoNext;
        }
    }
    for (std::size_t i = 1; i < instruction.length; ++i)
        markCode(flags[offset + i], newBytes);
    map_.bytes += newBytes;
    if (loadsAddress(instruction))
        addresses_.insert(offset);
    // A branch or jump may close a loop the program waits in: waitingState() reads it again.
    const bool mayLoop = instruction.mode == Mode::Relative || instruction.mode == Mode::RelativeLong ||
        (instruction.mnemonic == Mnemonic::JMP && instruction.mode == Mode::Absolute);
    if (mayLoop)
        loops_.insert(offset);
    const CpuState after = state.after(instruction);
    if (runsOn(instruction.mnemonic)) {
        if (const std::optional<RunsOn> next = runsOnQuickly(offset, instruction.length, state))
            return next->banks != 0 ? reachNext(offset, next->offset, after.withBanks(next->banks)) : kNoNext;
    }
    for (const bool wholeBank : {false, true}) {
        if (!state.has(wholeBank ? CpuState::WholeBank : CpuState::HalfBank))
            continue;
        const Successors next = successorsOf(addressOf(offset, wholeBank), instruction, after);
        for (std::size_t i = 0; i < next.count; ++i)
            reach(next.to[i].address, next.to[i].state, next.to[i].flag);
        if (next.table)
            tables_.insert(offset);
    }
    return kNoNext;
}

Tracer::Successors Tracer::successorsOf(std::uint32_t address, const cpu::Instruction& instruction, CpuState after) const
{
    Successors next;
    const std::uint32_t bank = address & 0xFF0000;
    const std::uint32_t fallsTo = bank | ((address + instruction.length) & 0xFFFF);
    const std::uint32_t operand = instruction.operand;
    switch (instruction.mnemonic) {
    case Mnemonic::BPL: case Mnemonic::BMI: case Mnemonic::BVC: case Mnemonic::BVS:
    case Mnemonic::BCC: case Mnemonic::BCS: case Mnemonic::BNE: case Mnemonic::BEQ:
        next.add(cpu::relativeTarget(instruction, address), after, kJumpTarget);
        next.add(fallsTo, after, 0);
        break;
    case Mnemonic::BRA: case Mnemonic::BRL:
        next.add(cpu::relativeTarget(instruction, address), after, kJumpTarget);
        break;
    case Mnemonic::JMP:
        if (instruction.mode == Mode::Absolute) {
            next.add(bank | operand, after, kJumpTarget);
        } else if (instruction.mode == Mode::AbsoluteIndirect) {
            // The pointer is read from bank 0; where it is ROM, it is known.
            if (const std::optional<std::uint16_t> target = wordAt(operand))
                next.add(bank | *target, after, kJumpTarget);
        } else {
            next.table = true; // JMP (abs,X)
        }
        break;
    case Mnemonic::JML:
        if (instruction.mode == Mode::AbsoluteLong) {
            next.add(operand, after, kJumpTarget);
        } else if (const std::optional<std::uint16_t> low = wordAt(operand)) {
            if (const std::optional<std::uint8_t> targetBank = byteAt((operand + 2) & 0xFFFF))
                next.add(static_cast<std::uint32_t>(*targetBank) << 16 | *low, after, kJumpTarget);
        }
        break;
    case Mnemonic::JSR:
        if (instruction.mode == Mode::Absolute)
            next.add(bank | operand, after.enteringRoutine(), kSubEntry);
        else
            next.table = true; // JSR (abs,X)
        next.add(fallsTo, after, 0);
        break;
    case Mnemonic::JSL:
        next.add(operand, after.enteringRoutine(), kSubEntry);
        next.add(fallsTo, after, 0);
        break;
    case Mnemonic::RTS: case Mnemonic::RTL: case Mnemonic::RTI:
        next.returns = true;
        break;
    case Mnemonic::BRK: case Mnemonic::COP: case Mnemonic::STP: case Mnemonic::WDM:
        break;
    default:
        next.add(fallsTo, after, 0);
        break;
    }
    return next;
}

// Where the CPU sees the instruction at `offset`, through a whole bank or a half one.
std::uint32_t Tracer::addressOf(std::size_t offset, bool wholeBank) const
{
    const auto inBank = static_cast<std::uint32_t>(offset & 0xFFFF);
    const auto bank = static_cast<std::uint32_t>(offset >> 16 & 0x3F);
    switch (map_.map) {
    case RomMap::HiRom:
        return (wholeBank ? 0xC00000 : 0) | bank << 16 | inBank;
    case RomMap::ExHiRom: {
        const bool upper = offset >= 0x400000;
        const std::uint32_t base = wholeBank ? (upper ? 0x400000 : 0xC00000) : (upper ? 0 : 0x800000);
        return base | bank << 16 | inBank;
    }
    case RomMap::LoRom:
    case RomMap::Unknown:
        break;
    }
    return cpuAddress(map_.map, offset).value_or(0);
}

// A byte the CPU reads at `address`, when the ROM holds it.
std::optional<std::uint8_t> Tracer::byteAt(std::uint32_t address) const
{
    const std::optional<std::uint32_t> offset = romOffset(map_.map, address, size_);
    if (!offset)
        return std::nullopt;
    return rom_[*offset];
}

// The 16-bit word at `address` within its bank.
std::optional<std::uint16_t> Tracer::wordAt(std::uint32_t address) const
{
    const std::optional<std::uint8_t> low = byteAt(address);
    const std::optional<std::uint8_t> high = byteAt((address & 0xFF0000) | ((address + 1) & 0xFFFF));
    if (!low || !high)
        return std::nullopt;
    return static_cast<std::uint16_t>(*low | *high << 8);
}

} // namespace tevrin::trace
