// SPDX-License-Identifier: MIT
#include <nlohmann/json.hpp>

#include "tools/common/entry_text.h"
#include "tools/tevrin-vet/listing.h"
#include "tools/tevrin-vet/reports.h"

namespace tevrin {
namespace {

using Json = nlohmann::ordered_json;

Json entryJson(const VettedEntry& vetted, tevrin_kind kind, RomMap map)
{
    char text[kEntryTextSize];
    formatEntry(vetted.entry, text);
    const Listing listing = listEntry(vetted, kind, map);
    Json lines = Json::array();
    for (const ListingLine& line : listing.lines) {
        Json json = {{"offset", line.offset}};
        json["address"] = line.address ? Json(addressText(*line.address)) : Json(nullptr);
        json["bytes"] = line.bytes;
        json["text"] = line.text;
        lines.push_back(std::move(json));
    }
    return {
        {"offset", vetted.entry.rom_offset},
        {"text", text},
        {"verdict", verdictName(vetted.verdict)},
        {"reason", vetted.reason},
        {"access", vetted.access},
        {"loop", vetted.loop},
        {"listing", std::move(lines)},
        {"patch", {{"bytes", listing.patchBytes}, {"text", listing.patchText}}},
    };
}

} // namespace

std::string jsonReport(const std::vector<ImageVetting>& images, const VetOptions& options)
{
    Json files = Json::array();
    for (const ImageVetting& image : images) {
        const RomMap map = image.internalHeader.map;
        Json file = {
            {"path", image.path},
            {"size", image.fileSize},
            {"header", image.headerSize > 0 ? "copier" : "none"},
            {"header_size", image.headerSize},
            {"crc32", hexNumber(image.crc32, 8)},
        };
        file["title"] = map == RomMap::Unknown ? Json(nullptr) : Json(image.internalHeader.title);
        file["map"] = map == RomMap::Unknown ? Json(nullptr) : Json(mapName(map));
        Json sections = Json::array();
        for (const SectionVetting& section : image.sections) {
            Json entries = Json::array();
            for (const VettedEntry& vetted : section.entries)
                entries.push_back(entryJson(vetted, section.kind, map));
            sections.push_back({
                {"kind", section.kind == TEVRIN_FIXES ? "fixes" : "speed_hacks"},
                {"range", section.range},
                {"entries", std::move(entries)},
                {"end_of_file", section.cutShort},
                {"keep", keepLine(section, options.keep)},
            });
        }
        file["sections"] = std::move(sections);
        files.push_back(std::move(file));
    }
    // Names that are not UTF-8 come out with the replacement character, not as an error.
    return Json{{"files", std::move(files)}}.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

} // namespace tevrin
