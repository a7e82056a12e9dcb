// SPDX-License-Identifier: MIT
// The JSON report, laid out as nlohmann's dump(2) lays out one document, but
// written as it goes: each entry is dumped alone into its section's spool,
// and the document around the entries is written a member at a time.

#include <nlohmann/json.hpp>

#include "tools/common/entry_text.h"
#include "tools/tevrin-vet/listing.h"
#include "tools/tevrin-vet/reports.h"

namespace tevrin {
namespace {

using Json = nlohmann::ordered_json;

// The value dumped as it would stand `level` levels deep in the document.
// Names that are not UTF-8 come out with the replacement character, not as an error.
std::string indented(const Json& value, int level)
{
    const std::string text = value.dump(2, ' ', false, Json::error_handler_t::replace);
    const std::string indent(static_cast<std::size_t>(2 * level), ' ');
    std::string out;
    out.reserve(text.size() + 64);
    for (const char c : text) {
        out += c;
        if (c == '\n')
            out += indent;
    }
    return out;
}

// `"key": value` at `level`, after the separator from the member before.
std::string member(const char* key, const Json& value, int level, bool first = false)
{
    return std::string(first ? "\n" : ",\n") + std::string(static_cast<std::size_t>(2 * level), ' ') + "\"" + key +
        "\": " + indented(value, level);
}

const char* kindName(SectionKind kind)
{
    return kind == SectionKind::Fixes ? "fixes" : kind == SectionKind::SpeedHacks ? "speed_hacks" : "wait_loops";
}

Json codeMapJson(const ImageInfo& info)
{
    if (!info.traced)
        return nullptr;
    Json vectors = Json::array();
    for (const TracedVector& vector : info.vectors)
        vectors.push_back({{"name", vector.name}, {"address", addressText(vector.address)}});
    return {{"vectors", std::move(vectors)}, {"instructions", info.trace.instructions}, {"bytes", info.trace.bytes},
        {"widths_unknown", info.trace.widths_unknown}};
}

Json nameOrNull(const std::string& name)
{
    return name.empty() ? Json(nullptr) : Json(name);
}

// Levels of the document: files at 2, a file's members at 3, sections at 4,
// a section's members at 5, entries at 6.
constexpr int kFileLevel = 2;
constexpr int kSectionLevel = 4;
constexpr int kEntryLevel = 6;


// One JSON value laid out as nlohmann's dump(2) lays it out `level` levels
// deep: members and items each on a line of their own, two spaces a level,
// empty arrays and objects as [] and {}.
class EntryWriter {
public:
    explicit EntryWriter(int level) : level_(level) { text_.reserve(1024); }

    EntryWriter& open(char bracket)
    {
        text_ += bracket;
        ++level_;
        first_ = true;
        return *this;
    }
    void close(char bracket)
    {
        --level_;
        if (!first_)
            newLine();
        text_ += bracket;
        first_ = false;
    }
    EntryWriter& item()
    {
        separate();
        return *this;
    }
    EntryWriter& key(const char* name)
    {
        separate();
        text_ += '"';
        text_ += name;
        text_ += "\": ";
        return *this;
    }
    void number(std::uint64_t value) { text_ += std::to_string(value); }
    void literal(const char* value) { text_ += value; }
    void string(const std::string& value) { string(value.c_str()); }
    void string(const char* value)
    {
        // Plain printable ASCII stands as it is; anything else is escaped
        // (and bytes that are not UTF-8 replaced) by nlohmann, as in the rest.
        bool plain = true;
        for (const char* c = value; *c != '\0' && plain; ++c)
            plain = *c >= 0x20 && *c < 0x7F && *c != '"' && *c != '\\';
        if (!plain) {
            text_ += Json(value).dump(-1, ' ', false, Json::error_handler_t::replace);
            return;
        }
        text_ += '"';
        text_ += value;
        text_ += '"';
    }
    const std::string& text() const { return text_; }

private:
    void separate()
    {
        if (!first_)
            text_ += ',';
        first_ = false;
        newLine();
    }
    void newLine()
    {
        text_ += '\n';
        text_.append(static_cast<std::size_t>(2 * level_), ' ');
    }

    std::string text_;
    int level_;
    bool first_ = true;
};

} // namespace

void JsonFormat::writeEntry(Spool& out, const EntryView& entry) const
{
    const tevrin_vetting& vetting = entry.vetting;
    char text[kEntryTextSize];
    formatEntry(entry.entry, text);
    const Listing listing = listEntry(entry);
    // Written by hand, as dump(2) would lay it out at kEntryLevel: a report
    // may hold millions of entries, and a document per entry is slow.
    EntryWriter json(kEntryLevel);
    json.open('{');
    json.key("offset").number(entry.entry.rom_offset);
    json.key("text").string(text);
    json.key("verdict").string(verdictName(vetting.verdict));
    json.key("reason").string(vetting.reason);
    json.key("reason_code").number(static_cast<std::uint64_t>(vetting.reason_code));
    json.key("access").number(vetting.access_offset);
    json.key("loop").number(vetting.loop_offset);
    json.key("reached").literal(vetting.reached != 0 ? "true" : "false");
    if (entry.widths)
        json.key("widths").string(widthsText(*entry.widths));
    else
        json.key("widths").literal("null");
    if (entry.kind == SectionKind::WaitLoops) {
        if (entry.inSpeedHacks != nullptr) {
            json.key("in_speed_hacks").open('{');
            json.key("kept").literal(entry.inSpeedHacks->kept != 0 ? "true" : "false");
            json.close('}');
        } else {
            json.key("in_speed_hacks").literal("null");
        }
    }
    json.key("listing").open('[');
    for (const ListingLine& line : listing.lines) {
        json.item().open('{');
        json.key("offset").number(line.offset);
        if (line.address)
            json.key("address").string(addressText(*line.address));
        else
            json.key("address").literal("null");
        json.key("bytes").string(line.bytes);
        json.key("text").string(line.text);
        json.close('}');
    }
    json.close(']');
    json.key("patch").open('{');
    json.key("bytes").string(listing.patchBytes);
    json.key("text").string(listing.patchText);
    json.close('}');
    json.close('}');
    // Entries are separated by what comes before each but the first.
    out.append(std::string(out.size() == 0 ? "\n" : ",\n") + std::string(2 * kEntryLevel, ' '));
    out.append(json.text());
}

bool JsonDocument::writeImage(ImageVetting& image, const VetOptions& options)
{
    (void)options;
    const ImageInfo& info = image.info;
    const std::string inFile(2 * (kFileLevel + 1), ' ');
    std::string out = started_ ? ",\n" : "{\n  \"files\": [\n";
    started_ = true;
    out += std::string(2 * kFileLevel, ' ') + "{";
    out += member("path", info.path, kFileLevel + 1, true);
    out += member("size", info.fileSize, kFileLevel + 1);
    out += member("header", info.headerSize > 0 ? "copier" : "none", kFileLevel + 1);
    out += member("header_size", info.headerSize, kFileLevel + 1);
    out += member("crc32", hexNumber(info.crc32, 8), kFileLevel + 1);
    out += member("title", info.map == TEVRIN_MAP_UNKNOWN ? Json(nullptr) : Json(info.title), kFileLevel + 1);
    out += member("map", info.map == TEVRIN_MAP_UNKNOWN ? Json(nullptr) : Json(mapName(info.map)), kFileLevel + 1);
    out += member("code_map", codeMapJson(info), kFileLevel + 1);
    out += member("code_map_skipped", info.traced ? Json(nullptr) : Json(info.notTraced), kFileLevel + 1);
    out += member("code_map_file", nameOrNull(info.codeMapName), kFileLevel + 1);
    out += member("ips_patch", nameOrNull(info.patchName), kFileLevel + 1);
    out += member("ips_entries", image.patch.written, kFileLevel + 1);
    out += member("ips_left_out", image.patch.leftOut, kFileLevel + 1);
    out += ",\n" + inFile + "\"sections\": [";
    bool written = std::fwrite(out.data(), 1, out.size(), file_) == out.size();
    bool firstSection = true;
    for (SectionReport& section : image.sections) {
        const std::string inSection(2 * (kSectionLevel + 1), ' ');
        out = std::string(firstSection ? "\n" : ",\n") + std::string(2 * kSectionLevel, ' ') + "{";
        firstSection = false;
        out += member("kind", kindName(section.kind), kSectionLevel + 1, true);
        out += member("range", section.kind == SectionKind::WaitLoops ? Json(nullptr) : Json(section.range),
            kSectionLevel + 1);
        if (section.kind == SectionKind::WaitLoops) {
            out += member("searched", section.searched, kSectionLevel + 1);
            out += member("not_searched", section.searched ? Json(nullptr) : Json(section.notSearched),
                kSectionLevel + 1);
            out += member("in_speed_hacks", section.inSpeedHacks, kSectionLevel + 1);
        }
        out += ",\n" + inSection + "\"entries\": [";
        written = written && std::fwrite(out.data(), 1, out.size(), file_) == out.size();
        written = written && section.entries.copyTo(file_);
        out = section.entries.size() > 0 ? "\n" + inSection + "]" : "]";
        out += member("end_of_file", section.cutShort, kSectionLevel + 1);
        out += ",\n" + inSection + "\"keep\": \"";
        written = written && std::fwrite(out.data(), 1, out.size(), file_) == out.size();
        // The keep line is entry texts alone: nothing in it needs escaping.
        written = written && section.keepLine.copyTo(file_);
        out = "\"\n" + std::string(2 * kSectionLevel, ' ') + "}";
        written = written && std::fwrite(out.data(), 1, out.size(), file_) == out.size();
    }
    out = "\n" + inFile + "]\n" + std::string(2 * kFileLevel, ' ') + "}";
    return written && std::fwrite(out.data(), 1, out.size(), file_) == out.size();
}

bool JsonDocument::finish()
{
    const char* end = started_ ? "\n  ]\n}\n" : "{\n  \"files\": []\n}\n";
    return std::fputs(end, file_) >= 0;
}

} // namespace tevrin
