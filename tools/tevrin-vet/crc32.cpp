// SPDX-License-Identifier: MIT
#include "tools/tevrin-vet/crc32.h"

#include <array>

// The folding path needs GCC's or Clang's target attributes and x86-64 intrinsics;
// MSVC and every other target take the portable path only.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(_MSC_VER)
#define TEVRIN_CRC32_FOLDING 1
#include <immintrin.h>
#else
#define TEVRIN_CRC32_FOLDING 0
#endif

namespace tevrin {
namespace {

constexpr std::uint32_t kReflectedPolynomial = 0xEDB88320;

using Table = std::array<std::uint32_t, 256>;

// tables[0] advances the register over one byte; tables[k] over one byte followed
// by k zero bytes, so that 16 lookups together advance it over 16 bytes.
constexpr std::array<Table, 16> makeTables()
{
    std::array<Table, 16> tables{};
    for (std::uint32_t byte = 0; byte < 256; ++byte) {
        std::uint32_t crc = byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) != 0 ? (crc >> 1) ^ kReflectedPolynomial : crc >> 1;
        tables[0][byte] = crc;
    }
    for (std::size_t k = 1; k < tables.size(); ++k)
        for (std::size_t byte = 0; byte < 256; ++byte)
            tables[k][byte] = (tables[k - 1][byte] >> 8) ^ tables[0][tables[k - 1][byte] & 0xFF];
    return tables;
}

constexpr std::array<Table, 16> kTables = makeTables();

// Assembled from bytes so that big-endian machines read the same value.
std::uint32_t loadLittleEndian32(const std::uint8_t* bytes)
{
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16
        | std::uint32_t{bytes[3]} << 24;
}

#if TEVRIN_CRC32_FOLDING

// x^exponent modulo the polynomial, in the usual bit order (x^31 is the top bit).
constexpr std::uint32_t xPowerModPolynomial(unsigned exponent)
{
    constexpr std::uint32_t polynomial = 0x04C11DB7;
    std::uint32_t remainder = 1;
    for (unsigned i = 0; i < exponent; ++i)
        remainder = (remainder & 0x80000000) != 0 ? (remainder << 1) ^ polynomial : remainder << 1;
    return remainder;
}

constexpr std::uint32_t reflect(std::uint32_t value)
{
    std::uint32_t reflected = 0;
    for (int bit = 0; bit < 32; ++bit)
        reflected |= ((value >> bit) & 1) << (31 - bit);
    return reflected;
}

// The factor for one 64-bit half of a lane: x^exponent modulo the polynomial,
// reflected like the data, shifted by one because the carry-less product of two
// reflected values lands one bit low.
constexpr long long foldConstant(unsigned exponent)
{
    return static_cast<long long>(std::uint64_t{reflect(xPowerModPolynomial(exponent))} << 1);
}

// Four lanes fold over 512 bits, one lane over 128. The low half of a lane sits
// 64 bits further from the end than the high half, hence two exponents each.
constexpr long long kFourLanesLow = foldConstant(4 * 128 + 32);
constexpr long long kFourLanesHigh = foldConstant(4 * 128 - 32);
constexpr long long kOneLaneLow = foldConstant(128 + 32);
constexpr long long kOneLaneHigh = foldConstant(128 - 32);

constexpr std::size_t kPrefetchAhead = 2048;

__attribute__((target("pclmul"))) inline __m128i fold(__m128i lane, __m128i constants, __m128i next)
{
    const __m128i low = _mm_clmulepi64_si128(lane, constants, 0x00);
    const __m128i high = _mm_clmulepi64_si128(lane, constants, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

__attribute__((target("pclmul"))) std::uint32_t foldWithCarrylessMultiply(
    std::uint32_t state, const std::uint8_t* bytes, std::size_t size)
{
    if (size < 64)
        return crc32_paths::portable(state, bytes, size);

    const auto load = [](const std::uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
    // The register is xored into the first four bytes, as the table path does.
    __m128i lane0 = _mm_xor_si128(load(bytes), _mm_cvtsi32_si128(static_cast<int>(state)));
    __m128i lane1 = load(bytes + 16);
    __m128i lane2 = load(bytes + 32);
    __m128i lane3 = load(bytes + 48);
    bytes += 64;
    size -= 64;

    const __m128i fourLanes = _mm_set_epi64x(kFourLanesHigh, kFourLanesLow);
    for (; size >= 64; bytes += 64, size -= 64) {
        // Left to the hardware prefetcher, this loop waits on memory for data
        // beyond the caches; asking for a line 2 KiB ahead makes it about twice as fast there.
        if (size >= kPrefetchAhead + 64)
            _mm_prefetch(reinterpret_cast<const char*>(bytes + kPrefetchAhead), _MM_HINT_T0);
        lane0 = fold(lane0, fourLanes, load(bytes));
        lane1 = fold(lane1, fourLanes, load(bytes + 16));
        lane2 = fold(lane2, fourLanes, load(bytes + 32));
        lane3 = fold(lane3, fourLanes, load(bytes + 48));
    }

    const __m128i oneLane = _mm_set_epi64x(kOneLaneHigh, kOneLaneLow);
    __m128i lane = fold(fold(fold(lane0, oneLane, lane1), oneLane, lane2), oneLane, lane3);
    for (; size >= 16; bytes += 16, size -= 16)
        lane = fold(lane, oneLane, load(bytes));

    // The lane is congruent to everything read so far, so the table path over its
    // 16 bytes from a zero register finishes the reduction to 32 bits.
    alignas(16) std::uint8_t remainder[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(remainder), lane);
    state = crc32_paths::portable(0, remainder, sizeof remainder);
    return crc32_paths::portable(state, bytes, size);
}

bool cpuHasCarrylessMultiply()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul");
}

#endif

using UpdateFunction = std::uint32_t (*)(std::uint32_t, const std::uint8_t*, std::size_t);

UpdateFunction fastestUpdate()
{
    return crc32_paths::foldingAvailable() ? crc32_paths::folding : crc32_paths::portable;
}

} // namespace

std::uint32_t crc32_paths::portable(std::uint32_t state, const std::uint8_t* bytes, std::size_t size)
{
    const auto& t = kTables;
    for (; size >= 16; bytes += 16, size -= 16) {
        const std::uint32_t first = state ^ loadLittleEndian32(bytes);
        state = t[15][first & 0xFF] ^ t[14][(first >> 8) & 0xFF] ^ t[13][(first >> 16) & 0xFF] ^ t[12][first >> 24]
            ^ t[11][bytes[4]] ^ t[10][bytes[5]] ^ t[9][bytes[6]] ^ t[8][bytes[7]] ^ t[7][bytes[8]]
            ^ t[6][bytes[9]] ^ t[5][bytes[10]] ^ t[4][bytes[11]] ^ t[3][bytes[12]] ^ t[2][bytes[13]]
            ^ t[1][bytes[14]] ^ t[0][bytes[15]];
    }
    for (; size > 0; ++bytes, --size)
        state = t[0][(state ^ *bytes) & 0xFF] ^ (state >> 8);
    return state;
}

bool crc32_paths::foldingAvailable()
{
#if TEVRIN_CRC32_FOLDING
    static const bool available = cpuHasCarrylessMultiply();
    return available;
#else
    return false;
#endif
}

std::uint32_t crc32_paths::folding(std::uint32_t state, const std::uint8_t* bytes, std::size_t size)
{
#if TEVRIN_CRC32_FOLDING
    if (foldingAvailable())
        return foldWithCarrylessMultiply(state, bytes, size);
#endif
    return portable(state, bytes, size);
}

void Crc32::update(const std::uint8_t* bytes, std::size_t size)
{
    static const UpdateFunction run = fastestUpdate();
    state_ = run(state_, bytes, size);
}

} // namespace tevrin
