// SPDX-License-Identifier: MIT
#ifndef TEVRIN_SCAN_CORE_TYPES_H
#define TEVRIN_SCAN_CORE_TYPES_H

// The values the scan core deals in. The public C++ layer has types of its own
// (tevrin/scan_types.h): the library converts at the C API, so either side can
// change without the other.

#include <cstdint>

namespace tevrin::core {

// Bytes to write at a ROM offset: one (0x80) or two (0xEA 0xEA, 0x42 yy, 0xDB yy).
// An aggregate, so PatchEntry{} is all zeros and PatchEntry{offset, 1, {0x80, 0}} works.
struct PatchEntry {
    std::uint64_t romOffset;
    std::uint8_t length;
    std::uint8_t bytes[2];

    bool operator==(const PatchEntry&) const = default;
};

// The values are those of tevrin_kind.
enum class ScanKind { Fixes = 0, SpeedHacks = 1 };

// How a scan ended; the values are those of tevrin_result.
enum class ScanEnd { InvalidArgument = -1, Complete = 0, BranchCutShort = 1 };

} // namespace tevrin::core

#endif // TEVRIN_SCAN_CORE_TYPES_H
