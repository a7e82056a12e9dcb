// SPDX-License-Identifier: MIT
#pragma once

// The two forms of tevrin-vet's report: text for people, JSON for programs.
// Both hold the same content.

#include <cstdio>
#include <string>
#include <vector>

#include "tools/tevrin-vet/image_vetting.h"
#include "tools/tevrin-vet/options.h"

namespace tevrin {

// "loop", "code" or "data", as both reports write a verdict.
inline const char* verdictName(tevrin_verdict verdict)
{
    return verdict == TEVRIN_VERDICT_LOOP ? "loop" : verdict == TEVRIN_VERDICT_CODE ? "code" : "data";
}

// The entries of a section at or above `keep`, as tevrin writes them: ready to paste.
std::string keepLine(const SectionVetting& section, tevrin_verdict keep);

// Writes the text report of one image that was read.
void writeTextReport(std::FILE* file, const ImageVetting& image, const VetOptions& options);

// One JSON document for all the images that were read.
std::string jsonReport(const std::vector<ImageVetting>& images, const VetOptions& options);

} // namespace tevrin
