#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "scan/scan_core.h"

namespace tevrin {

// A ROM image file in the copier layout, read sequentially from just past its
// 512-byte header in buffers of 64 KiB. One stream serves one scan pass.
class RomStream {
public:
    static constexpr long kHeaderSize = 512;
    static constexpr std::size_t kBufferSize = 64 * 1024;

    RomStream() = default;
    RomStream(const RomStream&) = delete;
    RomStream& operator=(const RomStream&) = delete;
    ~RomStream() { close(); }

    // Opens the file read-only. Fails for a missing or unreadable file and for a directory.
    bool open(const std::string& path);

    // Moves to the first ROM byte. Fails when the file cannot seek (a pipe, say),
    // because reading on from anywhere else would misplace every offset.
    bool positionAtRomStart() { return skipHeader(kHeaderSize); }

    // Moves to the byte after a header of this size (0: the first byte).
    bool skipHeader(long headerSize);

    // The next bytes of the ROM data, valid until the next call; empty at the
    // end of the data, and after a failed read.
    std::span<const std::uint8_t> read();

    // True when the data ended because a read failed, not because it was all read.
    bool failed() const { return failed_; }

    void close();

private:
    std::FILE* file_ = nullptr;
    std::vector<std::uint8_t> buffer_;
    bool failed_ = false;
};

enum class StreamEnd { Complete, BranchCutShort, ReadFailed };

// One pass: every buffer of the stream through the core, then the end of the
// data. A failed read ends the pass as a failure, so that a section cut short
// never looks complete.
StreamEnd scanStream(RomStream& rom, ScanCore& core, EntrySink sink, void* context);

} // namespace tevrin
