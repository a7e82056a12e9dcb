// SPDX-License-Identifier: MIT
#pragma once

// The two forms of tevrin-vet's report: text for people, JSON for programs.
// Both hold the same content, and both are written as the image is vetted:
// each entry into its section's spool, the rest once the image is done.

#include <cstdio>

#include "tools/tevrin-vet/image_vetting.h"
#include "tools/tevrin-vet/options.h"
#include "tools/tevrin-vet/section_report.h"

namespace tevrin {

class TextFormat final : public EntryFormat {
public:
    void writeEntry(Spool& out, const EntryView& entry) const override;
};

// Writes the text report of one image that was read; false when writing failed.
bool writeTextReport(std::FILE* file, ImageVetting& image, const VetOptions& options);

class JsonFormat final : public EntryFormat {
public:
    void writeEntry(Spool& out, const EntryView& entry) const override;
};

// One JSON document, {"files": [...]}, written a file at a time.
class JsonDocument {
public:
    explicit JsonDocument(std::FILE* file) : file_(file) {}
    bool writeImage(ImageVetting& image, const VetOptions& options);
    bool finish();

private:
    std::FILE* file_;
    bool started_ = false;
};

// 4812 as "4,812".
std::string groupedNumber(std::uint64_t value);

} // namespace tevrin
