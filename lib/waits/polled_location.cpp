// SPDX-License-Identifier: MIT
#include "lib/waits/polled_location.h"

#include <algorithm>

namespace tevrin::waits {
namespace {

using cpu::Mnemonic;
using cpu::Mode;

// An address in a bank that shows the console's registers and low RAM
// ($00-$3F, $80-$BF), where absolute addresses usually lead.
Location systemAddress(std::uint32_t address)
{
    // Offsets below $2000 in these banks are low RAM.
    if (address < 0x2000)
        return Location::Ram;
    if ((address >= 0x2134 && address <= 0x213F) || address == 0x2180 || address == 0x4016 || address == 0x4017)
        return Location::Moving;
    // The whole $2140-$217F range counts as sound ports, wider than the four addresses that
    // loop_pass's isPolled tests for.
    if (address >= 0x2140 && address <= 0x217F)
        return Location::SoundPorts;
    if ((address >= 0x2200 && address <= 0x23FF) || (address >= 0x3000 && address <= 0x3FFF) ||
        (address >= 0x4800 && address <= 0x4FFF) || (address >= 0x6000 && address <= 0x7FFF))
        return Location::Coprocessor;
    // Each of the three status registers gets its own Location, so callers can tell $4210, $4211
    // and $4212 apart.
    switch (address) {
    case 0x4210:
        return Location::Status4210;
    case 0x4211:
        return Location::Status4211;
    case 0x4212:
        return Location::Status4212;
    default:
        break;
    }
    if (address >= 0x4218 && address <= 0x421F)
        return Location::Joypads;
    return Location::Other;
}

// The bank is bits 16-23. Banks with bit 6 clear use the system map on the low 16 bits. For
// example, $80_4210 has bank $80, so it gives Status4210, while $40-$7D and $C0-$FF give Other.
Location longAddress(std::uint32_t address)
{
    const std::uint32_t bank = address >> 16 & 0xFF;
    if (bank == 0x7E || bank == 0x7F)
        return Location::Ram;
    if ((bank & 0x40) == 0)
        return systemAddress(address & 0xFFFF);
    return Location::Other;
}

bool readsMemory(Mnemonic mnemonic)
{
    switch (mnemonic) {
    case Mnemonic::LDA: case Mnemonic::LDX: case Mnemonic::LDY: case Mnemonic::CMP: case Mnemonic::CPX:
    case Mnemonic::CPY: case Mnemonic::BIT: case Mnemonic::AND: case Mnemonic::ORA: case Mnemonic::EOR:
        return true;
    default:
        return false;
    }
}

// Index-register instructions use the X flag and the rest use M. A clear flag means 16 bits.
bool isWide(Mnemonic mnemonic, std::uint8_t flags)
{
    const bool index = mnemonic == Mnemonic::LDX || mnemonic == Mnemonic::LDY || mnemonic == Mnemonic::CPX ||
        mnemonic == Mnemonic::CPY;
    return (flags & (index ? cpu::kFlagX : cpu::kFlagM)) == 0;
}

} // namespace

Location readLocation(const cpu::Instruction& instruction, std::uint8_t flags)
{
    if (!readsMemory(instruction.mnemonic))
        return Location::None;
    const std::uint32_t operand = instruction.operand;
    const bool wide = isWide(instruction.mnemonic, flags);
    switch (instruction.mode) {
    case Mode::Direct:
    case Mode::DirectX:
    case Mode::DirectY:
        return Location::Ram;
    case Mode::Absolute:
    case Mode::AbsoluteX:
    case Mode::AbsoluteY:
        // Indexed modes are judged by their base address alone. A 16-bit read also takes the next
        // byte, wrapping $FFFF to $0000, and std::max keeps whichever Location comes later in the
        // enum's order.
        return wide ? std::max(systemAddress(operand), systemAddress((operand + 1) & 0xFFFF)) : systemAddress(operand);
    case Mode::AbsoluteLong:
    case Mode::AbsoluteLongX:
        // The second byte stays in the operand's bank. For example, $7E_FFFF read 16 bits wide
        // pairs with $7E_0000.
        return wide ? std::max(longAddress(operand), longAddress((operand & 0xFF0000) | ((operand + 1) & 0xFFFF)))
                    : longAddress(operand);
    case Mode::ImmediateM:
    case Mode::ImmediateX:
    case Mode::Immediate8:
        return Location::None;
    // Any other mode gives an address the operand alone cannot tell.
    default:
        return Location::Unknown;
    }
}

} // namespace tevrin::waits
