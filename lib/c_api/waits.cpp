// SPDX-License-Identifier: MIT
// The wait-loop finder.

#include "lib/c_api/mirrors.h"
#include "lib/waits/wait_loops.h"

namespace {

// The wait-loop finder works on the whole ROM in memory, so rom is the base for the decoded-bytes
// pointer.
struct WaitLoopDelivery {
    const uint8_t* rom;
    tevrin_vetted_fn onEntry;
    void* user;
};

void deliverWaitLoop(void* context, const tevrin::waits::WaitLoop& loop)
{
    const WaitLoopDelivery& delivery = *static_cast<const WaitLoopDelivery*>(context);
    const tevrin::vet::Vetting& vetting = loop.vetting;
    const tevrin_entry entry = tevrin::api::toC(loop.marker);
    // decodedFrom is an absolute offset, so the decoded bytes start at rom + decodedFrom and run
    // to romOffset + 2, the end of the two-byte marker.
    const tevrin_vetting out = {static_cast<tevrin_verdict>(vetting.verdict), tevrin::vet::reasonText(vetting.reason),
        vetting.accessOffset, vetting.loopOffset, static_cast<tevrin_reason>(vetting.reason), vetting.flags,
        delivery.rom + vetting.decodedFrom, vetting.decodedFrom,
        static_cast<uint32_t>(loop.marker.romOffset + 2 - vetting.decodedFrom),
        static_cast<uint8_t>(vetting.reached ? 1 : 0)};
    delivery.onEntry(&entry, &out, delivery.user);
}

} // namespace

extern "C" {

tevrin_result tevrin_find_wait_loops(const uint8_t* rom, size_t size, const tevrin_code_map* map,
    tevrin_vetted_fn on_entry, void* user)
{
    // A code map is accepted only if it was built for data of exactly this size.
    if ((rom == nullptr && size > 0) || (map != nullptr && map->map.size != size))
        return TEVRIN_INVALID_ARGUMENT;
    // With no callback or no data there is nothing to report, so the search is skipped and the
    // call still succeeds.
    if (on_entry == nullptr || size == 0)
        return TEVRIN_COMPLETE;
    WaitLoopDelivery delivery = {rom, on_entry, user};
    tevrin::waits::findWaitLoops(rom, size, map != nullptr ? &map->map : nullptr, deliverWaitLoop, &delivery);
    return TEVRIN_COMPLETE;
}

} // extern "C"
