// SPDX-License-Identifier: MIT
#ifndef TEVRIN_WAITS_WAIT_LOOPS_H
#define TEVRIN_WAITS_WAIT_LOOPS_H

// The wait loops of an image: every branch back that the Speed Hacks marker
// can carry (back 1-16 bytes for the nine branches, 17-32 for BNE and BEQ)
// and that closes a wait loop. With a code map, a loop the tracer reached is
// read under the widths it was reached with; others under the widths that
// decode it, all of which must agree.

#include <cstddef>
#include <cstdint>

#include "lib/scan/core_types.h"
#include "lib/trace/code_map.h"
#include "lib/vet/vetting.h"

namespace tevrin::waits {

struct WaitLoop {
    core::PatchEntry marker; // at the branch
    vet::Vetting vetting;    // Loop where the tracer reached it and an emulator may skip ahead; else Code
};

using WaitLoopSink = void (*)(void* context, const WaitLoop& loop);

// Hands each wait loop to the sink in increasing offset order. A map must be
// of this data, or nullptr: then no loop is reached.
void findWaitLoops(const std::uint8_t* rom, std::size_t size, const trace::CodeMap* map, WaitLoopSink sink,
    void* context);

// The Speed Hacks marker for a branch and its displacement, when the marker
// can carry it.
bool markerFor(std::uint8_t branch, std::uint8_t displacement, std::uint8_t (&bytes)[2]);

} // namespace tevrin::waits

#endif // TEVRIN_WAITS_WAIT_LOOPS_H
