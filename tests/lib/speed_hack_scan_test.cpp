// SPDX-License-Identifier: MIT
#include <cstdint>
#include <limits>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/opcodes_65c816.h"
#include "tests/support/recording_writer.h"

namespace tevrin::testing {
namespace {

// One table row: the name labels the test instance, hackRange is passed to the scan as its range,
// and expected is the whole report text for rom. Each entry is written as hex offset "=" hex value
// followed by a comma, and an empty string means no entry.
struct HackCase {
    const char* name;
    std::int32_t hackRange;
    Bytes rom;
    std::string expected;
};

// Without this, gtest would print the whole ROM byte vector when a case fails; printing the name
// alone keeps failure output readable.
void PrintTo(const HackCase& c, std::ostream* os) { *os << c.name; }

class SpeedHackScanTable : public ::testing::TestWithParam<HackCase> {};

// Each case runs exactly one Speed Hacks scan and compares the full report, so an extra entry
// fails a case just as a missing one does.
TEST_P(SpeedHackScanTable, WritesExactlyTheExpectedEntries)
{
    const HackCase& c = GetParam();
    expectReport(ScanKind::SpeedHacks, c.rom, c.hackRange, c.expected);
}

// The flag read that starts a match: opcode 0xAD, then the address bytes 0x10 and 0x42, low byte
// first. With it, a branch put right after sits at offset 3, which is why so many cases expect
// "3=".
const Bytes kLdaFlag = {0xAD, 0x10, 0x42};

// The lambda turns each case name into the instance name, so names must stay unique and valid as
// identifiers. Worked window count: in ForwardBranchThenFortyOneFillers, the forward branch starts
// the window over after itself, so 41 fillers put the BPL at 3 + 2 + 41 = 46 = 0x2E, still inside.
// One more filler puts it past the last window byte.
INSTANTIATE_TEST_SUITE_P(SpeedHacks, SpeedHackScanTable, ::testing::Values(
    // The 42yy band, back 1 to 16 bytes.
    HackCase{"LdaBplBack", 40, filler(0x20, 0) + Bytes{0xAD, 0x10, 0x42, 0x10, 0xFB}, "23=421B,"},
    HackCase{"BneF8", 40, kLdaFlag + Bytes{0xD0, 0xF8}, "3=42D8,"},
    HackCase{"BeqFE", 40, kLdaFlag + Bytes{0xF0, 0xFE}, "3=42FE,"},
    HackCase{"BraF0", 40, kLdaFlag + Bytes{0x80, 0xF0}, "3=4280,"},
    HackCase{"BcsFF", 40, kLdaFlag + Bytes{0xB0, 0xFF}, "3=42BF,"},

    // The DByy band, back 17 to 32 bytes: BNE and BEQ only.
    HackCase{"BneE8", 40, kLdaFlag + Bytes{0xD0, 0xE8}, "3=DB68,"},
    HackCase{"BeqE8", 40, kLdaFlag + Bytes{0xF0, 0xE8}, "3=DBF8,"},
    HackCase{"BneEF", 40, kLdaFlag + Bytes{0xD0, 0xEF}, "3=DB6F,"},
    HackCase{"BeqE0", 40, kLdaFlag + Bytes{0xF0, 0xE0}, "3=DBF0,"},
    HackCase{"BmiE4GivesNothingAndEndsTheMatch", 40, kLdaFlag + Bytes{0x30, 0xE4, 0x10, 0xFB}, ""},
    HackCase{"BplEFGivesNothing", 40, kLdaFlag + Bytes{0x10, 0xEF}, ""},

    // Forward or far-back branches are not the loop: the window starts over after them.
    HackCase{"DisplacementDFRestartsWindow", 40, kLdaFlag + Bytes{0xD0, 0xDF, 0x10, 0xFB}, "5=421B,"},
    HackCase{"ForwardBranchThenFortyOneFillers", 40, kLdaFlag + Bytes{0xF0, 0x05} + filler(41) + Bytes{0x10, 0xFB},
        "2E=421B,"},
    HackCase{"ForwardBranchThenFortyTwoFillers", 40, kLdaFlag + Bytes{0xF0, 0x05} + filler(42) + Bytes{0x10, 0xFB},
        ""},
    HackCase{"SecondFlagReadInWindow", 40, Bytes{0xAD, 0x10, 0x42, 0xAD, 0x10, 0x42, 0x10, 0xFB}, "6=421B,"},

    // The address: 0x10 then 0x42.
    HackCase{"LowByteNot10", 40, Bytes{0xAD, 0x11, 0x42, 0x10, 0xFB}, ""},
    HackCase{"HighByteNot42", 40, Bytes{0xAD, 0x10, 0x43, 0x10, 0xFB}, ""},
    HackCase{"FailedLowByteIsNotAnOpcode", 40, Bytes{0xAD, 0xAD, 0x10, 0x42, 0x10, 0xFB}, ""},
    HackCase{"FailedHighByteIsNotAnOpcode", 40, Bytes{0xAD, 0x10, 0xAD, 0x10, 0x42, 0x10, 0xFB}, ""},

    // The window after 0x42 holds hackRange + 2 bytes.
    HackCase{"Range40FortyOneFillers", 40, kLdaFlag + filler(41) + Bytes{0x10, 0xFB}, "2C=421B,"},
    HackCase{"Range40FortyTwoFillers", 40, kLdaFlag + filler(42) + Bytes{0x10, 0xFB}, ""},
    HackCase{"Range0ClosingByteThenNewMatch", 0,
        Bytes{0xAD, 0x10, 0x42, 0xEA, 0xEA, 0xAD, 0x10, 0x42, 0x80, 0xFE}, "8=428E,"},
    HackCase{"Range0ClosingByteIsUsedUp", 0, Bytes{0xAD, 0x10, 0x42, 0xEA, 0xAD, 0x10, 0x42, 0x80, 0xFE}, ""},
    HackCase{"RangeMinusOneBranchRightAfter", -1, kLdaFlag + Bytes{0x10, 0xFB}, "3=421B,"},
    HackCase{"RangeMinusOneOneFiller", -1, kLdaFlag + filler(1) + Bytes{0x10, 0xFB}, ""},
    HackCase{"Range32766LastWindowByte", 32766, kLdaFlag + filler(32767) + Bytes{0x10, 0xFB}, "8002=421B,"},
    HackCase{"Range32766PastWindow", 32766, kLdaFlag + filler(32768) + Bytes{0x10, 0xFB}, ""},
    HackCase{"Range32767CounterWrapsWindowNeverCloses", 32767, kLdaFlag + filler(70000) + Bytes{0x10, 0xFB},
        "11173=421B,"},
    HackCase{"RangeMostPositiveWindowNeverCloses", std::numeric_limits<std::int32_t>::max(),
        kLdaFlag + filler(70000) + Bytes{0xD0, 0xE8}, "11173=DB68,"},

    // End of the data.
    HackCase{"Empty", 40, Bytes{}, ""},
    HackCase{"BranchIsLastByte", 40, Bytes{0xAD, 0x10, 0x42, 0x10}, "<end of file>"},
    HackCase{"RejectedBranchThenBranchIsLastByte", 40, Bytes{0xAD, 0x10, 0x42, 0x10, 0x05, 0xEA, 0xD0},
        "<end of file>"},
    HackCase{"EndsInsideWindow", 40, Bytes{0xAD, 0x10, 0x42, 0xEA}, ""},
    HackCase{"BranchByteLastOutsideWindow", 40, Bytes{0xEA, 0x10}, ""},
    HackCase{"BranchByteLastAfterOpcode", 40, Bytes{0xAD, 0x10}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Every short relative branch; BRL (relative long) is not one.
const std::set<int>& loopBranches()
{
    // Built once on first use and shared by both tests below. It holds only the relative-mode
    // forms of the nine short branches, so BRL's opcode is absent.
    static const std::set<int> branches = opcodesOf({{"BPL", "relative"}, {"BMI", "relative"}, {"BVC", "relative"},
        {"BVS", "relative"}, {"BRA", "relative"}, {"BCC", "relative"}, {"BCS", "relative"}, {"BNE", "relative"},
        {"BEQ", "relative"}});
    return branches;
}

TEST(SpeedHackScan, EveryLoopBranchKeepsItsHighNibbleAndTheDisplacementsLowNibble)
{
    // Displacements 0xF0 to 0xFF branch back 1 to 16 bytes, the 42yy band, so every pair must give
    // one entry at the branch byte, offset 3.
    for (const int branch : loopBranches()) {
        for (int displacement = 0xF0; displacement <= 0xFF; ++displacement) {
            const Bytes rom = kLdaFlag + Bytes{static_cast<std::uint8_t>(branch), static_cast<std::uint8_t>(displacement)};
            // "3=42XX," plus its terminator is 8 bytes, so 16 leaves room.
            char expected[16];
            // Value: the branch opcode's high nibble joined with the displacement's low nibble.
            // For BPL (0x10) with 0xFB this gives 0x1B, hence "3=421B,".
            std::snprintf(expected, sizeof expected, "3=42%02X,", (branch & 0xF0) | (displacement & 0x0F));
            EXPECT_EQ(scanText(ScanKind::SpeedHacks, rom, 40), expected) << std::hex << branch << " " << displacement;
        }
    }
}

TEST(SpeedHackScan, OnlyTheNineRelativeBranchesCloseTheLoop)
{
    // Range 0 still accepts a branch directly after the flag read, and displacement 0xFE is in the
    // 42yy band. So an entry here depends only on whether the opcode is one of the nine branches.
    for (int opcode = 0; opcode < 256; ++opcode) {
        const Bytes rom = kLdaFlag + Bytes{static_cast<std::uint8_t>(opcode), 0xFE};
        EXPECT_EQ(!scanText(ScanKind::SpeedHacks, rom, 0).empty(), loopBranches().count(opcode) == 1)
            << "opcode 0x" << std::hex << opcode;
    }
}

TEST(SpeedHackScan, StartsAMatchOnExactlyTheFlagReadOpcodes)
{
    // Loads and compares with an absolute, immediate or long operand; unlike
    // the port table, no stores, no CPX or CPY, and LDA and CMP long are in.
    const std::set<int> flagRead = opcodesOf({
        {"LDY", "immediate"}, {"LDX", "immediate"}, {"LDA", "immediate"},
        {"LDY", "absolute"}, {"LDA", "absolute"}, {"LDX", "absolute"}, {"LDA", "absolute long"},
        {"LDA", "absolute,Y"}, {"LDY", "absolute,X"}, {"LDA", "absolute,X"}, {"LDX", "absolute,Y"},
        {"CMP", "immediate"}, {"CMP", "absolute"}, {"CMP", "absolute long"}, {"CMP", "absolute,Y"},
        {"CMP", "absolute,X"},
    });
    // Guards the expected set itself: if opcodesOf dropped or merged a pair, the loop below would
    // still run but test the wrong opcodes.
    ASSERT_EQ(flagRead.size(), 16u);
    for (int opcode = 0; opcode < 256; ++opcode) {
        // Every opcode gets the same operand bytes 0x10 0x42 and the same BPL at offset 3, even
        // immediate forms that would decode to another length. A match therefore rests on the
        // opcode byte alone.
        const Bytes rom = {static_cast<std::uint8_t>(opcode), 0x10, 0x42, 0x10, 0xFB};
        EXPECT_EQ(scanText(ScanKind::SpeedHacks, rom, 40), flagRead.count(opcode) ? "3=421B," : "")
            << "opcode 0x" << std::hex << opcode;
    }
}

} // namespace
} // namespace tevrin::testing
