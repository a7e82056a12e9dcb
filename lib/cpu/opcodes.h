// SPDX-License-Identifier: MIT
#ifndef TEVRIN_CPU_OPCODES_H
#define TEVRIN_CPU_OPCODES_H

// The 65C816's 256 opcodes as one table: each row names the instruction and
// its addressing mode. Lengths and texts follow from the mode (decode/decoder.h).

#include <cstdint>

namespace tevrin::cpu {

// The order is alphabetical and is also the index into kMnemonicNames, so a new mnemonic needs its
// name at the same place there.
enum class Mnemonic : std::uint8_t {
    ADC, AND, ASL, BCC, BCS, BEQ, BIT, BMI, BNE, BPL, BRA, BRK, BRL, BVC, BVS, CLC,
    CLD, CLI, CLV, CMP, COP, CPX, CPY, DEC, DEX, DEY, EOR, INC, INX, INY, JML, JMP,
    JSL, JSR, LDA, LDX, LDY, LSR, MVN, MVP, NOP, ORA, PEA, PEI, PER, PHA, PHB, PHD,
    PHK, PHP, PHX, PHY, PLA, PLB, PLD, PLP, PLX, PLY, REP, ROL, ROR, RTI, RTL, RTS,
    SBC, SEC, SED, SEI, SEP, STA, STP, STX, STY, STZ, TAX, TAY, TCD, TCS, TDC, TRB,
    // XCE must stay last, because the size check below counts up to it.
    TSB, TSC, TSX, TXA, TXS, TXY, TYA, TYX, WAI, WDM, XBA, XCE,
};

// Indexed by static_cast<int>(Mnemonic), as formatInstruction does.
inline constexpr const char* kMnemonicNames[] = {
    "ADC", "AND", "ASL", "BCC", "BCS", "BEQ", "BIT", "BMI", "BNE", "BPL", "BRA", "BRK", "BRL", "BVC", "BVS", "CLC",
    "CLD", "CLI", "CLV", "CMP", "COP", "CPX", "CPY", "DEC", "DEX", "DEY", "EOR", "INC", "INX", "INY", "JML", "JMP",
    "JSL", "JSR", "LDA", "LDX", "LDY", "LSR", "MVN", "MVP", "NOP", "ORA", "PEA", "PEI", "PER", "PHA", "PHB", "PHD",
    "PHK", "PHP", "PHX", "PHY", "PLA", "PLB", "PLD", "PLP", "PLX", "PLY", "REP", "ROL", "ROR", "RTI", "RTL", "RTS",
    "SBC", "SEC", "SED", "SEI", "SEP", "STA", "STP", "STX", "STY", "STZ", "TAX", "TAY", "TCD", "TCS", "TDC", "TRB",
    "TSB", "TSC", "TSX", "TXA", "TXS", "TXY", "TYA", "TYX", "WAI", "WDM", "XBA", "XCE",
};
// Catches a missing or extra name, but not two names swapped.
static_assert(sizeof kMnemonicNames / sizeof kMnemonicNames[0] == static_cast<int>(Mnemonic::XCE) + 1);

// The mode sets the instruction's length through instructionLength, and how formatInstruction
// writes the operand.
enum class Mode : std::uint8_t {
    // One byte, no operand.
    Implied,                // NOP
    // One byte; written with " A" after the mnemonic.
    Accumulator,            // ASL A
    // Two bytes when M is set, three when it is clear.
    ImmediateM,             // LDA #$12 or #$1234: as wide as the accumulator (flag M)
    // Two bytes when X is set, three when it is clear.
    ImmediateX,             // LDX #$12 or #$1234: as wide as the index registers (flag X)
    // Always two bytes whatever the flags. The operand of REP and SEP is what flagsAfter reads.
    Immediate8,             // REP #$30, and the signature byte of BRK, COP and WDM
    // The direct-page modes from here through DirectIndirectLongY are two bytes long.
    Direct,                 // $12
    DirectX,                // $12,X
    DirectY,                // $12,Y
    DirectIndirect,         // ($12)
    DirectXIndirect,        // ($12,X)
    DirectIndirectY,        // ($12),Y
    DirectIndirectLong,     // [$12]
    DirectIndirectLongY,    // [$12],Y
    // The absolute modes are three bytes long and print four digits.
    Absolute,               // $1234
    AbsoluteX,              // $1234,X
    AbsoluteY,              // $1234,Y
    // Four bytes long, with six digits printed.
    AbsoluteLong,           // $123456
    AbsoluteLongX,          // $123456,X
    AbsoluteIndirect,       // ($1234)
    AbsoluteXIndirect,      // ($1234,X)
    AbsoluteIndirectLong,   // [$1234]
    // The stack-relative modes are two bytes long and always print two digits.
    StackRelative,          // $12,S
    StackRelativeIndirectY, // ($12,S),Y
    // Two bytes long; relativeTarget keeps the target within the bank.
    Relative,               // one signed byte from the next instruction
    // Three bytes long; the operand is read as a signed 16-bit value. PER uses it too.
    RelativeLong,           // two signed bytes from the next instruction
    // Three bytes long; formatInstruction prints the high operand byte first.
    BlockMove,              // MVN $source,$destination (the destination bank comes first in memory)
};

// One row of kOpcodes. Lengths are not stored, because for ImmediateM and ImmediateX they depend
// on the flags at the time.
struct Opcode {
    Mnemonic mnemonic;
    // decode indexes kOpcodes with the opcode byte itself. The table is declared with 256 rows, so
    // any byte finds a row.
    Mode mode;
};

namespace table {
using enum Mnemonic;
using enum Mode;

// Indexed by opcode, sixteen to a line: 0x00-0x0F, 0x10-0x1F, ...
inline constexpr Opcode kOpcodes[256] = {
    {BRK, Immediate8}, {ORA, DirectXIndirect}, {COP, Immediate8}, {ORA, StackRelative},
    {TSB, Direct}, {ORA, Direct}, {ASL, Direct}, {ORA, DirectIndirectLong},
    {PHP, Implied}, {ORA, ImmediateM}, {ASL, Accumulator}, {PHD, Implied},
    {TSB, Absolute}, {ORA, Absolute}, {ASL, Absolute}, {ORA, AbsoluteLong},

    {BPL, Relative}, {ORA, DirectIndirectY}, {ORA, DirectIndirect}, {ORA, StackRelativeIndirectY},
    {TRB, Direct}, {ORA, DirectX}, {ASL, DirectX}, {ORA, DirectIndirectLongY},
    {CLC, Implied}, {ORA, AbsoluteY}, {INC, Accumulator}, {TCS, Implied},
    {TRB, Absolute}, {ORA, AbsoluteX}, {ASL, AbsoluteX}, {ORA, AbsoluteLongX},

    {JSR, Absolute}, {AND, DirectXIndirect}, {JSL, AbsoluteLong}, {AND, StackRelative},
    {BIT, Direct}, {AND, Direct}, {ROL, Direct}, {AND, DirectIndirectLong},
    {PLP, Implied}, {AND, ImmediateM}, {ROL, Accumulator}, {PLD, Implied},
    {BIT, Absolute}, {AND, Absolute}, {ROL, Absolute}, {AND, AbsoluteLong},

    {BMI, Relative}, {AND, DirectIndirectY}, {AND, DirectIndirect}, {AND, StackRelativeIndirectY},
    {BIT, DirectX}, {AND, DirectX}, {ROL, DirectX}, {AND, DirectIndirectLongY},
    {SEC, Implied}, {AND, AbsoluteY}, {DEC, Accumulator}, {TSC, Implied},
    {BIT, AbsoluteX}, {AND, AbsoluteX}, {ROL, AbsoluteX}, {AND, AbsoluteLongX},

    {RTI, Implied}, {EOR, DirectXIndirect}, {WDM, Immediate8}, {EOR, StackRelative},
    {MVP, BlockMove}, {EOR, Direct}, {LSR, Direct}, {EOR, DirectIndirectLong},
    {PHA, Implied}, {EOR, ImmediateM}, {LSR, Accumulator}, {PHK, Implied},
    {JMP, Absolute}, {EOR, Absolute}, {LSR, Absolute}, {EOR, AbsoluteLong},

    {BVC, Relative}, {EOR, DirectIndirectY}, {EOR, DirectIndirect}, {EOR, StackRelativeIndirectY},
    {MVN, BlockMove}, {EOR, DirectX}, {LSR, DirectX}, {EOR, DirectIndirectLongY},
    {CLI, Implied}, {EOR, AbsoluteY}, {PHY, Implied}, {TCD, Implied},
    {JML, AbsoluteLong}, {EOR, AbsoluteX}, {LSR, AbsoluteX}, {EOR, AbsoluteLongX},

    {RTS, Implied}, {ADC, DirectXIndirect}, {PER, RelativeLong}, {ADC, StackRelative},
    {STZ, Direct}, {ADC, Direct}, {ROR, Direct}, {ADC, DirectIndirectLong},
    {PLA, Implied}, {ADC, ImmediateM}, {ROR, Accumulator}, {RTL, Implied},
    {JMP, AbsoluteIndirect}, {ADC, Absolute}, {ROR, Absolute}, {ADC, AbsoluteLong},

    {BVS, Relative}, {ADC, DirectIndirectY}, {ADC, DirectIndirect}, {ADC, StackRelativeIndirectY},
    {STZ, DirectX}, {ADC, DirectX}, {ROR, DirectX}, {ADC, DirectIndirectLongY},
    {SEI, Implied}, {ADC, AbsoluteY}, {PLY, Implied}, {TDC, Implied},
    {JMP, AbsoluteXIndirect}, {ADC, AbsoluteX}, {ROR, AbsoluteX}, {ADC, AbsoluteLongX},

    {BRA, Relative}, {STA, DirectXIndirect}, {BRL, RelativeLong}, {STA, StackRelative},
    {STY, Direct}, {STA, Direct}, {STX, Direct}, {STA, DirectIndirectLong},
    {DEY, Implied}, {BIT, ImmediateM}, {TXA, Implied}, {PHB, Implied},
    {STY, Absolute}, {STA, Absolute}, {STX, Absolute}, {STA, AbsoluteLong},

    {BCC, Relative}, {STA, DirectIndirectY}, {STA, DirectIndirect}, {STA, StackRelativeIndirectY},
    {STY, DirectX}, {STA, DirectX}, {STX, DirectY}, {STA, DirectIndirectLongY},
    {TYA, Implied}, {STA, AbsoluteY}, {TXS, Implied}, {TXY, Implied},
    {STZ, Absolute}, {STA, AbsoluteX}, {STZ, AbsoluteX}, {STA, AbsoluteLongX},

    {LDY, ImmediateX}, {LDA, DirectXIndirect}, {LDX, ImmediateX}, {LDA, StackRelative},
    {LDY, Direct}, {LDA, Direct}, {LDX, Direct}, {LDA, DirectIndirectLong},
    {TAY, Implied}, {LDA, ImmediateM}, {TAX, Implied}, {PLB, Implied},
    {LDY, Absolute}, {LDA, Absolute}, {LDX, Absolute}, {LDA, AbsoluteLong},

    {BCS, Relative}, {LDA, DirectIndirectY}, {LDA, DirectIndirect}, {LDA, StackRelativeIndirectY},
    {LDY, DirectX}, {LDA, DirectX}, {LDX, DirectY}, {LDA, DirectIndirectLongY},
    {CLV, Implied}, {LDA, AbsoluteY}, {TSX, Implied}, {TYX, Implied},
    {LDY, AbsoluteX}, {LDA, AbsoluteX}, {LDX, AbsoluteY}, {LDA, AbsoluteLongX},

    {CPY, ImmediateX}, {CMP, DirectXIndirect}, {REP, Immediate8}, {CMP, StackRelative},
    {CPY, Direct}, {CMP, Direct}, {DEC, Direct}, {CMP, DirectIndirectLong},
    {INY, Implied}, {CMP, ImmediateM}, {DEX, Implied}, {WAI, Implied},
    {CPY, Absolute}, {CMP, Absolute}, {DEC, Absolute}, {CMP, AbsoluteLong},

    {BNE, Relative}, {CMP, DirectIndirectY}, {CMP, DirectIndirect}, {CMP, StackRelativeIndirectY},
    {PEI, DirectIndirect}, {CMP, DirectX}, {DEC, DirectX}, {CMP, DirectIndirectLongY},
    {CLD, Implied}, {CMP, AbsoluteY}, {PHX, Implied}, {STP, Implied},
    {JML, AbsoluteIndirectLong}, {CMP, AbsoluteX}, {DEC, AbsoluteX}, {CMP, AbsoluteLongX},

    {CPX, ImmediateX}, {SBC, DirectXIndirect}, {SEP, Immediate8}, {SBC, StackRelative},
    {CPX, Direct}, {SBC, Direct}, {INC, Direct}, {SBC, DirectIndirectLong},
    {INX, Implied}, {SBC, ImmediateM}, {NOP, Implied}, {XBA, Implied},
    {CPX, Absolute}, {SBC, Absolute}, {INC, Absolute}, {SBC, AbsoluteLong},

    {BEQ, Relative}, {SBC, DirectIndirectY}, {SBC, DirectIndirect}, {SBC, StackRelativeIndirectY},
    {PEA, Absolute}, {SBC, DirectX}, {INC, DirectX}, {SBC, DirectIndirectLongY},
    {SED, Implied}, {SBC, AbsoluteY}, {PLX, Implied}, {XCE, Implied},
    {JSR, AbsoluteXIndirect}, {SBC, AbsoluteX}, {INC, AbsoluteX}, {SBC, AbsoluteLongX},
};
} // namespace table

using table::kOpcodes;

} // namespace tevrin::cpu

#endif // TEVRIN_CPU_OPCODES_H
