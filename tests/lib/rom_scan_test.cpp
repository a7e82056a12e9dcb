// SPDX-License-Identifier: MIT
#include <cstdint>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/fixtures.h"
#include "tevrin/scan.h"

namespace tevrin::testing {
namespace {

// Runs the callback form of scanRom and keeps the entries in the order they were delivered. When
// end is given, the ScanEnd is stored there as well.
std::vector<PatchEntry> collect(const Bytes& rom, ScanKind kind, std::int32_t range, ScanEnd* end = nullptr)
{
    std::vector<PatchEntry> entries;
    const ScanEnd how = scanRom(rom, kind, range, [&entries](PatchEntry entry) { entries.push_back(entry); });
    if (end != nullptr)
        *end = how;
    return entries;
}

// Both kinds of patch in one image, with a range that decides between them.
const Bytes kRom = Bytes{0xAD, 0x40, 0x21, 0xD0, 0xFE} + filler(0x10, 0) + Bytes{0x8D, 0x41, 0x21, 0xEA, 0xF0, 0x05} +
    Bytes{0xAD, 0x10, 0x42, 0x10, 0xFB, 0xAD, 0x10, 0x42, 0xEA, 0xF0, 0xE4};

TEST(RomScan, GivesEntriesAsValuesInOffsetOrder)
{
    // STA $2141 is at 0x15, EA fills one window byte, and F0 05 is at 0x19. Displacement 05 gets
    // the one-byte patch 80; the unused second byte of the array is 0.
    const std::vector<PatchEntry> fixes = {{3, 2, {0xEA, 0xEA}}, {0x19, 1, {0x80, 0}}};
    EXPECT_EQ(collect(kRom, ScanKind::Fixes, kRecommendedFixRange), fixes);
    // LDA $4210 is at 0x1B with the branch at 0x1E, and again at 0x21 with EA before the branch at
    // 0x24.
    const std::vector<PatchEntry> hacks = {{0x1E, 2, {0x42, 0x1B}}, {0x24, 2, {0xDB, 0xF4}}};
    EXPECT_EQ(collect(kRom, ScanKind::SpeedHacks, kRecommendedHackRange), hacks);
}

TEST(RomScan, TellsWhenTheDataEndsOnABranchOpcode)
{
    ScanEnd end = ScanEnd::Complete;
    EXPECT_TRUE(collect({0xAD, 0x40, 0x21, 0xD0}, ScanKind::Fixes, 16, &end).empty());
    EXPECT_EQ(end, ScanEnd::BranchCutShort);
    EXPECT_TRUE(collect({0xAD, 0x10, 0x42, 0x80}, ScanKind::SpeedHacks, 40, &end).empty());
    EXPECT_EQ(end, ScanEnd::BranchCutShort);
    collect(kRom, ScanKind::Fixes, 16, &end);
    EXPECT_EQ(end, ScanEnd::Complete);
    // Null data with size 0 counts as an empty scan and never calls the callback.
    EXPECT_EQ(scanRom(nullptr, 0, ScanKind::SpeedHacks, 40, [](PatchEntry) { FAIL(); }), ScanEnd::Complete);
    // A null callback is accepted; the first four bytes of kRom end on the D0 opcode.
    EXPECT_EQ(scanRom(kRom.data(), 4, ScanKind::Fixes, 16, nullptr), ScanEnd::BranchCutShort);
}

TEST(RomScan, RefusesNullDataWithASizeAndUnknownKinds)
{
    // Null data with a nonzero size, and a kind value outside the enum's members, are both refused
    // without calling the callback.
    EXPECT_EQ(scanRom(nullptr, 1, ScanKind::Fixes, 16, [](PatchEntry) { FAIL(); }), ScanEnd::InvalidArgument);
    EXPECT_EQ(scanRom(kRom, static_cast<ScanKind>(2), 16, [](PatchEntry) { FAIL(); }), ScanEnd::InvalidArgument);
}

// The first entry throws. The exception reaches the caller, and the callback is not called for the
// second entry.
TEST(RomScan, HandsBackWhatTheCallbackThrowsOnceTheScanIsOver)
{
    int calls = 0;
    EXPECT_THROW(scanRom(kRom, ScanKind::Fixes, 16,
                     [&calls](PatchEntry) {
                         ++calls;
                         throw std::runtime_error("enough");
                     }),
        std::runtime_error);
    EXPECT_EQ(calls, 1) << "the entries after the exception are dropped";
}

// Feeding one byte at a time must give exactly the entries of a whole scan. The second round shows
// that finish leaves the scanner ready to start over. A scanner of unknown kind tests false,
// ignores what it is fed, and reports InvalidArgument from finish.
TEST(RomScan, StreamsWithAScannerThatStartsOverAfterFinish)
{
    for (const ScanKind kind : {ScanKind::Fixes, ScanKind::SpeedHacks}) {
        Scanner scanner(kind, 40);
        ASSERT_TRUE(scanner);
        for (int round = 0; round < 2; ++round) {
            std::vector<PatchEntry> streamed;
            for (const std::uint8_t& b : kRom)
                scanner.feed(&b, 1, [&streamed](PatchEntry entry) { streamed.push_back(entry); });
            EXPECT_EQ(scanner.finish(), ScanEnd::Complete);
            EXPECT_EQ(streamed, collect(kRom, kind, 40));
        }
    }
    Scanner unknown(static_cast<ScanKind>(2), 16);
    EXPECT_FALSE(unknown);
    unknown.feed(kRom.data(), kRom.size(), [](PatchEntry) { FAIL(); });
    EXPECT_EQ(unknown.finish(), ScanEnd::InvalidArgument);
}

TEST(RomScan, TakesAPointerAndASize)
{
    std::vector<PatchEntry> entries;
    // Only the first five bytes are scanned, so the STA match further on is never reached.
    scanRom(kRom.data(), 5, ScanKind::Fixes, 16, [&entries](PatchEntry entry) { entries.push_back(entry); });
    EXPECT_EQ(entries, (std::vector<PatchEntry>{{3, 2, {0xEA, 0xEA}}}));
}

// The callback writes each patch into the vector being scanned. The entries must still equal those
// from the unpatched copy, and the last patch must have landed.
TEST(RomScan, LetsTheCallbackPatchTheDataItScans)
{
    for (const ScanKind kind : {ScanKind::Fixes, ScanKind::SpeedHacks}) {
        Bytes rom = kRom;
        std::vector<PatchEntry> applied;
        scanRom(rom, kind, 40, [&rom, &applied](PatchEntry entry) {
            applied.push_back(entry);
            for (int i = 0; i < entry.length; ++i)
                rom[entry.romOffset + static_cast<std::size_t>(i)] = entry.bytes[i];
        });
        EXPECT_EQ(applied, collect(kRom, kind, 40));
        ASSERT_FALSE(applied.empty());
        EXPECT_EQ(rom[applied.back().romOffset], applied.back().bytes[0]);
    }
}

} // namespace
} // namespace tevrin::testing
