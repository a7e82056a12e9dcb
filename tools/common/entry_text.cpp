// SPDX-License-Identifier: MIT
#include "tools/common/entry_text.h"

#include <cstdint>

namespace tevrin {

std::size_t formatEntry(const tevrin_entry& entry, char (&text)[kEntryTextSize])
{
    constexpr char kHexDigits[] = "0123456789ABCDEF";
    char digits[16];
    std::size_t count = 0;
    std::uint64_t offset = entry.rom_offset;
    // The do-while emits at least one digit, so offset 0 gives "0". Digits come out lowest first:
    // 0x13 gives '3' then '1', and the loop below reverses them into "13".
    do {
        digits[count++] = kHexDigits[offset & 0xF];
        offset >>= 4;
    } while (offset != 0);

    std::size_t length = 0;
    while (count > 0)
        text[length++] = digits[--count];
    text[length++] = '=';
    // At most two bytes are shown, so 16 offset digits give 22 characters and the NUL. A length of
    // 0 or less gives "13=,".
    for (int i = 0; i < entry.length && i < 2; ++i) {
        text[length++] = kHexDigits[entry.bytes[i] >> 4];
        text[length++] = kHexDigits[entry.bytes[i] & 0xF];
    }
    text[length++] = ',';
    text[length] = '\0';
    return length;
}

} // namespace tevrin
