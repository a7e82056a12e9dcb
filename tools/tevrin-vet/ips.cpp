// SPDX-License-Identifier: MIT
#include "tools/tevrin-vet/ips.h"

#include <algorithm>

namespace tevrin {
namespace {

// Writes an IPS patch straight to a stdio file: the constructor writes "PATCH", each add splits
// its data into records of at most 0xFFFF bytes, and finish writes "EOF" and reports whether any
// write failed. A failed write only sets failed_, so later writes still go ahead and the caller
// learns of it from finish alone.
constexpr std::uint64_t kReach = 0x1000000;
constexpr std::uint32_t kOffsetReadAsEof = 0x454F46;
constexpr std::size_t kLargestRecord = 0xFFFF;

} // namespace

IpsPatch::IpsPatch(std::FILE* file) : file_(file)
{
    static constexpr std::uint8_t start[] = {'P', 'A', 'T', 'C', 'H'};
    write(start, sizeof start);
}

bool IpsPatch::add(std::uint64_t fileOffset, const std::uint8_t* bytes, std::size_t size, std::uint8_t byteBefore)
{
    // The subtraction is reached only once fileOffset <= kReach holds, so it cannot wrap. At
    // fileOffset 0xFFFFF0, size 0x10 ends exactly at 0x1000000 and is taken, while size 0x11 is
    // refused.
    if (fileOffset > kReach || size > kReach - fileOffset)
        return false;
    auto offset = static_cast<std::uint32_t>(fileOffset);
    std::uint8_t previous = byteBefore;
    while (size > 0) {
        std::size_t piece;
        if (offset == kOffsetReadAsEof) {
            // One byte earlier, so the record still fits its 2-byte size with the extra byte.
            piece = std::min(size, kLargestRecord - 1);
            // At offset 0x454F46 this writes a record at 0x454F45 of piece+1 bytes whose first
            // byte is `previous`, so the extra byte leaves the file unchanged.
            writeRecordHeader(offset - 1, piece + 1);
            write(&previous, 1);
        } else {
            piece = std::min(size, kLargestRecord);
            writeRecordHeader(offset, piece);
        }
        write(bytes, piece);
        // Kept so that a later piece landing on 0x454F46 can repeat the byte just before it.
        previous = bytes[piece - 1];
        bytes += piece;
        size -= piece;
        offset += static_cast<std::uint32_t>(piece);
    }
    return true;
}

bool IpsPatch::finish()
{
    static constexpr std::uint8_t end[] = {'E', 'O', 'F'};
    write(end, sizeof end);
    return !failed_;
}

void IpsPatch::write(const std::uint8_t* bytes, std::size_t size)
{
    if (std::fwrite(bytes, 1, size, file_) != size)
        failed_ = true;
}

void IpsPatch::writeRecordHeader(std::uint32_t offset, std::size_t size)
{
    const std::uint8_t header[] = {
        static_cast<std::uint8_t>(offset >> 16),
        static_cast<std::uint8_t>(offset >> 8),
        static_cast<std::uint8_t>(offset),
        static_cast<std::uint8_t>(size >> 8),
        static_cast<std::uint8_t>(size),
    };
    write(header, sizeof header);
}

} // namespace tevrin
