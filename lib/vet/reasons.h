// SPDX-License-Identifier: MIT
#ifndef TEVRIN_VET_REASONS_H
#define TEVRIN_VET_REASONS_H

// Why vetting says what it says: one code per reason, numbered as the C API
// numbers them (tevrin_reason), and the text of each.

#include <cstdint>

namespace tevrin::vet {

// Append only: the numbers are part of the C API.
enum class Reason : std::uint8_t {
    PollsSoundPorts,
    PollsVblankFlag,
    InsideInstruction,
    StopsBeforeBranch,
    ForwardTaken,
    ForwardSkipped,
    AccessTooFarBack,
    TargetBeforeData,
    TargetNotInstruction,
    InnerTargetNotInstruction,
    InnerBranchBack,
    WidthsChange,
    NeverEnds,
    NoPortRead,
    NoFlagRead,
    WritesUnderOtherWidths,
    MissesAccess,
    Immediate,
    LoopStores,
    LoopChangesMemory,
    LoopUsesStack,
    LoopCalls,
    LoopJumps,
    LoopReturns,
    LoopStops,
    LoopComputes,
    PollsSoundPortsUnreached,
    PollsVblankFlagUnreached,
    InsideReachedInstruction,
    // The wait-loop finder's.
    Polls4210,
    Polls4211,
    Polls4212,
    PollsJoypads,
    PollsRam,
    WaitsForInterrupt,
    NotReached,
    PollsSoundPortsForFixes,
    PollsCoprocessor,
    ReadMovesSomething,
    EndsByItsOwnRead,
};

inline constexpr int kReasonCount = static_cast<int>(Reason::EndsByItsOwnRead) + 1;

// The text of each reason, in plain words; static.
const char* reasonText(Reason reason);

} // namespace tevrin::vet

#endif // TEVRIN_VET_REASONS_H
