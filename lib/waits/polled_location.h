// SPDX-License-Identifier: MIT
#ifndef TEVRIN_WAITS_POLLED_LOCATION_H
#define TEVRIN_WAITS_POLLED_LOCATION_H

// What an instruction reads, as far as waiting for it goes: a location that
// only something outside a loop changes (RAM, the CPU's status registers, the
// joypads), one that a wait loop must leave alone (the sound ports, a
// coprocessor, registers whose reads move something), or one it cannot be
// waiting for (ROM, registers nothing outside changes, what a pointer points to).

#include <cstdint>

#include "lib/cpu/decoder.h"

namespace tevrin::waits {

// In the order the finder names a loop by its reads: the later, the stronger.
enum class Location : std::uint8_t {
    None,        // no memory read: an immediate, a register
    Other,       // ROM, cartridge RAM, the math unit, registers nothing outside changes
    Unknown,     // through a pointer or the stack: where it leads is not known
    Ram,         // direct page, $0000-$1FFF, banks $7E-$7F
    Joypads,     // $4218-$421F
    Status4211,  // TIMEUP
    Status4210,  // RDNMI
    Status4212,  // HVBJOY
    SoundPorts,  // $2140-$217F
    Coprocessor, // $2200-$23FF, $3000-$3FFF, $4800-$4FFF, $6000-$7FFF of the system banks
    Moving,      // reads that move something: $2134-$213F, $2180, $4016-$4017
};

// True for what a wait loop may be waiting for: something outside it changes it.
constexpr bool changesFromOutside(Location location)
{
    return location >= Location::Ram;
}

// The location the instruction reads, under these widths (a 16-bit read takes
// the next byte too, and is named by the stronger of the two).
Location readLocation(const cpu::Instruction& instruction, std::uint8_t flags);

} // namespace tevrin::waits

#endif // TEVRIN_WAITS_POLLED_LOCATION_H
