// SPDX-License-Identifier: MIT
#pragma once

// Bytes held for later, in the order given: in memory up to a limit, then in
// a temporary file. A report as large as its entries make it, and what must
// come after them or before them (counts, keep lines, patches), then needs
// no more memory than the limit.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace tevrin {

class Spool {
public:
    static constexpr std::size_t kMemoryLimit = 1 << 20;

    Spool() = default;
    Spool(const Spool&) = delete;
    Spool& operator=(const Spool&) = delete;
    ~Spool();

    void append(const void* data, std::size_t size);
    void append(std::string_view text) { append(text.data(), text.size()); }

    std::uint64_t size() const { return size_; }
    // A temporary file could not be made or written: what was appended since is lost.
    bool failed() const { return failed_; }

    // Writes everything appended to `out`; false when a read or write failed.
    bool copyTo(std::FILE* out);

    // Reads back from the start, `size` bytes at a time; false at the end or on failure.
    void rewind();
    bool read(void* data, std::size_t size);

private:
    std::vector<std::uint8_t> memory_;
    std::FILE* file_ = nullptr; // once memory_ reached its limit: everything is here
    std::uint64_t size_ = 0;
    std::uint64_t readAt_ = 0; // for reading back from memory
    bool failed_ = false;
};

} // namespace tevrin
