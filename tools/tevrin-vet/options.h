// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tevrin.h"

namespace tevrin {

// Whether a file starts with a 512-byte copier header.
enum class HeaderChoice { Auto, Copier, None };

struct VetOptions {
    std::int32_t fixRange = TEVRIN_RECOMMENDED_FIX_RANGE;
    std::int32_t hackRange = TEVRIN_RECOMMENDED_HACK_RANGE;
    HeaderChoice header = HeaderChoice::Auto;
    tevrin_verdict keep = TEVRIN_VERDICT_LOOP; // entries at or above this verdict are kept
    bool json = false;
    std::string ipsDir;     // empty: no IPS patches
    std::string codeMapDir; // empty: no code maps
    std::vector<std::string> files;
};

enum class ParseOutcome { Run, Help, Version, Invalid };

struct ParsedCommandLine {
    ParseOutcome outcome = ParseOutcome::Run;
    VetOptions options;
    std::string error; // for Invalid: what was wrong, in one line
};

ParsedCommandLine parseVetCommandLine(int argc, const char* const argv[]);

// The usage text, for --help and after a bad option.
extern const char kVetUsage[];

} // namespace tevrin
