// SPDX-License-Identifier: MIT
// The scan core against the reference byte-at-a-time rules: the cases where
// skipping ahead could go wrong, every split of short inputs, and random data
// cut at random.

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/recording_writer.h"

namespace tevrin::testing {
namespace {

constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();

// LDA $2140, BNE back: a fix entry at 3.
const Bytes kLdaPortBneBack = {0xAD, 0x40, 0x21, 0xD0, 0xFE};
// LDA $4210, BPL back: a speed-hack entry at 3.
const Bytes kLdaFlagBplBack = {0xAD, 0x10, 0x42, 0x10, 0xFB};

// Like the fix table, but each row also picks the kind of scan.
struct CoreCase {
    const char* name;
    ScanKind kind;
    std::int32_t range;
    Bytes rom;
    std::string expected;
};

void PrintTo(const CoreCase& c, std::ostream* os) { *os << c.name; }

class ScanCoreTable : public ::testing::TestWithParam<CoreCase> {};

// Cut into two and into three pieces at every place, the core reports what the reference does.
TEST_P(ScanCoreTable, EverySplitReportsTheExpectedEntries)
{
    const CoreCase& c = GetParam();
    expectReport(c.kind, c.rom, c.range, c.expected);
    // The reference scan gives the outcome every split must reproduce.
    const Outcome expected = reference::scan(c.kind, c.rom, c.range);
    const std::size_t size = c.rom.size();
    // Long cases are cut near both ends and at a hundred places between.
    const std::size_t step = size > 80 ? size / 100 : 1;
    // Cuts advance one byte at a time within 50 of either end, and by step between.
    for (std::size_t first = 0; first <= size; first += first < 50 || first + 50 > size ? 1 : step) {
        ASSERT_EQ(scanSplit(c.kind, c.rom, c.range, {first}), expected) << "cut at " << first;
        if (size > 80)
            continue; // pairs of cuts for the short cases only
        // second starts at first, so an empty middle piece is tried too.
        for (std::size_t second = first; second <= size; ++second)
            ASSERT_EQ(scanSplit(c.kind, c.rom, c.range, {first, second}), expected)
                << "cuts at " << first << " and " << second;
    }
}

Bytes repeated(std::size_t count, std::uint8_t value) { return Bytes(count, value); }

// Counter resets: in FixCounterResetAfterBranch, the first branch is at 3 + 17 = 0x14, and the
// second loop starts at 0x16 with its branch at 0x2A. In HackCounterResetAfterRejectedBranch, the
// F0 at 44 is not reported but restarts the 42-byte window, so the BPL at 46 + 41 = 0x57 is found.
// Runs: in a run of AD bytes, each second AD fails as a low byte and is used up. With 101 bytes
// the last AD starts the match, and the branch is at 103 = 0x67. Huge windows: 3 + 140000 = 140003
// = 0x222E3. In FixMostPositiveWindowCountsScanBytes, the 21 and AD fillers inside the open window
// never start a new match. In HackMostNegativeWindow, only a branch right after the load is found.
INSTANTIATE_TEST_SUITE_P(ScanCore, ScanCoreTable, ::testing::Values(
    // A reported branch resets the window counter: a second wait loop at the far
    // edge of its own window is still found.
    CoreCase{"FixCounterResetAfterBranch", ScanKind::Fixes, 16,
        Bytes{0xAD, 0x40, 0x21} + filler(17) + Bytes{0xD0, 0xFE} + Bytes{0xAD, 0x40, 0x21} + filler(17) +
            Bytes{0xD0, 0xFE},
        "14=EAEA,2A=EAEA,"},
    CoreCase{"HackCounterResetAfterBranch", ScanKind::SpeedHacks, 40,
        Bytes{0xAD, 0x10, 0x42} + filler(41) + Bytes{0x10, 0xFB} + Bytes{0xAD, 0x10, 0x42} + filler(41) +
            Bytes{0x10, 0xFB},
        "2C=421B,5A=421B,"},
    CoreCase{"HackCounterResetAfterRejectedBranch", ScanKind::SpeedHacks, 40,
        Bytes{0xAD, 0x10, 0x42} + filler(41) + Bytes{0xF0, 0x05} + filler(41) + Bytes{0x10, 0xFB}, "57=421B,"},
    CoreCase{"HackRejectedBranchesKeepTheWindowOpen", ScanKind::SpeedHacks, 2,
        Bytes{0xAD, 0x10, 0x42, 0xEA, 0xEA, 0xEA, 0x80, 0x10, 0xEA, 0xEA, 0xEA, 0xD0, 0x00, 0xEA, 0x30, 0xF5},
        "E=4235,"},

    // Backing up over runs of opcodes and address bytes: a byte that fails the
    // low-byte test is used up, so only an odd run of opcodes leaves one standing.
    CoreCase{"FixOpcodeTwiceIsNoMatch", ScanKind::Fixes, 16, Bytes{0xAD, 0xAD, 0x40, 0x21, 0xD0, 0xFE}, ""},
    CoreCase{"FixOpcodeThreeTimesMatches", ScanKind::Fixes, 16, Bytes{0xAD, 0xAD, 0xAD, 0x40, 0x21, 0xD0, 0xFE},
        "5=EAEA,"},
    CoreCase{"FixRunOf100Opcodes", ScanKind::Fixes, 16, repeated(100, 0xAD) + Bytes{0x40, 0x21, 0xD0, 0xFE}, ""},
    CoreCase{"FixRunOf101Opcodes", ScanKind::Fixes, 16, repeated(101, 0xAD) + Bytes{0x40, 0x21, 0xD0, 0xFE},
        "67=EAEA,"},
    CoreCase{"FixRunOfLowBytes", ScanKind::Fixes, 16, Bytes{0xAD} + Bytes{0x40, 0x41, 0x42, 0x43, 0x21, 0xD0, 0xFE},
        ""},
    CoreCase{"FixLowBytesBeforeTheMatch", ScanKind::Fixes, 16,
        repeated(40, 0x42) + Bytes{0x43, 0xAD, 0x43, 0x21, 0xD0, 0xFE}, "2C=EAEA,"},
    CoreCase{"FixLowAndOpcodeBytesInTurn", ScanKind::Fixes, 16,
        Bytes{0x40, 0xAD, 0x40, 0xAD, 0x40, 0xAD, 0x40, 0x21, 0xD0, 0xFE}, "8=EAEA,"},
    CoreCase{"FixOpcodeUsedUpAsHighByte", ScanKind::Fixes, 16, Bytes{0xAD, 0x40, 0xAD, 0x40, 0x21, 0xD0, 0xFE}, ""},
    CoreCase{"FixHighBytesBeforeTheMatch", ScanKind::Fixes, 16,
        Bytes{0x21, 0x21, 0xAD, 0x21, 0x40, 0x21, 0x8D, 0x41, 0x21, 0xF0, 0x05}, "9=80,"},
    CoreCase{"FixLongStoreBankByte", ScanKind::Fixes, 0, Bytes{0x8F, 0x40, 0x21, 0x7E, 0xD0, 0xFE}, "4=EAEA,"},
    CoreCase{"FixLongStoreBankByteIsAHighByte", ScanKind::Fixes, 0, Bytes{0x8F, 0x40, 0x21, 0x21, 0xD0, 0xFE}, "4=EAEA,"},
    CoreCase{"HackOpcodeTwiceIsNoMatch", ScanKind::SpeedHacks, 40, Bytes{0xA9, 0xA9, 0x10, 0x42, 0x10, 0xFB}, ""},
    CoreCase{"HackOpcodeThreeTimesMatches", ScanKind::SpeedHacks, 40,
        Bytes{0xA9, 0xA9, 0xA9, 0x10, 0x42, 0x10, 0xFB}, "5=421B,"},
    CoreCase{"HackRunOf64Opcodes", ScanKind::SpeedHacks, 40, repeated(64, 0xAF) + Bytes{0x10, 0x42, 0x10, 0xFB}, ""},
    CoreCase{"HackRunOf65Opcodes", ScanKind::SpeedHacks, 40, repeated(65, 0xCF) + Bytes{0x10, 0x42, 0x10, 0xFB},
        "43=421B,"},
    CoreCase{"HackRunOfLowBytes", ScanKind::SpeedHacks, 40,
        Bytes{0xAD} + repeated(33, 0x10) + Bytes{0x42, 0x10, 0xFB}, ""},
    CoreCase{"HackHighAndLowBytesBeforeTheMatch", ScanKind::SpeedHacks, 40,
        Bytes{0x42, 0x10, 0x42, 0xAD, 0x42, 0x10, 0x10, 0xAD, 0x10, 0x42, 0x30, 0xF4}, "A=4234,"},

    // Huge windows: 32767 and more never close, the counter wraps.
    CoreCase{"FixWindowNeverCloses", ScanKind::Fixes, 32767,
        Bytes{0xAD, 0x40, 0x21} + filler(140000) + Bytes{0xF0, 0x01},
        "222E3=80,"},
    CoreCase{"FixMostPositiveWindowCountsScanBytes", ScanKind::Fixes, kIntMax,
        Bytes{0xAD, 0x40, 0x21} + repeated(70000, 0x21) + repeated(70000, 0xAD) + Bytes{0xD0, 0xFE}, "222E3=EAEA,"},
    CoreCase{"HackWindowNeverCloses", ScanKind::SpeedHacks, 32768,
        Bytes{0xAD, 0x10, 0x42} + filler(140000) + Bytes{0x10, 0xFB}, "222E3=421B,"},
    CoreCase{"FixWindowEdge32766", ScanKind::Fixes, 32766,
        Bytes{0xAD, 0x40, 0x21} + filler(32767) + Bytes{0xD0, 0xFE} + Bytes{0xAD, 0x40, 0x21} + filler(32768) +
            Bytes{0xD0, 0xFE},
        "8002=EAEA,"},
    CoreCase{"HackMostNegativeWindow", ScanKind::SpeedHacks, kIntMin,
        Bytes{0xAD, 0x10, 0x42, 0x10, 0xFB, 0xAD, 0x10, 0x42, 0xEA, 0x10, 0xFB}, "3=421B,"},

    // The end of the data.
    CoreCase{"FixBranchIsLastByte", ScanKind::Fixes, 16, kLdaPortBneBack + Bytes{0xAD, 0x40, 0x21, 0xD0},
        "3=EAEA,<end of file>"},
    CoreCase{"HackBranchIsLastByte", ScanKind::SpeedHacks, 40, kLdaFlagBplBack + Bytes{0xAD, 0x10, 0x42, 0x80},
        "3=421B,<end of file>"}),
    [](const auto& info) { return std::string(info.param.name); });

// A match at every distance from the start of a 16-byte vector and from the
// end of the data, so that each lane and the plain tail see it.
TEST(ScanCore, FindsAMatchAtEveryAlignment)
{
    // A lead of up to 69 moves the match across several 16-byte vectors, and the tail varies how
    // near the end it sits. The entry is expected at lead + 3, in hex.
    for (std::size_t lead = 0; lead < 70; ++lead) {
        for (std::size_t tail = 0; tail < 40; tail += 3) {
            char at[24];
            std::snprintf(at, sizeof at, "%zX=", lead + 3);
            const Bytes fix = filler(lead, 0) + kLdaPortBneBack + filler(tail, 0);
            ASSERT_EQ(scanText(ScanKind::Fixes, fix, 16), std::string(at) + "EAEA,") << lead << " " << tail;
            const Bytes hack = filler(lead, 0) + kLdaFlagBplBack + filler(tail, 0);
            ASSERT_EQ(scanText(ScanKind::SpeedHacks, hack, 40), std::string(at) + "421B,") << lead << " " << tail;
        }
    }
}

// offset counts the bytes fed since the last finish. The third feed stops on the D0 opcode, so
// finish reports BranchCutShort and resets the count to 0. The pass after the reset finds the loop
// at 7 + 3 = 0xA again, counted from the restart.
TEST(ScanCore, CountsTheBytesFedAndStartsOverAfterFinish)
{
    ScanCore core(ScanKind::Fixes, 16);
    Outcome outcome;
    const Bytes rom = filler(7, 0) + kLdaPortBneBack;
    core.feed(rom.data(), 4, record, &outcome);
    EXPECT_EQ(core.offset(), 4u);
    core.feed(rom.data() + 4, rom.size() - 4, record, &outcome);
    EXPECT_EQ(core.offset(), rom.size());
    core.feed(kLdaPortBneBack.data(), 4, record, &outcome);
    EXPECT_EQ(core.finish(), ScanEnd::BranchCutShort);
    EXPECT_EQ(core.offset(), 0u);

    core.feed(nullptr, 0, record, &outcome);
    core.feed(rom.data(), rom.size(), record, &outcome);
    EXPECT_EQ(core.finish(), ScanEnd::Complete);
    EXPECT_EQ(reportText(outcome), "A=EAEA,A=EAEA,");
}

// Random ROM data, thick with the bytes the scans look for, cut at random.
Bytes interestingBytes(std::mt19937& random, std::size_t size)
{
    // Port and flag accesses, branches that match or not, doubled opcodes and runs of address
    // bytes.
    static const Bytes kPieces[] = {{0xAD, 0x40, 0x21}, {0x8F, 0x41, 0x21}, {0xAD, 0x10, 0x42}, {0xAF, 0x10, 0x42},
        {0xD0, 0xFE}, {0xF0, 0x05}, {0x10, 0xFB}, {0xD0, 0xE8}, {0x80, 0x20}, {0xAD, 0xAD}, {0x40, 0x41, 0x42, 0x43},
        {0x10, 0x42, 0x10}, {0x21}, {0x42}};
    Bytes rom;
    while (rom.size() < size) {
        // 14 picks in 24 take a piece; the rest add 1 to 40 copies of one random byte.
        const auto pick = random() % 24;
        if (pick < std::size(kPieces))
            rom = rom + kPieces[pick];
        else
            rom.insert(rom.end(), 1 + random() % 40, static_cast<std::uint8_t>(random()));
    }
    // Trims what the last piece added past size.
    rom.resize(size);
    return rom;
}

std::vector<std::size_t> randomCuts(std::mt19937& random, std::size_t size)
{
    std::vector<std::size_t> cuts;
    for (std::size_t at = 0; at < size;) {
        // One gap in four is 0 to 3 bytes, which gives tiny and empty pieces; the others run up to
        // 199 bytes.
        at += random() % 4 == 0 ? random() % 4 : random() % 200;
        // The last cut is clamped to size, so a piece can end exactly at the end of the data.
        cuts.push_back(std::min(at, size));
    }
    return cuts;
}

TEST(ScanCore, AgreesWithTheReferenceOnRandomDataCutAtRandom)
{
    std::mt19937 random(9);
    const std::int32_t ranges[] = {-1, 0, 1, 2, 16, 40, 300, 32766, 32767, kIntMax, kIntMin};
    for (int round = 0; round < 400; ++round) {
        const std::size_t size = random() % 5000;
        // Even rounds use the match-heavy bytes, odd rounds uniform random bytes.
        const Bytes rom = round % 2 == 0 ? interestingBytes(random, size) : [&] {
            Bytes bytes(size);
            for (auto& b : bytes)
                b = static_cast<std::uint8_t>(random());
            return bytes;
        }();
        const auto cuts = randomCuts(random, size);
        for (const ScanKind kind : {ScanKind::Fixes, ScanKind::SpeedHacks}) {
            // The ranges include negatives, 0, the 32766/32767 edge and both int32 extremes.
            const std::int32_t range = ranges[random() % std::size(ranges)];
            const Outcome expected = reference::scan(kind, rom, range);
            ASSERT_EQ(scanSplit(kind, rom, range, cuts), expected) << "round " << round << " range " << range;
            // The unsplit scan must agree with the reference as well.
            ASSERT_EQ(scanWhole(kind, rom, range), expected) << "round " << round << " range " << range;
        }
    }
}

} // namespace
} // namespace tevrin::testing
