// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

namespace tevrin {

// CRC-32 as zip, PNG and ROM databases compute it: reflected polynomial
// 0xEDB88320, start 0xFFFFFFFF, final xor 0xFFFFFFFF ("123456789" gives 0xCBF43926).
class Crc32 {
public:
    // Bytes in order; cutting the data into pieces anywhere gives the same value.
    void update(const std::uint8_t* bytes, std::size_t size);
    std::uint32_t value() const { return ~state_; }

private:
    std::uint32_t state_ = 0xFFFFFFFF;
};

// The two ways an update runs, for the tests and the benchmark. Each takes and
// returns the running register (before the final xor).
namespace crc32_paths {

// Tables, one step per 16 bytes, reading bytes rather than words: the same on every machine.
std::uint32_t portable(std::uint32_t state, const std::uint8_t* bytes, std::size_t size);

// True where the carry-less-multiply path runs: x86-64 with GCC or Clang on a CPU with PCLMULQDQ.
bool foldingAvailable();

// Carry-less-multiply folding, 64 bytes a step; the portable path where that is not available.
std::uint32_t folding(std::uint32_t state, const std::uint8_t* bytes, std::size_t size);

} // namespace crc32_paths

} // namespace tevrin
