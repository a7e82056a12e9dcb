// SPDX-License-Identifier: MIT
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/tevrin-vet/internal_header.h"

namespace tevrin {
namespace {

using Bytes = std::vector<std::uint8_t>;

// ROM offsets, with no copier header, where these tests place a block for each map.
constexpr std::uint64_t kLoRomPlace = 0x7FC0;
constexpr std::uint64_t kHiRomPlace = 0xFFC0;
constexpr std::uint64_t kExHiRomPlace = 0x40FFC0;

// The fields that putBlock writes; the defaults form a block whose checksum and complement agree.
struct Block {
    std::string title = "TEST IMAGE";
    std::uint8_t mapMode = 0x20;
    std::uint16_t checksum = 0x1234;
    std::uint16_t complement = 0xEDCB; // checksum + complement = 0xFFFF
};

// Writes a header block at a ROM offset: the title padded with spaces to 21 bytes.
void putBlock(Bytes& rom, std::uint64_t place, const Block& block)
{
    // No bounds check is made, so the caller must leave place + 0x20 bytes inside the image.
    std::uint8_t* at = rom.data() + place;
    for (std::size_t i = 0; i < 21; ++i)
        at[i] = i < block.title.size() ? static_cast<std::uint8_t>(block.title[i]) : ' ';
    // The bytes are laid out as title 0..0x14, map mode at 0x15, complement at 0x1C and checksum
    // at 0x1E, each value low byte first. A checksum of 0x1234 puts 0x34 at 0x1E and 0x12 at 0x1F.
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
    // The image is taken by value, so the caller's copy is left alone. A 0x8000 image whose block
    // sits at 0x7FC0 ends exactly where the block ends, so dropping one byte cuts the block short.
    rom.pop_back();
    return rom;
}

// The reader fed in pieces of the given sizes, taken in turn until the data ends.
InternalHeader readInPieces(const Bytes& rom, const std::vector<std::size_t>& pieceSizes)
{
    InternalHeaderReader reader;
    std::size_t at = 0;
    // Sizes are cycled by turn and clamped to the bytes left; a zero size gives an empty feed. The
    // offset is passed with every piece so the reader can place each one.
    for (std::size_t turn = 0; at < rom.size(); ++turn) {
        const std::size_t piece = std::min(pieceSizes[turn % pieceSizes.size()], rom.size() - at);
        reader.feed(at, rom.data() + at, piece);
        at += piece;
    }
    return reader.result();
}

// The piecings cover single bytes, odd sizes that straddle a block, exact 64-byte pieces, large
// pieces, and a leading empty piece.
const std::vector<std::vector<std::size_t>> kPiecings = {{1}, {7, 63, 1}, {64}, {65, 3000}, {0, 40000, 5}};

struct Case {
    const char* name;
    Bytes rom;
    RomMap map;
    std::string title;
};

std::vector<Case> cases()
{
    // A 64 KiB image holds both a LoROM and a HiROM block; the case below expects HiROM to win.
    Bytes loAndHi = imageWith(0x10000, kLoRomPlace, {"LOWER", 0x20});
    putBlock(loAndHi, kHiRomPlace, {"UPPER", 0x21});
    // A 0x418000 image holds all three blocks; ExHiROM is expected to win over both.
    Bytes allThree = imageWith(0x418000, kExHiRomPlace, {"EXTENDED", 0x25});
    putBlock(allThree, kHiRomPlace, {"UPPER", 0x21});
    putBlock(allThree, kLoRomPlace, {"LOWER", 0x20});
    // Each case gives the expected map and title. A title byte outside printable ASCII shows as
    // '?', and any mismatch between mode and place, or an unlisted mode bit, gives Unknown with an
    // empty title.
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

TEST(InternalHeader, FindsTheMapAndTitleFedWholeAndInPieces)
{
    for (const Case& c : cases()) {
        const InternalHeader whole = readInternalHeader(c.rom.data(), c.rom.size());
        EXPECT_EQ(whole.map, c.map) << c.name;
        EXPECT_EQ(whole.title, c.title) << c.name;
        for (const auto& piecing : kPiecings) {
            const InternalHeader pieces = readInPieces(c.rom, piecing);
            EXPECT_EQ(pieces.map, c.map) << c.name << ", pieces of " << piecing[0] << "...";
            EXPECT_EQ(pieces.title, c.title) << c.name << ", pieces of " << piecing[0] << "...";
        }
    }
}

TEST(InternalHeader, TitleBytesArePrintableAsciiOrKatakana)
{
    struct TitleByte {
        std::uint8_t byte;
        bool valid;
    };
    const TitleByte bytes[] = {{0x00, false}, {0x1F, false}, {0x20, true}, {0x7E, true}, {0x7F, false},
        {0xA0, false}, {0xA1, true}, {0xDF, true}, {0xE0, false}, {0xFF, false}};
    for (const TitleByte& b : bytes) {
        // Positions 0, 10 and 20 are the first, middle and last title bytes.
        for (const std::size_t position : {0, 10, 20}) {
            Bytes rom = imageWith(0x8000, kLoRomPlace, {"GAME", 0x20});
            rom[kLoRomPlace + position] = b.byte;
            const InternalHeader header = readInternalHeader(rom.data(), rom.size());
            // Zeros pad the end of a title; the last byte is the end.
            const bool valid = b.valid || (b.byte == 0x00 && position == 20);
            EXPECT_EQ(header.map, valid ? RomMap::LoRom : RomMap::Unknown) << "byte " << int{b.byte} << " at " << position;
        }
    }
}

TEST(InternalHeader, PrefersABlockWhoseChecksumsAgreeAndEndsTitlesAtTheirZeros)
{
    // HiROM comes before LoROM, unless only the LoROM block's checksums agree.
    Bytes rom = imageWith(0x10000, kLoRomPlace, {"LOWER", 0x20});
    // This HiROM block's pair adds to 0x1234, not 0xFFFF. Copying 64 bytes from its place into
    // `rom` leaves a HiROM block that disagrees next to a LoROM block that agrees, so LOWER is
    // chosen.
    const Bytes high = imageWith(0x10000, kHiRomPlace, {"UPPER", 0x21, 0x1234, 0x0000});
    std::copy(high.begin() + kHiRomPlace, high.begin() + kHiRomPlace + 64, rom.begin() + kHiRomPlace);
    EXPECT_EQ(readInternalHeader(rom.data(), rom.size()).title, "LOWER");
    // Flipping bit 0 of the LoROM complement (0xEDCB becomes 0xEDCA) leaves no block that agrees,
    // and the HiROM-first order picks UPPER.
    rom[kLoRomPlace + 0x1C] ^= 1;
    EXPECT_EQ(readInternalHeader(rom.data(), rom.size()).title, "UPPER");

    Bytes padded = imageWith(0x8000, kLoRomPlace, {"PAD", 0x20});
    // Zeros fill title bytes 3 through 20, and the title ends at the first zero.
    std::fill(padded.begin() + kLoRomPlace + 3, padded.begin() + kLoRomPlace + 21, 0x00);
    EXPECT_EQ(readInternalHeader(padded.data(), padded.size()).title, "PAD");
}

TEST(InternalHeader, ReaderKeepsLittleMemory)
{
    // A bound on the reader's own size, so it cannot be holding the image it is fed.
    EXPECT_LE(sizeof(InternalHeaderReader), 256u);
}

TEST(InternalHeader, PiecesAtFarOffsetsLeaveTheBlocksAlone)
{
    const Bytes rom = imageWith(0x8000, kLoRomPlace, {"GAME", 0x20});
    InternalHeaderReader reader;
    reader.feed(0, rom.data(), rom.size());
    const Bytes junk(64, 0x00);
    // A 10-byte piece that ends exactly at the largest offset, and a piece far past the blocks,
    // must leave the LoROM result unchanged.
    reader.feed(std::numeric_limits<std::uint64_t>::max() - 10, junk.data(), 10);
    reader.feed(0x10000000, junk.data(), junk.size());
    EXPECT_EQ(reader.result().map, RomMap::LoRom);
    EXPECT_EQ(reader.result().title, "GAME");
}

TEST(InternalHeader, MapNames)
{
    EXPECT_STREQ(mapName(RomMap::LoRom), "LoROM");
    EXPECT_STREQ(mapName(RomMap::HiRom), "HiROM");
    EXPECT_STREQ(mapName(RomMap::ExHiRom), "ExHiROM");
    EXPECT_STREQ(mapName(RomMap::Unknown), "unknown");
}

TEST(InternalHeader, CpuAddresses)
{
    constexpr std::uint64_t huge = std::numeric_limits<std::uint64_t>::max();
    struct Address {
        RomMap map;
        std::uint64_t romOffset;
        std::optional<std::uint32_t> cpu;
    };
    // LoROM puts each 0x8000-byte chunk in the upper half of a bank: 0x123456 is chunk 0x24 with
    // remainder 0x3456, giving 0x24B456. HiROM adds 0xC00000. ExHiROM matches HiROM below 0x400000
    // and keeps the offset as is from 0x400000 through 0x7DFFFF. Offsets past each map's range,
    // and every offset under Unknown, give no address.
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
        EXPECT_EQ(cpuAddress(a.map, a.romOffset), a.cpu) << mapName(a.map) << " offset " << std::hex << a.romOffset;
}

} // namespace
} // namespace tevrin
