// SPDX-License-Identifier: MIT
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lib/trace/cartridge.h"

namespace tevrin::trace {
namespace {

using Bytes = std::vector<std::uint8_t>;

// ROM offsets of the internal header block for each map. The tests use them both to write blocks
// and to place changed bytes.
constexpr std::uint64_t kLoRomPlace = 0x7FC0;
constexpr std::uint64_t kHiRomPlace = 0xFFC0;
constexpr std::uint64_t kExHiRomPlace = 0x40FFC0;

// A block the reader accepts by default. The checksum pair adds up to 0xFFFF: 0x1234 + 0xEDCB.
struct Block {
    std::string title = "TEST IMAGE";
    std::uint8_t mapMode = 0x20;
    std::uint16_t checksum = 0x1234;
    std::uint16_t complement = 0xEDCB; // checksum + complement = 0xFFFF
};

// Writes a header block at a ROM offset: the title padded with spaces to 21 bytes.
void putBlock(Bytes& rom, std::uint64_t place, const Block& block)
{
    // There is no bounds check, so place plus 0x20 must be within rom. Title in bytes 0..0x14, map
    // mode at 0x15, then complement and checksum, each low byte first: checksum 0x1234 puts 0x34
    // at 0x1E and 0x12 at 0x1F.
    std::uint8_t* at = rom.data() + place;
    for (std::size_t i = 0; i < 21; ++i)
        at[i] = i < block.title.size() ? static_cast<std::uint8_t>(block.title[i]) : ' ';
    at[0x15] = block.mapMode;
    at[0x1C] = static_cast<std::uint8_t>(block.complement);
    at[0x1D] = static_cast<std::uint8_t>(block.complement >> 8);
    at[0x1E] = static_cast<std::uint8_t>(block.checksum);
    at[0x1F] = static_cast<std::uint8_t>(block.checksum >> 8);
}

// Filler that never forms a valid block by chance: the checksum pair adds up to 0xEEEE.
Bytes image(std::size_t size)
{
    return Bytes(size, 0x77);
}

Bytes imageWith(std::size_t size, std::uint64_t place, const Block& block)
{
    Bytes rom = image(size);
    putBlock(rom, place, block);
    return rom;
}

Bytes withoutLastByte(Bytes rom)
{
    // The LoROM block of a 0x8000 image starts at 0x7FC0 and reaches the image's end. putBlock
    // writes nothing past 0x7FDF, yet the cut-short case expects Unknown, so the reader needs the
    // block's bytes through 0x7FFF.
    rom.pop_back();
    return rom;
}

struct Case {
    const char* name;
    Bytes rom;
    RomMap map;
    std::string title;
};

std::vector<Case> cases()
{
    // Holds both a LoROM and a HiROM block, and the case expects HiROM. allThree holds all three
    // blocks, and its case expects ExHiROM.
    Bytes loAndHi = imageWith(0x10000, kLoRomPlace, {"LOWER", 0x20});
    putBlock(loAndHi, kHiRomPlace, {"UPPER", 0x21});
    Bytes allThree = imageWith(0x418000, kExHiRomPlace, {"EXTENDED", 0x25});
    putBlock(allThree, kHiRomPlace, {"UPPER", 0x21});
    putBlock(allThree, kLoRomPlace, {"LOWER", 0x20});
    // The cases show what the reader accepts. A checksum pair that sums to 0xFFFE is accepted, and
    // so are 0xFFFF/0x0000 and 0x0000/0xFFFF. A map mode that does not fit its place makes the map
    // Unknown, as do 0x60 and 0x23. Each katakana byte in a title reads as '?'.
    return {
        {"LoROM", imageWith(0x8000, kLoRomPlace, {"LOROM GAME", 0x20}), RomMap::LoRom, "LOROM GAME"},
        {"LoROM FastROM", imageWith(0x8000, kLoRomPlace, {"FAST", 0x30}), RomMap::LoRom, "FAST"},
        {"HiROM", imageWith(0x10000, kHiRomPlace, {"HIROM GAME", 0x21}), RomMap::HiRom, "HIROM GAME"},
        {"HiROM FastROM", imageWith(0x10000, kHiRomPlace, {"FAST", 0x31}), RomMap::HiRom, "FAST"},
        {"ExHiROM", imageWith(0x418000, kExHiRomPlace, {"EXHIROM GAME", 0x35}), RomMap::ExHiRom, "EXHIROM GAME"},
        {"HiROM before LoROM", loAndHi, RomMap::HiRom, "UPPER"},
        {"ExHiROM before both", allThree, RomMap::ExHiRom, "EXTENDED"},
        {"full title, inner spaces", imageWith(0x8000, kLoRomPlace, {"A B  C D E F G H I J~", 0x20}), RomMap::LoRom,
            "A B  C D E F G H I J~"},
        {"title of spaces", imageWith(0x8000, kLoRomPlace, {"", 0x20}), RomMap::LoRom, ""},
        {"katakana", imageWith(0x8000, kLoRomPlace, {"\xA1\xB1\xDF GAME", 0x20}), RomMap::LoRom, "??? GAME"},
        {"checksum pair off by one, as homebrew leaves it", imageWith(0x8000, kLoRomPlace, {"GAME", 0x20, 0x1234, 0xEDCA}),
            RomMap::LoRom, "GAME"},
        {"checksum FFFF", imageWith(0x8000, kLoRomPlace, {"GAME", 0x20, 0xFFFF, 0x0000}), RomMap::LoRom, "GAME"},
        {"checksum 0000", imageWith(0x8000, kLoRomPlace, {"GAME", 0x20, 0x0000, 0xFFFF}), RomMap::LoRom, "GAME"},
        {"another map mode bit", imageWith(0x8000, kLoRomPlace, {"GAME", 0x60}), RomMap::Unknown, ""},
        {"HiROM mode at the LoROM place", imageWith(0x8000, kLoRomPlace, {"GAME", 0x21}), RomMap::Unknown, ""},
        {"LoROM mode at the HiROM place", imageWith(0x10000, kHiRomPlace, {"GAME", 0x20}), RomMap::Unknown, ""},
        {"HiROM mode at the ExHiROM place", imageWith(0x418000, kExHiRomPlace, {"GAME", 0x21}), RomMap::Unknown, ""},
        {"SA-1 mode", imageWith(0x8000, kLoRomPlace, {"GAME", 0x23}), RomMap::Unknown, ""},
        {"block cut short", withoutLastByte(imageWith(0x8000, kLoRomPlace, {"GAME", 0x20})), RomMap::Unknown, ""},
        {"ExHiROM block cut short", withoutLastByte(imageWith(0x410000, kExHiRomPlace, {"GAME", 0x25})),
            RomMap::Unknown, ""},
        {"empty", Bytes{}, RomMap::Unknown, ""},
    };
}

TEST(InternalHeader, FindsTheMapAndTitle)
{
    for (const Case& c : cases()) {
        // Every case must give both the map and the title. An Unknown map comes with an empty
        // title.
        const InternalHeader header = readInternalHeader(c.rom.data(), c.rom.size());
        EXPECT_EQ(header.map, c.map) << c.name;
        EXPECT_EQ(std::string(header.title), c.title) << c.name;
    }
}

TEST(InternalHeader, TitleBytesArePrintableAsciiOrKatakana)
{
    struct TitleByte {
        std::uint8_t byte;
        bool valid;
    };
    // The valid ranges are 0x20 to 0x7E and 0xA1 to 0xDF. Each range is tested at both its ends
    // and at the byte just outside each end.
    const TitleByte bytes[] = {{0x00, false}, {0x1F, false}, {0x20, true}, {0x7E, true}, {0x7F, false},
        {0xA0, false}, {0xA1, true}, {0xDF, true}, {0xE0, false}, {0xFF, false}};
    for (const TitleByte& b : bytes) {
        // The first, a middle and the last of the 21 title bytes.
        for (const std::size_t position : {0, 10, 20}) {
            Bytes rom = imageWith(0x8000, kLoRomPlace, {"GAME", 0x20});
            rom[kLoRomPlace + position] = b.byte;
            const InternalHeader header = readInternalHeader(rom.data(), rom.size());
            // Zeros pad the end of a title; the last byte is the end.
            const bool valid = b.valid || (b.byte == 0x00 && position == 20);
            // At positions 0 and 10, a zero is followed by other title bytes, so only a zero at
            // position 20 is valid.
            EXPECT_EQ(header.map, valid ? RomMap::LoRom : RomMap::Unknown) << "byte " << int{b.byte} << " at " << position;
        }
    }
}

TEST(InternalHeader, PrefersABlockWhoseChecksumsAgreeAndEndsTitlesAtTheirZeros)
{
    // HiROM comes before LoROM, unless only the LoROM block's checksums agree.
    Bytes rom = imageWith(0x10000, kLoRomPlace, {"LOWER", 0x20});
    // The HiROM block's pair is 0x1234 + 0x0000, which does not sum to 0xFFFF. Only its 64 bytes
    // are copied in, so the LoROM block with an agreeing pair wins.
    const Bytes high = imageWith(0x10000, kHiRomPlace, {"UPPER", 0x21, 0x1234, 0x0000});
    std::copy(high.begin() + kHiRomPlace, high.begin() + kHiRomPlace + 64, rom.begin() + kHiRomPlace);
    EXPECT_STREQ(readInternalHeader(rom.data(), rom.size()).title, "LOWER");
    // Flipping bit 0 turns the LoROM complement into 0xEDCA, and then the HiROM block is preferred
    // again.
    rom[kLoRomPlace + 0x1C] ^= 1;
    EXPECT_STREQ(readInternalHeader(rom.data(), rom.size()).title, "UPPER");

    Bytes padded = imageWith(0x8000, kLoRomPlace, {"PAD", 0x20});
    // Zeros fill title bytes 3 through 20, so the title ends after "PAD".
    std::fill(padded.begin() + kLoRomPlace + 3, padded.begin() + kLoRomPlace + 21, 0x00);
    EXPECT_STREQ(readInternalHeader(padded.data(), padded.size()).title, "PAD");
}

TEST(InternalHeader, CpuAddresses)
{
    // The largest offset, so that no mapping can produce an address for it.
    constexpr std::uint64_t huge = std::numeric_limits<std::uint64_t>::max();
    struct Address {
        RomMap map;
        std::uint64_t romOffset;
        std::optional<std::uint32_t> cpu;
    };
    // LoROM puts each 0x8000 bytes in the upper half of a bank. 0x123456 lies in bank 0x24
    // (0x123456 >> 15), at 0x8000 + 0x3456, giving 0x24B456. Bank 0x7D is the last, so 0x3F0000
    // has no address. HiROM adds 0xC00000 up to 4 MiB. ExHiROM maps its first 4 MiB the same way
    // and the rest at 0x400000 to 0x7DFFFF.
    const Address addresses[] = {
        {RomMap::LoRom, 0x000000, 0x008000},
        {RomMap::LoRom, 0x007FC0, 0x00FFC0},
        {RomMap::LoRom, 0x007FFF, 0x00FFFF},
        {RomMap::LoRom, 0x008000, 0x018000},
        {RomMap::LoRom, 0x123456, 0x24B456},
        {RomMap::LoRom, 0x3EFFFF, 0x7DFFFF},
        {RomMap::LoRom, 0x3F0000, std::nullopt},
        {RomMap::LoRom, huge, std::nullopt},
        {RomMap::HiRom, 0x000000, 0xC00000},
        {RomMap::HiRom, 0x00FFC0, 0xC0FFC0},
        {RomMap::HiRom, 0x123456, 0xD23456},
        {RomMap::HiRom, 0x3FFFFF, 0xFFFFFF},
        {RomMap::HiRom, 0x400000, std::nullopt},
        {RomMap::HiRom, huge, std::nullopt},
        {RomMap::ExHiRom, 0x000000, 0xC00000},
        {RomMap::ExHiRom, 0x3FFFFF, 0xFFFFFF},
        {RomMap::ExHiRom, 0x400000, 0x400000},
        {RomMap::ExHiRom, 0x40FFC0, 0x40FFC0},
        {RomMap::ExHiRom, 0x7DFFFF, 0x7DFFFF},
        {RomMap::ExHiRom, 0x7E0000, std::nullopt},
        {RomMap::ExHiRom, huge, std::nullopt},
        {RomMap::Unknown, 0x000000, std::nullopt},
        {RomMap::Unknown, 0x008000, std::nullopt},
    };
    for (const Address& a : addresses)
        EXPECT_EQ(cpuAddress(a.map, a.romOffset), a.cpu) << static_cast<int>(a.map) << " offset " << std::hex << a.romOffset;
}

// Every mirror the CPU reads ROM through leads back to its offset; RAM,
// registers and cartridge RAM lead nowhere; a small image shows again in the
// rest of the space when its size is a power of two.
TEST(InternalHeader, RomOffsetsThroughEveryMirror)
{
    // Each read gives a map, an image size and a CPU address, and expects a ROM offset or none.
    struct Read {
        RomMap map;
        std::size_t size;
        std::uint32_t address;
        std::optional<std::uint32_t> offset;
    };
    // Example: in LoROM, bank 0x40 is 0x40 * 0x8000 = 0x200000 into the ROM, so 0x401234 gives
    // 0x201234. The 0x8000 image repeats in every bank, and bank 3's 0x8123 gives 0x123. An image
    // of 0x18000 bytes, not a power of two, does not repeat.
    const Read reads[] = {
        {RomMap::LoRom, 0x200000, 0x008000, 0x000000},
        {RomMap::LoRom, 0x200000, 0x808123, 0x000123},
        {RomMap::LoRom, 0x200000, 0x01FFFF, 0x00FFFF},
        {RomMap::LoRom, 0x200000, 0x001234, std::nullopt}, // RAM and registers
        {RomMap::LoRom, 0x400000, 0x401234, 0x201234},     // banks 0x40-0x6F show ROM in their lower half too
        {RomMap::LoRom, 0x400000, 0xC09234, 0x201234},
        {RomMap::LoRom, 0x400000, 0x701234, std::nullopt}, // cartridge RAM
        {RomMap::LoRom, 0x400000, 0x7E8000, std::nullopt}, // work RAM
        {RomMap::LoRom, 0x8000, 0x038123, 0x000123},       // 32 KiB shows in every bank
        {RomMap::LoRom, 0x18000, 0x048123, std::nullopt},  // past an image of another size
        {RomMap::HiRom, 0x400000, 0xC01234, 0x001234},
        {RomMap::HiRom, 0x400000, 0x409234, 0x009234},
        {RomMap::HiRom, 0x400000, 0x009234, 0x009234},
        {RomMap::HiRom, 0x400000, 0x801234, std::nullopt},
        {RomMap::HiRom, 0x400000, 0x3F8000, 0x3F8000},
        {RomMap::ExHiRom, 0x600000, 0xC01234, 0x001234},
        {RomMap::ExHiRom, 0x600000, 0x809234, 0x009234},
        {RomMap::ExHiRom, 0x600000, 0x401234, 0x401234},
        {RomMap::ExHiRom, 0x600000, 0x00FFC0, 0x40FFC0},
        {RomMap::ExHiRom, 0x600000, 0x001234, std::nullopt},
        {RomMap::ExHiRom, 0x600000, 0x7F0000, std::nullopt},
        {RomMap::Unknown, 0x400000, 0x008000, std::nullopt},
    };
    for (const Read& r : reads)
        EXPECT_EQ(romOffset(r.map, r.address, r.size), r.offset)
            << static_cast<int>(r.map) << " address " << std::hex << r.address;
    // Round trip: every offset that has a CPU address must map back to itself. The step 0x3FFF
    // hits many positions within banks, and the size 0x800000 covers every offset tested.
    for (const RomMap map : {RomMap::LoRom, RomMap::HiRom, RomMap::ExHiRom}) {
        for (std::uint64_t offset = 0; offset < 0x7E0000; offset += 0x3FFF) {
            const std::optional<std::uint32_t> address = cpuAddress(map, offset);
            if (address) {
                EXPECT_EQ(romOffset(map, *address, 0x800000), offset) << static_cast<int>(map) << std::hex << offset;
            }
        }
    }
}

} // namespace
} // namespace tevrin::trace
