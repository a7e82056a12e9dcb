// SPDX-License-Identifier: MIT
#include "lib/waits/marker_branches.h"

#include <bit>
#include <cstring>

namespace tevrin::waits {
namespace {

constexpr std::uint64_t kEach = 0x0101010101010101;

// Eight bytes in memory order as one word, the first lowest, on any machine.
std::uint64_t inMemoryOrder(const void* bytes)
{
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    if constexpr (std::endian::native == std::endian::big) {
        std::uint64_t reversed = 0;
        for (int i = 0; i < 8; ++i, word >>= 8)
            reversed = reversed << 8 | (word & 0xFF);
        word = reversed;
    }
    return word;
}

// Bit 7 of each byte of a word (the first lowest) as bits 0-7. The product
// moves bit 0 of byte i to bit 56 + i, and nothing else reaches those bits.
std::uint32_t topBits(std::uint64_t word)
{
    const std::uint64_t ones = word >> 7 & kEach;
    return static_cast<std::uint32_t>((ones * 0x0102040810204080) >> 56);
}

} // namespace

// Two paths, as in the scan core: GCC and Clang's vector extensions, and
// plain code for every other compiler (and for TEVRIN_PORTABLE_SCAN).
#if (defined(__GNUC__) || defined(__clang__)) && !defined(TEVRIN_PORTABLE_SCAN)

// Sixteen bytes at once as a vector, which GCC and Clang turn into the
// target's SIMD instructions (or into plain ones where it has none).
typedef std::uint8_t Bytes __attribute__((vector_size(kBranchesAtOnce)));

std::uint32_t markerBranches(const std::uint8_t* bytes)
{
    Bytes opcodes;
    Bytes displacements;
    std::memcpy(&opcodes, bytes, sizeof opcodes);
    std::memcpy(&displacements, bytes + 1, sizeof displacements);
    const auto branches = ((opcodes & 0x1F) == 0x10) | (opcodes == 0x80);
    const auto found = branches & (displacements >= 0xE0) & (displacements != 0xFF);
    std::uint8_t places[kBranchesAtOnce];
    std::memcpy(places, &found, sizeof places);
    if ((inMemoryOrder(places) | inMemoryOrder(places + 8)) == 0)
        return 0;
    return topBits(inMemoryOrder(places)) | topBits(inMemoryOrder(places + 8)) << 8;
}

#else

namespace {

constexpr std::uint64_t kTopBits = 0x8080808080808080;

// Bit 7 set in each byte that is zero, and only there: no carry crosses a byte.
std::uint64_t zeroBytes(std::uint64_t word)
{
    return ~(((word & ~kTopBits) + ~kTopBits) | word) & kTopBits;
}

// Eight places as words (the first byte lowest): bit 7 set in the bytes where the rule holds.
std::uint64_t eightPlaces(std::uint64_t opcodes, std::uint64_t displacements)
{
    const std::uint64_t branches = zeroBytes((opcodes ^ (kEach * 0x10)) & (kEach * 0x1F)) | zeroBytes(opcodes ^ kTopBits);
    // Bit 7 of a byte of the AND is bit 7, 6 and 5 of that byte: the shifts
    // carry lower bits across bytes, never into bit 7.
    const std::uint64_t atLeastE0 = displacements & (displacements << 1) & (displacements << 2) & kTopBits;
    return branches & atLeastE0 & ~zeroBytes(~displacements);
}

} // namespace

std::uint32_t markerBranches(const std::uint8_t* bytes)
{
    std::uint32_t found = 0;
    for (std::size_t half = 0; half < kBranchesAtOnce; half += 8)
        found |= topBits(eightPlaces(inMemoryOrder(bytes + half), inMemoryOrder(bytes + half + 1))) << half;
    return found;
}

#endif

} // namespace tevrin::waits
