// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace tevrin {

// A ROM image file, read sequentially from just past its header (512 bytes in
// the copier layout) in buffers of 64 KiB, which the caller hands to a scan.
// One stream serves one pass.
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

    // Reads `size` bytes from the file offset `at` into `out`, wherever the
    // stream stands, and leaves it standing there; false when the file does
    // not hold them all or cannot seek.
    bool readAt(std::uint64_t at, std::uint8_t* out, std::size_t size);

    // The next bytes of the ROM data, valid until the next call; empty at the
    // end of the data, and after a failed read.
    std::span<const std::uint8_t> read();

    // Reads up to `size` bytes of the ROM data straight into `out`: the count
    // read, short at the end of the data or after a failed read.
    std::size_t readInto(std::uint8_t* out, std::size_t size);

    // True when the data ended because a read failed, not because it was all read.
    bool failed() const { return failed_; }

    void close();

private:
    std::FILE* file_ = nullptr;
    std::vector<std::uint8_t> buffer_;
    bool failed_ = false;
};

// True when a file of this size starts with a 512-byte copier header: 512 more
// than a multiple of 1024, as SNES emulators decide it.
inline bool hasCopierHeader(std::uint64_t fileSize)
{
    return fileSize % 1024 == 512;
}

} // namespace tevrin
