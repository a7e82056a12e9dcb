// SPDX-License-Identifier: MIT
#pragma once

namespace tevrin {

// The whole of tevrin-vet: reads the command line, vets every file and writes
// the report. Returns the exit status: 0, 1 when a file could not be read or a
// patch not written, 2 for a bad command line.
int runVet(int argc, const char* const argv[]);

} // namespace tevrin
