// SPDX-License-Identifier: MIT
// Routines the program enters only through an address it keeps in RAM (a
// handler it hands to the vertical blank, a table of states built at run
// time) are reached by no branch, jump or call. The code that stores such an
// address loads it first, as a 16-bit immediate or with PEA. Where that
// address leads into the ROM, is not handed straight to a DMA channel or the
// PPU, and the bytes there read as a routine -- it begins as routines begin,
// every way through stays in the ROM and runs on, within a few thousand
// instructions, to a return or to code already reached, with no BRK, COP, WDM
// or STP on the way and never into the middle of code already reached -- the
// tracer follows it. Data
// rarely reads so: a zero byte, common in data, is a BRK, and tables and
// pictures run on for long without a return.

#include "lib/trace/tracer.h"
#include "lib/vet/instruction_effects.h"

namespace tevrin::trace {
namespace {

using cpu::Mnemonic;
using cpu::Mode;

// How little of a routine is too little to tell.
constexpr std::size_t kFewestInstructions = 4;

// How routines begin: saving what they change, setting the widths, making
// room on the stack, or loading, storing and calling at once. A table of
// addresses or a picture read as code begins otherwise (CMP ($3B), CPY $18B2).
bool beginsARoutine(const cpu::Instruction& first)
{
    switch (first.mnemonic) {
    case Mnemonic::PHP: case Mnemonic::PHD: case Mnemonic::PHB: case Mnemonic::PHK: case Mnemonic::PHA:
    case Mnemonic::PHX: case Mnemonic::PHY: case Mnemonic::REP: case Mnemonic::SEP: case Mnemonic::TSC:
    case Mnemonic::SEI: case Mnemonic::CLC: case Mnemonic::SEC: case Mnemonic::JSR: case Mnemonic::JSL:
    case Mnemonic::JMP: case Mnemonic::JML: case Mnemonic::PEA: case Mnemonic::STZ:
        return true;
    case Mnemonic::LDA: case Mnemonic::LDX: case Mnemonic::LDY:
        return first.mode == Mode::ImmediateM || first.mode == Mode::ImmediateX || first.mode == Mode::Absolute ||
            first.mode == Mode::Direct || first.mode == Mode::AbsoluteLong;
    default:
        return false;
    }
}

} // namespace

bool Tracer::loadsAddress(const cpu::Instruction& instruction)
{
    switch (instruction.mnemonic) {
    case Mnemonic::LDA: case Mnemonic::LDX: case Mnemonic::LDY:
        return (instruction.mode == Mode::ImmediateM || instruction.mode == Mode::ImmediateX) && instruction.length == 3;
    case Mnemonic::PEA:
        return true;
    default:
        return false;
    }
}

// The loaded register stored straight into a register of the PPU, the DMA
// channels or the CPU ($2100-$21FF, $4200-$44FF): the address is of data to
// move, as for a DMA's source.
bool Tracer::storedForTransfer(std::size_t offset, const cpu::Instruction& load, CpuState after) const
{
    const std::size_t next = offset + load.length;
    cpu::Instruction store;
    if (next >= size_ || !decodeAt(next, after, store) || store.mode != Mode::Absolute)
        return false;
    const bool sameRegister = (load.mnemonic == Mnemonic::LDA && store.mnemonic == Mnemonic::STA) ||
        (load.mnemonic == Mnemonic::LDX && store.mnemonic == Mnemonic::STX) ||
        (load.mnemonic == Mnemonic::LDY && store.mnemonic == Mnemonic::STY);
    const std::uint32_t address = store.operand;
    return sameRegister && ((address >= 0x2100 && address <= 0x21FF) || (address >= 0x4200 && address <= 0x44FF));
}

void Tracer::followLoadedAddress(std::size_t offset)
{
    const CpuState state = states_[offset];
    cpu::Instruction instruction;
    if (!decodeAt(offset, state, instruction) || !loadsAddress(instruction) ||
        storedForTransfer(offset, instruction, state.after(instruction)))
        return;
    const CpuState entry = state.after(instruction).enteringRoutine();
    for (const bool wholeBank : {false, true}) {
        if (!state.has(wholeBank ? CpuState::WholeBank : CpuState::HalfBank))
            continue;
        const std::uint32_t target = (addressOf(offset, wholeBank) & 0xFF0000) | instruction.operand;
        const std::optional<std::uint32_t> targetOffset = romOffset(map_.map, target, size_);
        if (!targetOffset || stateAt(*targetOffset).reached() || map_.isCode(*targetOffset) ||
            tried_.contains(*targetOffset) || readingLeft_ == 0)
            continue;
        tried_.insert(*targetOffset);
        if (readsAsRoutine(*targetOffset, entry.withBank((target & 0x400000) != 0)))
            reach(target, entry, kSubEntry);
    }
}

// Reads on from `offset` through every branch, jump and call, and says
// whether what it met is a routine. Where two ways read the same bytes as
// different instructions, the way that comes second ends there, as in
// tracing. It marks the bytes on the way (kReadAheadStart where a way leads,
// kReadAheadInside inside an instruction read, both where one is read) and
// takes the marks back before it returns.
bool Tracer::readsAsRoutine(std::size_t offset, CpuState state)
{
    constexpr std::uint8_t kRead = kReadAheadStart | kReadAheadInside;
    ReadAhead& scratch = *readAhead_;
    std::size_t pendingCount = 0;
    std::size_t markedCount = 0;
    std::size_t readCount = 0;
    const auto mark = [&](std::size_t at, std::uint8_t marks, std::size_t insideUpTo) {
        map_.starts[at] |= marks;
        for (std::size_t i = at + 1; i < insideUpTo; ++i)
            map_.starts[i] |= kReadAheadInside;
        scratch.marked[markedCount++] = {static_cast<std::uint32_t>(at),
            static_cast<std::uint32_t>(insideUpTo > at ? insideUpTo - at : 1)};
    };
    scratch.pending[pendingCount++] = {addressOf(offset, state.has(CpuState::WholeBank)), state};
    bool ends = false;
    bool dataLike = false;
    while (pendingCount > 0 && !dataLike) {
        const ReadAhead::Pending next = scratch.pending[--pendingCount];
        const std::optional<std::uint32_t> at = romOffset(map_.map, next.address, size_);
        if (!at) {
            dataLike = true; // into RAM or registers: routines found this way stay in the ROM
            break;
        }
        if (stateAt(*at).reached()) {
            ends = true; // it joins code already reached
            continue;
        }
        if ((map_.starts[*at] & kReadAheadInside) != 0)
            continue; // read already, or read through by another way: this way ends
        if (map_.isCode(*at) || readCount == kLongestReadAhead || readingLeft_ == 0) {
            dataLike = true; // into the middle of code reached, or on for too long
            break;
        }
        --readingLeft_;
        cpu::Instruction instruction;
        if (!decodeAt(*at, next.state, instruction) || vet::isTrap(instruction.mnemonic) ||
            (readCount == 0 && !beginsARoutine(instruction))) {
            dataLike = true;
            break;
        }
        ++readCount;
        bool cuts = false;
        for (std::size_t i = 1; i < instruction.length && !cuts; ++i)
            cuts = stateAt(*at + i).reached() || (map_.starts[*at + i] & kReadAheadStart) != 0;
        mark(*at, kRead, cuts ? *at : *at + instruction.length);
        if (cuts)
            continue; // this way reads another's instruction wrong: it ends
        const Successors successors = successorsOf(
            addressOf(*at, next.state.has(CpuState::WholeBank)), instruction, next.state.after(instruction));
        ends = ends || successors.returns;
        for (std::size_t i = 0; i < successors.count; ++i) {
            scratch.pending[pendingCount++] = {successors.to[i].address, successors.to[i].state};
            // Where a way leads, an instruction starts: claimed before another way reads through it.
            const std::optional<std::uint32_t> to = romOffset(map_.map, successors.to[i].address, size_);
            if (to && (map_.starts[*to] & kRead) == 0)
                mark(*to, kReadAheadStart, *to);
        }
    }
    for (std::size_t i = 0; i < markedCount; ++i) {
        const ReadAhead::Marked marked = scratch.marked[i];
        for (std::size_t j = marked.offset; j < marked.offset + marked.length; ++j)
            map_.starts[j] &= static_cast<std::uint8_t>(~kRead);
    }
    return !dataLike && ends && readCount >= kFewestInstructions;
}

} // namespace tevrin::trace
