// SPDX-License-Identifier: MIT
#pragma once

// The commands' only platform calls.

namespace tevrin {

// Puts standard output and standard error in binary mode, so that they are
// the same bytes on every system: Windows would otherwise write every "\n" as "\r\n".
void useBinaryOutput();

// True when the program has a console window of its own, which closes when it
// ends: on Windows, when it was started by a double click or by dropping
// files on it rather than from a command prompt. False everywhere else.
bool ownsConsoleWindow();

} // namespace tevrin
