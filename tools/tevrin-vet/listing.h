// SPDX-License-Identifier: MIT
#pragma once

// The instructions around an entry, decoded through the library, as both
// reports show them, and what the patch makes of the branch.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/tevrin-vet/image_vetting.h"
#include "tools/tevrin-vet/internal_header.h"

namespace tevrin {

struct ListingLine {
    std::uint64_t offset;
    std::optional<std::uint32_t> address; // where the CPU sees it, when the map is known
    std::string bytes;                    // "AD 40 21"
    std::string text;                     // "LDA $2140"
};

struct Listing {
    std::vector<ListingLine> lines; // from the listing's start through the branch
    std::string patchBytes;         // "EA EA"
    std::string patchText;          // "NOP, NOP"
};

// Decoded under the register widths vetting decoded the code with, following
// REP and SEP; the branch comes last even where the instruction before it
// covers it.
Listing listEntry(const VettedEntry& entry, tevrin_kind kind, RomMap map);

// A number in upper-case hexadecimal, at least `digits` long: hexNumber(0xB, 6) is "00000B".
std::string hexNumber(std::uint64_t value, int digits);

// "00:800B".
std::string addressText(std::uint32_t address);

// Bytes in upper-case hexadecimal, separated by spaces.
std::string hexBytes(const std::uint8_t* bytes, std::size_t count);

} // namespace tevrin
