// SPDX-License-Identifier: MIT
// The code map: tracing an image from the vectors of its internal header,
// and what the map holds afterwards.

#include <cstdlib>
#include <cstring>
#include <optional>
#include <iterator>

#include "lib/trace/tracer.h"

namespace tevrin::trace {
namespace {

struct VectorPlace {
    Vector vector;
    std::uint16_t address; // in bank 0
    bool emulation;
};

constexpr VectorPlace kVectorPlaces[] = {
    {Vector::EmulationReset, 0xFFFC, true},
    {Vector::EmulationNmi, 0xFFFA, true},
    {Vector::EmulationIrqBrk, 0xFFFE, true},
    {Vector::EmulationCop, 0xFFF4, true},
    {Vector::NativeNmi, 0xFFEA, false},
    {Vector::NativeIrq, 0xFFEE, false},
    {Vector::NativeBrk, 0xFFE6, false},
    {Vector::NativeCop, 0xFFE4, false},
    {Vector::NativeAbort, 0xFFE8, false},
};
static_assert(std::size(kVectorPlaces) == kVectorCount);

// What the vectors lead to may be random bytes rather than a program. Read
// as code, random bytes hold a WDM or an STP every 128 instructions, which a
// program hardly ever runs into; and they almost never store to the
// console's registers ($2100-$21FF, $4200-$43FF), which every program sets up
// (those of the shared corpus, 22 and more each). Either way, nothing in the
// map is taken as reached, so that nothing there is taken for a wait loop.
constexpr std::uint64_t kStopsPerProgram = 512;
constexpr std::uint64_t kFewStops = 4;
constexpr std::size_t kFewestRegisters = 3;

void doubt(CodeMap& map, std::size_t registersStored)
{
    map.instructionsMet = map.instructions;
    map.registersMet = registersStored;
    const bool stops = map.stopsMet > kFewStops && map.stopsMet * kStopsPerProgram > map.instructionsMet;
    if (!stops && map.registersMet >= kFewestRegisters)
        return;
    map.readsAsProgram = false;
    std::memset(map.flags, 0, map.size);
    std::memset(map.starts, 0, map.size);
    map.instructions = map.bytes = map.widthsUnknown = 0;
}

} // namespace

const char* vectorName(Vector vector)
{
    constexpr const char* kNames[] = {"RESET", "NMI (emulation)", "IRQ/BRK (emulation)", "COP (emulation)",
        "NMI", "IRQ", "BRK", "COP", "ABORT"};
    static_assert(std::size(kNames) == kVectorCount);
    return kNames[static_cast<int>(vector)];
}

CodeMap::~CodeMap()
{
    std::free(flags);
    std::free(starts);
}

bool CodeMap::widthsAt(std::uint64_t offset, std::uint8_t& widths) const
{
    if (!isStart(offset) || (starts[offset] & (kWidthMKnown | kWidthXKnown)) != (kWidthMKnown | kWidthXKnown))
        return false;
    widths = flags[offset] & (kAccumulator8 | kIndex8);
    return true;
}

bool trace(const std::uint8_t* rom, std::size_t size, CodeMap& out)
{
    if (rom == nullptr || size == 0 || size > kLargestTraced)
        return false;
    const InternalHeader header = readInternalHeader(rom, size);
    if (header.map == RomMap::Unknown)
        return false;
    out.map = header.map;
    out.size = size;
    out.flags = static_cast<std::uint8_t*>(std::calloc(size, 1));
    out.starts = static_cast<std::uint8_t*>(std::calloc(size, 1));
    // Not cleared: the tracer reads a state only where it has set kStart.
    auto* states = static_cast<CpuState*>(std::malloc(size * sizeof(CpuState)));
    static_assert(sizeof(CpuState) == sizeof(std::uint16_t));
    bool done = false;
    if (out.flags != nullptr && out.starts != nullptr && states != nullptr) {
        Tracer tracer(rom, size, out, states);
        if (tracer.allocate()) {
            // The program itself first, from RESET and the emulation-mode
            // vectors; then the native-mode interrupts, which keep the widths
            // of the code they stop: mostly the loops the program waits in.
            for (const bool emulation : {true, false}) {
                const CpuState entry = emulation ? CpuState::atReset() : tracer.waitingState();
                for (const VectorPlace& place : kVectorPlaces) {
                    if (place.emulation != emulation)
                        continue;
                    const std::optional<std::uint32_t> at = romOffset(out.map, place.address, size);
                    if (!at || *at + 1 >= size)
                        continue;
                    const std::uint32_t address = rom[*at] | rom[*at + 1] << 8;
                    if (!romOffset(out.map, address, size))
                        continue; // RAM, or nothing: not traced
                    out.vectors[out.vectorCount++] = {place.vector, address};
                    tracer.startAt(address, entry);
                }
                tracer.run();
            }
            doubt(out, tracer.registersStored());
            done = true;
        }
    }
    std::free(states);
    if (!done) {
        std::free(out.flags);
        std::free(out.starts);
        out.flags = out.starts = nullptr;
    }
    return done;
}

} // namespace tevrin::trace
