// SPDX-License-Identifier: MIT
// The internal header, where ROM bytes appear to the CPU, and the code map.

#include <cstdlib>
#include <cstring>
#include <new> // placement new only, which is inline

#include "lib/c_api/mirrors.h"

namespace {

using tevrin::trace::RomMap;

// Only these three tevrin_map values pass; anything else is refused before it is cast to RomMap.
bool isMap(tevrin_map map)
{
    return map == TEVRIN_MAP_LOROM || map == TEVRIN_MAP_HIROM || map == TEVRIN_MAP_EXHIROM;
}

} // namespace

extern "C" {

tevrin_map tevrin_read_map(const uint8_t* rom, size_t size, char* title)
{
    // With a null rom, this default-constructed header is what gets reported.
    tevrin::trace::InternalHeader header;
    if (rom != nullptr)
        header = tevrin::trace::readInternalHeader(rom, size);
    // Copies the whole title field, sizeof header.title bytes, so the caller's buffer must hold
    // that many.
    if (title != nullptr)
        std::memcpy(title, header.title, sizeof header.title);
    return static_cast<tevrin_map>(header.map);
}

tevrin_result tevrin_cpu_address(tevrin_map map, uint64_t rom_offset, uint32_t* address)
{
    if (!isMap(map) || address == nullptr)
        return TEVRIN_INVALID_ARGUMENT;
    const std::optional<std::uint32_t> cpu = tevrin::trace::cpuAddress(static_cast<RomMap>(map), rom_offset);
    // An offset with no CPU address is reported as an invalid argument, and *address is left as it
    // was.
    if (!cpu)
        return TEVRIN_INVALID_ARGUMENT;
    *address = *cpu;
    return TEVRIN_COMPLETE;
}

tevrin_code_map* tevrin_trace(const uint8_t* rom, size_t size)
{
    // Allocated with malloc and built with placement new, so it must be released with
    // tevrin_code_map_free, which runs the destructor before free.
    void* memory = std::malloc(sizeof(tevrin_code_map));
    if (memory == nullptr)
        return nullptr;
    auto* traced = new (memory) tevrin_code_map{};
    if (!tevrin::trace::trace(rom, size, traced->map)) {
        // A failed trace still destroys the partly built map through the same release path.
        tevrin_code_map_free(traced);
        return nullptr;
    }
    const tevrin::trace::CodeMap& map = traced->map;
    // The summary is filled once here, so tevrin_code_map_summary only returns a pointer into the
    // map.
    traced->summary = {static_cast<tevrin_map>(map.map), static_cast<uint32_t>(map.vectorCount), map.size,
        map.instructions, map.bytes, map.widthsUnknown, static_cast<uint8_t>(map.readsAsProgram ? 1 : 0),
        map.instructionsMet, map.stopsMet, static_cast<uint32_t>(map.registersMet)};
    return traced;
}

const uint8_t* tevrin_code_map_flags(const tevrin_code_map* map)
{
    // The flags belong to the map and stay valid until the map is freed.
    return map != nullptr ? map->map.flags : nullptr;
}

void tevrin_code_map_free(tevrin_code_map* map)
{
    if (map == nullptr)
        return;
    map->~tevrin_code_map();
    std::free(map);
}

const tevrin_trace_summary* tevrin_code_map_summary(const tevrin_code_map* map)
{
    return map != nullptr ? &map->summary : nullptr;
}

const char* tevrin_code_map_vector(const tevrin_code_map* map, uint32_t index, uint32_t* address)
{
    // Indices run from 0 to vectorCount - 1. Past that, or for a null map, the result is null and
    // *address is untouched.
    if (map == nullptr || index >= map->map.vectorCount)
        return nullptr;
    const tevrin::trace::TracedVector& vector = map->map.vectors[index];
    if (address != nullptr)
        *address = vector.address;
    return tevrin::trace::vectorName(vector.vector);
}

int tevrin_code_map_widths(const tevrin_code_map* map, uint64_t rom_offset, uint8_t* flags)
{
    std::uint8_t widths = 0;
    // Returns 1 and writes *flags only when widthsAt finds widths at the offset; otherwise it
    // returns 0 and *flags stays as it was.
    if (map == nullptr || flags == nullptr || !map->map.widthsAt(rom_offset, widths))
        return 0;
    *flags = widths;
    return 1;
}

} // extern "C"
