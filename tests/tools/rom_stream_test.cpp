// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/fixtures.h"
#include "tests/support/recording_writer.h"
#include "tools/common/rom_stream.h"
#include "tests/support/stream_scan.h"

namespace tevrin::testing {
namespace {

// Everything the stream hands out, read to the end.
Bytes readAll(RomStream& rom)
{
    Bytes all;
    // Bytes are appended until the first empty read; an empty read marks either the end or a
    // failure, and only failed() tells them apart, so callers check it afterwards.
    for (auto bytes = rom.read(); !bytes.empty(); bytes = rom.read())
        all.insert(all.end(), bytes.begin(), bytes.end());
    return all;
}

TEST(RomStream, DeliversOnlyTheBytesAfterTheHeader)
{
    TempDir dir;
    // The header is filled with a pattern rather than zeros, so any header byte that leaked into
    // the data would make the comparison below fail.
    const std::string path = dir.write("data.smc", copierImage({0x5A, 0xFF, 0x00, 0xFF}, patternHeader()));
    RomStream rom;
    ASSERT_TRUE(rom.open(path));
    ASSERT_TRUE(rom.positionAtRomStart());
    EXPECT_EQ(readAll(rom), (Bytes{0x5A, 0xFF, 0x00, 0xFF}));
    // Reading again after the end still gives nothing and does not count as a failure.
    EXPECT_TRUE(rom.read().empty());
    EXPECT_FALSE(rom.failed());
}

TEST(RomStream, FilesOfAHeaderOrLessHoldNoData)
{
    TempDir dir;
    // Sizes 0, 1 and 511 end partway through the 512-byte header, and 512 is exactly one header.
    // Each one still positions without error and then reads nothing, unlike the pipe on Linux,
    // where positioning itself fails.
    for (const std::size_t size : {0, 1, 511, 512}) {
        const std::string path = dir.write("short.smc", Bytes(size, 0xAD));
        RomStream rom;
        ASSERT_TRUE(rom.open(path));
        ASSERT_TRUE(rom.positionAtRomStart());
        EXPECT_TRUE(rom.read().empty()) << size;
        EXPECT_FALSE(rom.failed());
    }
}

TEST(RomStream, DoesNotOpenWhatIsNotAReadableFile)
{
    TempDir dir;
    const std::string file = dir.write("game.smc", copierImage({}));
    RomStream rom;
    // A missing file, a directory and a path under a regular file are all refused. The last line
    // shows that the same object still opens a real file after those failures.
    EXPECT_FALSE(rom.open((dir.path() / "missing.smc").string()));
    EXPECT_FALSE(rom.open(dir.path().string()));
    EXPECT_FALSE(rom.open(file + "/x"));
    EXPECT_TRUE(rom.open(file));
}

// ROM data larger than several reads, with both patterns planted across every
// read boundary at a different phase, in random bytes.
Bytes dataAcrossReadBoundaries()
{
    // The seed is fixed, so the random bytes, and with them the reference entries, are the same on
    // every run.
    std::mt19937 random(12345);
    Bytes rom(6 * RomStream::kBufferSize + 777);
    for (auto& b : rom)
        b = static_cast<std::uint8_t>(random());
    // Zeros first, so that whatever the random bytes left open has closed.
    const Bytes fix = filler(20, 0) + Bytes{0xAD, 0x40, 0x21, 0xD0, 0xFE};
    const Bytes hack = filler(20, 0) + Bytes{0xAD, 0x10, 0x42, 0x10, 0xFB};
    for (std::size_t k = 1; k <= 5; ++k) {
        const std::size_t boundary = k * RomStream::kBufferSize;
        // Each pattern begins 20 bytes into its copy, at boundary - k. For k = 1 the fix pattern
        // is split 1 + 4 around the boundary, and for k = 5 it ends exactly at it. The hack
        // pattern is placed 100 bytes further on.
        std::copy(fix.begin(), fix.end(), rom.begin() + static_cast<long>(boundary - 20 - k));
        std::copy(hack.begin(), hack.end(), rom.begin() + static_cast<long>(boundary + 100 - 20 - k));
    }
    return rom;
}

TEST(RomStream, ScanningTheFileGivesTheReferenceEntriesAcrossReadBoundaries)
{
    TempDir dir;
    const Bytes rom = dataAcrossReadBoundaries();
    const std::string path = dir.write("big.smc", copierImage(rom, patternHeader()));

    for (const ScanKind kind : {ScanKind::Fixes, ScanKind::SpeedHacks}) {
        RomStream file;
        ASSERT_TRUE(file.open(path));
        ASSERT_TRUE(file.positionAtRomStart());
        ScanCore core(kind, 16);
        Outcome fromFile;
        ASSERT_EQ(scanStream(file, core, record, &fromFile), StreamEnd::Complete);
        EXPECT_EQ(core.offset(), 0u) << "the core is left ready for a new scan";

        // The streamed outcome must equal a scan of the whole ROM held in memory, so splitting the
        // data into reads may neither add nor drop an entry.
        EXPECT_EQ(fromFile, reference::scan(kind, rom, 16));
        for (std::size_t k = 1; k <= 5; ++k) {
            // The entry sits 3 bytes into its pattern, at the branch. For k = 1 the fix is at
            // kBufferSize + 2 with EA EA, and the hack is 100 bytes later with 42 1B.
            const PatchEntry planted = kind == ScanKind::Fixes
                ? PatchEntry{k * RomStream::kBufferSize - k + 3, 2, {0xEA, 0xEA}}
                : PatchEntry{k * RomStream::kBufferSize + 100 - k + 3, 2, {0x42, 0x1B}};
            EXPECT_NE(std::find(fromFile.entries.begin(), fromFile.entries.end(), planted), fromFile.entries.end())
                << std::hex << planted.romOffset;
        }
    }
}

TEST(RomStream, ABranchInTheLastByteIsReportedAfterTheLastRead)
{
    TempDir dir;
    // The ROM is kBufferSize + 1 bytes long, so the branch opcode F0 is the only byte of the
    // second read and its operand is missing. The scan ends BranchCutShort and has no entry to
    // report.
    const std::string path =
        dir.write("cut.smc", copierImage(filler(RomStream::kBufferSize - 3, 0) + Bytes{0xAD, 0x40, 0x21, 0xF0}));
    RomStream file;
    ASSERT_TRUE(file.open(path));
    ASSERT_TRUE(file.positionAtRomStart());
    ScanCore core(ScanKind::Fixes, 16);
    Outcome outcome;
    EXPECT_EQ(scanStream(file, core, record, &outcome), StreamEnd::BranchCutShort);
    EXPECT_TRUE(outcome.entries.empty());
}

TEST(RomStream, CopierHeaderBySize)
{
    struct Size {
        std::uint64_t fileSize;
        bool copierHeader;
    };
    // A header is taken to be present exactly when the size is 512 more than a multiple of 1024:
    // 512, 1536 and 0x100200 qualify, while 0, 513 and 1024 do not. The 2^40 + 512 case checks the
    // rule past 32 bits.
    const Size sizes[] = {{0, false}, {511, false}, {512, true}, {513, false}, {1024, false}, {1536, true},
        {0x100000, false}, {0x100200, true}, {0x100400, false}, {(std::uint64_t{1} << 40) + 512, true}};
    for (const Size& s : sizes)
        EXPECT_EQ(hasCopierHeader(s.fileSize), s.copierHeader) << s.fileSize;
}

} // namespace
} // namespace tevrin::testing
