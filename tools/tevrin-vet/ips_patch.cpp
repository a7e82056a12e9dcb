// SPDX-License-Identifier: MIT
#include "tools/tevrin-vet/ips_patch.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "tools/common/entry_text.h"
#include "tools/tevrin-vet/ips.h"

namespace tevrin {

std::string ipsPatchName(const std::string& path)
{
    return std::filesystem::path(path).filename().replace_extension(".ips").string();
}

std::string writeIpsPatch(const ImageVetting& image, const VetOptions& options, std::vector<std::string>& warnings)
{
    std::vector<const VettedEntry*> kept;
    for (const SectionVetting& section : image.sections)
        for (const VettedEntry& vetted : section.entries)
            if (vetted.verdict >= options.keep)
                kept.push_back(&vetted);
    // Fixes before Speed Hacks at the same offset: the sort keeps that order.
    std::stable_sort(kept.begin(), kept.end(),
        [](const VettedEntry* a, const VettedEntry* b) { return a->entry.rom_offset < b->entry.rom_offset; });

    IpsPatch patch;
    std::uint64_t patchedUpTo = 0;
    std::uint8_t lastPatchedByte = 0;
    for (const VettedEntry* vetted : kept) {
        const tevrin_entry& entry = vetted->entry;
        char text[kEntryTextSize];
        formatEntry(entry, text);
        const std::uint64_t fileOffset = entry.rom_offset + image.headerSize;
        if (fileOffset < patchedUpTo) {
            warnings.push_back(image.path + ": " + text + " overlaps the entry before it and is left out of the patch");
            continue;
        }
        // The byte the patched file holds just before the entry: the previous
        // entry's last byte where it ends right there, else the image's own.
        const std::uint64_t before = entry.rom_offset - 1 - vetted->codeStart;
        std::uint8_t byteBefore = entry.rom_offset > vetted->codeStart ? vetted->code[before] : 0;
        if (patchedUpTo != 0 && fileOffset == patchedUpTo)
            byteBefore = lastPatchedByte;
        if (!patch.add(fileOffset, entry.bytes, entry.length, byteBefore)) {
            warnings.push_back(image.path + ": " + text + " lies beyond the 16 MiB an IPS patch reaches and is left out");
            continue;
        }
        patchedUpTo = fileOffset + entry.length;
        lastPatchedByte = entry.bytes[entry.length - 1];
    }

    std::error_code error;
    const std::filesystem::path folder(options.ipsDir);
    std::filesystem::create_directories(folder, error);
    if (error)
        return "cannot make the folder " + options.ipsDir + ": " + error.message();
    const std::filesystem::path file = folder / ipsPatchName(image.path);
    const std::vector<std::uint8_t> bytes = patch.bytes();
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out)
        return "cannot write " + file.string();
    return {};
}

} // namespace tevrin
