// SPDX-License-Identifier: MIT
#include "lib/cpu/decoder.h"

namespace tevrin::cpu {

// Only the M and X bits of the operand count. REP #$30 with flags 0x30 gives 0x00, and SEP #$20
// with flags 0x00 gives 0x20. Every other instruction, PLP and XCE included, leaves the flags as
// given.
std::uint8_t flagsAfter(const Instruction& instruction, std::uint8_t flags)
{
    const std::uint8_t named = static_cast<std::uint8_t>(instruction.operand) & (kFlagM | kFlagX);
    if (instruction.mnemonic == Mnemonic::REP)
        return flags & static_cast<std::uint8_t>(~named);
    if (instruction.mnemonic == Mnemonic::SEP)
        return flags | named;
    return flags;
}

std::uint32_t relativeTarget(const Instruction& instruction, std::uint32_t address)
{
    // The displacement counts from the next instruction. It is sign-extended from one byte, or
    // from two for RelativeLong.
    const std::uint32_t next = address + instruction.length;
    const std::uint32_t displacement = instruction.mode == Mode::RelativeLong
        ? static_cast<std::uint32_t>(static_cast<std::int16_t>(instruction.operand))
        : static_cast<std::uint32_t>(static_cast<std::int8_t>(instruction.operand));
    // The bank comes from the address and only the low 16 bits take the sum, so BRA +4 at $01FFFE
    // gives $010004, not $020004. A displacement of $FE on a BNE at $8970 leads back to $8970.
    return (address & 0xFF0000) | ((next + displacement) & 0xFFFF);
}

namespace {

// Appends into the caller's buffer with no bound and keeps its own length; finish adds the NUL.
class TextWriter {
public:
    explicit TextWriter(char* text) : text_(text) {}

    TextWriter& operator<<(const char* s)
    {
        while (*s != '\0')
            text_[length_++] = *s++;
        return *this;
    }

    // "$" and the value in `digits` upper-case hexadecimal digits.
    TextWriter& hex(std::uint32_t value, int digits)
    {
        constexpr char kHexDigits[] = "0123456789ABCDEF";
        text_[length_++] = '$';
        // Most significant digit first: 0x2140 with 4 digits shifts by 12, 8, 4 and 0, giving
        // "$2140". Digits above `digits` are dropped.
        for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
            text_[length_++] = kHexDigits[(value >> shift) & 0xF];
        return *this;
    }

    std::size_t finish()
    {
        text_[length_] = '\0';
        return length_;
    }

private:
    char* text_;
    std::size_t length_ = 0;
};

} // namespace

std::size_t formatInstruction(const Instruction& instruction, std::uint32_t address, char* text)
{
    TextWriter out(text);
    out << kMnemonicNames[static_cast<int>(instruction.mnemonic)];
    const std::uint32_t value = instruction.operand;
    // Two digits per operand byte, so the width follows the decoded length: a 16-bit immediate
    // (length 3) prints four digits and an 8-bit one prints two.
    const int operandDigits = 2 * (instruction.length - 1);
    switch (instruction.mode) {
    case Mode::Implied:
        break;
    case Mode::Accumulator:
        out << " A";
        break;
    case Mode::ImmediateM:
    case Mode::ImmediateX:
    case Mode::Immediate8:
        out << " #";
        out.hex(value, operandDigits);
        break;
    case Mode::Direct:
    case Mode::Absolute:
    case Mode::AbsoluteLong:
        out << " ";
        out.hex(value, operandDigits);
        break;
    case Mode::DirectX:
    case Mode::AbsoluteX:
    case Mode::AbsoluteLongX:
        out << " ";
        out.hex(value, operandDigits) << ",X";
        break;
    case Mode::DirectY:
    case Mode::AbsoluteY:
        out << " ";
        out.hex(value, operandDigits) << ",Y";
        break;
    case Mode::DirectIndirect:
    case Mode::AbsoluteIndirect:
        out << " (";
        out.hex(value, operandDigits) << ")";
        break;
    case Mode::DirectXIndirect:
    case Mode::AbsoluteXIndirect:
        out << " (";
        out.hex(value, operandDigits) << ",X)";
        break;
    case Mode::DirectIndirectY:
        out << " (";
        out.hex(value, 2) << "),Y";
        break;
    case Mode::DirectIndirectLong:
    case Mode::AbsoluteIndirectLong:
        out << " [";
        out.hex(value, operandDigits) << "]";
        break;
    case Mode::DirectIndirectLongY:
        out << " [";
        out.hex(value, 2) << "],Y";
        break;
    case Mode::StackRelative:
        out << " ";
        out.hex(value, 2) << ",S";
        break;
    case Mode::StackRelativeIndirectY:
        out << " (";
        out.hex(value, 2) << ",S),Y";
        break;
    case Mode::Relative:
    case Mode::RelativeLong:
        out << " ";
        // Relative targets always print as four digits within the bank, for both branch lengths.
        out.hex(relativeTarget(instruction, address) & 0xFFFF, 4);
        break;
    case Mode::BlockMove:
        // The source bank is written first, though it is the second byte in memory.
        out << " ";
        out.hex(value >> 8, 2) << ",";
        out.hex(value & 0xFF, 2);
        break;
    }
    // The length returned leaves out the NUL.
    return out.finish();
}

} // namespace tevrin::cpu
