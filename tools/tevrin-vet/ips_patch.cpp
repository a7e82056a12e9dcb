// SPDX-License-Identifier: MIT
#include "tools/tevrin-vet/ips_patch.h"

#include <filesystem>
#include <system_error>

#include "tools/common/entry_text.h"
#include "tools/tevrin-vet/ips.h"

namespace tevrin {
namespace {

// The next kept entry of each section, in turn: the one with the lowest
// offset first, and at the same offset the earlier section's.
class KeptEntries {
public:
    // Builds an image's IPS patch: KeptEntries rewinds each section's kept spool and merges the
    // three by offset, and writeIpsPatch turns each entry into a record at its ROM offset plus the
    // copier header size. An entry that starts before the end of the last written one, or that
    // IpsPatch refuses as past 16 MiB, is warned about and counted as left out. The spools are
    // read to their end. A folder, open, write or close failure comes back as text, and success as
    // an empty string.
    explicit KeptEntries(ImageVetting& image) : image_(image)
    {
        for (std::size_t i = 0; i < kSections; ++i) {
            image_.sections[i].kept.rewind();
            has_[i] = image_.sections[i].kept.read(&next_[i], sizeof next_[i]);
        }
    }

    bool next(EntryRecord& out)
    {
        // kSections stands for none chosen yet. The strict < keeps the earlier section at equal
        // offsets.
        std::size_t lowest = kSections;
        for (std::size_t i = 0; i < kSections; ++i)
            if (has_[i] && (lowest == kSections || next_[i].offset < next_[lowest].offset))
                lowest = i;
        if (lowest == kSections)
            return false;
        out = next_[lowest];
        // Only the slot just taken is refilled, so each spool is read once, front to back.
        has_[lowest] = image_.sections[lowest].kept.read(&next_[lowest], sizeof next_[lowest]);
        return true;
    }

private:
    static constexpr std::size_t kSections = 3;
    ImageVetting& image_;
    EntryRecord next_[kSections] = {};
    bool has_[kSections] = {};
};

void warn(std::FILE* warnings, const ImageVetting& image, const EntryRecord& record, const char* why)
{
    // Rebuilt as a library entry so the warning names it in the same text the reports use.
    const tevrin_entry entry = {record.offset, record.length, {record.bytes[0], record.bytes[1]}};
    char text[kEntryTextSize];
    formatEntry(entry, text);
    std::fprintf(warnings, "tevrin-vet: %s: %s %s\n", image.info.path.c_str(), text, why);
}

} // namespace

std::string outputStem(const std::string& path)
{
    return std::filesystem::path(path).filename().replace_extension().string();
}

std::string writeIpsPatch(ImageVetting& image, const std::string& folder, const std::string& name, std::FILE* warnings)
{
    std::error_code error;
    // With an error_code this does not throw, and a folder that already exists is not an error.
    std::filesystem::create_directories(folder, error);
    if (error)
        return "cannot make the folder " + folder + ": " + error.message();
    const std::filesystem::path file = std::filesystem::path(folder) / name;
    std::FILE* out = std::fopen(file.string().c_str(), "wb");
    if (out == nullptr)
        return "cannot write " + file.string();
    IpsPatch patch(out);
    KeptEntries kept(image);
    std::uint64_t patchedUpTo = 0;
    std::uint8_t lastPatchedByte = 0;
    EntryRecord record;
    while (kept.next(record)) {
        const std::uint64_t fileOffset = record.offset + image.info.headerSize;
        // patchedUpTo moves only for written entries. After 0x100 of length 2 it is 0x102: an
        // entry at 0x101 is left out, and one at 0x102 abuts and takes 0x101's patched byte as
        // byteBefore.
        if (fileOffset < patchedUpTo) {
            warn(warnings, image, record, "overlaps the entry before it and is left out of the patch");
            ++image.patch.leftOut;
            continue;
        }
        // The byte the patched file holds just before the entry: the previous
        // entry's last byte where it ends right there, else the image's own.
        const std::uint8_t byteBefore =
            patchedUpTo != 0 && fileOffset == patchedUpTo ? lastPatchedByte : record.byteBefore;
        // A refused entry leaves patchedUpTo and lastPatchedByte as they were.
        if (!patch.add(fileOffset, record.bytes, record.length, byteBefore)) {
            warn(warnings, image, record, "lies beyond the 16 MiB an IPS patch reaches and is left out");
            ++image.patch.leftOut;
            continue;
        }
        ++image.patch.written;
        patchedUpTo = fileOffset + record.length;
        lastPatchedByte = record.bytes[record.length - 1];
    }
    const bool written = patch.finish();
    // The close is checked as well as the writes, since buffered bytes may first fail to reach the
    // file there.
    if (std::fclose(out) != 0 || !written)
        return "cannot write " + file.string();
    return {};
}

} // namespace tevrin
