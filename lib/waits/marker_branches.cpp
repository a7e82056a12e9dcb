// SPDX-License-Identifier: MIT
#include "lib/waits/marker_branches.h"

#include <cstring>

namespace tevrin::waits {

// Two paths, as in the scan core: GCC and Clang's vector extensions, and
// plain code for every other compiler (and for TEVRIN_PORTABLE_SCAN).
#if (defined(__GNUC__) || defined(__clang__)) && !defined(TEVRIN_PORTABLE_SCAN)

// Sixteen bytes at once as a vector, which GCC and Clang turn into the
// target's SIMD instructions (or into plain ones where it has none).
typedef std::uint8_t Bytes __attribute__((vector_size(kBranchesAtOnce)));

bool anyMarkerBranch(const std::uint8_t* bytes)
{
    Bytes opcodes;
    Bytes displacements;
    std::memcpy(&opcodes, bytes, sizeof opcodes);
    std::memcpy(&displacements, bytes + 1, sizeof displacements);
    const auto branches = ((opcodes & 0x1F) == 0x10) | (opcodes == 0x80);
    const auto found = branches & (displacements >= 0xE0) & (displacements != 0xFF);
    std::uint64_t halves[2];
    std::memcpy(halves, &found, sizeof halves);
    return (halves[0] | halves[1]) != 0;
}

#else

namespace {

constexpr std::uint64_t kTopBits = 0x8080808080808080;
constexpr std::uint64_t kLowBits = ~kTopBits;
constexpr std::uint64_t kEach = 0x0101010101010101;

// Bit 7 set in each byte that is zero, and only there: no carry crosses a byte.
std::uint64_t zeroBytes(std::uint64_t word)
{
    return ~(((word & kLowBits) + kLowBits) | word) & kTopBits;
}

// Eight places as words, one byte each (in either byte order): bit 7 set in
// the bytes where the rule holds.
std::uint64_t markerBranches(std::uint64_t opcodes, std::uint64_t displacements)
{
    const std::uint64_t branches = zeroBytes((opcodes ^ (kEach * 0x10)) & (kEach * 0x1F)) | zeroBytes(opcodes ^ kTopBits);
    // Bit 7 of a byte of the AND is bit 7, 6 and 5 of that byte: the shifts
    // carry lower bits across bytes, never into bit 7.
    const std::uint64_t atLeastE0 = displacements & (displacements << 1) & (displacements << 2) & kTopBits;
    return branches & atLeastE0 & ~zeroBytes(~displacements);
}

} // namespace

bool anyMarkerBranch(const std::uint8_t* bytes)
{
    std::uint64_t found = 0;
    for (std::size_t half = 0; half < kBranchesAtOnce; half += 8) {
        std::uint64_t opcodes;
        std::uint64_t displacements;
        std::memcpy(&opcodes, bytes + half, sizeof opcodes);
        std::memcpy(&displacements, bytes + half + 1, sizeof displacements);
        found |= markerBranches(opcodes, displacements);
    }
    return found != 0;
}

#endif

} // namespace tevrin::waits
