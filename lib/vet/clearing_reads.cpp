// SPDX-License-Identifier: MIT
#include "lib/vet/clearing_reads.h"

namespace tevrin::vet {
namespace {

using cpu::Mnemonic;
using cpu::Mode;

// The register an absolute or long read reaches, when it is $4210 or $4211
// of a bank that shows the registers.
bool readsClearingRegister(const cpu::Instruction& instruction, std::uint32_t& address)
{
    // Absolute and indexed forms are matched on their low 16 bits alone, and an index is not
    // added. Long forms also need bit 6 of the bank byte clear: $004210 and $804211 count, but
    // $7E4210 does not, since $7E has bit 6 set.
    if (instruction.mode == Mode::Absolute || instruction.mode == Mode::AbsoluteX || instruction.mode == Mode::AbsoluteY)
        address = instruction.operand & 0xFFFF;
    else if ((instruction.mode == Mode::AbsoluteLong || instruction.mode == Mode::AbsoluteLongX) &&
        (instruction.operand >> 16 & 0x40) == 0)
        address = instruction.operand & 0xFFFF;
    else
        return false;
    return address == 0x4210 || address == 0x4211;
}

// These mnemonics overwrite N and Z. step() uses this list to drop any earlier link between those
// flags and the bit before it works out a new one.
bool setsNz(Mnemonic mnemonic)
{
    switch (mnemonic) {
    case Mnemonic::LDA: case Mnemonic::LDX: case Mnemonic::LDY: case Mnemonic::CMP: case Mnemonic::CPX:
    case Mnemonic::CPY: case Mnemonic::BIT: case Mnemonic::AND: case Mnemonic::ORA: case Mnemonic::EOR:
    case Mnemonic::ASL: case Mnemonic::LSR: case Mnemonic::ROL: case Mnemonic::ROR: case Mnemonic::ADC:
    case Mnemonic::SBC: case Mnemonic::INC: case Mnemonic::DEC: case Mnemonic::INX: case Mnemonic::INY:
    case Mnemonic::DEX: case Mnemonic::DEY: case Mnemonic::TAX: case Mnemonic::TAY: case Mnemonic::TXA:
    case Mnemonic::TYA: case Mnemonic::TXY: case Mnemonic::TYX: case Mnemonic::TSX: case Mnemonic::TDC:
    case Mnemonic::TSC: case Mnemonic::XBA: case Mnemonic::PLA: case Mnemonic::PLX: case Mnemonic::PLY:
    case Mnemonic::REP: case Mnemonic::SEP: case Mnemonic::PLP:
        return true;
    default:
        return false;
    }
}

} // namespace

// Flags are tracked in program order. For example, LDA $4210 with M set gives n_=Bit and marks A.
// A following AND #$80 then gives z_=NotBit. An ASL A in its place, with M set, would instead give
// c_=Bit.
void ClearingReads::step(const cpu::Instruction& instruction, std::uint8_t flags)
{
    const Mnemonic mnemonic = instruction.mnemonic;
    std::uint32_t address = 0;
    const bool clearing = readsClearingRegister(instruction, address);
    reads_ = reads_ || clearing;
    const bool index = mnemonic == Mnemonic::LDX || mnemonic == Mnemonic::LDY;
    const bool eightBit = (flags & (index ? cpu::kFlagX : cpu::kFlagM)) != 0;
    // A's state is taken before the mnemonic checks below clear it. Otherwise the AND or ASL that
    // tests A would never see that A still held the register.
    const bool wasHeld = accumulatorHoldsIt;
    // What this instruction sets is not the bit, unless said below.
    if (setsNz(mnemonic)) {
        n_ = Sense::Other;
        z_ = Sense::Other;
    }
    if (mnemonic == Mnemonic::ASL || mnemonic == Mnemonic::LSR || mnemonic == Mnemonic::ROL ||
        mnemonic == Mnemonic::ROR || mnemonic == Mnemonic::CMP || mnemonic == Mnemonic::CPX ||
        mnemonic == Mnemonic::CPY || mnemonic == Mnemonic::ADC || mnemonic == Mnemonic::SBC ||
        mnemonic == Mnemonic::CLC || mnemonic == Mnemonic::SEC || mnemonic == Mnemonic::REP ||
        mnemonic == Mnemonic::SEP || mnemonic == Mnemonic::PLP || mnemonic == Mnemonic::XCE)
        c_ = Sense::Other;
    if (mnemonic == Mnemonic::LDA || mnemonic == Mnemonic::TXA || mnemonic == Mnemonic::TYA ||
        mnemonic == Mnemonic::TDC || mnemonic == Mnemonic::TSC || mnemonic == Mnemonic::PLA ||
        mnemonic == Mnemonic::XBA || mnemonic == Mnemonic::ADC || mnemonic == Mnemonic::SBC ||
        mnemonic == Mnemonic::ORA || mnemonic == Mnemonic::EOR || mnemonic == Mnemonic::AND ||
        mnemonic == Mnemonic::ASL || mnemonic == Mnemonic::LSR || mnemonic == Mnemonic::ROL ||
        mnemonic == Mnemonic::ROR || (mnemonic == Mnemonic::INC && instruction.mode == Mode::Accumulator) ||
        (mnemonic == Mnemonic::DEC && instruction.mode == Mode::Accumulator))
        accumulatorHoldsIt = false;
    const bool loads = mnemonic == Mnemonic::LDA || index || mnemonic == Mnemonic::BIT;
    if (clearing && loads) {
        // N is the top bit read: that of the register, or of the one after it in a 16-bit read.
        const std::uint32_t top = eightBit ? address : address + 1;
        n_ = top == 0x4210 || top == 0x4211 ? Sense::Bit : Sense::Other;
        // Only LDA leaves the value in A. LDX, LDY and BIT can set N but cannot feed a later AND
        // or ASL.
        accumulatorHoldsIt = mnemonic == Mnemonic::LDA;
    } else if (mnemonic == Mnemonic::AND && instruction.mode == Mode::ImmediateM && wasHeld &&
        (instruction.operand & 0xFFFF) == 0x80) {
        z_ = Sense::NotBit;
    } else if (mnemonic == Mnemonic::ASL && instruction.mode == Mode::Accumulator && wasHeld &&
        (flags & cpu::kFlagM) != 0) {
        // The check on M matters: only an 8-bit ASL shifts bit 7 into C, while a 16-bit one shifts
        // bit 15.
        c_ = Sense::Bit;
    }
}

void ClearingReads::branchInside(cpu::Mnemonic mnemonic, bool leavesTheLoop)
{
    // A branch that stays inside the loop, or a BRA even when it leads out, marks the loop as
    // branching. waitsForTheBit() then rejects any loop that reads the registers.
    if (!leavesTheLoop || mnemonic == Mnemonic::BRA) {
        branches_ = true;
        return;
    }
    // Out once the bit is set is round while it is clear: BMI out is BPL round.
    Mnemonic round = Mnemonic::BRA;
    // A way out with no case here keeps BRA as its going-round form. goesRoundWhileClear() refuses
    // BRA, so such a way out never counts as waiting.
    switch (mnemonic) {
    case Mnemonic::BMI:
        round = Mnemonic::BPL;
        break;
    case Mnemonic::BNE:
        round = Mnemonic::BEQ;
        break;
    case Mnemonic::BCS:
        round = Mnemonic::BCC;
        break;
    default:
        break;
    }
    ++waysOut_;
    // This is overwritten on every way out. It is only read when exactly one way out was seen.
    wayOutWaits_ = goesRoundWhileClear(round);
}

bool ClearingReads::goesRoundWhileClear(cpu::Mnemonic mnemonic) const
{
    switch (mnemonic) {
    case Mnemonic::BPL: // round while N, the bit, is clear
        return n_ == Sense::Bit;
    case Mnemonic::BEQ: // round while Z, the opposite of the bit, is set
        return z_ == Sense::NotBit;
    case Mnemonic::BCC: // round while C, the bit, is clear
        return c_ == Sense::Bit;
    default:
        return false;
    }
}

// The order of checks matters. A loop with no read passes even if it branches. For example, LDA
// $4210 closed by BPL, with no other branch, returns true, while the same loop closed by BMI
// returns false.
bool ClearingReads::waitsForTheBit(cpu::Mnemonic closing) const
{
    if (!reads_)
        return true;
    if (branches_)
        return false;
    if (closing == Mnemonic::BRA)
        return waysOut_ == 1 && wayOutWaits_;
    return waysOut_ == 0 && goesRoundWhileClear(closing);
}

} // namespace tevrin::vet
