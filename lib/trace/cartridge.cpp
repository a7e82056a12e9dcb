// SPDX-License-Identifier: MIT
#include "lib/trace/cartridge.h"

#include <iterator>

namespace tevrin::trace {
namespace {

struct Place {
    RomMap map;
    std::uint32_t romOffset;
    std::uint8_t mapMode;
};

// In the order of preference. Other map modes (SA-1, S-DD1, SPC7110) are left out:
// their chips show the ROM at other addresses than these three maps.
constexpr Place kPlaces[] = {
    {RomMap::ExHiRom, 0x40FFC0, 0x25},
    {RomMap::HiRom, 0xFFC0, 0x21},
    {RomMap::LoRom, 0x7FC0, 0x20},
};

constexpr std::size_t kBlockSize = 64;
constexpr std::size_t kTitleLength = 21;
constexpr std::size_t kMapModeAt = 0x15;
constexpr std::uint8_t kFastRomBit = 0x10;
constexpr std::size_t kComplementAt = 0x1C;
constexpr std::size_t kChecksumAt = 0x1E;

bool isAscii(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x7E; }
bool isKatakana(std::uint8_t byte) { return byte >= 0xA1 && byte <= 0xDF; }

unsigned littleEndian16(const std::uint8_t* bytes) { return bytes[0] | unsigned{bytes[1]} << 8; }

// The map mode byte names the map of the place, and the title is printable
// (some homebrew pads it with zeros instead of spaces).
bool isValid(const Place& place, const std::uint8_t* block)
{
    if ((block[kMapModeAt] & ~kFastRomBit) != place.mapMode)
        return false;
    std::size_t end = kTitleLength;
    while (end > 0 && block[end - 1] == 0x00)
        --end;
    for (std::size_t i = 0; i < end; ++i)
        if (!isAscii(block[i]) && !isKatakana(block[i]))
            return false;
    return true;
}

// Released games fill in the checksum and its complement; homebrew often leaves placeholders.
bool checksumsAgree(const std::uint8_t* block)
{
    return littleEndian16(block + kComplementAt) + littleEndian16(block + kChecksumAt) == 0xFFFF;
}

void copyTitle(const std::uint8_t* block, char (&title)[kTitleSize])
{
    std::size_t length = 0;
    for (std::size_t i = 0; i < kTitleLength && block[i] != 0x00; ++i)
        title[length++] = isAscii(block[i]) ? static_cast<char>(block[i]) : '?';
    while (length > 0 && title[length - 1] == ' ')
        --length;
    title[length] = '\0';
}

// A ROM offset past the image: the chip ignores the address lines above its
// size, so an image of a power-of-two size shows again in the rest of the space.
std::optional<std::uint32_t> inImage(std::uint32_t offset, std::size_t size)
{
    if (offset < size)
        return offset;
    if (size != 0 && (size & (size - 1)) == 0)
        return static_cast<std::uint32_t>(offset & (size - 1));
    return std::nullopt;
}

} // namespace

InternalHeader readInternalHeader(const std::uint8_t* rom, std::size_t size)
{
    // A block whose checksums agree first, then any valid one.
    InternalHeader header;
    for (const bool needChecksums : {true, false}) {
        for (const Place& place : kPlaces) {
            if (size < kBlockSize || place.romOffset > size - kBlockSize)
                continue;
            const std::uint8_t* block = rom + place.romOffset;
            if (isValid(place, block) && (!needChecksums || checksumsAgree(block))) {
                header.map = place.map;
                copyTitle(block, header.title);
                return header;
            }
        }
    }
    return header;
}

std::optional<std::uint32_t> cpuAddress(RomMap map, std::uint64_t romOffset)
{
    constexpr std::uint64_t fourMiB = 0x400000;
    // Banks 0x7E and 0x7F hold the console's RAM, so the ROM shows up to bank 0x7D.
    constexpr std::uint64_t firstRamBank = 0x7E;
    switch (map) {
    case RomMap::LoRom:
        if (romOffset >= firstRamBank * 0x8000)
            return std::nullopt;
        return static_cast<std::uint32_t>((romOffset >> 15) << 16 | 0x8000 | (romOffset & 0x7FFF));
    case RomMap::HiRom:
        if (romOffset >= fourMiB)
            return std::nullopt;
        return static_cast<std::uint32_t>(0xC00000 | romOffset);
    case RomMap::ExHiRom:
        if (romOffset < fourMiB)
            return static_cast<std::uint32_t>(0xC00000 | romOffset);
        if (romOffset < firstRamBank << 16)
            return static_cast<std::uint32_t>(romOffset);
        return std::nullopt;
    case RomMap::Unknown:
        break;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> romOffset(RomMap map, std::uint32_t address, std::size_t size)
{
    const std::uint32_t bank = address >> 16 & 0xFF;
    const std::uint32_t inBank = address & 0xFFFF;
    const bool upperHalf = inBank >= 0x8000;
    if (bank == 0x7E || bank == 0x7F)
        return std::nullopt; // RAM
    switch (map) {
    case RomMap::LoRom: {
        // 32 KiB a bank in the upper halves; banks 0x40-0x6F show it in their lower halves too.
        const std::uint32_t romBank = bank & 0x7F;
        if (!upperHalf && (romBank < 0x40 || romBank >= 0x70))
            return std::nullopt; // RAM, registers, cartridge RAM
        return inImage(romBank * 0x8000 + (inBank & 0x7FFF), size);
    }
    case RomMap::HiRom:
        // Banks 0xC0-0xFF (and 0x40-0x7D) whole, 0x00-0x3F and 0x80-0xBF in their upper halves.
        if (bank < 0x40 || (bank >= 0x80 && bank < 0xC0))
            return upperHalf ? inImage((bank & 0x3F) << 16 | inBank, size) : std::nullopt;
        return inImage((bank & 0x3F) << 16 | inBank, size);
    case RomMap::ExHiRom: {
        // Banks 0x80-0xFF show the first 4 MiB, banks 0x00-0x7D the next.
        const std::uint32_t half = bank >= 0x80 ? 0 : 0x400000;
        if ((bank & 0x40) == 0 && !upperHalf)
            return std::nullopt;
        return inImage(half + ((bank & 0x3F) << 16 | inBank), size);
    }
    case RomMap::Unknown:
        break;
    }
    return std::nullopt;
}

} // namespace tevrin::trace
