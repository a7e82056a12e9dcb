// SPDX-License-Identifier: MIT
#include "tools/tevrin/console_entry_writer.h"

#include <cstdio>

#include "tools/common/entry_text.h"

namespace tevrin {

void writeEntryToConsole(const tevrin_entry* entry, void*)
{
    char text[kEntryTextSize];
    // formatEntry fills the stack buffer and returns its length, which becomes fwrite's byte
    // count; no line break follows.
    std::fwrite(text, 1, formatEntry(*entry, text), stdout);
}

} // namespace tevrin
