// SPDX-License-Identifier: MIT
// The 65C816 decoder against the processor's documentation: every opcode's
// instruction and addressing mode, the length each mode gives under the M and
// X flags, the text of every mode, and REP and SEP.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lib/cpu/decoder.h"
#include "tests/support/opcodes_65c816.h"

namespace tevrin::testing {
namespace {

using cpu::kFlagM;
using cpu::kFlagX;

// The four combinations of the M and X flags; every opcode is decoded under each, because
// immediate operands change width with them.
constexpr std::uint8_t kAllSettings[] = {kFlagM | kFlagX, kFlagM, kFlagX, 0};

// Decodes with the given flags and formats the result as if it sat at address; a refused decode
// comes back as "<too short>". The default 0x8000 is the address the relative forms in formOf
// assume.
std::string decodeText(const std::vector<std::uint8_t>& bytes, std::uint8_t flags, std::uint32_t address = 0x8000)
{
    cpu::Instruction instruction{};
    if (!cpu::decode(bytes.data(), bytes.size(), flags, instruction))
        return "<too short>";
    // Room for kMaxTextLength characters plus the terminator; the returned length is checked
    // against the same limit.
    char text[cpu::kMaxTextLength + 1];
    const std::size_t length = cpu::formatInstruction(instruction, address, text);
    EXPECT_LE(length, cpu::kMaxTextLength);
    return text;
}

// The length a mode of the manual gives, and the text of its operand for the
// bytes 12 34 56 after the opcode, written out from the manual's syntax.
struct ModeForm {
    // Bytes in the whole instruction, opcode included.
    int length;
    std::string operand;
};

// Only immediate depends on the flags. An instruction in kAccumulatorWidth takes a 16-bit operand
// when M is clear, and one in kIndexWidth does so when X is clear. For example, LDA immediate with
// flags kFlagX gives {3, " #$3412"}, while LDX immediate under the same flags gives {2, " #$12"}.
ModeForm formOf(const Encoding& e, std::uint8_t flags)
{
    const std::string mode = e.mode;
    if (mode == "immediate") {
        const bool wide = (kAccumulatorWidth.count(e.instruction) > 0 && (flags & kFlagM) == 0) ||
            (kIndexWidth.count(e.instruction) > 0 && (flags & kFlagX) == 0);
        // The operand bytes 12 34 are little-endian, so the wide form reads $3412.
        return wide ? ModeForm{3, " #$3412"} : ModeForm{2, " #$12"};
    }
    // Built once, on first use; every mode except immediate has a fixed length and text.
    static const std::map<std::string, ModeForm> forms = {
        {"implied", {1, ""}}, {"accumulator", {1, " A"}}, {"signature", {2, " #$12"}},
        {"direct", {2, " $12"}}, {"direct,X", {2, " $12,X"}}, {"direct,Y", {2, " $12,Y"}},
        {"(direct)", {2, " ($12)"}}, {"(direct,X)", {2, " ($12,X)"}}, {"(direct),Y", {2, " ($12),Y"}},
        {"[direct]", {2, " [$12]"}}, {"[direct],Y", {2, " [$12],Y"}},
        {"stack,S", {2, " $12,S"}}, {"(stack,S),Y", {2, " ($12,S),Y"}},
        {"absolute", {3, " $3412"}}, {"absolute,X", {3, " $3412,X"}}, {"absolute,Y", {3, " $3412,Y"}},
        {"(absolute)", {3, " ($3412)"}}, {"(absolute,X)", {3, " ($3412,X)"}}, {"[absolute]", {3, " [$3412]"}},
        {"absolute long", {4, " $563412"}}, {"absolute long,X", {4, " $563412,X"}},
        // At $8000: the next instruction plus $12, or plus $3412.
        {"relative", {2, " $8014"}}, {"relative long", {3, " $B415"}},
        // The source bank is written first; it is the second operand byte.
        {"block move", {3, " $34,$12"}},
    };
    // at() throws for a mode the table lacks, so a mode added to opcodeMap fails this test instead
    // of passing unchecked.
    return forms.at(mode);
}

// Every opcode is followed by 12 34 56, which is enough for the four-byte long modes. The
// mnemonic, the length and the formatted text must all match what formOf derives from the manual's
// mode.
TEST(Decoder, GivesEveryOpcodeItsInstructionModeLengthAndText)
{
    for (const Encoding& e : opcodeMap()) {
        for (const std::uint8_t flags : kAllSettings) {
            // Labels each failure with the instruction, the mode, the opcode in hex and the flags.
            SCOPED_TRACE(::testing::Message() << e.instruction << " " << e.mode << " (" << std::hex << int{e.opcode}
                                            << "), flags " << int{flags});
            const ModeForm form = formOf(e, flags);
            cpu::Instruction instruction{};
            const std::uint8_t bytes[] = {e.opcode, 0x12, 0x34, 0x56};
            ASSERT_TRUE(cpu::decode(bytes, sizeof bytes, flags, instruction));
            EXPECT_STREQ(cpu::kMnemonicNames[static_cast<int>(instruction.mnemonic)], e.instruction);
            EXPECT_EQ(instruction.length, form.length);
            // Decodes again through decodeText at the default address 0x8000, which is the address
            // the relative operand texts were worked out for.
            EXPECT_EQ(decodeText({e.opcode, 0x12, 0x34, 0x56}, flags), e.instruction + form.operand);
        }
    }
}

TEST(Decoder, WritesTheUsualSyntax)
{
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::uint8_t flags;
        std::uint32_t address;
        std::string text;
    };
    // Relative targets are counted from the next instruction. BNE at 0x00897B ends at 0x00897D,
    // and F9 is -7, giving $8976. BPL at 0x01FFF0 plus 0x7F would cross into bank 02, but it wraps
    // to $0071. BRL at 0x808000 ends at 0x808003, and FFFD is -3, giving $8000.
    const Case cases[] = {
        {{0xAD, 0x40, 0x21}, kFlagM | kFlagX, 0x8000, "LDA $2140"},
        {{0xC9, 0xAA}, kFlagM, 0x8000, "CMP #$AA"},
        {{0xC9, 0xAA, 0xBB}, 0, 0x8000, "CMP #$BBAA"},
        {{0xA2, 0xFF, 0x1F}, kFlagM, 0x8000, "LDX #$1FFF"},
        {{0xBF, 0x10, 0x00, 0x7E}, 0, 0x8000, "LDA $7E0010,X"},
        {{0xD0, 0xF9}, 0, 0x00897B, "BNE $8976"},
        {{0x10, 0x7F}, 0, 0x01FFF0, "BPL $0071"}, // branches stay in their bank
        {{0x82, 0xFD, 0xFF}, 0, 0x808000, "BRL $8000"},
        {{0x5C, 0x00, 0x80, 0xC0}, 0, 0x8000, "JML $C08000"},
        {{0xE2, 0x30}, 0, 0x8000, "SEP #$30"},
        {{0x00, 0x00}, 0, 0x8000, "BRK #$00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodeText(c.bytes, c.flags, c.address), c.text);
}

// REP clears and SEP sets only the M and X bits named in their mask. Mask 0xCF names neither, so
// it leaves both as they were. A9 30 00 is LDA #$0030 with M clear, which has the same second byte
// as REP #$30 but must not change the flags.
TEST(Decoder, RepAndSepChangeOnlyTheFlagsTheyName)
{
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::uint8_t before;
        std::uint8_t after;
    };
    const Case cases[] = {
        {{0xC2, 0x30}, kFlagM | kFlagX, 0},
        {{0xC2, 0x20}, kFlagM | kFlagX, kFlagX},
        {{0xC2, 0x10}, kFlagM | kFlagX, kFlagM},
        {{0xC2, 0xCF}, kFlagM | kFlagX, kFlagM | kFlagX}, // other flags only
        {{0xE2, 0x20}, 0, kFlagM},
        {{0xE2, 0xFF}, 0, kFlagM | kFlagX},
        {{0xA9, 0x30, 0x00}, 0, 0}, // LDA, not REP
        {{0x28}, kFlagM, kFlagM}, // PLP: unknown, and not followed
    };
    for (const Case& c : cases) {
        cpu::Instruction instruction{};
        // flagsAfter is only asked about an instruction that decoded.
        ASSERT_TRUE(cpu::decode(c.bytes.data(), c.bytes.size(), c.before, instruction));
        // On failure, the decoded text shows which case went wrong.
        EXPECT_EQ(cpu::flagsAfter(instruction, c.before), c.after) << decodeText(c.bytes, c.before);
    }
}

// AF is LDA absolute long, four bytes; every shorter prefix, including none at all, must be
// refused.
TEST(Decoder, RefusesAnInstructionCutShort)
{
    const std::uint8_t bytes[] = {0xAF, 0x10, 0x42, 0x00};
    cpu::Instruction instruction{};
    for (std::size_t available = 0; available < 4; ++available)
        EXPECT_FALSE(cpu::decode(bytes, available, 0, instruction)) << available;
    EXPECT_TRUE(cpu::decode(bytes, 4, 0, instruction));
    const std::uint8_t ldy[] = {0xA0, 0x12};
    // With X clear, LDY immediate takes a 16-bit operand and needs three bytes; setting X makes
    // the two bytes enough.
    EXPECT_FALSE(cpu::decode(ldy, 2, 0, instruction)) << "LDY #$xxxx needs three bytes";
    EXPECT_TRUE(cpu::decode(ldy, 2, kFlagX, instruction));
}

} // namespace
} // namespace tevrin::testing
