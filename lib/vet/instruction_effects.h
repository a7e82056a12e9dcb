// SPDX-License-Identifier: MIT
#ifndef TEVRIN_VET_INSTRUCTION_EFFECTS_H
#define TEVRIN_VET_INSTRUCTION_EFFECTS_H

// What an instruction does, as far as the vetting rules care: whether a wait
// loop may hold it, and whether execution falls through it to the next one.

#include <cstdint>

#include "lib/cpu/decoder.h"

namespace tevrin::vet {

enum class Effect : std::uint8_t {
    Polls,        // reads, compares, tests, or changes only registers and flags: fine in a wait loop
    Branches,     // a conditional branch: fine in a wait loop
    Stores,       // STA, STX, STY, STZ
    ChangesMemory, // read-modify-write of memory: INC, DEC, shifts, TSB, TRB, MVN, MVP
    UsesStack,    // pushes and pulls
    Calls,        // JSR, JSL
    Jumps,        // JMP, JML, BRA, BRL
    Returns,      // RTS, RTL, RTI
    Stops,        // BRK, COP, WDM, STP, WAI, XCE: stops, waits, traps or switches the processor's mode
    Computes,     // ADC, SBC, shifts of A: changes registers, but is not part of a poll
};

constexpr Effect effectOf(cpu::Mnemonic mnemonic, cpu::Mode mode)
{
    using enum cpu::Mnemonic;
    const bool onAccumulator = mode == cpu::Mode::Accumulator;
    switch (mnemonic) {
    case LDA: case LDX: case LDY: case CMP: case CPX: case CPY: case BIT: case AND: case ORA: case EOR:
    case TAX: case TAY: case TXA: case TYA: case TSX: case TXS: case TXY: case TYX: case TCD: case TDC:
    case TCS: case TSC: case XBA:
    case INX: case INY: case DEX: case DEY:
    case CLC: case SEC: case CLI: case SEI: case CLD: case SED: case CLV: case REP: case SEP: case NOP:
        return Effect::Polls;
    case INC: case DEC:
        return onAccumulator ? Effect::Polls : Effect::ChangesMemory;
    case BPL: case BMI: case BVC: case BVS: case BCC: case BCS: case BNE: case BEQ:
        return Effect::Branches;
    case STA: case STX: case STY: case STZ:
        return Effect::Stores;
    case ASL: case LSR: case ROL: case ROR:
        return onAccumulator ? Effect::Computes : Effect::ChangesMemory;
    case TSB: case TRB: case MVN: case MVP:
        return Effect::ChangesMemory;
    case PHA: case PHB: case PHD: case PHK: case PHP: case PHX: case PHY:
    case PLA: case PLB: case PLD: case PLP: case PLX: case PLY: case PEA: case PEI: case PER:
        return Effect::UsesStack;
    case JSR: case JSL:
        return Effect::Calls;
    case JMP: case JML: case BRA: case BRL:
        return Effect::Jumps;
    case RTS: case RTL: case RTI:
        return Effect::Returns;
    case BRK: case COP: case WDM: case STP: case WAI: case XCE:
        return Effect::Stops;
    case ADC: case SBC:
        return Effect::Computes;
    }
    return Effect::Stops;
}

// BPL, BMI, BVC, BVS, BCC, BCS, BNE and BEQ.
constexpr bool isConditionalBranch(cpu::Mnemonic mnemonic)
{
    return effectOf(mnemonic, cpu::Mode::Relative) == Effect::Branches;
}

// Instructions after which the next bytes are not reached by running on:
// returns, jumps, traps and stops.
constexpr bool neverFallsThrough(cpu::Mnemonic mnemonic)
{
    using enum cpu::Mnemonic;
    switch (mnemonic) {
    case RTS: case RTL: case RTI: case JMP: case JML: case BRA: case BRL:
    case BRK: case COP: case STP: case WDM:
        return true;
    default:
        return false;
    }
}

// BRK, COP, WDM and STP: no code that runs on to a branch holds one, so a
// decoding that meets one is the wrong one.
constexpr bool isTrap(cpu::Mnemonic mnemonic)
{
    using enum cpu::Mnemonic;
    return mnemonic == BRK || mnemonic == COP || mnemonic == WDM || mnemonic == STP;
}

// The two instructions that set the register widths from what the bytes
// cannot tell (the stack, the emulation flag): the code after them may run
// under any width.
constexpr bool setsUnknownWidths(cpu::Mnemonic mnemonic)
{
    return mnemonic == cpu::Mnemonic::PLP || mnemonic == cpu::Mnemonic::XCE;
}

} // namespace tevrin::vet

#endif // TEVRIN_VET_INSTRUCTION_EFFECTS_H
