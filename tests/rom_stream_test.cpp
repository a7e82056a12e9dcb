/*
 * Tests RomStream, which opens a copier image and, once positionAtRomStart has stepped past the
 * 512-byte header, hands out ROM bytes one at a time through next() until it returns
 * ByteSource::kEnd. Each test writes an image into a fresh TempDir, opens it, and positions it
 * before any read. The last test runs both scans over a file several buffer reads long and over
 * the same bytes held in memory. The reports must match, so a pattern split by a buffer refill is
 * still found.
 */
#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "recording_writer.h"
#include "rom/rom_stream.h"
#include "scan/fix_scan.h"
#include "scan/speed_hack_scan.h"
#include "fixtures.h"

namespace tevrin::testing {
namespace {

TEST(RomStream, DeliversOnlyTheBytesAfterTheHeader)
{
    TempDir dir;
    // patternHeader fills the header with both patterns, so a leaked header byte would come back
    // as 0xAD instead of 0x5A.
    const std::string path = dir.write("one.smc", copierImage({0x5A}, patternHeader()));
    RomStream rom;
    ASSERT_TRUE(rom.open(path));
    ASSERT_TRUE(rom.positionAtRomStart());
    // offset counts from the first ROM byte, not from the start of the file: 0 after positioning
    // and 1 after one byte.
    EXPECT_EQ(rom.offset(), 0u);
    EXPECT_EQ(rom.next(), 0x5A);
    EXPECT_EQ(rom.offset(), 1u);
    EXPECT_EQ(rom.next(), ByteSource::kEnd);
    // The end repeats: reading past it again still gives kEnd, and failed() stays false because
    // running out of data is not a read failure.
    EXPECT_EQ(rom.next(), ByteSource::kEnd);
    EXPECT_FALSE(rom.failed());
}

TEST(RomStream, DeliversFFAsAByteNotAsTheEnd)
{
    TempDir dir;
    const std::string path = dir.write("ff.smc", copierImage({0xFF, 0xFF, 0x00}));
    RomStream rom;
    ASSERT_TRUE(rom.open(path));
    ASSERT_TRUE(rom.positionAtRomStart());
    // 0xFF must come back as a byte value distinct from kEnd, so a run of 0xFF bytes does not cut
    // the data short.
    EXPECT_EQ(rom.next(), 0xFF);
    EXPECT_EQ(rom.next(), 0xFF);
    EXPECT_EQ(rom.next(), 0x00);
    EXPECT_EQ(rom.next(), ByteSource::kEnd);
}

TEST(RomStream, FilesOfAHeaderOrLessHoldNoData)
{
    TempDir dir;
    // The sizes cover an empty file, one byte, one byte short of a header and exactly a header;
    // none leaves ROM data. Each pass overwrites the same file name.
    for (const std::size_t size : {0, 1, 511, 512}) {
        const std::string path = dir.write("short.smc", Bytes(size, 0xAD));
        RomStream rom;
        ASSERT_TRUE(rom.open(path));
        ASSERT_TRUE(rom.positionAtRomStart());
        EXPECT_EQ(rom.next(), ByteSource::kEnd) << size;
        EXPECT_FALSE(rom.failed());
    }
}

TEST(RomStream, DoesNotOpenWhatIsNotAReadableFile)
{
    TempDir dir;
    const std::string file = dir.write("game.smc", copierImage({}));
    RomStream rom;
    // A missing file, a directory, and a path that treats a regular file as a folder must all fail
    // to open.
    EXPECT_FALSE(rom.open((dir.path() / "missing.smc").string()));
    EXPECT_FALSE(rom.open(dir.path().string()));
    EXPECT_FALSE(rom.open(file + "/x"));
    // The same object opens a real file after three failures, so a failed open leaves it usable.
    EXPECT_TRUE(rom.open(file));
}

// ROM data larger than several reads, with both patterns planted across every
// read boundary at a different phase, in random bytes.
Bytes dataAcrossReadBoundaries()
{
    // A fixed seed gives the same bytes and positions on every run.
    std::mt19937 random(12345);
    // Six buffers plus 777 bytes, so the scan crosses five refills and ends partway through a
    // buffer.
    Bytes rom(6 * RomStream::kBufferSize + 777);
    for (auto& b : rom)
        b = static_cast<std::uint8_t>(random());
    // Zeros first, so that whatever the random bytes left open has closed.
    const Bytes fix = filler(20, 0) + Bytes{0xAD, 0x40, 0x21, 0xD0, 0xFE};
    const Bytes hack = filler(20, 0) + Bytes{0xAD, 0x10, 0x42, 0x10, 0xFB};
    // The pattern's opcode lands at boundary - k. For k = 1 to 4, the boundary falls after the
    // opcode, after 0x40, after 0x21, and between branch and displacement. For k = 5, the pattern
    // ends on the last byte before the boundary.
    for (std::size_t k = 1; k <= 5; ++k) {
        const std::size_t boundary = k * RomStream::kBufferSize;
        std::copy(fix.begin(), fix.end(), rom.begin() + static_cast<long>(boundary - 20 - k));
        std::copy(hack.begin(), hack.end(), rom.begin() + static_cast<long>(boundary + 100 - 20 - k));
    }
    return rom;
}

TEST(RomStream, FileAndMemoryGiveTheSameEntriesAcrossReadBoundaries)
{
    TempDir dir;
    const Bytes rom = dataAcrossReadBoundaries();
    const std::string path = dir.write("big.smc", copierImage(rom, patternHeader()));

    for (const ScanFunction scan : {scanFixes, scanSpeedHacks}) {
        RomStream file;
        ASSERT_TRUE(file.open(path));
        ASSERT_TRUE(file.positionAtRomStart());
        RecordingWriter fromFile;
        // Range 16 leaves room, since each planted pattern has no bytes between its address and
        // its branch.
        ASSERT_EQ(scan(file, 16, fromFile), ScanResult::Complete);
        // After a complete scan the offset equals the ROM size, so the stream counted every data
        // byte and no header byte.
        EXPECT_EQ(file.offset(), rom.size());

        // The same bytes in memory give the output the file scan must equal.
        MemorySource memory(rom);
        RecordingWriter fromMemory;
        ASSERT_EQ(scan(memory, 16, fromMemory), ScanResult::Complete);

        EXPECT_EQ(fromFile.text, fromMemory.text);
        for (std::size_t k = 1; k <= 5; ++k) {
            const bool fixes = scan == scanFixes;
            // The branch sits at boundary - k + 3. The fix's displacement 0xFE gives two NOPs, and
            // the hack's BPL 0x10 with 0xFB gives 0x10 + 0xFB - 0xF0 = 0x1B after 0x42.
            const PatchEntry planted = fixes
                ? PatchEntry{k * RomStream::kBufferSize - k + 3, 2, {0xEA, 0xEA}}
                : PatchEntry{k * RomStream::kBufferSize + 100 - k + 3, 2, {0x42, 0x1B}};
            // std::hex prints the missing entry's offset in the same base as the report.
            EXPECT_NE(std::find(fromFile.entries.begin(), fromFile.entries.end(), planted), fromFile.entries.end())
                << std::hex << planted.romOffset;
        }
    }
}

} // namespace
} // namespace tevrin::testing
