#pragma once

namespace tevrin {

// Puts standard output in binary mode, so that the report is the same bytes on
// every system: Windows would otherwise write every "\n" as "\r\n".
void useBinaryStdout();

} // namespace tevrin
