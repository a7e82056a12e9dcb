// SPDX-License-Identifier: MIT
// The reasons vetting gives, as codes and texts.

#include "lib/c_api/mirrors.h"

namespace {

// Reason mirrors tevrin_reason, member for member.
constexpr bool reasonsMirror()
{
    using tevrin::vet::Reason;
    // Each pair puts an internal Reason beside its C counterpart; constexpr lets the check below
    // run entirely at compile time.
    constexpr struct {
        Reason internal;
        tevrin_reason api;
    } kPairs[] = {
        {Reason::PollsSoundPorts, TEVRIN_REASON_POLLS_SOUND_PORTS},
        {Reason::PollsVblankFlag, TEVRIN_REASON_POLLS_VBLANK_FLAG},
        {Reason::InsideInstruction, TEVRIN_REASON_INSIDE_INSTRUCTION},
        {Reason::StopsBeforeBranch, TEVRIN_REASON_STOPS_BEFORE_BRANCH},
        {Reason::ForwardTaken, TEVRIN_REASON_FORWARD_TAKEN},
        {Reason::ForwardSkipped, TEVRIN_REASON_FORWARD_SKIPPED},
        {Reason::AccessTooFarBack, TEVRIN_REASON_ACCESS_TOO_FAR_BACK},
        {Reason::TargetBeforeData, TEVRIN_REASON_TARGET_BEFORE_DATA},
        {Reason::TargetNotInstruction, TEVRIN_REASON_TARGET_NOT_INSTRUCTION},
        {Reason::InnerTargetNotInstruction, TEVRIN_REASON_INNER_TARGET_NOT_INSTRUCTION},
        {Reason::InnerBranchBack, TEVRIN_REASON_INNER_BRANCH_BACK},
        {Reason::WidthsChange, TEVRIN_REASON_WIDTHS_CHANGE},
        {Reason::NeverEnds, TEVRIN_REASON_NEVER_ENDS},
        {Reason::NoPortRead, TEVRIN_REASON_NO_PORT_READ},
        {Reason::NoFlagRead, TEVRIN_REASON_NO_FLAG_READ},
        {Reason::WritesUnderOtherWidths, TEVRIN_REASON_WRITES_UNDER_OTHER_WIDTHS},
        {Reason::MissesAccess, TEVRIN_REASON_MISSES_ACCESS},
        {Reason::Immediate, TEVRIN_REASON_IMMEDIATE},
        {Reason::LoopStores, TEVRIN_REASON_LOOP_STORES},
        {Reason::LoopChangesMemory, TEVRIN_REASON_LOOP_CHANGES_MEMORY},
        {Reason::LoopUsesStack, TEVRIN_REASON_LOOP_USES_STACK},
        {Reason::LoopCalls, TEVRIN_REASON_LOOP_CALLS},
        {Reason::LoopJumps, TEVRIN_REASON_LOOP_JUMPS},
        {Reason::LoopReturns, TEVRIN_REASON_LOOP_RETURNS},
        {Reason::LoopStops, TEVRIN_REASON_LOOP_STOPS},
        {Reason::LoopComputes, TEVRIN_REASON_LOOP_COMPUTES},
        {Reason::PollsSoundPortsUnreached, TEVRIN_REASON_POLLS_SOUND_PORTS_UNREACHED},
        {Reason::PollsVblankFlagUnreached, TEVRIN_REASON_POLLS_VBLANK_FLAG_UNREACHED},
        {Reason::InsideReachedInstruction, TEVRIN_REASON_INSIDE_REACHED_INSTRUCTION},
        {Reason::Polls4210, TEVRIN_REASON_POLLS_4210},
        {Reason::Polls4211, TEVRIN_REASON_POLLS_4211},
        {Reason::Polls4212, TEVRIN_REASON_POLLS_4212},
        {Reason::PollsJoypads, TEVRIN_REASON_POLLS_JOYPADS},
        {Reason::PollsRam, TEVRIN_REASON_POLLS_RAM},
        {Reason::WaitsForInterrupt, TEVRIN_REASON_WAITS_FOR_INTERRUPT},
        {Reason::NotReached, TEVRIN_REASON_NOT_REACHED},
        {Reason::PollsSoundPortsForFixes, TEVRIN_REASON_POLLS_SOUND_PORTS_FOR_FIXES},
        {Reason::PollsCoprocessor, TEVRIN_REASON_POLLS_COPROCESSOR},
        {Reason::ReadMovesSomething, TEVRIN_REASON_READ_MOVES_SOMETHING},
        {Reason::EndsByItsOwnRead, TEVRIN_REASON_ENDS_BY_ITS_OWN_READ},
    };
    // Each pair must match in value and equal its position, so the C enum runs 0, 1, 2 and so on
    // without gaps: the fourth pair must be 3, and a reason inserted mid-list without renumbering
    // fails.
    int count = 0;
    for (const auto& pair : kPairs) {
        if (static_cast<int>(pair.internal) != static_cast<int>(pair.api) || static_cast<int>(pair.api) != count)
            return false;
        ++count;
    }
    // With no gaps, this count check makes 0 up to kReasonCount cover exactly the listed reasons;
    // a reason added on one side only fails the build.
    return count == tevrin::vet::kReasonCount;
}
// Fails the build when the C enum and Reason drift apart, before any cast between them can
// mislabel a reason.
static_assert(reasonsMirror(), "Reason mirrors tevrin_reason");

} // namespace

extern "C" {

const char* tevrin_reason_text(tevrin_reason reason)
{
    // Widened to a plain integer because a C caller may put any int in the enum; the range test
    // then relies on the gap-free numbering checked above.
    const long long code = reason;
    if (code < 0 || code >= tevrin::vet::kReasonCount)
        return "unknown reason";
    return tevrin::vet::reasonText(static_cast<tevrin::vet::Reason>(code));
}

} // extern "C"
