// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "tools/tevrin-vet/image_vetting.h"
#include "tools/tevrin-vet/options.h"

namespace tevrin {

// NAME.ips for the file at `path`: its name without its extension.
std::string ipsPatchName(const std::string& path);

// Writes DIR/NAME.ips (NAME: the file's name without its extension), an IPS
// patch that applies the kept entries of both sections to the file as it is,
// header included. Returns what went wrong, or an empty text; `warnings` gets
// a line for each entry the patch leaves out.
std::string writeIpsPatch(const ImageVetting& image, const VetOptions& options, std::vector<std::string>& warnings);

} // namespace tevrin
