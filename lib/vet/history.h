// SPDX-License-Identifier: MIT
#ifndef TEVRIN_VET_HISTORY_H
#define TEVRIN_VET_HISTORY_H

// The last bytes fed to a scan, so that an entry found in one piece of the
// data can be vetted with the bytes of the pieces before it.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "lib/vet/vetting.h"

namespace tevrin::vet {

class History {
public:
    // A power of two that holds what vetting looks at: kLookBehind bytes and the branch.
    static constexpr std::size_t kSize = 1024;
    static_assert(kSize >= kLookBehind + 2 && (kSize & (kSize - 1)) == 0);

    // Bytes vetting may look at for one entry.
    static constexpr std::size_t kViewSize = kLookBehind + 2;

    // The next `size` bytes have just been fed.
    void append(const std::uint8_t* bytes, std::size_t size)
    {
        end_ += size;
        if (size > kSize) {
            bytes += size - kSize;
            size = kSize;
        }
        std::uint64_t at = end_ - size;
        while (size > 0) {
            const std::size_t slot = static_cast<std::size_t>(at % kSize);
            const std::size_t run = size < kSize - slot ? size : kSize - slot;
            std::memcpy(ring_ + slot, bytes, run);
            bytes += run;
            at += run;
            size -= run;
        }
    }

    // The view vetting needs for the branch at `branch`, whose displacement is
    // in the span being fed (`span`, starting at offset spanFirst): straight
    // into the span when it holds everything, else gathered into `scratch`.
    RomView viewFor(std::uint64_t branch, const std::uint8_t* span, std::uint64_t spanFirst,
        std::uint8_t (&scratch)[kViewSize]) const
    {
        const std::uint64_t lowest = branch > kLookBehind ? branch - kLookBehind : 0;
        const std::uint64_t end = branch + 2;
        if (lowest >= spanFirst)
            return {span + (lowest - spanFirst), lowest, static_cast<std::size_t>(end - lowest)};
        std::size_t count = 0;
        for (std::uint64_t at = lowest; at < spanFirst; ++at)
            scratch[count++] = ring_[at % kSize];
        std::memcpy(scratch + count, span, static_cast<std::size_t>(end - spanFirst));
        count += static_cast<std::size_t>(end - spanFirst);
        return {scratch, lowest, count};
    }

    void reset() { end_ = 0; }

private:
    std::uint8_t ring_[kSize] = {};
    std::uint64_t end_ = 0;
};

} // namespace tevrin::vet

#endif // TEVRIN_VET_HISTORY_H
