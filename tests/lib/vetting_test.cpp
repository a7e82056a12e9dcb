// SPDX-License-Identifier: MIT
// Vetting through the C API: the verdicts and reasons the assembled cases call
// for, with the bytes and widths the code was decoded with; the entries of
// tevrin_scan unchanged, the same verdicts however the data is fed, no wait
// loop in random bytes, and decoding one instruction.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/fixtures.h"
#include "tevrin.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// One vetted entry, copied out of the callback's pointers so whole scans can be compared after the
// callbacks have returned.
struct Vetted {
    std::uint64_t offset;
    std::uint8_t length;
    std::uint8_t bytes[2];
    tevrin_verdict verdict;
    std::string reason;
    std::uint64_t access;
    std::uint64_t loop;
    tevrin_reason reasonCode;
    std::uint8_t flags;
    std::uint64_t codeOffset;
    Bytes code;

    bool operator==(const Vetted& o) const
    {
        // The second branch byte is compared only for two-byte entries. For a one-byte entry,
        // bytes[1] is whatever the library left there and must not decide equality.
        return offset == o.offset && length == o.length && bytes[0] == o.bytes[0] &&
            (length == 1 || bytes[1] == o.bytes[1]) && verdict == o.verdict && reason == o.reason &&
            access == o.access && loop == o.loop && reasonCode == o.reasonCode && flags == o.flags &&
            codeOffset == o.codeOffset && code == o.code;
    }
};

// The result goes with the entries, so the defaulted == makes a scan equal only when both its
// outcome and every entry match.
struct VettedScan {
    tevrin_result result = TEVRIN_COMPLETE;
    std::vector<Vetted> entries;
    bool operator==(const VettedScan&) const = default;
};

// Besides recording, this checks what every vetting must satisfy. The ASSERTs return from this
// callback early, so an entry that breaks them is left out of the scan.
void recordVetted(const tevrin_entry* entry, const tevrin_vetting* vetting, void* user)
{
    ASSERT_NE(vetting->reason, nullptr);
    // EXPECT_EQ on two char pointers compares addresses, so the reason must be the very string
    // tevrin_reason_text returns for its code, not merely equal text.
    EXPECT_EQ(vetting->reason, tevrin_reason_text(vetting->reason_code)) << "the text is the code's";
    // The decoded code must run from some earlier byte up to and including both bytes of the
    // branch. For a branch at 0x100, code_offset + code_size is 0x102.
    ASSERT_EQ(vetting->code_offset + vetting->code_size, entry->rom_offset + 2) << "the code ends with the branch";
    ASSERT_LT(vetting->code_offset, entry->rom_offset);
    static_cast<VettedScan*>(user)->entries.push_back({entry->rom_offset, entry->length,
        {entry->bytes[0], entry->bytes[1]}, vetting->verdict, vetting->reason, vetting->access_offset,
        vetting->loop_offset, vetting->reason_code, vetting->loop_flags, vetting->code_offset,
        Bytes(vetting->code, vetting->code + vetting->code_size)});
}

// Where the instructions from `from`, decoded under `flags` and following REP
// and SEP, first reach or pass `branch`.
std::uint64_t runOn(const Bytes& rom, std::uint64_t from, std::uint8_t flags, std::uint64_t branch)
{
    std::uint64_t at = from;
    tevrin_instruction instruction;
    // Stops at the first decode failure as well as at the branch. The result therefore equals
    // branch only when the instruction lengths under the carried widths land exactly on it; a
    // pass-over returns a later offset.
    while (at < branch && tevrin_decode(rom.data(), rom.size(), at, 0, flags, &instruction) == TEVRIN_COMPLETE) {
        // REP and SEP change M and X, so every later instruction is decoded with the flags the
        // previous one leaves, not the starting ones.
        flags = instruction.flags_after;
        at += instruction.length;
    }
    return at;
}

void recordPlain(const tevrin_entry* entry, void* user)
{
    // The entry is copied by value, since the pointer is only used inside the callback.
    static_cast<std::vector<tevrin_entry>*>(user)->push_back(*entry);
}

VettedScan vetAtOnce(const Bytes& rom, tevrin_kind kind, std::int32_t range)
{
    VettedScan scan;
    // The result is kept alongside the entries so vetAtOnce and vetInPieces can be compared whole.
    scan.result = tevrin_scan_vetted(rom.data(), rom.size(), kind, range, recordVetted, &scan);
    return scan;
}

VettedScan vetInPieces(tevrin_scanner* scanner, const Bytes& rom, std::uint32_t seed)
{
    VettedScan scan;
    std::size_t at = 0;
    while (at < rom.size()) {
        // A linear congruential step that gives each seed a reproducible sequence of piece sizes.
        seed = seed * 1664525u + 1013904223u;
        // When the top four bits are zero (one step in sixteen), the piece is up to 2999 bytes;
        // otherwise it is 0 to 6 bytes, zero-length feeds included, so matches straddle piece
        // boundaries. The min clamps the last piece to what is left.
        const std::size_t piece = std::min<std::size_t>(rom.size() - at, (seed >> 28) == 0 ? (seed >> 8) % 3000 : (seed >> 8) % 7);
        EXPECT_EQ(tevrin_scanner_feed_vetted(scanner, rom.data() + at, piece, recordVetted, &scan), TEVRIN_COMPLETE);
        at += piece;
    }
    // Entries pending at the end of the data are delivered by finish, which is why its result is
    // the scan's result.
    scan.result = tevrin_scanner_finish(scanner);
    return scan;
}

const char* verdictName(tevrin_verdict verdict)
{
    // Any verdict other than loop or code reads as "data". These are the four-letter words cut
    // from the case labels, so found and want compare directly.
    return verdict == TEVRIN_VERDICT_LOOP ? "loop" : verdict == TEVRIN_VERDICT_CODE ? "code" : "data";
}

using tevrin::testing::readFile;

// Random bytes with the access patterns and code of real waits mixed in:
// loops, forward branches, operands and returns come thick and fast.
Bytes denseCode(std::size_t size, std::uint32_t seed)
{
    // Byte fragments of real waits, flag reads, branches back and forward, width changes, returns
    // and calls, so all three verdicts show up often.
    static const Bytes kPieces[] = {
        {0xAD, 0x40, 0x21, 0xC9, 0xAA, 0xD0, 0xF9}, {0xCD, 0x41, 0x21, 0xD0, 0xFB}, {0x8D, 0x40, 0x21},
        {0xAD, 0x10, 0x42, 0x10, 0xFB}, {0xAF, 0x10, 0x42, 0x00, 0x30, 0xFA}, {0xAD, 0x10, 0x42, 0x29, 0x80},
        {0xF0, 0x05}, {0xD0, 0xE8}, {0x80, 0xF4}, {0x60}, {0xC2, 0x20}, {0xE2, 0x30}, {0x28}, {0x8D, 0x00, 0x00},
        {0x20, 0x00, 0x80}, {0xEA},
    };
    std::mt19937 random(seed);
    Bytes rom;
    while (rom.size() < size) {
        // One step in three adds a single random byte instead of a fragment, which breaks
        // alignment so fragments also land inside other instructions' operands.
        if (random() % 3 == 0) {
            rom.push_back(static_cast<std::uint8_t>(random()));
            continue;
        }
        const Bytes& piece = kPieces[random() % std::size(kPieces)];
        rom.insert(rom.end(), piece.begin(), piece.end());
    }
    // The last fragment can overshoot; trimming makes every call return exactly size bytes.
    rom.resize(size);
    return rom;
}

// The reason each assembled case must get, by its label; loops by their scan.
const std::map<std::string, tevrin_reason> kCaseReasons = {
    {"fix_code_short_forward", TEVRIN_REASON_FORWARD_TAKEN},
    {"fix_code_long_forward", TEVRIN_REASON_FORWARD_SKIPPED},
    {"fix_code_loop_stores", TEVRIN_REASON_LOOP_STORES},
    {"fix_code_loop_calls", TEVRIN_REASON_LOOP_CALLS},
    {"fix_code_loop_pushes", TEVRIN_REASON_LOOP_USES_STACK},
    {"fix_code_after_plp", TEVRIN_REASON_FORWARD_TAKEN},
    {"fix_code_pushes_under_another_width", TEVRIN_REASON_WRITES_UNDER_OTHER_WIDTHS},
    {"fix_code_inner_branch_skips_sep", TEVRIN_REASON_INNER_TARGET_NOT_INSTRUCTION},
    {"fix_code_store_before_the_loop", TEVRIN_REASON_LOOP_STORES},
    {"fix_code_inner_branch_leads_back", TEVRIN_REASON_INNER_BRANCH_BACK},
    {"fix_code_immediate", TEVRIN_REASON_IMMEDIATE},
    {"fix_data_after_return", TEVRIN_REASON_STOPS_BEFORE_BRANCH},
    {"fix_data_operand", TEVRIN_REASON_INSIDE_INSTRUCTION},
    {"fix_data_in_signature", TEVRIN_REASON_STOPS_BEFORE_BRANCH},
    {"hack_data_mask_taken_for_bra", TEVRIN_REASON_INSIDE_INSTRUCTION},
    {"hack_code_loop_stores", TEVRIN_REASON_LOOP_STORES},
    {"hack_code_never_ends", TEVRIN_REASON_NEVER_ENDS},
    {"hack_code_loop_waits", TEVRIN_REASON_LOOP_STOPS},
    {"hack_code_loop_changes_memory", TEVRIN_REASON_LOOP_CHANGES_MEMORY},
    {"hack_code_loop_computes", TEVRIN_REASON_LOOP_COMPUTES},
    {"hack_code_widths_change", TEVRIN_REASON_WIDTHS_CHANGE},
    {"hack_code_no_flag_read", TEVRIN_REASON_NO_FLAG_READ},
    {"hack_code_ends_by_its_own_read", TEVRIN_REASON_ENDS_BY_ITS_OWN_READ},
    {"hack_code_misses_access", TEVRIN_REASON_MISSES_ACCESS},
    {"hack_code_target_inside", TEVRIN_REASON_TARGET_NOT_INSTRUCTION},
    {"hack_data_operand", TEVRIN_REASON_INSIDE_INSTRUCTION},
};

// The widths a loop runs on to its branch under, where 8 bits would not reach it.
const std::map<std::string, std::uint8_t> kCaseWidths = {
    {"fix_loop_sixteen_bit", TEVRIN_FLAG_X},          // AND #$00FF
    {"fix_loop_wide_index_immediate", TEVRIN_FLAG_M}, // LDX #$0005
    {"hack_loop_sixteen_bit", TEVRIN_FLAG_X},         // AND #$0080
};

// verdict is the four letters after the "fix_" or "hack_" prefix ("code", "data" or "loop"); label
// is the full name without its leading dot.
struct Case {
    std::string verdict;
    std::string label;
};

// Every entry of the assembled cases has a label at its branch that names the
// scan and the verdict; every such label is an entry.
TEST(Vetting, GivesEveryAssembledCaseItsVerdictAndReason)
{
    const Bytes rom = readFile(TEVRIN_VETTING_CASES ".sfc");
    ASSERT_EQ(rom.size(), 0x8000u);
    // Indexed by tevrin_kind, so this relies on TEVRIN_FIXES and TEVRIN_SPEED_HACKS being 0 and 1.
    std::map<std::uint64_t, Case> expected[2];
    std::ifstream labels(TEVRIN_VETTING_CASES ".labels");
    std::string line;
    while (std::getline(labels, line)) {
        std::istringstream words(line);
        std::string al, address, name;
        // Each line holds a word, a hex address and a dotted name. Offset = address - 0x8000,
        // since the image starts at 0x8000. For example, ".fix_code_short_forward" gives verdict
        // "code" and label "fix_code_short_forward".
        words >> al >> std::hex >> address >> name;
        const std::uint64_t offset = std::stoull(address, nullptr, 16) - 0x8000;
        if (name.rfind(".fix_", 0) == 0)
            expected[TEVRIN_FIXES][offset] = {name.substr(5, 4), name.substr(1)};
        else if (name.rfind(".hack_", 0) == 0)
            expected[TEVRIN_SPEED_HACKS][offset] = {name.substr(6, 4), name.substr(1)};
    }
    // With a missing or empty labels file both maps stay empty and every later check would pass
    // vacuously; requiring more than ten cases each catches that.
    ASSERT_GT(expected[TEVRIN_FIXES].size(), 10u);
    ASSERT_GT(expected[TEVRIN_SPEED_HACKS].size(), 10u);

    for (const tevrin_kind kind : {TEVRIN_FIXES, TEVRIN_SPEED_HACKS}) {
        std::map<std::uint64_t, std::string> found, want;
        for (const auto& [offset, wanted] : expected[kind])
            want[offset] = wanted.verdict;
        // Fixes are scanned with range 16 and Speed Hacks with 40. found records every entry,
        // labelled or not, so the comparison at the end also catches entries no label names.
        for (const Vetted& entry : vetAtOnce(rom, kind, kind == TEVRIN_FIXES ? 16 : 40).entries) {
            found[entry.offset] = verdictName(entry.verdict);
            const auto labelled = expected[kind].find(entry.offset);
            if (labelled == expected[kind].end())
                continue;
            const std::string& label = labelled->second.label;
            // The code handed out must be exactly the ROM bytes from codeOffset through the
            // branch's second byte.
            EXPECT_EQ(entry.code, Bytes(rom.begin() + static_cast<std::ptrdiff_t>(entry.codeOffset),
                                      rom.begin() + static_cast<std::ptrdiff_t>(entry.offset + 2)))
                << label;
            if (entry.verdict == TEVRIN_VERDICT_LOOP) {
                EXPECT_LT(entry.loop, entry.offset) << label;
                EXPECT_EQ(entry.codeOffset, entry.loop) << label;
                EXPECT_EQ(entry.reasonCode, kind == TEVRIN_FIXES ? TEVRIN_REASON_POLLS_SOUND_PORTS
                                                                 : TEVRIN_REASON_POLLS_VBLANK_FLAG)
                    << label;
                // A loop's widths are proven by decoding from the loop start under them, following
                // REP and SEP, and landing exactly on the branch.
                EXPECT_EQ(runOn(rom, entry.loop, entry.flags, entry.offset), entry.offset)
                    << label << ": the loop runs on to its branch under the widths given";
                const auto widths = kCaseWidths.find(label);
                // Unless the table names a case, a loop is expected with M and X both set, the
                // 8-bit widths.
                EXPECT_EQ(entry.flags, widths != kCaseWidths.end() ? widths->second : TEVRIN_FLAG_M | TEVRIN_FLAG_X)
                    << label;
            } else {
                // Outside a loop, loop_offset carries the same value as access_offset.
                EXPECT_EQ(entry.loop, entry.access) << label;
                const auto reason = kCaseReasons.find(label);
                ASSERT_NE(reason, kCaseReasons.end()) << label << " has no reason in the table";
                EXPECT_EQ(entry.reasonCode, reason->second) << label << ": " << entry.reason;
            }
        }
        // Equal maps mean every entry has a label giving its verdict and every label produced an
        // entry.
        EXPECT_EQ(found, want) << (kind == TEVRIN_FIXES ? "Fixes" : "Speed Hacks");
    }
}

TEST(Vetting, NamesEveryReasonAndNoOther)
{
    std::set<std::string> texts;
    // The reasons are taken as one contiguous range, from POLLS_SOUND_PORTS through
    // ENDS_BY_ITS_OWN_READ. A new reason beyond kLast would read as unknown and fail the check at
    // 728.
    constexpr int kLast = TEVRIN_REASON_ENDS_BY_ITS_OWN_READ;
    for (int code = TEVRIN_REASON_POLLS_SOUND_PORTS; code <= kLast; ++code) {
        const std::string text = tevrin_reason_text(static_cast<tevrin_reason>(code));
        EXPECT_NE(text, "unknown reason") << code;
        // insert returns false on a repeated text, so no two codes may share a text.
        EXPECT_TRUE(texts.insert(text).second) << "two reasons read " << text;
    }
    EXPECT_STREQ(tevrin_reason_text(static_cast<tevrin_reason>(kLast + 1)), "unknown reason");
    EXPECT_STREQ(tevrin_reason_text(TEVRIN_REASON_FORCE_INT), "unknown reason");
    EXPECT_STREQ(tevrin_reason_text(static_cast<tevrin_reason>(-1)), "unknown reason");
}

TEST(Vetting, GivesTheEntriesOfThePlainScan)
{
    for (std::uint32_t seed = 1; seed <= 8; ++seed) {
        const Bytes rom = denseCode(20000, seed);
        for (const tevrin_kind kind : {TEVRIN_FIXES, TEVRIN_SPEED_HACKS}) {
            // Range 0 and 32767 test the extremes of the window as well as the usual 16 and 40.
            for (const std::int32_t range : {16, 40, 0, 32767}) {
                std::vector<tevrin_entry> plain;
                const tevrin_result result = tevrin_scan(rom.data(), rom.size(), kind, range, recordPlain, &plain);
                const VettedScan vetted = vetAtOnce(rom, kind, range);
                EXPECT_EQ(vetted.result, result);
                ASSERT_EQ(vetted.entries.size(), plain.size());
                for (std::size_t i = 0; i < plain.size(); ++i) {
                    EXPECT_EQ(vetted.entries[i].offset, plain[i].rom_offset);
                    EXPECT_EQ(vetted.entries[i].length, plain[i].length);
                    EXPECT_EQ(vetted.entries[i].bytes[0], plain[i].bytes[0]);
                    // Written with additions so the unsigned values cannot wrap. It holds when
                    // access + 3 <= offset, so the three bytes of the access end before the branch
                    // begins.
                    EXPECT_LT(vetted.entries[i].access + 3, vetted.entries[i].offset + 1);
                }
            }
        }
    }
}

TEST(Vetting, GivesTheSameVerdictsHoweverTheDataArrives)
{
    // Indexed by verdict value, counted over all seeds and ranges, so the thresholds at the end
    // show all three verdicts were exercised.
    std::size_t verdicts[3] = {};
    for (std::uint32_t seed = 1; seed <= 8; ++seed) {
        const Bytes rom = denseCode(30000, seed);
        for (const tevrin_kind kind : {TEVRIN_FIXES, TEVRIN_SPEED_HACKS}) {
            for (const std::int32_t range : {16, 40, 600}) {
                const VettedScan expected = vetAtOnce(rom, kind, range);
                for (const Vetted& entry : expected.entries)
                    ++verdicts[entry.verdict];
                tevrin_scanner* scanner = tevrin_scanner_new(kind, range);
                ASSERT_NE(scanner, nullptr);
                EXPECT_EQ(vetInPieces(scanner, rom, seed), expected) << "seed " << seed << ", range " << range;
                // Plain feeds keep the bytes vetting needs too.
                tevrin_scanner_feed(scanner, rom.data(), rom.size() / 2, nullptr, nullptr);
                VettedScan second;
                tevrin_scanner_feed_vetted(scanner, rom.data() + rom.size() / 2, rom.size() - rom.size() / 2,
                    recordVetted, &second);
                tevrin_scanner_finish(scanner);
                std::vector<Vetted> secondHalf;
                for (const Vetted& entry : expected.entries)
                    if (entry.offset + 1 >= rom.size() / 2)
                        secondHalf.push_back(entry);
                EXPECT_EQ(second.entries, secondHalf);
                tevrin_scanner_free(scanner);
            }
        }
    }
    EXPECT_GT(verdicts[TEVRIN_VERDICT_DATA], 100u);
    EXPECT_GT(verdicts[TEVRIN_VERDICT_CODE], 100u);
    EXPECT_GT(verdicts[TEVRIN_VERDICT_LOOP], 100u);
}

// What compressed graphics and sound look like: every entry there is a false match.
TEST(Vetting, FindsNoWaitLoopInRandomBytes)
{
    // 32 MiB of seeded random bytes yields enough chance matches to vet; the final check requires
    // more than twenty.
    const Bytes rom = tevrin::testing::randomBytes(32u << 20, 2026);
    std::size_t entries = 0;
    for (const tevrin_kind kind : {TEVRIN_FIXES, TEVRIN_SPEED_HACKS}) {
        const VettedScan scan = vetAtOnce(rom, kind, kind == TEVRIN_FIXES ? 16 : 40);
        entries += scan.entries.size();
        for (const Vetted& entry : scan.entries)
            EXPECT_NE(entry.verdict, TEVRIN_VERDICT_LOOP) << "at " << std::hex << entry.offset;
    }
    EXPECT_GT(entries, 20u);
}

TEST(Vetting, RefusesBadArguments)
{
    const std::uint8_t rom[] = {0xAD, 0x40, 0x21, 0xD0, 0xFB};
    VettedScan scan;
    // A null ROM and kind 2 are both rejected before any callback runs, so scan stays empty.
    EXPECT_EQ(tevrin_scan_vetted(nullptr, 5, TEVRIN_FIXES, 16, recordVetted, &scan), TEVRIN_INVALID_ARGUMENT);
    EXPECT_EQ(tevrin_scan_vetted(rom, sizeof rom, static_cast<tevrin_kind>(2), 16, recordVetted, &scan),
        TEVRIN_INVALID_ARGUMENT);
    EXPECT_EQ(tevrin_scanner_feed_vetted(nullptr, rom, sizeof rom, recordVetted, &scan), TEVRIN_INVALID_ARGUMENT);
    EXPECT_TRUE(scan.entries.empty());
    // A null callback is allowed: the scan runs and reports completion without delivering
    // anything.
    EXPECT_EQ(tevrin_scan_vetted(rom, sizeof rom, TEVRIN_FIXES, 16, nullptr, nullptr), TEVRIN_COMPLETE);

    tevrin_scanner* scanner = tevrin_scanner_new(TEVRIN_FIXES, 16);
    // A null data pointer with a nonzero size spoils the scanner. The valid feed after it is
    // refused too, and finish reports the same failure.
    EXPECT_EQ(tevrin_scanner_feed_vetted(scanner, nullptr, 1, recordVetted, &scan), TEVRIN_INVALID_ARGUMENT);
    EXPECT_EQ(tevrin_scanner_feed_vetted(scanner, rom, sizeof rom, recordVetted, &scan), TEVRIN_INVALID_ARGUMENT);
    EXPECT_TRUE(scan.entries.empty()) << "a spoiled scan delivers nothing";
    EXPECT_EQ(tevrin_scanner_finish(scanner), TEVRIN_INVALID_ARGUMENT);
    tevrin_scanner_free(scanner);
}

TEST(Decode, DecodesOneInstructionUnderTheFlagsGiven)
{
    const std::uint8_t rom[] = {0xEA, 0xC9, 0xAA, 0xBB, 0xC2, 0x20, 0xD0, 0xF9};
    tevrin_instruction instruction;
    // With M set, the accumulator is 8 bits, so CMP immediate takes one operand byte.
    ASSERT_EQ(tevrin_decode(rom, sizeof rom, 1, 0x808001, TEVRIN_FLAG_M | TEVRIN_FLAG_X, &instruction), TEVRIN_COMPLETE);
    EXPECT_EQ(instruction.length, 2);
    EXPECT_STREQ(instruction.text, "CMP #$AA");
    // With M clear, the accumulator is 16 bits, so the same bytes decode as a three-byte CMP with
    // operand 0xBBAA.
    ASSERT_EQ(tevrin_decode(rom, sizeof rom, 1, 0x808001, TEVRIN_FLAG_X, &instruction), TEVRIN_COMPLETE);
    EXPECT_EQ(instruction.length, 3);
    EXPECT_STREQ(instruction.text, "CMP #$BBAA");
    ASSERT_EQ(tevrin_decode(rom, sizeof rom, 4, 0, TEVRIN_FLAG_M | TEVRIN_FLAG_X, &instruction), TEVRIN_COMPLETE);
    // REP #$20 clears M, so only X remains in flags_after.
    EXPECT_EQ(instruction.flags_after, TEVRIN_FLAG_X);
    ASSERT_EQ(tevrin_decode(rom, sizeof rom, 6, 0x808006, 0, &instruction), TEVRIN_COMPLETE);
    // The target is the address after the branch plus the signed displacement: 0x808008 - 7 =
    // 0x808001, shown by its low 16 bits.
    EXPECT_STREQ(instruction.text, "BNE $8001");

    // 0xF9 as the last byte needs two operand bytes that are not there, so decoding fails rather
    // than reading past the end.
    EXPECT_EQ(tevrin_decode(rom, sizeof rom, 7, 0, 0, &instruction), TEVRIN_INVALID_ARGUMENT) << "SBC abs,Y cut short";
    EXPECT_EQ(tevrin_decode(rom, sizeof rom, sizeof rom, 0, 0, &instruction), TEVRIN_INVALID_ARGUMENT);
    EXPECT_EQ(tevrin_decode(nullptr, 4, 0, 0, 0, &instruction), TEVRIN_INVALID_ARGUMENT);
    EXPECT_EQ(tevrin_decode(rom, sizeof rom, 0, 0, 0, nullptr), TEVRIN_INVALID_ARGUMENT);
}

} // namespace
