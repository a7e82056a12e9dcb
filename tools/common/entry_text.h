// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

#include "tevrin.h"

namespace tevrin {

// Room for the longest entry text: 16 offset digits, "=", four byte digits, ",".
inline constexpr std::size_t kEntryTextSize = 24;

// Writes an entry as the report has it, OFFSET=BYTES, ("13=EAEA,"), with a
// NUL after it, and returns its length. Formatted by hand: printf cost more
// than the scan on images dense with entries.
std::size_t formatEntry(const tevrin_entry& entry, char (&text)[kEntryTextSize]);

} // namespace tevrin
