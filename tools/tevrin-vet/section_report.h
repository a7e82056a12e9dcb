// SPDX-License-Identifier: MIT
#pragma once

// One section of an image's report (Fixes, Speed Hacks, wait loops found by
// decoding), gathered as the library delivers its entries: the counts, and in
// spools the entries already written in the report's form, the keep line, and
// the kept entries for the patch. Nothing of it grows in memory with the
// number of entries.

#include <cstdint>
#include <optional>
#include <string>

#include "tools/tevrin-vet/image_info.h"
#include "tools/tevrin-vet/spool.h"
#include "tevrin.h"

namespace tevrin {

enum class SectionKind { Fixes, SpeedHacks, WaitLoops };

// An entry in short, as the patch and the search for wait loops read it back.
struct EntryRecord {
    std::uint64_t offset;
    std::uint8_t length;
    std::uint8_t bytes[2];
    std::uint8_t byteBefore; // the byte the image holds just before the entry
    std::uint8_t verdict;
    std::uint8_t kept;       // in the section's keep line
    std::uint8_t unused[2];
};

// An entry as the reports show it.
struct EntryView {
    SectionKind kind;
    const tevrin_entry& entry;
    const tevrin_vetting& vetting;
    const ImageInfo& image;
    std::optional<std::uint8_t> widths; // the tracer reached the branch with these, the same on every path
    bool kept;
    // Wait loops: the same entry in the Speed Hacks section, or nullptr.
    const EntryRecord* inSpeedHacks;
};

// How a form of the report (text, JSON) writes an entry.
class EntryFormat {
public:
    virtual ~EntryFormat() = default;
    virtual void writeEntry(Spool& out, const EntryView& entry) const = 0;
};

class SectionReport {
public:
    explicit SectionReport(SectionKind kind) : kind(kind) {}

    // Counts the entry and writes it, its keep-line text and its record.
    void add(const EntryView& view, const EntryFormat& format, bool keepRecord);

    bool failed() const { return entries.failed() || keepLine.failed() || kept.failed() || records.failed(); }

    const SectionKind kind;
    std::int32_t range = 0;
    bool searched = true;    // wait loops: false for an image too large to hold
    std::string notSearched; // why not
    std::uint64_t counts[3] = {}; // by verdict
    std::uint64_t inSpeedHacks = 0; // wait loops the Speed Hacks section holds too
    bool cutShort = false;   // the data ends on a branch opcode without its displacement
    Spool entries;           // in the report's form
    Spool keepLine;          // the kept entries as tevrin writes them
    Spool kept;              // EntryRecord of each kept entry that goes into the patch
    Spool records;           // EntryRecord of every entry, where keepRecord asks for them
};

// "loop", "code" or "data", as both reports write a verdict.
inline const char* verdictName(tevrin_verdict verdict)
{
    return verdict == TEVRIN_VERDICT_LOOP ? "loop" : verdict == TEVRIN_VERDICT_CODE ? "code" : "data";
}

} // namespace tevrin
