// SPDX-License-Identifier: MIT
#include <filesystem>
#include <string>

#include "tools/common/entry_text.h"
#include "tools/tevrin-vet/listing.h"
#include "tools/tevrin-vet/reports.h"

namespace tevrin {
namespace {

// Prints the keep option: LOOP as "loop", CODE as "code and loop", and any other value as "all".
const char* keepName(tevrin_verdict keep)
{
    return keep == TEVRIN_VERDICT_LOOP ? "loop" : keep == TEVRIN_VERDICT_CODE ? "code and loop" : "all";
}

// Uses the singular only for exactly 1, so 0 gives "0 entries" and 1234 gives "1,234 entries".
std::string entries(std::uint64_t count)
{
    return groupedNumber(count) + (count == 1 ? " entry" : " entries");
}

// A file written in one of the folders the options name.
std::string inFolder(const std::string& folder, const std::string& name)
{
    // std::filesystem joins the two parts, so an empty folder leaves the name alone.
    return (std::filesystem::path(folder) / name).string();
}

std::string fileBlock(const ImageVetting& image, const VetOptions& options)
{
    const ImageInfo& info = image.info;
    std::string out = "File: " + info.path + "\n";
    out += "Size: " + std::to_string(info.fileSize) + " bytes\n";
    // With a copier header, offsets count from the byte after it; for example, a 512-byte header
    // makes offset 0 the file's byte 512.
    out += info.headerSize > 0
        ? "Header: copier, " + std::to_string(info.headerSize) + " bytes: offsets count from the byte after it\n"
        : std::string("Header: none: offsets count from the first byte\n");
    out += "CRC32: " + hexNumber(info.crc32, 8) + " (of the ROM data)\n";
    // Without a valid internal header, the map is unknown and no title is printed.
    if (info.map == TEVRIN_MAP_UNKNOWN) {
        out += "Title: none (no valid internal header)\nMap: unknown\n";
    } else {
        out += "Title: " + info.title + "\n";
        out += std::string("Map: ") + mapName(info.map) + "\n";
    }
    if (info.traced) {
        const tevrin_trace_summary& trace = info.trace;
        out += "Code: " + groupedNumber(trace.instructions) + " instructions reached from " +
            groupedNumber(trace.vectors) + (trace.vectors == 1 ? " vector (" : " vectors (") +
            groupedNumber(trace.bytes) + " bytes); widths unknown at " + groupedNumber(trace.widths_unknown) + "\n";
    } else {
        out += "Code: not traced: " + info.notTraced + "\n";
    }
    if (!info.codeMapName.empty())
        out += "Code map: " + inFolder(options.codeMapDir, info.codeMapName) + "\n";
    // The "left out" count appears only when it is above zero, for example "IPS patch:
    // out/game.ips: 3 entries, 2 left out".
    if (!info.patchName.empty()) {
        out += "IPS patch: " + inFolder(options.ipsDir, info.patchName) + ": " + entries(image.patch.written);
        if (image.patch.leftOut > 0)
            out += ", " + groupedNumber(image.patch.leftOut) + " left out";
        out += "\n";
    }
    return out;
}

std::string sectionTitle(const SectionReport& section)
{
    std::string title;
    switch (section.kind) {
    case SectionKind::Fixes:
        title = "\nFixes, range " + std::to_string(section.range) + ": ";
        break;
    case SectionKind::SpeedHacks:
        title = "\nSpeed Hacks, range " + std::to_string(section.range) + ": ";
        break;
    case SectionKind::WaitLoops:
        title = "\nWait loops found by decoding: ";
        // A wait-loop section that was not searched gets only this line, with no counts;
        // writeTextReport then skips its entries and keep line too.
        if (!section.searched)
            return title + "not searched: " + section.notSearched + "\n";
        break;
    }
    // counts is indexed by verdict value, so the total is the sum of all three.
    const std::uint64_t total = section.counts[0] + section.counts[1] + section.counts[2];
    title += entries(total) + ": " + groupedNumber(section.counts[TEVRIN_VERDICT_LOOP]) + " loop, " +
        groupedNumber(section.counts[TEVRIN_VERDICT_CODE]) + " code, " +
        groupedNumber(section.counts[TEVRIN_VERDICT_DATA]) + " data";
    if (section.inSpeedHacks > 0)
        title += " (" + groupedNumber(section.inSpeedHacks) + " in Speed Hacks too)";
    return title + "\n";
}

} // namespace

std::string groupedNumber(std::uint64_t value)
{
    const std::string digits = std::to_string(value);
    std::string grouped;
    // A comma goes before each digit that starts a group of three, counted from the right:
    // "1234567" gets commas at i=1 (6 digits left) and i=4 (3 left), giving 1,234,567.
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

void TextFormat::writeEntry(Spool& out, const EntryView& entry) const
{
    const tevrin_vetting& vetting = entry.vetting;
    const tevrin_map map = entry.image.map;
    // Appended piece by piece into one string: the listing of every entry
    // passes through here, and the wait loops of a real image are thousands.
    const auto pad = [](std::string& text, std::size_t from, std::size_t width) {
        if (text.size() - from < width)
            text.append(width - (text.size() - from), ' ');
    };
    std::string lines;
    lines.reserve(512);
    char text[kEntryTextSize];
    // formatEntry fills the buffer and returns the length, which becomes the count of characters
    // appended; the entry is then padded to 10 columns before its verdict.
    lines.append(text, formatEntry(entry.entry, text));
    pad(lines, 0, 10);
    lines.append(" ").append(verdictName(vetting.verdict)).append(": ").append(vetting.reason).append("\n");
    // Untraced images get no reachability line at all.
    if (entry.image.traced && !vetting.reached) {
        lines.append("    not reached from the vectors\n");
    } else if (entry.image.traced) {
        lines.append("    reached from the vectors");
        if (entry.widths)
            lines.append(", with ").append(widthsText(*entry.widths));
        lines.append("\n");
    }
    if (entry.inSpeedHacks != nullptr)
        lines.append("    the Speed Hacks scan finds it too: ")
            .append(entry.inSpeedHacks->kept ? "kept there" : "not kept there")
            .append("\n");
    const Listing listing = listEntry(entry);
    for (const ListingLine& line : listing.lines) {
        lines.append("    ").append(hexNumber(line.offset, 6)).append("  ");
        // The address column appears only for lines that have an address.
        if (line.address)
            lines.append(addressText(*line.address)).append("  ");
        const std::size_t bytesAt = lines.size();
        lines.append(line.bytes);
        // Pads the bytes to 12 columns so that the instruction text lines up.
        pad(lines, bytesAt, 12);
        lines.append(line.text).append("\n");
    }
    // Under the bytes of the branch, whether the lines show addresses or not.
    lines.append("    patched ").append(map == TEVRIN_MAP_UNKNOWN ? "" : "         ");
    const std::size_t bytesAt = lines.size();
    lines.append(listing.patchBytes);
    pad(lines, bytesAt, 12);
    lines.append(listing.patchText).append("\n");
    out.append(lines);
}

bool writeTextReport(std::FILE* file, ImageVetting& image, const VetOptions& options)
{
    const std::string block = fileBlock(image, options);
    // Once a write fails, written stays false and the && skips every later write.
    bool written = std::fwrite(block.data(), 1, block.size(), file) == block.size();
    for (SectionReport& section : image.sections) {
        std::string text = sectionTitle(section);
        written = written && std::fwrite(text.data(), 1, text.size(), file) == text.size();
        // Sections that were not searched show only their title.
        if (!section.searched)
            continue;
        written = written && section.entries.copyTo(file);
        text.clear();
        if (section.cutShort)
            text += "End of file: the data ends on a branch opcode without its displacement.\n";
        text += std::string("Keep (") + keepName(options.keep) + "):\n";
        written = written && std::fwrite(text.data(), 1, text.size(), file) == text.size();
        // The keep line is followed by a line break after it is copied.
        written = written && section.keepLine.copyTo(file) && std::fputc('\n', file) != EOF;
    }
    return written;
}

} // namespace tevrin
