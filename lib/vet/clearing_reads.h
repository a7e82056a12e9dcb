// SPDX-License-Identifier: MIT
#ifndef TEVRIN_VET_CLEARING_READS_H
#define TEVRIN_VET_CLEARING_READS_H

// Reading $4210 or $4211 clears their bit 7, the flag a wait for the vertical
// blank or for a timer IRQ tests. A loop that goes round while that bit is
// set ends through its own read, not through an event: an emulator that
// skipped ahead to the next event would only delay it, and shift what the
// program does next. A loop that goes round while the bit is clear waits for
// the event that sets it, and skipping ahead takes nothing from it.

#include <cstdint>

#include "lib/cpu/decoder.h"

namespace tevrin::vet {

// Follows the instructions of a loop, in order, as far as they tell how the
// flags relate to bit 7 of those registers: an 8-bit read (LDA, LDX, LDY,
// BIT) puts it in N; AND #$80 then makes Z its opposite; ASL A puts it in C.
class ClearingReads {
public:
    void step(const cpu::Instruction& instruction, std::uint8_t flags);
    // A branch inside the loop, and whether it leads out of it: a loop
    // closed by BRA goes round while its one way out is not taken.
    void branchInside(cpu::Mnemonic mnemonic, bool leavesTheLoop);

    // True when the loop reads neither register, or when the branch that
    // closes it goes round only while the bit is clear.
    bool waitsForTheBit(cpu::Mnemonic closing) const;

private:
    enum class Sense : std::uint8_t { Other, Bit, NotBit };
    // Whether a branch that goes round the loop when taken does so only while the bit is clear.
    bool goesRoundWhileClear(cpu::Mnemonic mnemonic) const;

    bool reads_ = false;    // the loop reads $4210 or $4211
    bool branches_ = false; // a branch inside the loop other than one way out
    int waysOut_ = 0;
    bool wayOutWaits_ = false; // the one way out is taken once the bit is set
    bool accumulatorHoldsIt = false; // A holds the register as read
    Sense n_ = Sense::Other;
    Sense z_ = Sense::Other;
    Sense c_ = Sense::Other;
};

} // namespace tevrin::vet

#endif // TEVRIN_VET_CLEARING_READS_H
