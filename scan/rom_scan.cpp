// The in-memory entry point of the library: the tool's own scan core over the whole data at once.

#include "tevrin/scan.h"

#include "scan/scan_core.h"

namespace tevrin {

ScanEnd scanRom(std::span<const std::uint8_t> rom, ScanKind kind, std::int32_t range, const EntryCallback& onEntry)
{
    ScanCore core(kind, range);
    core.feed(rom.data(), rom.size(),
        [](void* callback, const PatchEntry& entry) { (*static_cast<const EntryCallback*>(callback))(entry); },
        const_cast<EntryCallback*>(&onEntry));
    return core.finish();
}

} // namespace tevrin
