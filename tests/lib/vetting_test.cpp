// SPDX-License-Identifier: MIT
// Vetting through the C API: the verdicts the assembled cases call for, the
// entries of tevrin_scan unchanged, the same verdicts however the data is
// fed, no wait loop in random bytes, and decoding one instruction.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tevrin.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Vetted {
    std::uint64_t offset;
    std::uint8_t length;
    std::uint8_t bytes[2];
    tevrin_verdict verdict;
    std::string reason;
    std::uint64_t access;
    std::uint64_t loop;

    bool operator==(const Vetted& o) const
    {
        return offset == o.offset && length == o.length && bytes[0] == o.bytes[0] &&
            (length == 1 || bytes[1] == o.bytes[1]) && verdict == o.verdict && reason == o.reason &&
            access == o.access && loop == o.loop;
    }
};

struct VettedScan {
    tevrin_result result = TEVRIN_COMPLETE;
    std::vector<Vetted> entries;
    bool operator==(const VettedScan&) const = default;
};

void recordVetted(const tevrin_entry* entry, const tevrin_vetting* vetting, void* user)
{
    ASSERT_NE(vetting->reason, nullptr);
    static_cast<VettedScan*>(user)->entries.push_back({entry->rom_offset, entry->length,
        {entry->bytes[0], entry->bytes[1]}, vetting->verdict, vetting->reason, vetting->access_offset,
        vetting->loop_offset});
}

void recordPlain(const tevrin_entry* entry, void* user)
{
    static_cast<std::vector<tevrin_entry>*>(user)->push_back(*entry);
}

VettedScan vetAtOnce(const Bytes& rom, tevrin_kind kind, std::int32_t range)
{
    VettedScan scan;
    scan.result = tevrin_scan_vetted(rom.data(), rom.size(), kind, range, recordVetted, &scan);
    return scan;
}

VettedScan vetInPieces(tevrin_scanner* scanner, const Bytes& rom, std::uint32_t seed)
{
    VettedScan scan;
    std::size_t at = 0;
    while (at < rom.size()) {
        seed = seed * 1664525u + 1013904223u;
        const std::size_t piece = std::min<std::size_t>(rom.size() - at, (seed >> 28) == 0 ? (seed >> 8) % 3000 : (seed >> 8) % 7);
        EXPECT_EQ(tevrin_scanner_feed_vetted(scanner, rom.data() + at, piece, recordVetted, &scan), TEVRIN_COMPLETE);
        at += piece;
    }
    scan.result = tevrin_scanner_finish(scanner);
    return scan;
}

const char* verdictName(tevrin_verdict verdict)
{
    return verdict == TEVRIN_VERDICT_LOOP ? "loop" : verdict == TEVRIN_VERDICT_CODE ? "code" : "data";
}

Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Random bytes with the access patterns and code of real waits mixed in:
// loops, forward branches, operands and returns come thick and fast.
Bytes denseCode(std::size_t size, std::uint32_t seed)
{
    static const Bytes kPieces[] = {
        {0xAD, 0x40, 0x21, 0xC9, 0xAA, 0xD0, 0xF9}, {0xCD, 0x41, 0x21, 0xD0, 0xFB}, {0x8D, 0x40, 0x21},
        {0xAD, 0x10, 0x42, 0x10, 0xFB}, {0xAF, 0x10, 0x42, 0x00, 0x30, 0xFA}, {0xAD, 0x10, 0x42, 0x29, 0x80},
        {0xF0, 0x05}, {0xD0, 0xE8}, {0x80, 0xF4}, {0x60}, {0xC2, 0x20}, {0xE2, 0x30}, {0x28}, {0x8D, 0x00, 0x00},
        {0x20, 0x00, 0x80}, {0xEA},
    };
    std::mt19937 random(seed);
    Bytes rom;
    while (rom.size() < size) {
        if (random() % 3 == 0) {
            rom.push_back(static_cast<std::uint8_t>(random()));
            continue;
        }
        const Bytes& piece = kPieces[random() % std::size(kPieces)];
        rom.insert(rom.end(), piece.begin(), piece.end());
    }
    rom.resize(size);
    return rom;
}

#ifdef TEVRIN_VETTING_CASES

// Every entry of the assembled cases has a label at its branch that names the
// scan and the verdict; every such label is an entry.
TEST(Vetting, GivesEveryAssembledCaseItsVerdict)
{
    const Bytes rom = readFile(TEVRIN_VETTING_CASES ".sfc");
    ASSERT_EQ(rom.size(), 0x8000u);
    std::map<std::uint64_t, std::string> expected[2];
    std::ifstream labels(TEVRIN_VETTING_CASES ".labels");
    std::string line;
    while (std::getline(labels, line)) {
        std::istringstream words(line);
        std::string al, address, name;
        words >> al >> std::hex >> address >> name;
        const std::uint64_t offset = std::stoull(address, nullptr, 16) - 0x8000;
        if (name.rfind(".fix_", 0) == 0)
            expected[TEVRIN_FIXES][offset] = name.substr(5, 4);
        else if (name.rfind(".hack_", 0) == 0)
            expected[TEVRIN_SPEED_HACKS][offset] = name.substr(6, 4);
    }
    ASSERT_GT(expected[TEVRIN_FIXES].size(), 10u);
    ASSERT_GT(expected[TEVRIN_SPEED_HACKS].size(), 10u);

    for (const tevrin_kind kind : {TEVRIN_FIXES, TEVRIN_SPEED_HACKS}) {
        std::map<std::uint64_t, std::string> found;
        for (const Vetted& entry : vetAtOnce(rom, kind, kind == TEVRIN_FIXES ? 16 : 40).entries) {
            found[entry.offset] = verdictName(entry.verdict);
            if (entry.verdict == TEVRIN_VERDICT_LOOP)
                EXPECT_LT(entry.loop, entry.offset);
            else
                EXPECT_EQ(entry.loop, entry.access);
        }
        EXPECT_EQ(found, expected[kind]) << (kind == TEVRIN_FIXES ? "Fixes" : "Speed Hacks");
    }
}

#endif

TEST(Vetting, GivesTheEntriesOfThePlainScan)
{
    for (std::uint32_t seed = 1; seed <= 8; ++seed) {
        const Bytes rom = denseCode(20000, seed);
        for (const tevrin_kind kind : {TEVRIN_FIXES, TEVRIN_SPEED_HACKS}) {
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
                    EXPECT_LT(vetted.entries[i].access + 3, vetted.entries[i].offset + 1);
                }
            }
        }
    }
}

TEST(Vetting, GivesTheSameVerdictsHoweverTheDataArrives)
{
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
    Bytes rom(32u << 20);
    std::mt19937_64 random(2026);
    for (std::size_t i = 0; i < rom.size(); i += 8) {
        const std::uint64_t word = random();
        for (int k = 0; k < 8; ++k)
            rom[i + k] = static_cast<std::uint8_t>(word >> (8 * k));
    }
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
    EXPECT_EQ(tevrin_scan_vetted(nullptr, 5, TEVRIN_FIXES, 16, recordVetted, &scan), TEVRIN_INVALID_ARGUMENT);
    EXPECT_EQ(tevrin_scan_vetted(rom, sizeof rom, static_cast<tevrin_kind>(2), 16, recordVetted, &scan),
        TEVRIN_INVALID_ARGUMENT);
    EXPECT_EQ(tevrin_scanner_feed_vetted(nullptr, rom, sizeof rom, recordVetted, &scan), TEVRIN_INVALID_ARGUMENT);
    EXPECT_TRUE(scan.entries.empty());
    EXPECT_EQ(tevrin_scan_vetted(rom, sizeof rom, TEVRIN_FIXES, 16, nullptr, nullptr), TEVRIN_COMPLETE);

    tevrin_scanner* scanner = tevrin_scanner_new(TEVRIN_FIXES, 16);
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
    ASSERT_EQ(tevrin_decode(rom, sizeof rom, 1, 0x808001, TEVRIN_FLAG_M | TEVRIN_FLAG_X, &instruction), TEVRIN_COMPLETE);
    EXPECT_EQ(instruction.length, 2);
    EXPECT_STREQ(instruction.text, "CMP #$AA");
    ASSERT_EQ(tevrin_decode(rom, sizeof rom, 1, 0x808001, TEVRIN_FLAG_X, &instruction), TEVRIN_COMPLETE);
    EXPECT_EQ(instruction.length, 3);
    EXPECT_STREQ(instruction.text, "CMP #$BBAA");
    ASSERT_EQ(tevrin_decode(rom, sizeof rom, 4, 0, TEVRIN_FLAG_M | TEVRIN_FLAG_X, &instruction), TEVRIN_COMPLETE);
    EXPECT_EQ(instruction.flags_after, TEVRIN_FLAG_X);
    ASSERT_EQ(tevrin_decode(rom, sizeof rom, 6, 0x808006, 0, &instruction), TEVRIN_COMPLETE);
    EXPECT_STREQ(instruction.text, "BNE $8001");

    EXPECT_EQ(tevrin_decode(rom, sizeof rom, 7, 0, 0, &instruction), TEVRIN_INVALID_ARGUMENT) << "SBC abs,Y cut short";
    EXPECT_EQ(tevrin_decode(rom, sizeof rom, sizeof rom, 0, 0, &instruction), TEVRIN_INVALID_ARGUMENT);
    EXPECT_EQ(tevrin_decode(nullptr, 4, 0, 0, 0, &instruction), TEVRIN_INVALID_ARGUMENT);
    EXPECT_EQ(tevrin_decode(rom, sizeof rom, 0, 0, 0, nullptr), TEVRIN_INVALID_ARGUMENT);
}

} // namespace
