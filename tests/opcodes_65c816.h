/*
 * Holds a fixed table of 65C816 instruction, addressing-mode and opcode rows, and a lookup that
 * turns a list of name and mode picks into a sorted set of opcodes, throwing on any pick that no
 * row matches.
 */
#pragma once

// The 65C816's encodings for the instructions the scans are about, every
// addressing mode of each, as a CPU manual lists them. The scan tests pick
// instructions from here by name and mode, so that an opcode table in the
// scanner is checked against the processor, not against a copy of itself.

#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tevrin::testing {

// One row of the table. opcodesOf matches instruction and mode as exact, case-sensitive text, so a
// mode must be spelled as the table spells it, such as "absolute long,X" or "(stack,S),Y".
struct Encoding {
    const char* instruction;
    const char* mode;
    std::uint8_t opcode;
};

inline const std::vector<Encoding>& opcodeMap()
{
    // Built once, on the first call, as a function-local static and returned by reference, so
    // every caller sees the same table for the rest of the program.
    static const std::vector<Encoding> map = {
        {"LDA", "immediate", 0xA9}, {"LDA", "direct", 0xA5}, {"LDA", "direct,X", 0xB5}, {"LDA", "absolute", 0xAD},
        {"LDA", "absolute,X", 0xBD}, {"LDA", "absolute,Y", 0xB9}, {"LDA", "absolute long", 0xAF},
        {"LDA", "absolute long,X", 0xBF}, {"LDA", "(direct)", 0xB2}, {"LDA", "(direct,X)", 0xA1},
        {"LDA", "(direct),Y", 0xB1}, {"LDA", "[direct]", 0xA7}, {"LDA", "[direct],Y", 0xB7},
        {"LDA", "stack,S", 0xA3}, {"LDA", "(stack,S),Y", 0xB3},
        {"LDX", "immediate", 0xA2}, {"LDX", "direct", 0xA6}, {"LDX", "direct,Y", 0xB6}, {"LDX", "absolute", 0xAE},
        {"LDX", "absolute,Y", 0xBE},
        {"LDY", "immediate", 0xA0}, {"LDY", "direct", 0xA4}, {"LDY", "direct,X", 0xB4}, {"LDY", "absolute", 0xAC},
        {"LDY", "absolute,X", 0xBC},
        {"STA", "direct", 0x85}, {"STA", "direct,X", 0x95}, {"STA", "absolute", 0x8D}, {"STA", "absolute,X", 0x9D},
        {"STA", "absolute,Y", 0x99}, {"STA", "absolute long", 0x8F}, {"STA", "absolute long,X", 0x9F},
        {"STA", "(direct)", 0x92}, {"STA", "(direct,X)", 0x81}, {"STA", "(direct),Y", 0x91}, {"STA", "[direct]", 0x87},
        {"STA", "[direct],Y", 0x97}, {"STA", "stack,S", 0x83}, {"STA", "(stack,S),Y", 0x93},
        {"STX", "direct", 0x86}, {"STX", "direct,Y", 0x96}, {"STX", "absolute", 0x8E},
        {"STY", "direct", 0x84}, {"STY", "direct,X", 0x94}, {"STY", "absolute", 0x8C},
        {"STZ", "direct", 0x64}, {"STZ", "direct,X", 0x74}, {"STZ", "absolute", 0x9C}, {"STZ", "absolute,X", 0x9E},
        {"CMP", "immediate", 0xC9}, {"CMP", "direct", 0xC5}, {"CMP", "direct,X", 0xD5}, {"CMP", "absolute", 0xCD},
        {"CMP", "absolute,X", 0xDD}, {"CMP", "absolute,Y", 0xD9}, {"CMP", "absolute long", 0xCF},
        {"CMP", "absolute long,X", 0xDF}, {"CMP", "(direct)", 0xD2}, {"CMP", "(direct,X)", 0xC1},
        {"CMP", "(direct),Y", 0xD1}, {"CMP", "[direct]", 0xC7}, {"CMP", "[direct],Y", 0xD7},
        {"CMP", "stack,S", 0xC3}, {"CMP", "(stack,S),Y", 0xD3},
        {"CPX", "immediate", 0xE0}, {"CPX", "direct", 0xE4}, {"CPX", "absolute", 0xEC},
        {"CPY", "immediate", 0xC0}, {"CPY", "direct", 0xC4}, {"CPY", "absolute", 0xCC},
        {"BIT", "immediate", 0x89}, {"BIT", "absolute", 0x2C},
        {"BPL", "relative", 0x10}, {"BMI", "relative", 0x30}, {"BVC", "relative", 0x50}, {"BVS", "relative", 0x70},
        {"BRA", "relative", 0x80}, {"BCC", "relative", 0x90}, {"BCS", "relative", 0xB0}, {"BNE", "relative", 0xD0},
        {"BEQ", "relative", 0xF0}, {"BRL", "relative long", 0x82},
    };
    return map;
}

// The opcodes of the named instructions, each given as {instruction, mode}.
inline std::set<int> opcodesOf(const std::vector<std::pair<std::string, std::string>>& picks)
{
    std::set<int> opcodes;
    for (const auto& [instruction, mode] : picks) {
        // Every pick must hit at least one row. found records a hit across the whole table, since
        // the inner loop does not stop at the first match.
        bool found = false;
        for (const Encoding& e : opcodeMap()) {
            if (instruction == e.instruction && mode == e.mode) {
                // The set keeps opcodes in ascending order and drops repeats: picking
                // {"BIT","absolute"} and {"BIT","immediate"} yields {0x2C, 0x89} in either pick
                // order.
                opcodes.insert(e.opcode);
                found = true;
            }
        }
        // A misspelled instruction or mode throws rather than quietly giving fewer opcodes, so a
        // test cannot pass on a short or empty set.
        if (!found)
            throw std::invalid_argument("no such encoding: " + instruction + " " + mode);
    }
    return opcodes;
}

} // namespace tevrin::testing
