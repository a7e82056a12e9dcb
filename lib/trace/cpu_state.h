// SPDX-License-Identifier: MIT
#ifndef TEVRIN_TRACE_CPU_STATE_H
#define TEVRIN_TRACE_CPU_STATE_H

// What the tracer knows of the processor's status where an instruction
// starts: for each part, the set of values it may have there. Paths that meet
// join their sets, so what is known on every path stays known and the rest
// becomes "may be either"; a part's set only grows, so an instruction is
// looked at again only a bounded number of times.

#include <cstdint>

#include "lib/cpu/decoder.h"

namespace tevrin::trace {

class CpuState {
public:
    // One bit per value a part may have.
    enum Bit : std::uint16_t {
        M8 = 1 << 0,       // accumulator and memory 8 bits wide
        M16 = 1 << 1,
        X8 = 1 << 2,       // index registers 8 bits wide
        X16 = 1 << 3,
        Emulation = 1 << 4, // the 6502 emulation mode, where both are 8 bits
        Native = 1 << 5,
        CarryClear = 1 << 6, // the carry, which XCE swaps into the mode
        CarrySet = 1 << 7,
        NothingPushed = 1 << 8, // no PHP earlier in this routine that PLP would undo
        Pushed = 1 << 9,
        PushedM8 = 1 << 10, // the widths that PHP pushed
        PushedM16 = 1 << 11,
        PushedX8 = 1 << 12,
        PushedX16 = 1 << 13,
        // How the code is reached: through a bank that shows ROM in its upper
        // half only, or through one that shows it whole. Absolute jumps lead
        // to different places from the two.
        HalfBank = 1 << 14,
        WholeBank = 1 << 15,
    };

    constexpr CpuState() = default;
    constexpr explicit CpuState(std::uint16_t bits) : bits_(bits) {}

    // After reset: emulation mode, so 8-bit registers; the carry is not known.
    static constexpr CpuState atReset() { return CpuState(M8 | X8 | Emulation | CarryClear | CarrySet | NothingPushed); }
    // A native-mode interrupt keeps the widths of whatever code it stopped: not known.
    static constexpr CpuState atNativeInterrupt()
    {
        return CpuState(M8 | M16 | X8 | X16 | Native | CarryClear | CarrySet | NothingPushed);
    }

    constexpr std::uint16_t bits() const { return bits_; }
    constexpr bool reached() const { return bits_ != 0; }
    constexpr bool has(std::uint16_t bits) const { return (bits_ & bits) == bits; }

    // Joins another path's state in; true when that adds something.
    constexpr bool join(CpuState other)
    {
        const std::uint16_t joined = bits_ | other.bits_;
        const bool grew = joined != bits_;
        bits_ = joined;
        return grew;
    }

    // The widths as the M and X bits of the status register (set: 8 bits),
    // when each is known; nothing when one is not.
    constexpr bool mKnown() const { return (bits_ & (M8 | M16)) != (M8 | M16); }
    constexpr bool xKnown() const { return (bits_ & (X8 | X16)) != (X8 | X16); }
    constexpr std::uint8_t flags() const
    {
        return static_cast<std::uint8_t>(((bits_ & M16) == 0 ? cpu::kFlagM : 0) | ((bits_ & X16) == 0 ? cpu::kFlagX : 0));
    }

    // Whether the instruction's length is known here: immediate operands are as wide as M or X.
    constexpr bool lengthKnown(cpu::Mode mode) const
    {
        return (mode != cpu::Mode::ImmediateM || mKnown()) && (mode != cpu::Mode::ImmediateX || xKnown());
    }

    constexpr CpuState withBank(bool wholeBank) const
    {
        return CpuState(static_cast<std::uint16_t>((bits_ & ~(HalfBank | WholeBank)) | (wholeBank ? WholeBank : HalfBank)));
    }
    // Reached through these banks (HalfBank, WholeBank or both) instead.
    constexpr CpuState withBanks(std::uint16_t banks) const
    {
        return CpuState(static_cast<std::uint16_t>((bits_ & ~(HalfBank | WholeBank)) | banks));
    }

    // On entry to a subroutine: nothing pushed in it yet.
    constexpr CpuState enteringRoutine() const
    {
        return CpuState(static_cast<std::uint16_t>((bits_ & ~kPushedParts) | NothingPushed));
    }

    // The state after an instruction that runs on to the next.
    CpuState after(const cpu::Instruction& instruction) const;

private:
    static constexpr std::uint16_t kPushedParts = NothingPushed | Pushed | PushedM8 | PushedM16 | PushedX8 | PushedX16;

    std::uint16_t bits_ = 0;
};

} // namespace tevrin::trace

#endif // TEVRIN_TRACE_CPU_STATE_H
