// SPDX-License-Identifier: MIT
#include "cli/console_entry_writer.h"

#include <cstdio>

#include "cli/entry_text.h"

namespace tevrin {

void writeEntryToConsole(void*, const PatchEntry& entry, std::uint64_t)
{
    const tevrin_entry plain = {entry.romOffset, entry.length, {entry.bytes[0], entry.bytes[1]}};
    char text[kEntryTextSize];
    std::fwrite(text, 1, formatEntry(plain, text), stdout);
}

} // namespace tevrin
