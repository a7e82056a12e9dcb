// SPDX-License-Identifier: MIT
#include "tools/tevrin-vet/internal_header.h"

#include <algorithm>

namespace tevrin {
namespace {

struct Place {
    RomMap map;
    std::uint64_t romOffset;
    std::uint8_t mapMode;
};

// In the order of preference. Other map modes (SA-1, S-DD1, SPC7110) are left out:
// their chips show the ROM at other addresses than these three maps.
constexpr Place kPlaces[] = {
    {RomMap::ExHiRom, 0x40FFC0, 0x25},
    {RomMap::HiRom, 0xFFC0, 0x21},
    {RomMap::LoRom, 0x7FC0, 0x20},
};
static_assert(std::size(kPlaces) == InternalHeaderReader::kPlaceCount);

constexpr std::size_t kTitleSize = 21;
constexpr std::size_t kMapModeAt = 0x15;
constexpr std::uint8_t kFastRomBit = 0x10;
constexpr std::size_t kComplementAt = 0x1C;
constexpr std::size_t kChecksumAt = 0x1E;
constexpr std::uint64_t kWholeBlock = ~std::uint64_t{0};

bool isAscii(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x7E; }
bool isKatakana(std::uint8_t byte) { return byte >= 0xA1 && byte <= 0xDF; }

unsigned littleEndian16(const std::uint8_t* bytes) { return bytes[0] | unsigned{bytes[1]} << 8; }

using BlockBytes = std::array<std::uint8_t, InternalHeaderReader::kBlockSize>;

// The map mode byte names the map of the place, and the title is printable
// (some homebrew pads it with zeros instead of spaces).
bool isValid(const Place& place, const BlockBytes& block)
{
    if ((block[kMapModeAt] & ~kFastRomBit) != place.mapMode)
        return false;
    const auto titleEnd = block.begin() + kTitleSize;
    const auto padding = std::find_if(std::make_reverse_iterator(titleEnd), std::make_reverse_iterator(block.begin()),
        [](std::uint8_t byte) { return byte != 0x00; }).base();
    return std::all_of(block.begin(), padding, [](std::uint8_t byte) { return isAscii(byte) || isKatakana(byte); });
}

// Released games fill in the checksum and its complement; homebrew often leaves placeholders.
bool checksumsAgree(const BlockBytes& block)
{
    return littleEndian16(&block[kComplementAt]) + littleEndian16(&block[kChecksumAt]) == 0xFFFF;
}

std::string titleOf(const BlockBytes& block)
{
    std::string title;
    for (std::size_t i = 0; i < kTitleSize && block[i] != 0x00; ++i)
        title += isAscii(block[i]) ? static_cast<char>(block[i]) : '?';
    title.erase(title.find_last_not_of(' ') + 1);
    return title;
}

} // namespace

const char* mapName(RomMap map)
{
    switch (map) {
    case RomMap::LoRom:
        return "LoROM";
    case RomMap::HiRom:
        return "HiROM";
    case RomMap::ExHiRom:
        return "ExHiROM";
    case RomMap::Unknown:
        break;
    }
    return "unknown";
}

void InternalHeaderReader::feed(std::uint64_t romOffset, const std::uint8_t* bytes, std::size_t size)
{
    for (std::size_t i = 0; i < kPlaceCount; ++i) {
        const std::uint64_t blockStart = kPlaces[i].romOffset;
        const std::uint64_t blockEnd = blockStart + kBlockSize;
        // Written to stay clear of overflow for pieces near the top of the 64-bit range.
        if (size == 0 || romOffset >= blockEnd || (romOffset < blockStart && size <= blockStart - romOffset))
            continue;
        const std::uint64_t from = std::max(romOffset, blockStart);
        const std::uint64_t to = size >= blockEnd - romOffset ? blockEnd : romOffset + size;
        Block& block = blocks_[i];
        std::copy(bytes + (from - romOffset), bytes + (to - romOffset), block.bytes.begin() + (from - blockStart));
        const std::uint64_t count = to - from;
        const std::uint64_t run = count == kBlockSize ? kWholeBlock : (std::uint64_t{1} << count) - 1;
        block.bytesFed |= run << (from - blockStart);
    }
}

InternalHeader InternalHeaderReader::result() const
{
    // A block whose checksums agree first, then any valid one.
    for (const bool needChecksums : {true, false}) {
        for (std::size_t i = 0; i < kPlaceCount; ++i) {
            const Block& block = blocks_[i];
            if (block.bytesFed == kWholeBlock && isValid(kPlaces[i], block.bytes) &&
                (!needChecksums || checksumsAgree(block.bytes)))
                return {kPlaces[i].map, titleOf(block.bytes)};
        }
    }
    return {};
}

InternalHeader readInternalHeader(const std::uint8_t* rom, std::size_t size)
{
    InternalHeaderReader reader;
    reader.feed(0, rom, size);
    return reader.result();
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

} // namespace tevrin
