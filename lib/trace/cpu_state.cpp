// SPDX-License-Identifier: MIT
#include "lib/trace/cpu_state.h"

namespace tevrin::trace {

// Builds the state after the instruction on a copy of the bits, rewriting only the parts it
// changes, so every other part keeps its set of values.
CpuState CpuState::after(const cpu::Instruction& instruction) const
{
    using enum cpu::Mnemonic;
    constexpr std::uint16_t kM = M8 | M16;
    constexpr std::uint16_t kX = X8 | X16;
    constexpr std::uint16_t kMode = Emulation | Native;
    constexpr std::uint16_t kCarry = CarryClear | CarrySet;
    std::uint16_t bits = bits_;
    const auto set = [&bits](std::uint16_t part, std::uint16_t value) {
        // Replaces one part whole: every bit of part is cleared and value is ORed in, so value
        // must lie inside part.
        bits = static_cast<std::uint16_t>((bits & ~part) | value);
    };
    const std::uint16_t mode = bits & kMode;
    // In emulation mode both widths stay 8 bits, whatever the code asks.
    const auto widths = [mode](std::uint16_t eightBit, std::uint16_t nativeValues) {
        // If both modes are possible and REP asks for 16 bits, the result is M8|M16: 8 bits on the
        // emulation path and 16 bits on the native one.
        return static_cast<std::uint16_t>(((mode & Emulation) != 0 ? eightBit : 0) | ((mode & Native) != 0 ? nativeValues : 0));
    };
    // Only the low byte of the operand is used as the mask of status bits for REP and SEP.
    const auto operand = static_cast<std::uint8_t>(instruction.operand);
    switch (instruction.mnemonic) {
    case REP:
        if ((operand & cpu::kFlagM) != 0)
            set(kM, widths(M8, M16));
        if ((operand & cpu::kFlagX) != 0)
            set(kX, widths(X8, X16));
        // Bit 0 of the status register is the carry, so REP with bit 0 set clears it.
        if ((operand & 0x01) != 0)
            set(kCarry, CarryClear);
        break;
    // SEP asks for 8 bits, which holds in either mode, so it needs no widths call.
    case SEP:
        if ((operand & cpu::kFlagM) != 0)
            set(kM, M8);
        if ((operand & cpu::kFlagX) != 0)
            set(kX, X8);
        if ((operand & 0x01) != 0)
            set(kCarry, CarrySet);
        break;
    case CLC:
        set(kCarry, CarryClear);
        break;
    case SEC:
        set(kCarry, CarrySet);
        break;
    case XCE: {
        // The carry and the mode swap; entering emulation mode makes both widths 8 bits.
        const std::uint16_t carry = bits & kCarry;
        // If the carry is only clear and the mode is only emulation, the new mode is native and
        // the new carry is set; an unknown carry gives both modes.
        const std::uint16_t newMode = static_cast<std::uint16_t>(
            ((carry & CarryClear) != 0 ? Native : 0) | ((carry & CarrySet) != 0 ? Emulation : 0));
        const std::uint16_t newCarry = static_cast<std::uint16_t>(
            ((mode & Native) != 0 ? CarryClear : 0) | ((mode & Emulation) != 0 ? CarrySet : 0));
        const std::uint16_t m = bits & kM;
        const std::uint16_t x = bits & kX;
        // On a native path the old width stays; on an emulation path it becomes 8 bits.
        const auto inNewMode = [newMode](std::uint16_t eightBit, std::uint16_t nativeValues) {
            return static_cast<std::uint16_t>(
                ((newMode & Emulation) != 0 ? eightBit : 0) | ((newMode & Native) != 0 ? nativeValues : 0));
        };
        set(kMode, newMode);
        set(kCarry, newCarry);
        set(kM, inNewMode(M8, m));
        set(kX, inNewMode(X8, x));
        break;
    }
    case PHP: {
        // Records the current widths in the pushed part and drops NothingPushed, replacing any
        // earlier record.
        const std::uint16_t m = bits & kM;
        const std::uint16_t x = bits & kX;
        set(kPushedParts, static_cast<std::uint16_t>(Pushed | ((m & M8) != 0 ? PushedM8 : 0) |
                              ((m & M16) != 0 ? PushedM16 : 0) | ((x & X8) != 0 ? PushedX8 : 0) |
                              ((x & X16) != 0 ? PushedX16 : 0)));
        break;
    }
    case PLP: {
        // Restores what a PHP of this routine pushed; anything else is not known.
        const bool pushed = (bits & Pushed) != 0;
        // Some path reached here with no PHP, so the pulled width could be either value.
        const bool unknown = (bits & NothingPushed) != 0;
        const auto restored = [&](std::uint16_t pushed8, std::uint16_t pushed16, std::uint16_t eight,
                                  std::uint16_t sixteen) {
            // If the bits hold Pushed|PushedM16 and not NothingPushed, m comes out as M16 alone.
            std::uint16_t values = unknown ? static_cast<std::uint16_t>(eight | sixteen) : 0;
            if (pushed && (bits & pushed8) != 0)
                values |= eight;
            if (pushed && (bits & pushed16) != 0)
                values |= sixteen;
            return values;
        };
        const std::uint16_t m = restored(PushedM8, PushedM16, M8, M16);
        // After the widths, the pulled carry counts as unknown and the pushed part returns to
        // NothingPushed, so a second PLP restores nothing known.
        const std::uint16_t x = restored(PushedX8, PushedX16, X8, X16);
        set(kM, widths(M8, m));
        set(kX, widths(X8, x));
        set(kCarry, kCarry);
        set(kPushedParts, NothingPushed);
        break;
    }
    // The carry after arithmetic, compares and shifts hangs on the data, so both values are kept.
    case ADC: case SBC: case CMP: case CPX: case CPY: case ASL: case LSR: case ROL: case ROR:
        set(kCarry, kCarry);
        break;
    // Every other instruction leaves the state as it was.
    default:
        break;
    }
    return CpuState(bits);
}

} // namespace tevrin::trace
