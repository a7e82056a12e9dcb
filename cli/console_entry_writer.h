#pragma once

#include "tevrin/scan_types.h"

namespace tevrin {

// Writes an entry to standard output at once, as OFFSET=BYTES, with no line
// break. The context is unused; the signature is the scan core's sink.
void writeEntryToConsole(void* context, const PatchEntry& entry, std::uint64_t accessOffset);

} // namespace tevrin
