// SPDX-License-Identifier: MIT
#include "tools/tevrin-vet/ips.h"

#include <algorithm>

namespace tevrin {
namespace {

constexpr std::uint64_t kReach = 0x1000000;
constexpr std::uint32_t kOffsetReadAsEof = 0x454F46;
constexpr std::size_t kLargestRecord = 0xFFFF;

} // namespace

bool IpsPatch::add(std::uint64_t fileOffset, const std::uint8_t* bytes, std::size_t size, std::uint8_t byteBefore)
{
    if (fileOffset > kReach || size > kReach - fileOffset)
        return false;
    auto offset = static_cast<std::uint32_t>(fileOffset);
    std::uint8_t previous = byteBefore;
    while (size > 0) {
        std::size_t piece;
        if (offset == kOffsetReadAsEof) {
            // One byte earlier, so the record still fits its 2-byte size with the extra byte.
            piece = std::min(size, kLargestRecord - 1);
            appendRecord(offset - 1, piece + 1);
            records_.push_back(previous);
        } else {
            piece = std::min(size, kLargestRecord);
            appendRecord(offset, piece);
        }
        records_.insert(records_.end(), bytes, bytes + piece);
        previous = bytes[piece - 1];
        bytes += piece;
        size -= piece;
        offset += static_cast<std::uint32_t>(piece);
    }
    return true;
}

void IpsPatch::appendRecord(std::uint32_t offset, std::size_t size)
{
    const std::uint8_t header[] = {
        static_cast<std::uint8_t>(offset >> 16),
        static_cast<std::uint8_t>(offset >> 8),
        static_cast<std::uint8_t>(offset),
        static_cast<std::uint8_t>(size >> 8),
        static_cast<std::uint8_t>(size),
    };
    records_.insert(records_.end(), std::begin(header), std::end(header));
}

std::vector<std::uint8_t> IpsPatch::bytes() const
{
    static constexpr std::uint8_t start[] = {'P', 'A', 'T', 'C', 'H'};
    static constexpr std::uint8_t end[] = {'E', 'O', 'F'};
    std::vector<std::uint8_t> patch(sizeof start + records_.size() + sizeof end);
    auto out = std::copy(std::begin(start), std::end(start), patch.begin());
    out = std::copy(records_.begin(), records_.end(), out);
    std::copy(std::begin(end), std::end(end), out);
    return patch;
}

} // namespace tevrin
