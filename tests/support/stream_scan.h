// SPDX-License-Identifier: MIT
#pragma once

// A file scanned the way the tool scans it, buffer by buffer through the scan
// core, for the tests, the fuzzer and the benchmark.

#include "tools/common/rom_stream.h"
#include "lib/scan/scan_core.h"

namespace tevrin::testing {

enum class StreamEnd { Complete, BranchCutShort, ReadFailed };

// Every buffer of the stream through the core, then the end of the data; a
// failed read ends the pass as a failure.
inline StreamEnd scanStream(RomStream& rom, core::ScanCore& core, core::EntrySink sink, void* context)
{
    for (auto bytes = rom.read(); !bytes.empty(); bytes = rom.read())
        core.feed(bytes.data(), bytes.size(), sink, context);
    const core::ScanEnd end = core.finish();
    if (rom.failed())
        return StreamEnd::ReadFailed;
    return end == core::ScanEnd::BranchCutShort ? StreamEnd::BranchCutShort : StreamEnd::Complete;
}

} // namespace tevrin::testing
