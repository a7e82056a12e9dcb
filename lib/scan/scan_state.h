// SPDX-License-Identifier: MIT
#ifndef TEVRIN_SCAN_SCAN_STATE_H
#define TEVRIN_SCAN_SCAN_STATE_H

#include <array>
#include <cstdint>
#include <initializer_list>

namespace tevrin::core {

// One enumeration for both scanners: the fix scan uses the first four states,
// the speed-hack scan the last four.
enum class ScanState : std::uint16_t {
    FIND_SPC,
    FOUND_SPC_OP,
    FOUND_0x4X,
    FOUND_0x21,
    FIND_VBLANK,
    FOUND_POTENTIAL_OP,
    FOUND_0x10,
    FOUND_0x42,
};

// Non-branch bytes seen since the window opened. It is 16 bits wide and wraps,
// so a range of 32767 or more never closes the window.
using WindowCounter = std::int16_t;

// A 256-entry membership table, indexed by byte value.
using OpcodeTable = std::array<bool, 256>;

constexpr OpcodeTable makeOpcodeTable(std::initializer_list<std::uint8_t> opcodes)
{
    OpcodeTable table{};
    for (const std::uint8_t opcode : opcodes)
        table[opcode] = true;
    return table;
}

} // namespace tevrin::core

#endif // TEVRIN_SCAN_SCAN_STATE_H
