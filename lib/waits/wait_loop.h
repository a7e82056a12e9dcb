// SPDX-License-Identifier: MIT
#ifndef TEVRIN_WAITS_WAIT_LOOP_H
#define TEVRIN_WAITS_WAIT_LOOP_H

// One loop, from the target of a branch back to the branch, read under given
// widths: whether it only waits, and for what.

#include <cstddef>
#include <cstdint>

#include "lib/vet/reasons.h"
#include "lib/waits/polled_location.h"

namespace tevrin::waits {

enum class Outcome : std::uint8_t {
    DoesNotDecode, // the instructions from the target do not end exactly at the branch
    Refused,       // it does more than wait, or waits for nothing outside it
    Waits,
};

struct Examination {
    Outcome outcome = Outcome::DoesNotDecode;
    vet::Reason reason = vet::Reason::PollsRam; // what it waits for, or why it may not be patched
    bool skippable = false;  // an emulator may skip ahead: it waits for an interrupt, the status registers, the joypads or RAM
    std::uint64_t access = 0; // the first read it polls; the branch, for a branch to itself
};

// A wait loop: a short loop closed by a branch back whose instructions only
// read, compare, test, mask, shift or move registers (no store, no change of
// memory, no push or pull, no call, jump or return, no WAI, STP, BRK, COP or
// WDM, no block move, no REP, SEP, SEI or CLI, no counting), that reads a
// location something outside the loop changes, and whose way out hangs on
// that read on every way through it. A branch to itself waits for an interrupt.
Examination examineLoop(const std::uint8_t* rom, std::size_t size, std::uint64_t target, std::uint64_t branch,
    std::uint8_t flags);

// Whether an instruction with this opcode may be in a wait loop, under any
// widths. Where the first instruction of a loop may not, the loop waits under
// none: most places in data end here, before any decoding.
bool mayWaitWith(std::uint8_t opcode);

} // namespace tevrin::waits

#endif // TEVRIN_WAITS_WAIT_LOOP_H
