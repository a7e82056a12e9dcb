// SPDX-License-Identifier: MIT
#ifndef TEVRIN_TRACE_CARTRIDGE_H
#define TEVRIN_TRACE_CARTRIDGE_H

// What an image says about itself in its internal header (its map and title),
// and where its ROM bytes appear in the CPU's address space under that map.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tevrin::trace {

// How the cartridge puts its ROM into the CPU's address space.
enum class RomMap : std::uint8_t { Unknown, LoRom, HiRom, ExHiRom };

inline constexpr std::size_t kTitleSize = 22; // 21 characters and a NUL

struct InternalHeader {
    RomMap map = RomMap::Unknown;
    // Without trailing spaces; JIS X 0201 katakana shown as '?'. Empty for Unknown.
    char title[kTitleSize] = {};
};

// The 64-byte header block sits at ROM offset 0x40FFC0 (ExHiROM), 0xFFC0
// (HiROM) or 0x7FC0 (LoROM). A block is valid when the data holds it whole,
// its map mode byte (FastROM bit aside) names the map of its place, and its
// 21-byte title is printable ASCII or katakana, perhaps padded with zeros. The
// first valid block whose checksum and complement add up to 0xFFFF, else the
// first valid one, each in the order ExHiROM, HiROM, LoROM. Reads nothing
// else; Unknown when no block is valid.
InternalHeader readInternalHeader(const std::uint8_t* rom, std::size_t size);

// The 24-bit CPU address of a ROM byte, in one fixed mirror:
//   LoROM    bank offset / 0x8000 (0x00-0x7D), address 0x8000-0xFFFF;
//   HiROM    banks 0xC0-0xFF for the first 4 MiB;
//   ExHiROM  banks 0xC0-0xFF for the first 4 MiB, then 0x40-0x7D for the next
//            (offset 0x400000 is address 0x400000), where banks 0x7E-0x7F are RAM.
// Nothing for Unknown or for an offset past what the map shows in those banks.
std::optional<std::uint32_t> cpuAddress(RomMap map, std::uint64_t romOffset);

// The ROM offset the CPU reads at a 24-bit address, through any mirror the
// map has; nothing where the address holds RAM, registers, cartridge RAM, or
// lies past the image's size.
std::optional<std::uint32_t> romOffset(RomMap map, std::uint32_t address, std::size_t size);

} // namespace tevrin::trace

#endif // TEVRIN_TRACE_CARTRIDGE_H
