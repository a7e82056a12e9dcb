// SPDX-License-Identifier: MIT
#pragma once

// What the reports say of an image as a whole.

#include <cstdint>
#include <string>
#include <vector>

#include "tevrin.h"

namespace tevrin {

struct TracedVector {
    std::string name;
    std::uint32_t address;
};

struct ImageInfo {
    std::string path;
    std::uint64_t fileSize = 0;
    std::uint32_t headerSize = 0; // 512 with a copier header, else 0
    std::uint32_t crc32 = 0;      // of the ROM data, after any header
    tevrin_map map = TEVRIN_MAP_UNKNOWN;
    std::string title;
    // The code map, when the image was traced; else why not.
    bool traced = false;
    std::string notTraced;
    tevrin_trace_summary trace = {};
    std::vector<TracedVector> vectors;
    // The files written for it, by name within their folders; empty when none.
    std::string patchName;
    std::string codeMapName;
};

} // namespace tevrin
