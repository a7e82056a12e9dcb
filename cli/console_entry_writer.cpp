#include "cli/console_entry_writer.h"

#include <cstddef>
#include <cstdio>

namespace tevrin {

// Formatted by hand: printf cost more than the scan on images dense with entries.
void writeEntryToConsole(void*, const PatchEntry& entry, std::uint64_t)
{
    constexpr char kHexDigits[] = "0123456789ABCDEF";
    char digits[16];
    std::size_t count = 0;
    std::uint64_t offset = entry.romOffset;
    do {
        digits[count++] = kHexDigits[offset & 0xF];
        offset >>= 4;
    } while (offset != 0);

    char text[sizeof digits + 6]; // OFFSET=XXYY,
    std::size_t length = 0;
    while (count > 0)
        text[length++] = digits[--count];
    text[length++] = '=';
    for (int i = 0; i < entry.length; ++i) {
        text[length++] = kHexDigits[entry.bytes[i] >> 4];
        text[length++] = kHexDigits[entry.bytes[i] & 0xF];
    }
    text[length++] = ',';
    std::fwrite(text, 1, length, stdout);
}

} // namespace tevrin
