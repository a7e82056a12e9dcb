// SPDX-License-Identifier: MIT
// Speed of the CRC-32 paths over a 64 MiB buffer, in GB (10^9 bytes) a second.
// Not a test: run it by hand. Google Benchmark's own flags work as usual.
//
// The last two figures are the cost as the tool pays it: 64 KiB pieces copied
// into one buffer, as reading the file does, without and with the CRC-32 of each.

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "tools/tevrin-vet/crc32.h"

namespace {

constexpr std::size_t kPiece = 64 * 1024;

const std::vector<std::uint8_t>& buffer()
{
    static const std::vector<std::uint8_t> bytes = [] {
        std::vector<std::uint8_t> randomBytes(64u << 20);
        std::mt19937 random(1);
        for (auto& byte : randomBytes)
            byte = static_cast<std::uint8_t>(random());
        return randomBytes;
    }();
    return bytes;
}

void reportSpeed(benchmark::State& state)
{
    const double bytes = static_cast<double>(buffer().size()) * static_cast<double>(state.iterations());
    state.counters["GB"] = benchmark::Counter(bytes / 1e9, benchmark::Counter::kIsRate);
}

void portablePath(benchmark::State& state)
{
    const auto& bytes = buffer();
    for (auto _ : state)
        benchmark::DoNotOptimize(tevrin::crc32_paths::portable(0xFFFFFFFF, bytes.data(), bytes.size()));
    reportSpeed(state);
}

void foldingPath(benchmark::State& state)
{
    if (!tevrin::crc32_paths::foldingAvailable()) {
        state.SkipWithError("no folding path on this machine");
        return;
    }
    const auto& bytes = buffer();
    for (auto _ : state)
        benchmark::DoNotOptimize(tevrin::crc32_paths::folding(0xFFFFFFFF, bytes.data(), bytes.size()));
    reportSpeed(state);
}

template <bool withCrc32>
void copyInReadSizedPieces(benchmark::State& state)
{
    const auto& bytes = buffer();
    std::vector<std::uint8_t> piece(kPiece);
    for (auto _ : state) {
        tevrin::Crc32 crc;
        for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
            std::memcpy(piece.data(), bytes.data() + at, kPiece);
            benchmark::ClobberMemory();
            if constexpr (withCrc32)
                crc.update(piece.data(), piece.size());
        }
        benchmark::DoNotOptimize(crc.value());
    }
    reportSpeed(state);
}

BENCHMARK(portablePath)->Unit(benchmark::kMillisecond);
BENCHMARK(foldingPath)->Unit(benchmark::kMillisecond);
BENCHMARK(copyInReadSizedPieces<false>)->Name("copyInReadSizedPieces")->Unit(benchmark::kMillisecond);
BENCHMARK(copyInReadSizedPieces<true>)->Name("copyAndCrc32InReadSizedPieces")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
