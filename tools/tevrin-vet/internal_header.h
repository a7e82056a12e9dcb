// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tevrin {

// How the cartridge puts its ROM into the CPU's address space.
enum class RomMap { Unknown, LoRom, HiRom, ExHiRom };

// "LoROM", "HiROM", "ExHiROM", or "unknown".
const char* mapName(RomMap map);

// What an image says about itself: its map and its title without trailing spaces
// (JIS X 0201 katakana shown as '?'). Unknown with an empty title when no header is valid.
struct InternalHeader {
    RomMap map = RomMap::Unknown;
    std::string title;
};

// Collects the 64-byte header block at each place a map keeps it (ROM offsets
// 0x40FFC0 ExHiROM, 0xFFC0 HiROM, 0x7FC0 LoROM) from ROM data fed in pieces of
// any size, in order, without the copier header.
class InternalHeaderReader {
public:
    void feed(std::uint64_t romOffset, const std::uint8_t* bytes, std::size_t size);

    // A block is valid when it was fed whole, its map mode byte (FastROM bit
    // aside) names the map of its place, and its 21-byte title is printable ASCII
    // or katakana, perhaps padded with zeros. The first valid block whose
    // checksum and complement add up to 0xFFFF, else the first valid one, each
    // in the order ExHiROM, HiROM, LoROM.
    InternalHeader result() const;

    static constexpr std::size_t kBlockSize = 64;
    static constexpr std::size_t kPlaceCount = 3;

private:
    struct Block {
        std::array<std::uint8_t, kBlockSize> bytes{};
        std::uint64_t bytesFed = 0; // one bit per byte of the block
    };
    std::array<Block, kPlaceCount> blocks_{};
};

// The reader over a whole image's ROM data in one call.
InternalHeader readInternalHeader(const std::uint8_t* rom, std::size_t size);

// The 24-bit CPU address of a ROM byte, in one fixed mirror:
//   LoROM    bank offset / 0x8000 (0x00-0x7D), address 0x8000-0xFFFF;
//   HiROM    banks 0xC0-0xFF for the first 4 MiB;
//   ExHiROM  banks 0xC0-0xFF for the first 4 MiB, then 0x40-0x7D for the next
//            (offset 0x400000 is address 0x400000), where banks 0x7E-0x7F are RAM.
// Nothing for Unknown or for an offset past what the map shows in those banks.
std::optional<std::uint32_t> cpuAddress(RomMap map, std::uint64_t romOffset);

} // namespace tevrin
