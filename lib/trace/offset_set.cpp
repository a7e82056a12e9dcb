// SPDX-License-Identifier: MIT
#include "lib/trace/offset_set.h"

#include <bit>
#include <cstdlib>
#include <cstring>

namespace tevrin::trace {

// Releases the one block that holds every level; freeing a null pointer does nothing, so a set
// never allocated is destroyed without harm.
OffsetSet::~OffsetSet()
{
    std::free(words_);
}

// Drops any earlier contents and builds empty levels for the new size.
bool OffsetSet::allocate(std::size_t size)
{
    std::free(words_);
    words_ = nullptr;
    count_ = 0;
    // Words at each level until one word covers the level below.
    std::size_t total = 0;
    // For a size of 10000, the levels hold 157, then 3, then 1 words, which makes three levels and
    // 161 words in all.
    std::size_t bits = size > 0 ? size : 1;
    levelCount_ = 0;
    do {
        const std::size_t words = (bits + 63) / 64;
        wordCounts_[levelCount_++] = words;
        total += words;
        bits = words;
    } while (bits > 1 && levelCount_ < kMaxLevels);
    // All levels share one block, level 0 first, which contains reads directly.
    words_ = static_cast<std::uint64_t*>(std::malloc(total * sizeof(std::uint64_t)));
    if (words_ == nullptr)
        return false;
    std::memset(words_, 0, total * sizeof(std::uint64_t));
    std::uint64_t* at = words_;
    for (std::size_t level = 0; level < levelCount_; ++level) {
        levels_[level] = at;
        at += wordCounts_[level];
    }
    return true;
}

void OffsetSet::insert(std::size_t offset)
{
    std::size_t index = offset;
    for (std::size_t level = 0; level < levelCount_; ++level) {
        // A duplicate insert returns at once without counting; a summary bit goes up only when the
        // word below it turns from empty to non-empty.
        std::uint64_t& word = levels_[level][index / 64];
        const std::uint64_t bit = std::uint64_t{1} << (index % 64);
        if (level == 0) {
            if ((word & bit) != 0)
                return;
            ++count_;
        }
        const bool wasEmpty = word == 0;
        word |= bit;
        if (!wasEmpty)
            return;
        index /= 64;
    }
}

void OffsetSet::erase(std::size_t offset)
{
    std::size_t index = offset;
    for (std::size_t level = 0; level < levelCount_; ++level) {
        std::uint64_t& word = levels_[level][index / 64];
        const std::uint64_t bit = std::uint64_t{1} << (index % 64);
        if (level == 0) {
            if ((word & bit) == 0)
                return;
            --count_;
        }
        // Going up continues only once the word below is empty, so a summary bit is set exactly
        // when its word has members.
        word &= ~bit;
        if (word != 0)
            return;
        index /= 64;
    }
}

// The smallest set index at or after `index` at this level; the depth of the
// calls is the number of levels, which the image's size fixes.
std::size_t OffsetSet::findAtOrAfter(std::size_t level, std::size_t index) const
{
    const std::size_t wordIndex = index / 64;
    if (wordIndex >= wordCounts_[level])
        return kNone;
    // Masks off the bits below index in its word.
    const std::uint64_t word = levels_[level][wordIndex] & (~std::uint64_t{0} << (index % 64));
    if (word != 0)
        return wordIndex * 64 + static_cast<std::size_t>(std::countr_zero(word));
    if (level + 1 == levelCount_)
        return kNone; // the top level is one word
    // Asks the level above for the next non-empty word; by the summary rule that word is non-zero,
    // so its lowest bit is the answer.
    const std::size_t next = findAtOrAfter(level + 1, wordIndex + 1);
    if (next == kNone)
        return kNone;
    return next * 64 + static_cast<std::size_t>(std::countr_zero(levels_[level][next]));
}

std::size_t OffsetSet::nextFrom(std::size_t from) const
{
    const std::size_t found = findAtOrAfter(0, from);
    // Wraps around to the smallest member; if the set is empty, both searches give kNone.
    return found != kNone ? found : findAtOrAfter(0, 0);
}

} // namespace tevrin::trace
