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

// One table row. expected is the text the recording writer gives: each entry as a hex offset, "=",
// the patch bytes and a comma, with "<end of file>" added when the data ends on a branch opcode.
struct FixCase {
    const char* name;
    std::int32_t fixRange;
    Bytes rom;
    std::string expected;
};

// Lets gtest print only the case name instead of dumping the whole byte vector.
void PrintTo(const FixCase& c, std::ostream* os) { *os << c.name; }

class FixScanTable : public ::testing::TestWithParam<FixCase> {};

TEST_P(FixScanTable, WritesExactlyTheExpectedEntries)
{
    const FixCase& c = GetParam();
    expectReport(ScanKind::Fixes, c.rom, c.fixRange, c.expected);
}

// LDA $2140; the branch after it lands at offset 3.
const Bytes kLdaPort = {0xAD, 0x40, 0x21};

// Offsets are hex. In LdaBneBack, 0x10 fillers put the branch at 0x13. A displacement of 00 to 0F
// is patched to 80, and 10 to FF to EAEA. The window after 0x21 holds fixRange + 2 bytes. With
// range 16 that is 18 bytes, so 17 fillers and the branch fit but 18 fillers push it out. With
// range 32766, 32767 fillers put the branch at 3 + 32767 = 0x8002. In LongStoreCountsBankByte,
// range 0 gives a window of 2 bytes, which the bank byte 7E and the branch fill; range -1 leaves
// room for 7E only. In Range0ClosingByteIsUsedUp, the window is EA and AD, so that AD cannot start
// a match. With 70000 fillers, the branch is at 70003 = 0x11173. Case names become test names and
// must stay unique identifiers.
INSTANTIATE_TEST_SUITE_P(Fixes, FixScanTable, ::testing::Values(
    // Matches and the choice between 80 and EAEA.
    FixCase{"LdaBneBack", 16, filler(0x10, 0) + Bytes{0xAD, 0x40, 0x21, 0xD0, 0xFE}, "13=EAEA,"},
    FixCase{"StaBeqShortForward", 16, filler(0x100, 0) + Bytes{0x8D, 0x41, 0x21, 0xF0, 0x05}, "103=80,"},
    FixCase{"DisplacementZeroIsBra", 16, kLdaPort + Bytes{0xF0, 0x00}, "3=80,"},
    FixCase{"Displacement0FIsBra", 16, kLdaPort + Bytes{0xD0, 0x0F}, "3=80,"},
    FixCase{"Displacement10IsNops", 16, kLdaPort + Bytes{0xD0, 0x10}, "3=EAEA,"},
    FixCase{"Displacement80IsNops", 16, kLdaPort + Bytes{0xF0, 0x80}, "3=EAEA,"},
    FixCase{"DisplacementFFIsNops", 16, kLdaPort + Bytes{0xF0, 0xFF}, "3=EAEA,"},
    FixCase{"TwoEntriesOnOneLine", 16,
        filler(0x10, 0) + Bytes{0xAD, 0x40, 0x21, 0xD0, 0xFE} + filler(0xEB, 0) + Bytes{0x8D, 0x41, 0x21, 0xF0, 0x05},
        "13=EAEA,103=80,"},

    // The address: low byte 0x40 to 0x43, high byte 0x21.
    FixCase{"Port2141", 16, Bytes{0xAD, 0x41, 0x21, 0xD0, 0xFE}, "3=EAEA,"},
    FixCase{"Port2142", 16, Bytes{0xAD, 0x42, 0x21, 0xD0, 0xFE}, "3=EAEA,"},
    FixCase{"Port2143", 16, Bytes{0xAD, 0x43, 0x21, 0xD0, 0xFE}, "3=EAEA,"},
    FixCase{"LowByte3FIsNoPort", 16, Bytes{0xAD, 0x3F, 0x21, 0xD0, 0xFE}, ""},
    FixCase{"LowByte44IsNoPort", 16, Bytes{0xAD, 0x44, 0x21, 0xD0, 0xFE}, ""},
    FixCase{"HighByte20IsNoPort", 16, Bytes{0xAD, 0x40, 0x20, 0xD0, 0xFE}, ""},
    FixCase{"FailedLowByteIsNotAnOpcode", 16, Bytes{0xAD, 0xAD, 0x40, 0x21, 0xD0, 0xFE}, ""},
    FixCase{"FailedHighByteIsNotAnOpcode", 16, Bytes{0xAD, 0x40, 0xAD, 0x40, 0x21, 0xD0, 0xFE}, ""},
    FixCase{"LongStoreCountsBankByte", 0, Bytes{0x8F, 0x40, 0x21, 0x7E, 0xD0, 0xFE}, "4=EAEA,"},
    FixCase{"LongStoreBankByteFillsNegativeWindow", -1, Bytes{0x8F, 0x40, 0x21, 0x7E, 0xD0, 0xFE}, ""},

    // The window after 0x21 holds fixRange + 2 bytes.
    FixCase{"Range16SeventeenFillers", 16, kLdaPort + filler(17) + Bytes{0xD0, 0xFE}, "14=EAEA,"},
    FixCase{"Range16EighteenFillers", 16, kLdaPort + filler(18) + Bytes{0xD0, 0xFE}, ""},
    FixCase{"Range0OneFiller", 0, kLdaPort + filler(1) + Bytes{0xD0, 0xFE}, "4=EAEA,"},
    FixCase{"Range0ClosingByteThenNewMatch", 0,
        Bytes{0xAD, 0x40, 0x21, 0xEA, 0xEA, 0xAD, 0x40, 0x21, 0xF0, 0x05}, "8=80,"},
    FixCase{"Range0ClosingByteIsUsedUp", 0, Bytes{0xAD, 0x40, 0x21, 0xEA, 0xAD, 0x40, 0x21, 0xF0, 0x05}, ""},
    FixCase{"RangeMinusOneBranchRightAfter", -1, kLdaPort + Bytes{0xD0, 0xFE}, "3=EAEA,"},
    FixCase{"RangeMinusOneOneFiller", -1, kLdaPort + filler(1) + Bytes{0xD0, 0xFE}, ""},
    FixCase{"RangeMostNegative", std::numeric_limits<std::int32_t>::min(), kLdaPort + filler(1) + Bytes{0xD0, 0xFE},
        ""},
    FixCase{"Range32766LastWindowByte", 32766, kLdaPort + filler(32767) + Bytes{0xD0, 0xFE}, "8002=EAEA,"},
    FixCase{"Range32766PastWindow", 32766, kLdaPort + filler(32768) + Bytes{0xD0, 0xFE}, ""},
    FixCase{"Range32767CounterWrapsWindowNeverCloses", 32767, kLdaPort + filler(70000) + Bytes{0xD0, 0xFE},
        "11173=EAEA,"},
    FixCase{"RangeMostPositiveWindowNeverCloses", std::numeric_limits<std::int32_t>::max(),
        kLdaPort + filler(70000) + Bytes{0xF0, 0x01}, "11173=80,"},

    // Inside an open window every D0/F0 byte is the branch, operands included.
    FixCase{"SecondPortAccessIsFiller", 16, Bytes{0xAD, 0x40, 0x21, 0xAD, 0x40, 0x21, 0xD0, 0xFE}, "6=EAEA,"},
    FixCase{"OperandD0IsTakenAsBranch", 16, Bytes{0xAD, 0x40, 0x21, 0xA9, 0xD0, 0x05}, "4=80,"},
    FixCase{"DisplacementIsNotScanned", 16, Bytes{0xAD, 0x40, 0x21, 0xD0, 0xAD, 0x40, 0x21, 0xF0, 0x05},
        "3=EAEA,"},

    // End of the data.
    FixCase{"Empty", 16, Bytes{}, ""},
    FixCase{"BranchIsLastByte", 16, Bytes{0xAD, 0x40, 0x21, 0xD0}, "<end of file>"},
    FixCase{"EntryThenBranchIsLastByte", 16, Bytes{0xAD, 0x40, 0x21, 0xD0, 0xFE, 0xAD, 0x40, 0x21, 0xF0},
        "3=EAEA,<end of file>"},
    FixCase{"EndsInsideWindow", 16, Bytes{0xAD, 0x40, 0x21, 0xEA}, ""},
    FixCase{"BranchByteLastOutsideWindow", 16, Bytes{0xEA, 0xD0}, ""},
    FixCase{"BranchByteLastAfterOpcode", 16, Bytes{0xAD, 0xD0}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Each opcode is followed by 40 21 D0 FE. Only the 25 port-access opcodes may give the entry at 3.
TEST(FixScan, StartsAMatchOnExactlyThePortAccessOpcodes)
{
    // Stores, loads and compares with an absolute, immediate or long operand;
    // loads and compares have no long mode here, and STZ and BIT are left out.
    const std::set<int> portAccess = opcodesOf({
        {"STY", "absolute"}, {"STA", "absolute"}, {"STX", "absolute"}, {"STA", "absolute long"},
        {"STA", "absolute,Y"}, {"STA", "absolute,X"}, {"STA", "absolute long,X"},
        {"LDY", "immediate"}, {"LDX", "immediate"}, {"LDA", "immediate"},
        {"LDY", "absolute"}, {"LDA", "absolute"}, {"LDX", "absolute"},
        {"LDA", "absolute,Y"}, {"LDY", "absolute,X"}, {"LDA", "absolute,X"}, {"LDX", "absolute,Y"},
        {"CPY", "immediate"}, {"CMP", "immediate"}, {"CPY", "absolute"}, {"CMP", "absolute"},
        {"CMP", "absolute,Y"}, {"CMP", "absolute,X"}, {"CPX", "immediate"}, {"CPX", "absolute"},
    });
    // Guards the list itself: 25 pairs must name 25 distinct opcodes.
    ASSERT_EQ(portAccess.size(), 25u);
    for (int opcode = 0; opcode < 256; ++opcode) {
        const Bytes rom = {static_cast<std::uint8_t>(opcode), 0x40, 0x21, 0xD0, 0xFE};
        EXPECT_EQ(scanText(ScanKind::Fixes, rom, 16), portAccess.count(opcode) ? "3=EAEA," : "")
            << "opcode 0x" << std::hex << opcode;
    }
}

// Every byte is tried where the branch sits after LDA $2140. Displacement 05 is below 10, so BEQ
// and BNE give "3=80,"; every other opcode must give nothing.
TEST(FixScan, BranchesOnlyOnBeqAndBne)
{
    const std::set<int> branches = opcodesOf({{"BEQ", "relative"}, {"BNE", "relative"}});
    for (int opcode = 0; opcode < 256; ++opcode) {
        const Bytes rom = {0xAD, 0x40, 0x21, static_cast<std::uint8_t>(opcode), 0x05};
        EXPECT_EQ(scanText(ScanKind::Fixes, rom, 16), branches.count(opcode) ? "3=80," : "")
            << "opcode 0x" << std::hex << opcode;
    }
}

} // namespace
} // namespace tevrin::testing
