// SPDX-License-Identifier: MIT
#pragma once

// One image read, traced and vetted through the library: what the reports
// show of the image, and its three sections, each written out entry by entry
// as the library delivers them (see section_report.h). Memory does not grow
// with the entries; it grows with the image only up to the largest one traced.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/tevrin-vet/image_info.h"
#include "tools/tevrin-vet/options.h"
#include <memory>

#include "tools/tevrin-vet/section_report.h"
#include "tevrin.h"

namespace tevrin {

// The names the files written for one input take (NAME.ips, NAME.cdl).
struct OutputNames {
    std::string stem; // empty: write none
};

struct ImageVetting {
    ImageInfo info;
    SectionReport sections[3] = {
        SectionReport(SectionKind::Fixes), SectionReport(SectionKind::SpeedHacks),
        SectionReport(SectionKind::WaitLoops)};
    struct {
        std::uint64_t written = 0; // entries in the IPS patch
        std::uint64_t leftOut = 0; // kept entries it cannot carry
    } patch;
    std::string error;        // why the file could not be read; empty when it was
    std::string codeMapError; // why the code map file could not be written
};

// The memory images are read into, kept from one image to the next: a run
// over many images does not read each into fresh pages.
class ImageBuffer {
public:
    // Room for `size` bytes, as much as the largest image held so far;
    // nullptr when memory runs out (or nothing has needed room yet).
    std::uint8_t* room(std::size_t size);

private:
    std::unique_ptr<std::uint8_t[]> bytes_;
    std::size_t capacity_ = 0;
};

// Reads the file once and vets it: each entry goes to its section as the
// library delivers it, formatted by `format`. Writes DIR/STEM.cdl when the
// options ask for code maps and the image is traced.
void vetImage(const std::string& path, const VetOptions& options, const OutputNames& names,
    const EntryFormat& format, ImageBuffer& buffer, ImageVetting& out);

} // namespace tevrin
