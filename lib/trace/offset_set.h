// SPDX-License-Identifier: MIT
#ifndef TEVRIN_TRACE_OFFSET_SET_H
#define TEVRIN_TRACE_OFFSET_SET_H

// A set of ROM offsets as bits, with a summary bit over every 64-bit word at
// each level above, so that finding the next member skips empty stretches in
// a few steps however large the image. It holds the instructions waiting to be
// looked at: its memory is an eighth of the image's size, whatever the image.

#include <cstddef>
#include <cstdint>

namespace tevrin::trace {

class OffsetSet {
public:
    OffsetSet() = default;
    OffsetSet(const OffsetSet&) = delete;
    OffsetSet& operator=(const OffsetSet&) = delete;
    ~OffsetSet();

    // Room for offsets below `size`; false when memory runs out.
    bool allocate(std::size_t size);

    void insert(std::size_t offset);
    void erase(std::size_t offset);
    bool empty() const { return count_ == 0; }
    bool contains(std::size_t offset) const { return (words_[offset / 64] >> (offset % 64) & 1) != 0; }

    // The smallest member at or after `from`, else the smallest of all; the
    // set must not be empty.
    std::size_t nextFrom(std::size_t from) const;

    // The smallest member at or after `from`, else kNone.
    static constexpr std::size_t kNone = ~std::size_t{0};
    std::size_t atOrAfter(std::size_t from) const { return findAtOrAfter(0, from); }

private:
    static constexpr std::size_t kMaxLevels = 8; // 64^8 offsets: more than any size_t holds

    std::size_t findAtOrAfter(std::size_t level, std::size_t index) const;

    std::uint64_t* words_ = nullptr; // every level, the offsets' own first
    std::uint64_t* levels_[kMaxLevels] = {};
    std::size_t wordCounts_[kMaxLevels] = {};
    std::size_t levelCount_ = 0;
    std::size_t count_ = 0;
};

} // namespace tevrin::trace

#endif // TEVRIN_TRACE_OFFSET_SET_H
