// SPDX-License-Identifier: MIT
#include "cli/console_entry_writer.h"

#include <cstdio>

#include "cli/entry_text.h"

namespace tevrin {

void writeEntryToConsole(const tevrin_entry* entry, void*)
{
    char text[kEntryTextSize];
    // formatEntry fills the stack buffer, and its return value is the number of bytes fwrite sends
    // to standard output.
    std::fwrite(text, 1, formatEntry(*entry, text), stdout);
}

} // namespace tevrin
