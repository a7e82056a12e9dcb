// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tevrin::testing {

// Where the child's standard output goes. GoneReader is a pipe whose reader
// takes the first ten bytes and then closes its end; Discarded is /dev/null,
// for reports too large to hold.
enum class Output { Captured, Closed, Full, GoneReader, Discarded };

struct RunResult {
    std::string out;
    std::string err;
    int status = -1; // the exit status, or 128 + the signal that ended it
    long maxResidentKiB = 0;
};

enum class Program { Tevrin, TevrinVet };

// Runs a built command with exactly these arguments (no shell in between) in the given folder.
RunResult runTevrin(const std::vector<std::string>& args, const std::filesystem::path& folder,
    Output output = Output::Captured, Program program = Program::Tevrin);

} // namespace tevrin::testing
