// SPDX-License-Identifier: MIT
#pragma once

// The instructions around an entry, decoded through the library, as both
// reports show them, and what the patch makes of the branch.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/tevrin-vet/section_report.h"

namespace tevrin {

struct ListingLine {
    std::uint64_t offset;
    std::optional<std::uint32_t> address; // where the CPU sees it, when the map is known
    std::string bytes;                    // "AD 40 21"
    std::string text;                     // "LDA $2140"
};

struct Listing {
    std::vector<ListingLine> lines; // from where vetting decoded the code through the branch
    std::string patchBytes;         // "EA EA"
    std::string patchText;          // "NOP, NOP"
};

// The code vetting decoded, under the widths it decoded it with, following
// REP and SEP; the branch comes last even where the instruction before it
// covers it.
Listing listEntry(const EntryView& entry);

// "M8X16": the widths as the M and X bits give them (set: 8 bits).
std::string widthsText(std::uint8_t flags);

// A number in upper-case hexadecimal, at least `digits` long: hexNumber(0xB, 6) is "00000B".
std::string hexNumber(std::uint64_t value, int digits);

// "00:800B".
std::string addressText(std::uint32_t address);

// Bytes in upper-case hexadecimal, separated by spaces.
std::string hexBytes(const std::uint8_t* bytes, std::size_t count);

// "LoROM", "HiROM", "ExHiROM", or "unknown".
const char* mapName(tevrin_map map);

// Where the CPU sees a ROM byte under the map, when the map shows it.
std::optional<std::uint32_t> cpuAddress(tevrin_map map, std::uint64_t offset);

} // namespace tevrin
