#pragma once

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reference_scan.h"
#include "scan/scan_core.h"

namespace tevrin::testing {

using Bytes = std::vector<std::uint8_t>;
using reference::Outcome;

inline void record(void* outcome, const PatchEntry& entry)
{
    static_cast<Outcome*>(outcome)->entries.push_back(entry);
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

// What a scan reported in the report's own notation ("13=EAEA,"), with
// "<end of file>" for the end-of-file message, for short expectations.
inline std::string reportText(const Outcome& outcome)
{
    std::string text;
    for (const PatchEntry& entry : outcome.entries) {
        char buffer[40];
        if (entry.length == 1)
            std::snprintf(buffer, sizeof buffer, "%" PRIX64 "=%02X,", entry.romOffset, entry.bytes[0]);
        else
            std::snprintf(buffer, sizeof buffer, "%" PRIX64 "=%02X%02X,", entry.romOffset, entry.bytes[0],
                entry.bytes[1]);
        text += buffer;
    }
    if (outcome.end == ScanEnd::BranchCutShort)
        text += "<end of file>";
    return text;
}

inline std::string scanText(ScanKind kind, const std::vector<std::uint8_t>& rom, std::int32_t range)
{
    return reportText(scanWhole(kind, rom, range));
}

// The core fed all at once and byte by byte, and the reference, all report exactly `expected`.
inline void expectReport(ScanKind kind, const Bytes& rom, std::int32_t range, const std::string& expected)
{
    EXPECT_EQ(scanText(kind, rom, range), expected) << "whole";
    EXPECT_EQ(reportText(scanInChunks(kind, rom, range, 1)), expected) << "byte by byte";
    EXPECT_EQ(reportText(reference::scan(kind, rom, range)), expected) << "reference";
}

// Builders for short, readable fixtures.
inline Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Bytes filler(std::size_t count, std::uint8_t value = 0xEA)
{
    return Bytes(count, value);
}

} // namespace tevrin::testing
