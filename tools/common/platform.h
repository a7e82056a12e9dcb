// SPDX-License-Identifier: MIT
#pragma once

// The commands' only platform calls.

#include <cstdio>

namespace tevrin {

// Puts standard output and standard error in binary mode, so that they are
// the same bytes on every system: Windows would otherwise write every "\n" as "\r\n".
void useBinaryOutput();

// True when the program has a console window of its own, which closes when it
// ends: on Windows, when it was started by a double click or by dropping
// files on it rather than from a command prompt. False everywhere else.
bool ownsConsoleWindow();

// A new temporary file, open for writing and reading back in binary mode,
// that goes away when it is closed (or the program ends); nullptr when none
// can be made.
std::FILE* openTemporaryFile();

} // namespace tevrin
