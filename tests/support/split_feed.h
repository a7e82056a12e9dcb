// SPDX-License-Identifier: MIT
#pragma once

// Feeding the scan core in pieces, for the tests and the fuzzer.

#include <cstdint>
#include <span>
#include <vector>

#include "tests/support/reference_scan.h"
#include "lib/scan/scan_core.h"

namespace tevrin::testing {

using namespace tevrin::core;
using reference::Outcome;

inline void record(void* context, const PatchEntry& entry, std::uint64_t accessOffset)
{
    Outcome& outcome = *static_cast<Outcome*>(context);
    outcome.entries.push_back(entry);
    outcome.accesses.push_back(accessOffset);
}

// Runs the scan core over ROM data cut at the given offsets (in increasing order).
inline Outcome scanSplit(ScanKind kind, std::span<const std::uint8_t> rom, std::int32_t range,
    const std::vector<std::size_t>& cuts)
{
    Outcome outcome;
    ScanCore core(kind, range);
    std::size_t from = 0;
    for (const std::size_t cut : cuts) {
        core.feed(rom.data() + from, cut - from, record, &outcome);
        from = cut;
    }
    core.feed(rom.data() + from, rom.size() - from, record, &outcome);
    outcome.end = core.finish();
    return outcome;
}

// Runs the scan core over ROM data fed in chunks of `chunk` bytes (the last one shorter).
inline Outcome scanInChunks(ScanKind kind, std::span<const std::uint8_t> rom, std::int32_t range, std::size_t chunk)
{
    std::vector<std::size_t> cuts;
    for (std::size_t cut = chunk; cut < rom.size(); cut += chunk)
        cuts.push_back(cut);
    return scanSplit(kind, rom, range, cuts);
}

inline Outcome scanWhole(ScanKind kind, std::span<const std::uint8_t> rom, std::int32_t range)
{
    return scanSplit(kind, rom, range, {});
}

} // namespace tevrin::testing
