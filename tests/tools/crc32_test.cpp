// SPDX-License-Identifier: MIT
#include <cstdint>
#include <random>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tools/tevrin-vet/crc32.h"

namespace tevrin {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One bit at a time, straight from the definition: the yardstick for both paths.
std::uint32_t crcBitByBit(const std::uint8_t* bytes, std::size_t size)
{
    // The register starts at all ones and is inverted at the end, as in standard CRC-32.
    // 0xEDB88320 is the reflected polynomial, so the register shifts right and takes each byte's
    // low bit first.
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
    }
    return ~crc;
}

Bytes randomBytes(std::size_t size, std::uint32_t seed)
{
    // A fixed seed makes every run see the same bytes; static_cast keeps only the low 8 bits of
    // each 32-bit draw.
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (auto& byte : bytes)
        byte = static_cast<std::uint8_t>(random());
    return bytes;
}

std::uint32_t crcOf(const Bytes& bytes)
{
    Crc32 crc;
    // The whole buffer goes in a single update call.
    crc.update(bytes.data(), bytes.size());
    return crc.value();
}

TEST(Crc32, GivesTheKnownValues)
{
    struct Case {
        std::string_view text;
        std::uint32_t crc;
    };
    const Case cases[] = {
        {"", 0x00000000},
        {"a", 0xE8B7BE43},
        {"123456789", 0xCBF43926},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339},
    };
    for (const Case& c : cases) {
        const Bytes bytes(c.text.begin(), c.text.end());
        EXPECT_EQ(crcOf(bytes), c.crc) << '"' << c.text << '"';
    }
    // Long runs of one byte go through the folding loop many times over.
    EXPECT_EQ(crcOf(Bytes(1 << 20, 0x00)), 0xA738EA1C);
    // The all-0xFF run is checked against the bit-by-bit reference instead of a fixed constant.
    EXPECT_EQ(crcOf(Bytes(1 << 20, 0xFF)), crcBitByBit(Bytes(1 << 20, 0xFF).data(), 1 << 20));
}

TEST(Crc32, AnyCutGivesTheSameValue)
{
    const Bytes bytes = randomBytes(300, 1);
    const std::uint32_t whole = crcBitByBit(bytes.data(), bytes.size());
    // Cuts run from 0 through 300 inclusive, so an empty first piece and an empty last piece are
    // both covered.
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
        Crc32 crc;
        crc.update(bytes.data(), cut);
        crc.update(bytes.data() + cut, bytes.size() - cut);
        EXPECT_EQ(crc.value(), whole) << "cut at " << cut;
    }
}

TEST(Crc32, ManyUnevenPiecesGiveTheSameValue)
{
    const Bytes bytes = randomBytes(100'000, 2);
    const std::uint32_t whole = crcBitByBit(bytes.data(), bytes.size());
    std::mt19937 random(3);
    for (int round = 0; round < 20; ++round) {
        Crc32 crc;
        std::size_t at = 0;
        while (at < bytes.size()) {
            // Pieces range from 0 to 699 bytes, zero-length updates included, and are clamped to
            // the bytes left.
            const std::size_t piece = std::min<std::size_t>(random() % 700, bytes.size() - at);
            crc.update(bytes.data() + at, piece);
            at += piece;
        }
        EXPECT_EQ(crc.value(), whole) << "round " << round;
    }
}

// Both paths against the bit-by-bit reference, on every length through several
// folding steps and at every alignment of a 16-byte load, from a running register.
TEST(Crc32, BothPathsMatchTheReference)
{
    // 16 spare bytes let every start from 0 to 15 take the longest size: 15 + 4096 = 4111 < 4112.
    const Bytes bytes = randomBytes(4096 + 16, 4);
    std::vector<std::size_t> sizes;
    for (std::size_t size = 0; size <= 400; ++size)
        sizes.push_back(size);
    for (const std::size_t size : {1023, 1024, 1025, 4095, 4096})
        sizes.push_back(size);
    for (std::size_t start = 0; start < 16; ++start) {
        for (const std::size_t size : sizes) {
            const std::uint8_t* data = bytes.data() + start;
            const std::uint32_t expected = crcBitByBit(data, size);
            // The paths take and return the raw register, so this test starts them at 0xFFFFFFFF
            // and inverts the result to match crcBitByBit.
            EXPECT_EQ(~crc32_paths::portable(0xFFFFFFFF, data, size), expected) << start << '+' << size;
            EXPECT_EQ(~crc32_paths::folding(0xFFFFFFFF, data, size), expected) << start << '+' << size;
        }
    }
}

TEST(Crc32, BothPathsContinueFromAnyRegister)
{
    const Bytes bytes = randomBytes(1000, 5);
    std::mt19937 random(6);
    for (int round = 0; round < 50; ++round) {
        const std::uint32_t state = static_cast<std::uint32_t>(random());
        // The register is random and never inverted here, so the two paths are checked against
        // each other rather than against the reference. Sizes run from 64 to 963 and stay within
        // the 1000 bytes.
        const std::size_t size = 64 + random() % 900;
        EXPECT_EQ(crc32_paths::folding(state, bytes.data(), size), crc32_paths::portable(state, bytes.data(), size))
            << std::hex << state << std::dec << " over " << size;
    }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(_MSC_VER)
// On x86-64 the folding path is the one the tool uses; say so when this CPU cannot test it.
TEST(Crc32, FoldingPathRunsHere)
{
    if (!crc32_paths::foldingAvailable())
        GTEST_SKIP() << "this CPU has no PCLMULQDQ: only the portable path was tested";
    SUCCEED();
}
#endif

} // namespace
} // namespace tevrin
