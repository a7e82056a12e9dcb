// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace tevrin {

// An IPS patch, written to a file as its records come: "PATCH", then per
// record a 3-byte big-endian file offset, a 2-byte big-endian size and the
// bytes, then "EOF". It holds nothing in memory.
class IpsPatch {
public:
    // Writes "PATCH" to the file, open for writing in binary mode.
    explicit IpsPatch(std::FILE* file);

    // Adds the bytes to write at fileOffset. Records go in increasing offset order
    // without overlapping, and the patch keeps them in the order added. Data longer
    // than a record holds is split over several records; an empty piece adds no record.
    // A record whose offset would read as "EOF" (0x454F46) starts one byte earlier
    // with byteBefore, the byte the patched file holds just before fileOffset.
    // Returns false, and adds nothing, when the data would end past 0x1000000, the
    // reach of a 3-byte offset.
    bool add(std::uint64_t fileOffset, const std::uint8_t* bytes, std::size_t size, std::uint8_t byteBefore);

    // Writes "EOF". False when any write to the file failed.
    bool finish();

private:
    void write(const std::uint8_t* bytes, std::size_t size);
    void writeRecordHeader(std::uint32_t offset, std::size_t size);

    std::FILE* file_;
    bool failed_ = false;
};

} // namespace tevrin
