// SPDX-License-Identifier: MIT
#pragma once

#include "tevrin.h"

namespace tevrin {

// Writes an entry to standard output at once, as OFFSET=BYTES, with no line
// break. A tevrin_entry_fn: the user pointer is unused.
void writeEntryToConsole(const tevrin_entry* entry, void* user);

} // namespace tevrin
