// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/fixtures.h"
#include "tests/support/split_feed.h"

namespace tevrin::testing {

using Bytes = std::vector<std::uint8_t>;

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


} // namespace tevrin::testing
