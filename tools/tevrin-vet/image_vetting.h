// SPDX-License-Identifier: MIT
#pragma once

// One image read once, both scans vetted through the library, with what the
// reports show of it: size, header, CRC-32, internal header, and for each
// entry the bytes from where its listing starts through its displacement.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/tevrin-vet/options.h"
#include "tools/tevrin-vet/internal_header.h"
#include "tevrin.h"

namespace tevrin {

struct VettedEntry {
    tevrin_entry entry;
    tevrin_verdict verdict;
    const char* reason; // the library's static text
    std::uint64_t access;
    std::uint64_t loop;
    std::uint8_t flags;             // the widths the code was decoded under, from codeStart
    std::uint64_t codeStart;        // ROM offset of code[0]: where the listing starts, before the branch
    std::vector<std::uint8_t> code; // through the branch's displacement
};

struct SectionVetting {
    tevrin_kind kind;
    std::int32_t range;
    std::vector<VettedEntry> entries;
    bool cutShort = false; // the data ends on a branch opcode without its displacement
};

struct ImageVetting {
    std::string path;
    std::uint64_t fileSize = 0;
    std::uint32_t headerSize = 0; // 512 with a copier header, else 0
    std::uint32_t crc32 = 0;      // of the ROM data, after any header
    InternalHeader internalHeader;
    SectionVetting sections[2] = {{TEVRIN_FIXES, 0, {}, false}, {TEVRIN_SPEED_HACKS, 0, {}, false}};
    std::string error; // why the file could not be read; empty when it was
};

// Reads the file once, in buffers, and vets both scans' entries. Memory does
// not grow with the image, only with its entries.
ImageVetting vetImage(const std::string& path, const VetOptions& options);

} // namespace tevrin
