// SPDX-License-Identifier: MIT
#pragma once

// The 65C816's encodings, every instruction in every addressing mode, as a
// CPU manual lists them, grouped by instruction. The scan tests pick
// instructions from here by name and mode, and the decoder's opcode table is
// checked against it, so that both are checked against the processor, not
// against a copy of themselves.

#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tevrin::testing {

// One row of the table: a mnemonic, an addressing-mode name, and the opcode byte. Lookups compare
// both strings exactly, so a mode such as "(direct,X)" or "absolute long,X" must be spelled
// character for character as written here.
struct Encoding {
    // An upper-case mnemonic held as a pointer to a string literal. Literals last for the whole
    // program, so the pointers in the static table stay valid.
    const char* instruction;
    // Mode names are shared across instructions. "signature" marks BRK, COP and WDM, "block move"
    // marks MVN and MVP, and "relative long" marks BRL and PER.
    const char* mode;
    // The byte the processor fetches first. Operand bytes are not part of a row.
    std::uint8_t opcode;
};

// Builds the table once, on the first call, as a function-local static. C++ initializes such a
// static once, even with several threads. Callers get a const reference and never copy the vector.
// The rows are grouped by instruction only for reading; opcodesOf searches every row, so their
// order does not change any result.
inline const std::vector<Encoding>& opcodeMap()
{
    // Each instruction's rows list every mode it has. So a test that picks by instruction and mode
    // draws on the processor's encodings rather than on the decoder's table.
    static const std::vector<Encoding> map = {
        // The instructions with the eight classic group-one modes and the 65C816's six new ones.
        {"ADC", "(direct,X)", 0x61}, {"ADC", "stack,S", 0x63}, {"ADC", "direct", 0x65}, {"ADC", "[direct]", 0x67},
        {"ADC", "immediate", 0x69}, {"ADC", "absolute", 0x6D}, {"ADC", "absolute long", 0x6F},
        {"ADC", "(direct),Y", 0x71}, {"ADC", "(direct)", 0x72}, {"ADC", "(stack,S),Y", 0x73}, {"ADC", "direct,X", 0x75},
        {"ADC", "[direct],Y", 0x77}, {"ADC", "absolute,Y", 0x79}, {"ADC", "absolute,X", 0x7D},
        {"ADC", "absolute long,X", 0x7F},
        {"AND", "(direct,X)", 0x21}, {"AND", "stack,S", 0x23}, {"AND", "direct", 0x25}, {"AND", "[direct]", 0x27},
        {"AND", "immediate", 0x29}, {"AND", "absolute", 0x2D}, {"AND", "absolute long", 0x2F},
        {"AND", "(direct),Y", 0x31}, {"AND", "(direct)", 0x32}, {"AND", "(stack,S),Y", 0x33}, {"AND", "direct,X", 0x35},
        {"AND", "[direct],Y", 0x37}, {"AND", "absolute,Y", 0x39}, {"AND", "absolute,X", 0x3D},
        {"AND", "absolute long,X", 0x3F},
        {"CMP", "immediate", 0xC9}, {"CMP", "direct", 0xC5}, {"CMP", "direct,X", 0xD5}, {"CMP", "absolute", 0xCD},
        {"CMP", "absolute,X", 0xDD}, {"CMP", "absolute,Y", 0xD9}, {"CMP", "absolute long", 0xCF},
        {"CMP", "absolute long,X", 0xDF}, {"CMP", "(direct)", 0xD2}, {"CMP", "(direct,X)", 0xC1},
        {"CMP", "(direct),Y", 0xD1}, {"CMP", "[direct]", 0xC7}, {"CMP", "[direct],Y", 0xD7},
        {"CMP", "stack,S", 0xC3}, {"CMP", "(stack,S),Y", 0xD3},
        {"EOR", "(direct,X)", 0x41}, {"EOR", "stack,S", 0x43}, {"EOR", "direct", 0x45}, {"EOR", "[direct]", 0x47},
        {"EOR", "immediate", 0x49}, {"EOR", "absolute", 0x4D}, {"EOR", "absolute long", 0x4F},
        {"EOR", "(direct),Y", 0x51}, {"EOR", "(direct)", 0x52}, {"EOR", "(stack,S),Y", 0x53}, {"EOR", "direct,X", 0x55},
        {"EOR", "[direct],Y", 0x57}, {"EOR", "absolute,Y", 0x59}, {"EOR", "absolute,X", 0x5D},
        {"EOR", "absolute long,X", 0x5F},
        {"LDA", "immediate", 0xA9}, {"LDA", "direct", 0xA5}, {"LDA", "direct,X", 0xB5}, {"LDA", "absolute", 0xAD},
        {"LDA", "absolute,X", 0xBD}, {"LDA", "absolute,Y", 0xB9}, {"LDA", "absolute long", 0xAF},
        {"LDA", "absolute long,X", 0xBF}, {"LDA", "(direct)", 0xB2}, {"LDA", "(direct,X)", 0xA1},
        {"LDA", "(direct),Y", 0xB1}, {"LDA", "[direct]", 0xA7}, {"LDA", "[direct],Y", 0xB7},
        {"LDA", "stack,S", 0xA3}, {"LDA", "(stack,S),Y", 0xB3},
        {"ORA", "(direct,X)", 0x01}, {"ORA", "stack,S", 0x03}, {"ORA", "direct", 0x05}, {"ORA", "[direct]", 0x07},
        {"ORA", "immediate", 0x09}, {"ORA", "absolute", 0x0D}, {"ORA", "absolute long", 0x0F},
        {"ORA", "(direct),Y", 0x11}, {"ORA", "(direct)", 0x12}, {"ORA", "(stack,S),Y", 0x13}, {"ORA", "direct,X", 0x15},
        {"ORA", "[direct],Y", 0x17}, {"ORA", "absolute,Y", 0x19}, {"ORA", "absolute,X", 0x1D},
        {"ORA", "absolute long,X", 0x1F},
        {"SBC", "(direct,X)", 0xE1}, {"SBC", "stack,S", 0xE3}, {"SBC", "direct", 0xE5}, {"SBC", "[direct]", 0xE7},
        {"SBC", "immediate", 0xE9}, {"SBC", "absolute", 0xED}, {"SBC", "absolute long", 0xEF},
        {"SBC", "(direct),Y", 0xF1}, {"SBC", "(direct)", 0xF2}, {"SBC", "(stack,S),Y", 0xF3}, {"SBC", "direct,X", 0xF5},
        {"SBC", "[direct],Y", 0xF7}, {"SBC", "absolute,Y", 0xF9}, {"SBC", "absolute,X", 0xFD},
        {"SBC", "absolute long,X", 0xFF},
        {"STA", "direct", 0x85}, {"STA", "direct,X", 0x95}, {"STA", "absolute", 0x8D}, {"STA", "absolute,X", 0x9D},
        {"STA", "absolute,Y", 0x99}, {"STA", "absolute long", 0x8F}, {"STA", "absolute long,X", 0x9F},
        {"STA", "(direct)", 0x92}, {"STA", "(direct,X)", 0x81}, {"STA", "(direct),Y", 0x91}, {"STA", "[direct]", 0x87},
        {"STA", "[direct],Y", 0x97}, {"STA", "stack,S", 0x83}, {"STA", "(stack,S),Y", 0x93},

        // Shifts, rotates, increments and decrements: on A or on memory.
        {"ASL", "accumulator", 0x0A}, {"ASL", "direct", 0x06}, {"ASL", "absolute", 0x0E}, {"ASL", "direct,X", 0x16},
        {"ASL", "absolute,X", 0x1E},
        {"LSR", "accumulator", 0x4A}, {"LSR", "direct", 0x46}, {"LSR", "absolute", 0x4E}, {"LSR", "direct,X", 0x56},
        {"LSR", "absolute,X", 0x5E},
        {"ROL", "accumulator", 0x2A}, {"ROL", "direct", 0x26}, {"ROL", "absolute", 0x2E}, {"ROL", "direct,X", 0x36},
        {"ROL", "absolute,X", 0x3E},
        {"ROR", "accumulator", 0x6A}, {"ROR", "direct", 0x66}, {"ROR", "absolute", 0x6E}, {"ROR", "direct,X", 0x76},
        {"ROR", "absolute,X", 0x7E},
        {"INC", "accumulator", 0x1A}, {"INC", "direct", 0xE6}, {"INC", "absolute", 0xEE}, {"INC", "direct,X", 0xF6},
        {"INC", "absolute,X", 0xFE},
        {"DEC", "accumulator", 0x3A}, {"DEC", "direct", 0xC6}, {"DEC", "absolute", 0xCE}, {"DEC", "direct,X", 0xD6},
        {"DEC", "absolute,X", 0xDE},

        // Index registers, bit tests and zero stores.
        {"LDX", "immediate", 0xA2}, {"LDX", "direct", 0xA6}, {"LDX", "direct,Y", 0xB6}, {"LDX", "absolute", 0xAE},
        {"LDX", "absolute,Y", 0xBE},
        {"LDY", "immediate", 0xA0}, {"LDY", "direct", 0xA4}, {"LDY", "direct,X", 0xB4}, {"LDY", "absolute", 0xAC},
        {"LDY", "absolute,X", 0xBC},
        {"STX", "direct", 0x86}, {"STX", "direct,Y", 0x96}, {"STX", "absolute", 0x8E},
        {"STY", "direct", 0x84}, {"STY", "direct,X", 0x94}, {"STY", "absolute", 0x8C},
        {"STZ", "direct", 0x64}, {"STZ", "direct,X", 0x74}, {"STZ", "absolute", 0x9C}, {"STZ", "absolute,X", 0x9E},
        {"CPX", "immediate", 0xE0}, {"CPX", "direct", 0xE4}, {"CPX", "absolute", 0xEC},
        {"CPY", "immediate", 0xC0}, {"CPY", "direct", 0xC4}, {"CPY", "absolute", 0xCC},
        {"BIT", "immediate", 0x89}, {"BIT", "direct", 0x24}, {"BIT", "absolute", 0x2C}, {"BIT", "direct,X", 0x34},
        {"BIT", "absolute,X", 0x3C},
        {"TSB", "direct", 0x04}, {"TSB", "absolute", 0x0C}, {"TRB", "direct", 0x14}, {"TRB", "absolute", 0x1C},

        // Branches, jumps, calls and returns.
        {"BPL", "relative", 0x10}, {"BMI", "relative", 0x30}, {"BVC", "relative", 0x50}, {"BVS", "relative", 0x70},
        {"BRA", "relative", 0x80}, {"BCC", "relative", 0x90}, {"BCS", "relative", 0xB0}, {"BNE", "relative", 0xD0},
        {"BEQ", "relative", 0xF0}, {"BRL", "relative long", 0x82},
        {"JMP", "absolute", 0x4C}, {"JMP", "(absolute)", 0x6C}, {"JMP", "(absolute,X)", 0x7C},
        {"JML", "absolute long", 0x5C}, {"JML", "[absolute]", 0xDC},
        {"JSR", "absolute", 0x20}, {"JSR", "(absolute,X)", 0xFC}, {"JSL", "absolute long", 0x22},
        {"RTS", "implied", 0x60}, {"RTL", "implied", 0x6B}, {"RTI", "implied", 0x40},
        {"BRK", "signature", 0x00}, {"COP", "signature", 0x02}, {"WDM", "signature", 0x42},

        // The stack.
        {"PHA", "implied", 0x48}, {"PHB", "implied", 0x8B}, {"PHD", "implied", 0x0B}, {"PHK", "implied", 0x4B},
        {"PHP", "implied", 0x08}, {"PHX", "implied", 0xDA}, {"PHY", "implied", 0x5A},
        {"PLA", "implied", 0x68}, {"PLB", "implied", 0xAB}, {"PLD", "implied", 0x2B}, {"PLP", "implied", 0x28},
        {"PLX", "implied", 0xFA}, {"PLY", "implied", 0x7A},
        {"PEA", "absolute", 0xF4}, {"PEI", "(direct)", 0xD4}, {"PER", "relative long", 0x62},

        // Registers and flags.
        {"TAX", "implied", 0xAA}, {"TAY", "implied", 0xA8}, {"TXA", "implied", 0x8A}, {"TYA", "implied", 0x98},
        {"TSX", "implied", 0xBA}, {"TXS", "implied", 0x9A}, {"TXY", "implied", 0x9B}, {"TYX", "implied", 0xBB},
        {"TCD", "implied", 0x5B}, {"TDC", "implied", 0x7B}, {"TCS", "implied", 0x1B}, {"TSC", "implied", 0x3B},
        {"XBA", "implied", 0xEB}, {"XCE", "implied", 0xFB},
        {"INX", "implied", 0xE8}, {"INY", "implied", 0xC8}, {"DEX", "implied", 0xCA}, {"DEY", "implied", 0x88},
        {"CLC", "implied", 0x18}, {"CLD", "implied", 0xD8}, {"CLI", "implied", 0x58}, {"CLV", "implied", 0xB8},
        {"SEC", "implied", 0x38}, {"SED", "implied", 0xF8}, {"SEI", "implied", 0x78},
        {"REP", "immediate", 0xC2}, {"SEP", "immediate", 0xE2},

        // Block moves, and the rest.
        {"MVN", "block move", 0x54}, {"MVP", "block move", 0x44},
        {"NOP", "implied", 0xEA}, {"WAI", "implied", 0xCB}, {"STP", "implied", 0xDB},
    };
    // The reference stays valid for the life of the program, so callers may keep it.
    return map;
}

// The opcodes of the named instructions, each given as {instruction, mode}.
inline std::set<int> opcodesOf(const std::vector<std::pair<std::string, std::string>>& picks)
{
    // A std::set keeps the opcodes sorted. A pick repeated in the list, or two picks naming the
    // same row, adds its opcode only once.
    std::set<int> opcodes;
    // Picks are handled one at a time. The result does not depend on their order.
    for (const auto& [instruction, mode] : picks) {
        // Records whether this pick matched any row, so that a pick matching nothing can be
        // reported.
        bool found = false;
        // The loop runs over the whole table without stopping at the first match. If a pair
        // appeared in two rows, both opcodes would be added.
        for (const Encoding& e : opcodeMap()) {
            // Comparing a std::string with a const char* compares contents. Case and spacing must
            // match, so {"lda", "absolute"} or {"LDA", "absolute long, X"} finds nothing.
            if (instruction == e.instruction && mode == e.mode) {
                // The byte is widened to int in the set, so 0xAD is stored as 173.
                opcodes.insert(e.opcode);
                found = true;
            }
        }
        // A misspelled pick throws with the pair in the message. A test then fails at once instead
        // of silently leaving an opcode out of its set and checking less than it claims.
        if (!found)
            throw std::invalid_argument("no such encoding: " + instruction + " " + mode);
    }
    // An empty list of picks gives an empty set.
    return opcodes;
}

// Immediate operands as wide as the accumulator (flag M), or as the index
// registers (flag X); every other immediate operand is one byte.
inline const std::set<std::string> kAccumulatorWidth = {"ORA", "AND", "EOR", "ADC", "BIT", "LDA", "CMP", "SBC"};
// LDX, LDY, CPX and CPY take a two-byte immediate when the processor's X flag is clear and a
// one-byte immediate when it is set. The accumulator list includes BIT immediate, 0x89, alongside
// the group-one instructions. REP and SEP, listed as "immediate" in the table, are in neither set,
// so their operand counts as one byte.
inline const std::set<std::string> kIndexWidth = {"LDX", "LDY", "CPX", "CPY"};

} // namespace tevrin::testing
