// SPDX-License-Identifier: MIT
#pragma once

#include <cstdio>
#include <string>

#include "tools/tevrin-vet/image_vetting.h"

namespace tevrin {

// NAME for the file at `path`: its name without its extension ("game" for
// "roms/game.smc"), as the patch and the code map take it.
std::string outputStem(const std::string& path);

// Writes DIR/NAME, an IPS patch that applies the kept entries of all three
// sections to the file as it is, header included, reading them back from
// their spools in offset order. Each kept entry the patch cannot carry is
// named on `warnings` and counted in image.patch.leftOut. Returns what went
// wrong, or an empty text.
std::string writeIpsPatch(ImageVetting& image, const std::string& folder, const std::string& name,
    std::FILE* warnings);

} // namespace tevrin
