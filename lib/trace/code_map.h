// SPDX-License-Identifier: MIT
#ifndef TEVRIN_TRACE_CODE_MAP_H
#define TEVRIN_TRACE_CODE_MAP_H

// What tracing a program from its vectors found: for every ROM byte, the
// flags a debugger's code/data log holds, and where instructions start with
// the register widths they are reached with.

#include <cstddef>
#include <cstdint>

#include "lib/trace/cartridge.h"

namespace tevrin::trace {

// The flags of each ROM byte, with the bit values of debuggers' code/data logs.
inline constexpr std::uint8_t kCode = 0x01;       // every byte of a reached instruction
inline constexpr std::uint8_t kJumpTarget = 0x04; // where a jump or branch leads
inline constexpr std::uint8_t kSubEntry = 0x08;   // where a vector or a call leads
inline constexpr std::uint8_t kIndex8 = 0x10;     // on an opcode: X is 8 bits (as cpu::kFlagX)
inline constexpr std::uint8_t kAccumulator8 = 0x20; // on an opcode: M is 8 bits (as cpu::kFlagM)

// The vectors of the internal header, in the order they are traced.
enum class Vector : std::uint8_t {
    EmulationReset, EmulationNmi, EmulationIrqBrk, EmulationCop,
    NativeNmi, NativeIrq, NativeBrk, NativeCop, NativeAbort,
};
inline constexpr std::size_t kVectorCount = 9;

// "RESET", "NMI (native)", ...
const char* vectorName(Vector vector);

// What is known of an instruction start, beyond the flags.
inline constexpr std::uint8_t kStart = 0x01;         // an instruction starts here
inline constexpr std::uint8_t kWidthMKnown = 0x02;   // M is the same on every path here
inline constexpr std::uint8_t kWidthXKnown = 0x04;   // X is the same on every path here
inline constexpr std::uint8_t kWidthsStopped = 0x08; // its length hangs on a width that is not known: not followed
inline constexpr std::uint8_t kOverlaps = 0x10;      // it would cover another instruction's start: not followed
// The tracer's own marks while it works; none is left after it.
inline constexpr std::uint8_t kReadAheadStart = 0x20;  // reading ahead, a way leads here
inline constexpr std::uint8_t kReadAheadInside = 0x40; // reading ahead, inside an instruction read

struct TracedVector {
    Vector vector;
    std::uint32_t address; // where it leads, in bank 0
};

struct CodeMap {
    RomMap map = RomMap::Unknown;
    std::size_t size = 0;
    std::uint8_t* flags = nullptr; // size bytes
    std::uint8_t* starts = nullptr; // size bytes: kStart and the others
    TracedVector vectors[kVectorCount] = {};
    std::size_t vectorCount = 0;
    std::uint64_t instructions = 0;
    std::uint64_t bytes = 0;
    std::uint64_t widthsUnknown = 0; // instructions not followed because a width was not known
    // What the vectors lead to may not be a program at all: random bytes
    // read as code keep running into WDM and STP, which programs hardly
    // hold, and hardly ever store to the console's registers. Then nothing is
    // taken as reached (the counts above are 0), and these say what the
    // tracer met.
    bool readsAsProgram = true;
    std::uint64_t instructionsMet = 0; // reached, program or not
    std::uint64_t stopsMet = 0;        // of them, WDM and STP
    std::size_t registersMet = 0;      // registers of $2100-$21FF and $4200-$43FF they store to

    CodeMap() = default;
    CodeMap(const CodeMap&) = delete;
    CodeMap& operator=(const CodeMap&) = delete;
    ~CodeMap();

    bool isStart(std::uint64_t offset) const { return offset < size && (starts[offset] & kStart) != 0; }
    bool isCode(std::uint64_t offset) const { return offset < size && (flags[offset] & kCode) != 0; }
    // The widths an instruction starting here is reached with, as M and X bits (set: 8 bits), when both are known.
    bool widthsAt(std::uint64_t offset, std::uint8_t& widths) const;
};

// The largest image traced: the 65C816 addresses no more ROM than this.
inline constexpr std::size_t kLargestTraced = std::size_t{16} << 20;

// Traces the program from the vectors of its internal header. False, with
// nothing traced, when the image is larger than kLargestTraced, has no valid
// internal header, or memory runs out.
bool trace(const std::uint8_t* rom, std::size_t size, CodeMap& out);

} // namespace tevrin::trace

#endif // TEVRIN_TRACE_CODE_MAP_H
