// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "tools/tevrin-vet/ips.h"

namespace tevrin {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Record {
    std::uint32_t offset;
    Bytes bytes;
};

// The records of a patch, read back from the format; nothing when it is malformed:
// a wrong start, a record cut short, no "EOF", bytes after it, or an empty record
// (which would read as a run-length one, something this writer never means).
std::optional<std::vector<Record>> parse(const Bytes& patch)
{
    const Bytes start = {'P', 'A', 'T', 'C', 'H'};
    if (patch.size() < start.size() || !std::equal(start.begin(), start.end(), patch.begin()))
        return std::nullopt;
    std::vector<Record> records;
    std::size_t at = start.size();
    while (true) {
        if (patch.size() - at < 3)
            return std::nullopt;
        if (patch[at] == 'E' && patch[at + 1] == 'O' && patch[at + 2] == 'F')
            return at + 3 == patch.size() ? std::optional(records) : std::nullopt;
        if (patch.size() - at < 5)
            return std::nullopt;
        const std::uint32_t offset = std::uint32_t{patch[at]} << 16 | std::uint32_t{patch[at + 1]} << 8 | patch[at + 2];
        const std::size_t size = std::size_t{patch[at + 3]} << 8 | patch[at + 4];
        at += 5;
        if (size == 0 || patch.size() - at < size)
            return std::nullopt;
        records.push_back({offset, Bytes(patch.begin() + at, patch.begin() + at + size)});
        at += size;
    }
}

// Applies a patch as an IPS tool does: each record overwrites, growing the file if needed.
Bytes applyPatch(const Bytes& patch, Bytes file)
{
    const auto records = parse(patch);
    EXPECT_TRUE(records.has_value()) << "malformed patch";
    for (const Record& record : records.value_or(std::vector<Record>{})) {
        if (file.size() < record.offset + record.bytes.size())
            file.resize(record.offset + record.bytes.size());
        std::copy(record.bytes.begin(), record.bytes.end(), file.begin() + record.offset);
    }
    return file;
}

// A patch written to a temporary file; bytes() reads it back as finishing it would leave it.
class WrittenPatch {
public:
    WrittenPatch() : file_(std::tmpfile()), patch_(file_) {}
    ~WrittenPatch() { std::fclose(file_); }
    WrittenPatch(const WrittenPatch&) = delete;
    WrittenPatch& operator=(const WrittenPatch&) = delete;

    bool add(std::uint64_t offset, const std::uint8_t* bytes, std::size_t size, std::uint8_t byteBefore)
    {
        return patch_.add(offset, bytes, size, byteBefore);
    }

    Bytes bytes()
    {
        std::fflush(file_);
        const long end = std::ftell(file_);
        Bytes written(static_cast<std::size_t>(end));
        std::rewind(file_);
        EXPECT_EQ(std::fread(written.data(), 1, written.size(), file_), written.size());
        std::fseek(file_, 0, SEEK_END);
        written.insert(written.end(), {'E', 'O', 'F'});
        return written;
    }

private:
    std::FILE* file_;
    IpsPatch patch_;
};

TEST(IpsPatch, FinishesWithEofAndSaysWhenAWriteFailed)
{
    std::FILE* file = std::tmpfile();
    IpsPatch patch(file);
    const Bytes data = {0xEA};
    ASSERT_TRUE(patch.add(0x10, data.data(), data.size(), 0));
    EXPECT_TRUE(patch.finish());
    std::rewind(file);
    Bytes written(14);
    EXPECT_EQ(std::fread(written.data(), 1, 20, file), 14u);
    EXPECT_EQ(written, (Bytes{'P', 'A', 'T', 'C', 'H', 0x00, 0x00, 0x10, 0x00, 0x01, 0xEA, 'E', 'O', 'F'}));
    std::fclose(file);
#ifdef __linux__
    std::FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    std::setvbuf(full, nullptr, _IONBF, 0);
    IpsPatch lost(full);
    EXPECT_FALSE(lost.finish());
    std::fclose(full);
#endif
}

TEST(IpsPatch, WritesTheExactBytes)
{
    WrittenPatch patch;
    EXPECT_EQ(patch.bytes(), (Bytes{'P', 'A', 'T', 'C', 'H', 'E', 'O', 'F'}));
    const Bytes first = {0xEA, 0xEA};
    const Bytes second = {0x80, 0xFE, 0x42};
    ASSERT_TRUE(patch.add(0x000010, first.data(), first.size(), 0x00));
    ASSERT_TRUE(patch.add(0x12AB34, second.data(), second.size(), 0x00));
    EXPECT_EQ(patch.bytes(), (Bytes{'P', 'A', 'T', 'C', 'H',     //
                                 0x00, 0x00, 0x10, 0x00, 0x02, 0xEA, 0xEA, //
                                 0x12, 0xAB, 0x34, 0x00, 0x03, 0x80, 0xFE, 0x42, //
                                 'E', 'O', 'F'}));
}

TEST(IpsPatch, OffsetThatReadsAsEofStartsOneByteEarlier)
{
    WrittenPatch patch;
    const Bytes data = {0xAA, 0xBB};
    ASSERT_TRUE(patch.add(0x454F46, data.data(), data.size(), 0x11));
    EXPECT_EQ(patch.bytes(),
        (Bytes{'P', 'A', 'T', 'C', 'H', 0x45, 0x4F, 0x45, 0x00, 0x03, 0x11, 0xAA, 0xBB, 'E', 'O', 'F'}));
}

TEST(IpsPatch, RefusesDataBeyondTheReachOfThreeBytes)
{
    constexpr std::uint64_t huge = std::numeric_limits<std::uint64_t>::max();
    struct Reach {
        std::uint64_t offset;
        std::size_t size;
        bool fits;
    };
    const Reach cases[] = {
        {0xFFFFFF, 1, true},
        {0xFFFF00, 0x100, true},
        {0x1000000, 0, true},
        {0xFFFFFF, 2, false},
        {0xFFFF00, 0x101, false},
        {0x1000000, 1, false},
        {0x1000001, 0, false},
        {huge, 1, false},
        {huge, 0, false},
    };
    const Bytes data(0x101, 0x5A);
    for (const Reach& c : cases) {
        WrittenPatch patch;
        const Bytes before = patch.bytes();
        EXPECT_EQ(patch.add(c.offset, data.data(), c.size, 0x00), c.fits) << std::hex << c.offset << '+' << c.size;
        if (!c.fits) {
            EXPECT_EQ(patch.bytes(), before) << std::hex << c.offset << '+' << c.size;
        }
    }
}

TEST(IpsPatch, EmptyDataAddsNoRecord)
{
    WrittenPatch patch;
    const Bytes data = {0x01};
    ASSERT_TRUE(patch.add(0x100, data.data(), 0, 0x00));
    EXPECT_EQ(patch.bytes(), (Bytes{'P', 'A', 'T', 'C', 'H', 'E', 'O', 'F'}));
}

// Changed runs of a random file, among them long ones that take several records
// and one whose second record would begin at 0x454F46, patched onto the original
// (a record at that offset would end the patch early, so the result would differ).
TEST(IpsPatch, AppliedPatchGivesTheChangedFile)
{
    struct Run {
        std::uint32_t offset;
        std::size_t size;
    };
    const Run runs[] = {
        {0x000000, 1},
        {0x000100, 0xFFFF},
        {0x010100, 0x10000},
        {0x030000, 0x2FFFE},
        {0x444F47, 0x20000}, // its second record, full, would begin at 0x454F46
        {0x500000, 0x3},
        {0x6FFFFF, 4}, // past the original's end: the file grows
    };
    std::mt19937 random(7);
    Bytes original(0x700000);
    for (auto& byte : original)
        byte = static_cast<std::uint8_t>(random());
    Bytes changed = original;
    changed.resize(0x700003);
    WrittenPatch patch;
    for (const Run& run : runs) {
        for (std::size_t i = 0; i < run.size; ++i)
            changed[run.offset + i] = static_cast<std::uint8_t>(random());
        ASSERT_TRUE(patch.add(run.offset, changed.data() + run.offset, run.size,
            run.offset == 0 ? 0 : changed[run.offset - 1]));
    }
    EXPECT_EQ(applyPatch(patch.bytes(), original), changed);
}

TEST(IpsPatch, RunStartingAtTheEofOffsetAppliesToo)
{
    Bytes original(0x454F50, 0x00);
    Bytes changed = original;
    changed[0x454F45] = 0x99; // the byte before, changed by an earlier record
    changed[0x454F46] = 0x01;
    changed[0x454F47] = 0x02;
    WrittenPatch patch;
    ASSERT_TRUE(patch.add(0x454F45, &changed[0x454F45], 1, changed[0x454F44]));
    ASSERT_TRUE(patch.add(0x454F46, &changed[0x454F46], 2, changed[0x454F45]));
    EXPECT_EQ(applyPatch(patch.bytes(), original), changed);
}

} // namespace
} // namespace tevrin
