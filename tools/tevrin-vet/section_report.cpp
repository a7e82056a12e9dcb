// SPDX-License-Identifier: MIT
#include "tools/tevrin-vet/section_report.h"

#include "tools/common/entry_text.h"

namespace tevrin {

void SectionReport::add(const EntryView& view, const EntryFormat& format, bool keepRecord)
{
    const tevrin_entry& entry = view.entry;
    const tevrin_vetting& vetting = view.vetting;
    // counts is indexed directly by verdict.
    ++counts[vetting.verdict];
    if (view.inSpeedHacks != nullptr)
        ++inSpeedHacks;
    format.writeEntry(entries, view);
    // A wait loop the Speed Hacks section keeps is in its patch already.
    const bool inPatch = view.kept && (view.inSpeedHacks == nullptr || !view.inSpeedHacks->kept);
    EntryRecord record = {entry.rom_offset, entry.length, {entry.bytes[0], entry.bytes[1]},
        entry.rom_offset > vetting.code_offset ? vetting.code[entry.rom_offset - 1 - vetting.code_offset]
                                               : std::uint8_t{0},
        static_cast<std::uint8_t>(vetting.verdict), static_cast<std::uint8_t>(view.kept ? 1 : 0), {}};
    if (inPatch) {
        char text[kEntryTextSize];
        keepLine.append(text, formatEntry(entry, text));
        kept.append(&record, sizeof record);
    }
    // With keepRecord, records holds every entry added, while kept holds only those in the patch.
    if (keepRecord)
        records.append(&record, sizeof record);
}

} // namespace tevrin
