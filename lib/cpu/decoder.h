// SPDX-License-Identifier: MIT
#ifndef TEVRIN_CPU_DECODER_H
#define TEVRIN_CPU_DECODER_H

// Decodes one 65C816 instruction from bytes, under the processor's M and X
// flags (the widths of the accumulator and of the index registers), and writes
// it in the usual syntax: "LDA $2140", "CMP #$AA", "LDA $7E0010,X", "BNE $8974".

#include <cstddef>
#include <cstdint>

#include "lib/cpu/opcodes.h"

namespace tevrin::cpu {

// The bits of the processor status that REP and SEP clear and set: set means 8 bits wide.
inline constexpr std::uint8_t kFlagM = 0x20; // accumulator and memory
inline constexpr std::uint8_t kFlagX = 0x10; // index registers

struct Instruction {
    std::uint8_t opcode;
    Mnemonic mnemonic;
    Mode mode;
    std::uint8_t length;   // 1 to 4 bytes, opcode included
    std::uint32_t operand; // the operand bytes, low byte first; 0 when there are none
};

// The length, opcode included, of an instruction in this mode under these
// flags. Here with decode(), which the tracer and the finder call for every
// instruction they read, so that they inline.
inline std::uint8_t instructionLength(Mode mode, std::uint8_t flags)
{
    switch (mode) {
    case Mode::Implied:
    case Mode::Accumulator:
        return 1;
    case Mode::ImmediateM:
        return (flags & kFlagM) != 0 ? 2 : 3;
    case Mode::ImmediateX:
        return (flags & kFlagX) != 0 ? 2 : 3;
    case Mode::Immediate8:
    case Mode::Direct:
    case Mode::DirectX:
    case Mode::DirectY:
    case Mode::DirectIndirect:
    case Mode::DirectXIndirect:
    case Mode::DirectIndirectY:
    case Mode::DirectIndirectLong:
    case Mode::DirectIndirectLongY:
    case Mode::StackRelative:
    case Mode::StackRelativeIndirectY:
    case Mode::Relative:
        return 2;
    case Mode::Absolute:
    case Mode::AbsoluteX:
    case Mode::AbsoluteY:
    case Mode::AbsoluteIndirect:
    case Mode::AbsoluteXIndirect:
    case Mode::AbsoluteIndirectLong:
    case Mode::RelativeLong:
    case Mode::BlockMove:
        return 3;
    case Mode::AbsoluteLong:
    case Mode::AbsoluteLongX:
        return 4;
    }
    return 1;
}

// Decodes the instruction at bytes[0]. False when fewer than its length are available.
inline bool decode(const std::uint8_t* bytes, std::size_t available, std::uint8_t flags, Instruction& out)
{
    if (available == 0)
        return false;
    const Opcode& opcode = kOpcodes[bytes[0]];
    const std::uint8_t length = instructionLength(opcode.mode, flags);
    if (available < length)
        return false;
    std::uint32_t operand = 0;
    for (std::uint8_t i = length - 1; i >= 1; --i)
        operand = operand << 8 | bytes[i];
    out = {bytes[0], opcode.mnemonic, opcode.mode, length, operand};
    return true;
}

// The flags after the instruction: REP clears and SEP sets the M and X bits its operand names.
std::uint8_t flagsAfter(const Instruction& instruction, std::uint8_t flags);

// Where a relative branch (or BRL, PER) at `address` leads: within the bank.
std::uint32_t relativeTarget(const Instruction& instruction, std::uint32_t address);

// The longest text formatInstruction writes, without the terminating NUL.
inline constexpr std::size_t kMaxTextLength = 13; // "LDA ($12,S),Y", "STA $7E0010,X"

// Writes the instruction's text and a NUL into text (room for kMaxTextLength + 1
// characters). `address` is where the CPU sees the opcode: relative targets are
// drawn from it. Returns the length of the text.
std::size_t formatInstruction(const Instruction& instruction, std::uint32_t address, char* text);

} // namespace tevrin::cpu

#endif // TEVRIN_CPU_DECODER_H
