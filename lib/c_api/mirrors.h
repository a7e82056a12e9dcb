// SPDX-License-Identifier: MIT
#ifndef TEVRIN_C_API_MIRRORS_H
#define TEVRIN_C_API_MIRRORS_H

// What the C API's files share: the checks that the library's own types
// mirror the C API's, and the structs behind its opaque handles. The C API
// links like C: no exceptions, no RTTI, nothing from the C++ runtime; it
// allocates with malloc alone.

#include "tevrin.h"

#include "lib/cpu/decoder.h"
#include "lib/scan/scan_core.h"
#include "lib/trace/code_map.h"
#include "lib/vet/history.h"
#include "lib/vet/reasons.h"
#include "lib/vet/vetting.h"

static_assert(static_cast<int>(tevrin::core::ScanKind::Fixes) == TEVRIN_FIXES, "ScanKind mirrors tevrin_kind");
static_assert(static_cast<int>(tevrin::core::ScanKind::SpeedHacks) == TEVRIN_SPEED_HACKS, "ScanKind mirrors tevrin_kind");
static_assert(static_cast<int>(tevrin::core::ScanEnd::InvalidArgument) == TEVRIN_INVALID_ARGUMENT, "ScanEnd mirrors tevrin_result");
static_assert(static_cast<int>(tevrin::core::ScanEnd::Complete) == TEVRIN_COMPLETE, "ScanEnd mirrors tevrin_result");
static_assert(static_cast<int>(tevrin::core::ScanEnd::BranchCutShort) == TEVRIN_BRANCH_CUT_SHORT, "ScanEnd mirrors tevrin_result");
static_assert(static_cast<int>(tevrin::vet::Verdict::Data) == TEVRIN_VERDICT_DATA, "Verdict mirrors tevrin_verdict");
static_assert(static_cast<int>(tevrin::vet::Verdict::Code) == TEVRIN_VERDICT_CODE, "Verdict mirrors tevrin_verdict");
static_assert(static_cast<int>(tevrin::vet::Verdict::Loop) == TEVRIN_VERDICT_LOOP, "Verdict mirrors tevrin_verdict");
static_assert(static_cast<int>(tevrin::trace::RomMap::Unknown) == TEVRIN_MAP_UNKNOWN, "RomMap mirrors tevrin_map");
static_assert(static_cast<int>(tevrin::trace::RomMap::LoRom) == TEVRIN_MAP_LOROM, "RomMap mirrors tevrin_map");
static_assert(static_cast<int>(tevrin::trace::RomMap::HiRom) == TEVRIN_MAP_HIROM, "RomMap mirrors tevrin_map");
static_assert(static_cast<int>(tevrin::trace::RomMap::ExHiRom) == TEVRIN_MAP_EXHIROM, "RomMap mirrors tevrin_map");
static_assert(tevrin::vet::kLookBehind == TEVRIN_VETTING_LOOK_BEHIND, "the look-behind the header promises");
static_assert(sizeof(tevrin_kind) == sizeof(int) && sizeof(tevrin_result) == sizeof(int) &&
        sizeof(tevrin_verdict) == sizeof(int) && sizeof(tevrin_reason) == sizeof(int) &&
        sizeof(tevrin_map) == sizeof(int),
    "every enum of the C API is as wide as int");
static_assert(tevrin::cpu::kFlagM == TEVRIN_FLAG_M && tevrin::cpu::kFlagX == TEVRIN_FLAG_X, "the flags' bits");
static_assert(tevrin::trace::kCode == TEVRIN_CODE && tevrin::trace::kJumpTarget == TEVRIN_JUMP_TARGET &&
        tevrin::trace::kSubEntry == TEVRIN_SUB_ENTRY && tevrin::trace::kAccumulator8 == TEVRIN_FLAG_M &&
        tevrin::trace::kIndex8 == TEVRIN_FLAG_X,
    "the code map's bits");
static_assert(tevrin::trace::kLargestTraced == TEVRIN_TRACE_LIMIT, "the largest image traced");
static_assert(tevrin::trace::kTitleSize == TEVRIN_TITLE_SIZE, "room for the title");
static_assert(tevrin::cpu::kMaxTextLength < sizeof(tevrin_instruction::text), "room for every instruction's text");

struct tevrin_scanner {
    tevrin::core::ScanCore core;
    tevrin::vet::History history; // the bytes before the piece being fed, for vetting
    bool spoiled; // a feed had no bytes for its size, so every later offset would be wrong
};

struct tevrin_code_map {
    tevrin::trace::CodeMap map;
    tevrin_trace_summary summary;
};

namespace tevrin::api {

inline tevrin_entry toC(const core::PatchEntry& entry)
{
    return {entry.romOffset, entry.length, {entry.bytes[0], entry.bytes[1]}};
}

inline bool isKind(tevrin_kind kind)
{
    return kind == TEVRIN_FIXES || kind == TEVRIN_SPEED_HACKS;
}

} // namespace tevrin::api

#endif // TEVRIN_C_API_MIRRORS_H
