// SPDX-License-Identifier: MIT
// The contract of the C API in tevrin.h: one call and streaming agree for any
// split, entries arrive during the feed that brings their displacement, bad
// arguments are refused, a NULL callback drops the entries, a finished scanner
// starts over, and the version is the project's.

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tevrin.h"

namespace {

// One whole scan: its result, its offsets and its packed bytes. The defaulted == compares all
// three, so a test can compare two scans in one assertion.
struct Seen {
    tevrin_result result = TEVRIN_COMPLETE;
    std::vector<std::uint64_t> offsets;
    // The packing places the length at bit 16. Two bytes 0xEA 0xEA give 0x2EAEA; one byte 0x80
    // gives 0x18000.
    std::vector<std::uint32_t> bytes; // length in the high byte, then the bytes

    bool operator==(const Seen&) const = default;
};

// Callback for every scan in these tests; user must point to a Seen. It appends the offset and the
// packed length and bytes.
void record(const tevrin_entry* entry, void* user)
{
    Seen& seen = *static_cast<Seen*>(user);
    seen.offsets.push_back(entry->rom_offset);
    // bytes[1] is read only for two-byte entries, so a one-byte entry packs a zero in the lowest
    // byte.
    seen.bytes.push_back(std::uint32_t{entry->length} << 16 | std::uint32_t{entry->bytes[0]} << 8 |
        (entry->length == 2 ? entry->bytes[1] : 0));
}

using Bytes = std::vector<std::uint8_t>;

// Port and flag accesses, branches with displacements of every band, and
// stray bytes, strung together at random: matches, windows that close, and
// branches cut by a split come thick and fast.
Bytes denseRom(std::size_t size, std::uint32_t seed)
{
    // The three-byte pieces are port and flag accesses, the one-byte pieces are branch opcodes,
    // and 0xEA and 0x00 are filler that takes no displacement.
    static const Bytes kPieces[] = {{0xAD, 0x40, 0x21}, {0x8D, 0x43, 0x21}, {0xAD, 0x10, 0x42}, {0xAF, 0x10, 0x42},
        {0xD0}, {0xF0}, {0x10}, {0x80}, {0x30}, {0xEA}, {0x00}};
    // Signed displacement bytes from 0xFE (-2) down to 0x80 (-128), plus the forward displacements
    // 0x10, 0x0F and 0x05.
    static const std::uint8_t kDisplacements[] = {0xFE, 0xF8, 0xF0, 0xEF, 0xE8, 0xE0, 0xDF, 0x80, 0x10, 0x0F, 0x05};
    Bytes rom;
    while (rom.size() < size) {
        // The same linear congruential step as the other tests. Bits 24 and up pick the piece, and
        // bits 16 and up pick the displacement.
        seed = seed * 1664525u + 1013904223u;
        const Bytes& piece = kPieces[(seed >> 24) % (sizeof kPieces / sizeof kPieces[0])];
        rom.insert(rom.end(), piece.begin(), piece.end());
        // Every one-byte piece except the two fillers is followed by a displacement byte.
        if (piece.size() == 1 && piece[0] != 0xEA && piece[0] != 0x00)
            rom.push_back(kDisplacements[(seed >> 16) % sizeof kDisplacements]);
    }
    // Trims the last piece, so the image can end inside an access or on a branch opcode without
    // its displacement.
    rom.resize(size);
    return rom;
}

Seen scanAtOnce(const Bytes& rom, tevrin_kind kind, std::int32_t range)
{
    // Runs the whole image through tevrin_scan in one call and records its result with the
    // entries.
    Seen seen;
    seen.result = tevrin_scan(rom.data(), rom.size(), kind, range, record, &seen);
    return seen;
}

// Streams rom through one scanner in pieces of the given sizes (the last piece takes the rest).
Seen scanInPieces(tevrin_scanner* scanner, const Bytes& rom, const std::vector<std::size_t>& pieces)
{
    Seen seen;
    std::size_t at = 0;
    for (const std::size_t piece : pieces) {
        // Clamps each piece to what remains, so pieces that add up to more than the image feed
        // empty pieces once the end is reached.
        const std::size_t size = std::min(piece, rom.size() - at);
        tevrin_scanner_feed(scanner, rom.data() + at, size, record, &seen);
        at += size;
    }
    // Feeds whatever the pieces left over, which may be nothing. This lets an empty list of pieces
    // mean the whole image in one feed.
    tevrin_scanner_feed(scanner, rom.data() + at, rom.size() - at, record, &seen);
    // Finishing yields the end result and readies the scanner for the next scan.
    seen.result = tevrin_scanner_finish(scanner);
    return seen;
}

// Besides the usual ranges, zero, negatives and the int32 extremes, so that streaming and one call
// are compared even for ranges at the edges.
const std::int32_t kRanges[] = {16, 40, 0, -1, 3, 32767, std::numeric_limits<std::int32_t>::min(),
    std::numeric_limits<std::int32_t>::max()};

// Splits at every point from 0 to 300, empty first and empty second piece included. One scanner is
// reused across all the splits, so each finish must leave it ready for a new scan.
TEST(CApi, StreamingGivesWhatOneCallGivesForEverySplitInTwo)
{
    const Bytes rom = denseRom(300, 1);
    for (const tevrin_kind kind : {TEVRIN_FIXES, TEVRIN_SPEED_HACKS}) {
        for (const std::int32_t range : {16, 40, 0}) {
            const Seen expected = scanAtOnce(rom, kind, range);
            // Requires more than five entries, so the equality checks cannot pass on empty scans.
            ASSERT_GT(expected.offsets.size(), 5u);
            tevrin_scanner* scanner = tevrin_scanner_new(kind, range);
            ASSERT_NE(scanner, nullptr);
            for (std::size_t split = 0; split <= rom.size(); ++split)
                ASSERT_EQ(scanInPieces(scanner, rom, {split}), expected) << "split at " << split;
            tevrin_scanner_free(scanner);
        }
    }
}

TEST(CApi, StreamingGivesWhatOneCallGivesForRandomPieces)
{
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        // Sizes 5001 to 5020, one per seed.
        const Bytes rom = denseRom(5000 + seed, seed);
        for (const tevrin_kind kind : {TEVRIN_FIXES, TEVRIN_SPEED_HACKS}) {
            for (const std::int32_t range : kRanges) {
                SCOPED_TRACE(testing::Message() << "seed " << seed << ", kind " << kind << ", range " << range);
                std::vector<std::size_t> pieces;
                std::uint32_t state = seed;
                // Draws pieces until they cover the image; the last may overshoot, and
                // scanInPieces clamps it. When the top four bits are zero, about one draw in
                // sixteen, a piece can be up to 1999 bytes; otherwise it is 0 to 8 bytes.
                for (std::size_t total = 0; total < rom.size();) {
                    state = state * 1664525u + 1013904223u;
                    // Empty pieces, single bytes, and now and then a long one.
                    const std::size_t piece = (state >> 28) == 0 ? (state >> 8) % 2000 : (state >> 8) % 9;
                    pieces.push_back(piece);
                    total += piece;
                }
                tevrin_scanner* scanner = tevrin_scanner_new(kind, range);
                ASSERT_NE(scanner, nullptr);
                EXPECT_EQ(scanInPieces(scanner, rom, pieces), scanAtOnce(rom, kind, range));
                tevrin_scanner_free(scanner);
            }
        }
    }
}

TEST(CApi, DeliversEachEntryDuringTheFeedThatBringsItsDisplacement)
{
    const Bytes rom = denseRom(2000, 7);
    for (const tevrin_kind kind : {TEVRIN_FIXES, TEVRIN_SPEED_HACKS}) {
        tevrin_scanner* scanner = tevrin_scanner_new(kind, 16);
        Seen seen;
        std::uint64_t previous = 0;
        // Feeds one byte at a time. When entries appear, there must be exactly one, and its offset
        // plus one must equal i: it comes in the feed of its displacement byte, never later.
        for (std::size_t i = 0; i < rom.size(); ++i) {
            tevrin_scanner_feed(scanner, &rom[i], 1, record, &seen);
            if (seen.offsets.size() > previous) {
                ASSERT_EQ(seen.offsets.size(), previous + 1);
                EXPECT_EQ(seen.offsets.back() + 1, i) << "the displacement follows the branch opcode";
                previous = seen.offsets.size();
            }
        }
        // More than ten entries, so the timing check above actually ran many times.
        EXPECT_GT(previous, 10u);
        EXPECT_EQ(tevrin_scanner_finish(scanner), scanAtOnce(rom, kind, 16).result);
        // Every entry has already arrived during the feeds, so finish adds none.
        EXPECT_EQ(seen.offsets.size(), previous) << "finish delivers nothing";
        tevrin_scanner_free(scanner);
    }
}

TEST(CApi, GivesTheEntriesTheToolReports)
{
    // LDA $2140 / BNE back, STA $2141 / BEQ +5, LDA $4210 / BPL back, LDA $4210 / BEQ back 24.
    const Bytes rom = {0xAD, 0x40, 0x21, 0xD0, 0xFE, 0x8D, 0x41, 0x21, 0xF0, 0x05, 0xAD, 0x10, 0x42, 0x10, 0xFB,
        0xAD, 0x10, 0x42, 0xF0, 0xE8};
    // Fixes: BNE at 3 packs 0x2EAEA, two bytes 0xEA 0xEA. BEQ at 8 packs 0x18000, one byte 0x80.
    Seen fixes;
    fixes.offsets = {3, 8};
    fixes.bytes = {0x2EAEA, 0x18000};
    EXPECT_EQ(scanAtOnce(rom, TEVRIN_FIXES, TEVRIN_RECOMMENDED_FIX_RANGE), fixes);
    Seen hacks;
    // Speed Hacks: the entry at 0xD is two bytes, 0x42 0x1B. The entry at 0x12 is two bytes, 0xDB
    // 0xF8.
    hacks.offsets = {0xD, 0x12};
    hacks.bytes = {0x2421B, 0x2DBF8};
    EXPECT_EQ(scanAtOnce(rom, TEVRIN_SPEED_HACKS, TEVRIN_RECOMMENDED_HACK_RANGE), hacks);
}

TEST(CApi, TellsWhenTheDataEndsOnABranchOpcode)
{
    // The same final bytes, 0xAD 0x10 0x42 0x80, report cut-short for Speed Hacks but complete for
    // Fixes. So which pass runs decides whether an opcode left without a displacement counts.
    EXPECT_EQ(scanAtOnce({0xAD, 0x40, 0x21, 0xD0}, TEVRIN_FIXES, 16).result, TEVRIN_BRANCH_CUT_SHORT);
    EXPECT_EQ(scanAtOnce({0xAD, 0x10, 0x42, 0x80}, TEVRIN_SPEED_HACKS, 40).result, TEVRIN_BRANCH_CUT_SHORT);
    EXPECT_EQ(scanAtOnce({0xAD, 0x10, 0x42, 0x80}, TEVRIN_FIXES, 40).result, TEVRIN_COMPLETE);
}

TEST(CApi, RefusesBadArgumentsWithoutCallingBack)
{
    const std::uint8_t rom[] = {0xAD, 0x40, 0x21, 0xD0, 0xFE};
    Seen seen;
    // Data NULL with a size, and the kinds 2 and -1, are refused. No entry reaches the callback.
    EXPECT_EQ(tevrin_scan(nullptr, 5, TEVRIN_FIXES, 16, record, &seen), TEVRIN_INVALID_ARGUMENT);
    EXPECT_EQ(tevrin_scan(rom, sizeof rom, static_cast<tevrin_kind>(2), 16, record, &seen), TEVRIN_INVALID_ARGUMENT);
    EXPECT_EQ(tevrin_scan(rom, sizeof rom, static_cast<tevrin_kind>(-1), 16, record, &seen), TEVRIN_INVALID_ARGUMENT);
    EXPECT_TRUE(seen.offsets.empty());
    // NULL with size zero is no error: an empty scan is complete.
    EXPECT_EQ(tevrin_scan(nullptr, 0, TEVRIN_SPEED_HACKS, 40, record, &seen), TEVRIN_COMPLETE);

    // The scanner calls refuse a bad kind or a NULL scanner. Freeing NULL must simply return.
    EXPECT_EQ(tevrin_scanner_new(static_cast<tevrin_kind>(2), 16), nullptr);
    EXPECT_EQ(tevrin_scanner_feed(nullptr, rom, sizeof rom, record, &seen), TEVRIN_INVALID_ARGUMENT);
    EXPECT_EQ(tevrin_scanner_finish(nullptr), TEVRIN_INVALID_ARGUMENT);
    tevrin_scanner_free(nullptr);
    EXPECT_TRUE(seen.offsets.empty());
}

TEST(CApi, AFeedWithoutBytesSpoilsTheScanUntilFinish)
{
    const std::uint8_t rom[] = {0xAD, 0x40, 0x21, 0xD0, 0xFE};
    tevrin_scanner* scanner = tevrin_scanner_new(TEVRIN_FIXES, 16);
    Seen seen;
    EXPECT_EQ(tevrin_scanner_feed(scanner, nullptr, 0, record, &seen), TEVRIN_COMPLETE) << "nothing to feed is fine";
    // Two bytes go in, so the BNE at 3 is still to come.
    EXPECT_EQ(tevrin_scanner_feed(scanner, rom, 2, record, &seen), TEVRIN_COMPLETE);
    // A NULL pointer with a size marks the scan as spoiled. The later good feed, and even an empty
    // one, return TEVRIN_INVALID_ARGUMENT and deliver nothing.
    EXPECT_EQ(tevrin_scanner_feed(scanner, nullptr, 1, record, &seen), TEVRIN_INVALID_ARGUMENT);
    EXPECT_EQ(tevrin_scanner_feed(scanner, rom + 2, 3, record, &seen), TEVRIN_INVALID_ARGUMENT);
    EXPECT_EQ(tevrin_scanner_feed(scanner, nullptr, 0, record, &seen), TEVRIN_INVALID_ARGUMENT);
    EXPECT_TRUE(seen.offsets.empty()) << "every offset after the missing byte would be wrong";
    // Finish still reports the failure, and it also clears the spoiled state.
    EXPECT_EQ(tevrin_scanner_finish(scanner), TEVRIN_INVALID_ARGUMENT);

    // After that finish, a fresh scan from offset zero finds the BNE at 3 as usual.
    EXPECT_EQ(tevrin_scanner_feed(scanner, rom, sizeof rom, record, &seen), TEVRIN_COMPLETE);
    EXPECT_EQ(tevrin_scanner_finish(scanner), TEVRIN_COMPLETE);
    EXPECT_EQ(seen.offsets, std::vector<std::uint64_t>{3});
    tevrin_scanner_free(scanner);
}

TEST(CApi, ANullCallbackDropsTheEntriesOfItsCallOnly)
{
    const Bytes rom = denseRom(3000, 3);
    for (const tevrin_kind kind : {TEVRIN_FIXES, TEVRIN_SPEED_HACKS}) {
        const Seen all = scanAtOnce(rom, kind, 40);
        EXPECT_EQ(tevrin_scan(rom.data(), rom.size(), kind, 40, nullptr, nullptr), all.result);

        // The first half without a callback, the second with one.
        tevrin_scanner* scanner = tevrin_scanner_new(kind, 40);
        const std::size_t half = rom.size() / 2;
        // The first half is fed with no callback, and its entries are lost. The scanner's state
        // still carries over into the second feed.
        tevrin_scanner_feed(scanner, rom.data(), half, nullptr, nullptr);
        Seen seen;
        tevrin_scanner_feed(scanner, rom.data() + half, rom.size() - half, record, &seen);
        EXPECT_EQ(tevrin_scanner_finish(scanner), all.result);
        tevrin_scanner_free(scanner);

        // An entry belongs to the second feed when its displacement byte, at offset plus one, is
        // in that half. With half at 1500, a branch opcode at 1499 has its displacement at 1500,
        // so it is delivered there.
        std::vector<std::uint64_t> secondHalf;
        for (const std::uint64_t offset : all.offsets)
            if (offset + 1 >= half)
                secondHalf.push_back(offset);
        EXPECT_EQ(seen.offsets, secondHalf);
    }
}

TEST(CApi, AFinishedScannerStartsOverFromOffsetZero)
{
    const Bytes rom = denseRom(1000, 5);
    for (const tevrin_kind kind : {TEVRIN_FIXES, TEVRIN_SPEED_HACKS}) {
        const Seen expected = scanAtOnce(rom, kind, 16);
        tevrin_scanner* scanner = tevrin_scanner_new(kind, 16);
        // Pieces 333 and 1, then the rest; then 7 and the rest. The second scan must restart from
        // offset zero and match one call.
        EXPECT_EQ(scanInPieces(scanner, rom, {333, 1}), expected);
        EXPECT_EQ(scanInPieces(scanner, rom, {7}), expected);

        // Cut short in the middle of a branch: the next scan knows nothing of it.
        const std::uint8_t cut[] = {0xAD, 0x40, 0x21, 0xAD, 0x10, 0x42, 0xD0};
        // This leaves a branch opcode pending at the end. After finish reports cut-short, a scan
        // of the whole image in one feed must show no trace of it.
        tevrin_scanner_feed(scanner, cut, sizeof cut, nullptr, nullptr);
        EXPECT_EQ(tevrin_scanner_finish(scanner), TEVRIN_BRANCH_CUT_SHORT);
        EXPECT_EQ(scanInPieces(scanner, rom, {}), expected);
        tevrin_scanner_free(scanner);
    }
}

TEST(CApi, ReportsTheProjectVersion)
{
    // The runtime string must equal both header macros, and the three numeric parts joined with
    // dots.
    EXPECT_STREQ(tevrin_version(), TEVRIN_VERSION_STRING);
    EXPECT_STREQ(tevrin_version(), TEVRIN_PROJECT_VERSION);
    const std::string parts = std::to_string(TEVRIN_VERSION_MAJOR) + "." + std::to_string(TEVRIN_VERSION_MINOR) +
        "." + std::to_string(TEVRIN_VERSION_PATCH);
    EXPECT_EQ(parts, TEVRIN_VERSION_STRING);
}

} // namespace
