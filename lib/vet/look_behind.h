// SPDX-License-Identifier: MIT
#ifndef TEVRIN_VET_LOOK_BEHIND_H
#define TEVRIN_VET_LOOK_BEHIND_H

#include <cstdint>

#include "lib/cpu/decoder.h"
#include "lib/vet/vetting.h"

namespace tevrin::vet {

// The four widths the code may run with, 8 bits first: M and X each 8 or 16 bits.
inline constexpr std::uint8_t kSettings[] = {cpu::kFlagM | cpu::kFlagX, cpu::kFlagM, cpu::kFlagX, 0};

// The bytes vetting may read: the look-behind, from kLookBehind before the
// branch (and not before the view), through the branch's displacement.
class LookBehind {
public:
    LookBehind(const RomView& view, std::uint64_t lowest, std::uint64_t end)
        : view_(view), lowest_(lowest > view.first ? lowest : view.first),
          end_(end < view.first + view.size ? end : view.first + view.size)
    {
    }

    bool holds(std::uint64_t offset) const { return offset >= lowest_ && offset < end_; }

    std::uint8_t at(std::uint64_t offset) const { return view_.bytes[offset - view_.first]; }

    bool decodeAt(std::uint64_t offset, std::uint8_t flags, cpu::Instruction& out) const
    {
        if (!holds(offset))
            return false;
        return cpu::decode(view_.bytes + (offset - view_.first), static_cast<std::size_t>(end_ - offset), flags, out);
    }

private:
    RomView view_;
    std::uint64_t lowest_;
    std::uint64_t end_;
};

} // namespace tevrin::vet

#endif // TEVRIN_VET_LOOK_BEHIND_H
