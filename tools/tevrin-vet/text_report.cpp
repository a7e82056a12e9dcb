// SPDX-License-Identifier: MIT
#include <cstdio>

#include "tools/common/entry_text.h"
#include "tools/tevrin-vet/listing.h"
#include "tools/tevrin-vet/reports.h"

namespace tevrin {
namespace {

const char* keepName(tevrin_verdict keep)
{
    return keep == TEVRIN_VERDICT_LOOP ? "loop" : keep == TEVRIN_VERDICT_CODE ? "code and loop" : "all";
}

std::string padded(std::string text, std::size_t width)
{
    if (text.size() < width)
        text.resize(width, ' ');
    return text;
}

} // namespace

std::string keepLine(const SectionVetting& section, tevrin_verdict keep)
{
    std::string line;
    for (const VettedEntry& vetted : section.entries) {
        if (vetted.verdict >= keep) {
            char text[kEntryTextSize];
            line.append(text, formatEntry(vetted.entry, text));
        }
    }
    return line;
}

void writeTextReport(std::FILE* file, const ImageVetting& image, const VetOptions& options)
{
    const RomMap map = image.internalHeader.map;
    // Written as it goes: the report of an image dense with entries is far larger than the image.
    std::string out;
    const auto flush = [&out, file] {
        std::fwrite(out.data(), 1, out.size(), file);
        out.clear();
    };
    out += "File: " + image.path + "\n";
    out += "Size: " + std::to_string(image.fileSize) + " bytes\n";
    out += image.headerSize > 0 ? "Header: copier, " + std::to_string(image.headerSize) +
            " bytes: offsets count from the byte after it\n"
                                : std::string("Header: none: offsets count from the first byte\n");
    out += "CRC32: " + hexNumber(image.crc32, 8) + " (of the ROM data)\n";
    if (map == RomMap::Unknown) {
        out += "Title: none (no valid internal header)\nMap: unknown\n";
    } else {
        out += "Title: " + image.internalHeader.title + "\n";
        out += std::string("Map: ") + mapName(map) + "\n";
    }

    for (const SectionVetting& section : image.sections) {
        std::size_t counts[3] = {};
        for (const VettedEntry& vetted : section.entries)
            ++counts[vetted.verdict];
        out += section.kind == TEVRIN_FIXES ? "\nFixes" : "\nSpeed Hacks";
        out += ", range " + std::to_string(section.range) + ": " + std::to_string(section.entries.size()) +
            (section.entries.size() == 1 ? " entry: " : " entries: ") + std::to_string(counts[TEVRIN_VERDICT_LOOP]) +
            " loop, " + std::to_string(counts[TEVRIN_VERDICT_CODE]) + " code, " +
            std::to_string(counts[TEVRIN_VERDICT_DATA]) + " data\n";
        for (const VettedEntry& vetted : section.entries) {
            char text[kEntryTextSize];
            formatEntry(vetted.entry, text);
            out += padded(text, 10) + " " + verdictName(vetted.verdict) + ": " + vetted.reason + "\n";
            const Listing listing = listEntry(vetted, section.kind, map);
            for (const ListingLine& line : listing.lines) {
                out += "    " + hexNumber(line.offset, 6) + "  ";
                if (line.address)
                    out += addressText(*line.address) + "  ";
                out += padded(line.bytes, 12) + line.text + "\n";
            }
            // Under the bytes of the branch, whether the lines show addresses or not.
            out += "    patched " + std::string(map == RomMap::Unknown ? "" : "         ") +
                padded(listing.patchBytes, 12) + listing.patchText + "\n";
            flush();
        }
        if (section.cutShort)
            out += "End of file: the data ends on a branch opcode without its displacement.\n";
        out += std::string("Keep (") + keepName(options.keep) + "):\n" + keepLine(section, options.keep) + "\n";
        flush();
    }
}

} // namespace tevrin
