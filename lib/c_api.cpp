// SPDX-License-Identifier: MIT
// The C API over the scan core and the vetting rules. It links like C: no
// exceptions, no RTTI, nothing from the C++ runtime; only tevrin_scanner_new
// allocates, with malloc.

#include "tevrin.h"

#include <cstdlib>
#include <new> // placement new only, which is inline
#include <type_traits>

#include "lib/cpu/decoder.h"
#include "lib/scan/scan_core.h"
#include "lib/vet/history.h"
#include "lib/vet/instruction_effects.h"
#include "lib/vet/reasons.h"
#include "lib/vet/vetting.h"

// The conversions below between the library's enums and the C API's are plain casts, so each pair
// must agree in value; a renumbered member on either side fails the build here instead of
// mislabelling results.
static_assert(static_cast<int>(tevrin::core::ScanKind::Fixes) == TEVRIN_FIXES, "ScanKind mirrors tevrin_kind");
static_assert(static_cast<int>(tevrin::core::ScanKind::SpeedHacks) == TEVRIN_SPEED_HACKS, "ScanKind mirrors tevrin_kind");
static_assert(static_cast<int>(tevrin::core::ScanEnd::InvalidArgument) == TEVRIN_INVALID_ARGUMENT, "ScanEnd mirrors tevrin_result");
static_assert(static_cast<int>(tevrin::core::ScanEnd::Complete) == TEVRIN_COMPLETE, "ScanEnd mirrors tevrin_result");
static_assert(static_cast<int>(tevrin::core::ScanEnd::BranchCutShort) == TEVRIN_BRANCH_CUT_SHORT, "ScanEnd mirrors tevrin_result");
// deliverVetted passes each verdict across by cast, so the three values must match.
static_assert(static_cast<int>(tevrin::vet::Verdict::Data) == TEVRIN_VERDICT_DATA, "Verdict mirrors tevrin_verdict");
static_assert(static_cast<int>(tevrin::vet::Verdict::Code) == TEVRIN_VERDICT_CODE, "Verdict mirrors tevrin_verdict");
static_assert(static_cast<int>(tevrin::vet::Verdict::Loop) == TEVRIN_VERDICT_LOOP, "Verdict mirrors tevrin_verdict");
// Callers size their kept bytes by the header's look-behind, so it must equal the one vetting
// reads.
static_assert(tevrin::vet::kLookBehind == TEVRIN_VETTING_LOOK_BEHIND, "the look-behind the header promises");
// These enums sit as fields in the C structs, so their width must not depend on how a compiler
// sizes enums.
static_assert(sizeof(tevrin_kind) == sizeof(int) && sizeof(tevrin_result) == sizeof(int) &&
        sizeof(tevrin_verdict) == sizeof(int) && sizeof(tevrin_reason) == sizeof(int),
    "every enum of the C API is as wide as int");
// Flags pass between the decoder, vetting and the C structs untouched, so the bits must be the
// same.
static_assert(tevrin::cpu::kFlagM == TEVRIN_FLAG_M && tevrin::cpu::kFlagX == TEVRIN_FLAG_X, "the flags' bits");
// Strictly less: the longest instruction text fits with at least one byte of the fixed array to
// spare.
static_assert(tevrin::cpu::kMaxTextLength < sizeof(tevrin_instruction::text), "room for every instruction's text");

namespace {

// Reason mirrors tevrin_reason, member for member.
constexpr bool reasonsMirror()
{
    using tevrin::vet::Reason;
    // Each pair puts an internal member beside its C counterpart; constexpr lets the loop below
    // run at compile time.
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
    };
    // Each pair must match in value and also equal its position, so the C enum runs 0, 1, 2 and so
    // on without gaps; the third pair, for example, must be 2.
    int count = 0;
    for (const auto& pair : kPairs) {
        if (static_cast<int>(pair.internal) != static_cast<int>(pair.api) || static_cast<int>(pair.api) != count)
            return false;
        ++count;
    }
    // With no gaps, this count check makes the range test in tevrin_reason_text, 0 up to
    // kReasonCount, cover exactly the listed reasons; a reason added on one side only fails the
    // build.
    return count == tevrin::vet::kReasonCount;
}
static_assert(reasonsMirror(), "Reason mirrors tevrin_reason");

} // namespace

// One malloc'd block holds all a streaming scan keeps between feeds; tevrin_scanner_free releases
// it with free alone.
struct tevrin_scanner {
    tevrin::core::ScanCore core;
    tevrin::vet::History history; // the bytes before the piece being fed, for vetting
    // Once set, it stays set, and every feed is refused, until tevrin_scanner_finish reports it
    // and clears it.
    bool spoiled; // a feed had no bytes for its size, so every later offset would be wrong
};

namespace {

// Copies field by field into the C struct.
tevrin_entry toC(const tevrin::core::PatchEntry& entry)
{
    return {entry.romOffset, entry.length, {entry.bytes[0], entry.bytes[1]}};
}

// The C callback and its user pointer, carried to deliver through ScanCore's void* context.
struct Delivery {
    tevrin_entry_fn onEntry;
    void* user;
};

// The access offset is ignored here; only vetting uses it.
void deliver(void* context, const tevrin::core::PatchEntry& entry, std::uint64_t)
{
    const Delivery& delivery = *static_cast<const Delivery*>(context);
    // A null callback drops every entry, so a scan can run just for how it ends, as scan.h's
    // nullptr overload does.
    if (delivery.onEntry == nullptr)
        return;
    // out lives on this stack frame, so the pointer the callback gets is valid only during the
    // call.
    const tevrin_entry out = toC(entry);
    delivery.onEntry(&out, delivery.user);
}

// Entries to vet, from data whose bytes before the span being fed are either
// in memory (one call) or in the scanner's history (streaming).
struct VettedDelivery {
    tevrin::core::ScanKind kind;
    const std::uint8_t* span;
    // ROM offset of span[0]: 0 for a one-call scan, the core's offset before the feed when
    // streaming.
    std::uint64_t spanFirst;
    const tevrin::vet::History* history; // nullptr: the span is all the data, from offset 0
    tevrin_vetted_fn onEntry;
    void* user;
};

void deliverVetted(void* context, const tevrin::core::PatchEntry& entry, std::uint64_t accessOffset)
{
    const VettedDelivery& delivery = *static_cast<const VettedDelivery*>(context);
    if (delivery.onEntry == nullptr)
        return;
    // Room handed to viewFor for the view's bytes; the view, and the code pointer derived from it,
    // last only until this function returns.
    std::uint8_t scratch[tevrin::vet::History::kViewSize];
    // One call: the view is the data from offset 0 through the branch's two bytes, so an entry at
    // romOffset 100 gives a 102-byte view and vetting never sees past the displacement.
    const tevrin::vet::RomView view = delivery.history != nullptr
        ? delivery.history->viewFor(entry.romOffset, delivery.span, delivery.spanFirst, scratch)
        : tevrin::vet::RomView{delivery.span, 0, static_cast<std::size_t>(entry.romOffset + 2)};
    const tevrin::vet::Vetting vetting = tevrin::vet::vetEntry(delivery.kind, view, entry.romOffset, accessOffset);
    const tevrin_entry out = toC(entry);
    // code indexes the view at decodedFrom minus view.first; codeSize runs from decodedFrom
    // through romOffset + 1, so decodedFrom 90 and romOffset 100 give 12 bytes.
    const tevrin_vetting outVetting = {static_cast<tevrin_verdict>(vetting.verdict),
        tevrin::vet::reasonText(vetting.reason), vetting.accessOffset, vetting.loopOffset,
        static_cast<tevrin_reason>(vetting.reason), vetting.flags, view.bytes + (vetting.decodedFrom - view.first),
        vetting.decodedFrom, static_cast<uint32_t>(entry.romOffset + 2 - vetting.decodedFrom)};
    delivery.onEntry(&out, &outVetting, delivery.user);
}

// A C caller can pass any int in the enum; only the two listed values start a scan.
bool isKind(tevrin_kind kind)
{
    return kind == TEVRIN_FIXES || kind == TEVRIN_SPEED_HACKS;
}

// Takes the next piece into a scanner, with the sink and context given.
tevrin_result feedScanner(tevrin_scanner* scanner, const uint8_t* bytes, size_t size, tevrin::core::EntrySink sink,
    void* context)
{
    if (scanner == nullptr)
        return TEVRIN_INVALID_ARGUMENT;
    // Skipping the piece would shift every later offset, so the scanner is marked and this and
    // every later feed are refused until finish.
    if (size > 0 && bytes == nullptr)
        scanner->spoiled = true;
    if (scanner->spoiled)
        return TEVRIN_INVALID_ARGUMENT; // these bytes are not taken: every later offset would be wrong
    // Size 0 takes nothing and returns Complete, even with null bytes.
    if (size > 0) {
        // The core is fed before the history grows, so while this piece's entries are vetted the
        // history holds only the bytes before it, which spanFirst assumes.
        scanner->core.feed(bytes, size, sink, context);
        scanner->history.append(bytes, size);
    }
    return TEVRIN_COMPLETE;
}

} // namespace

extern "C" {

// The string is fixed at build time; callers never free it.
const char* tevrin_version(void)
{
    return TEVRIN_VERSION_STRING;
}

const char* tevrin_reason_text(tevrin_reason reason)
{
    // Compared as a plain integer because the enum may hold any int a C caller passed.
    const long long code = reason;
    if (code < 0 || code >= tevrin::vet::kReasonCount)
        return "unknown reason";
    return tevrin::vet::reasonText(static_cast<tevrin::vet::Reason>(code));
}

// One-call scan: the core lives on the stack, so nothing is allocated; size 0 with null rom is
// accepted and goes straight to finish.
tevrin_result tevrin_scan(const uint8_t* rom, size_t size, tevrin_kind kind, int32_t range, tevrin_entry_fn on_entry,
    void* user)
{
    if ((rom == nullptr && size > 0) || !isKind(kind))
        return TEVRIN_INVALID_ARGUMENT;
    tevrin::core::ScanCore core(static_cast<tevrin::core::ScanKind>(kind), range);
    Delivery delivery = {on_entry, user};
    if (size > 0)
        core.feed(rom, size, deliver, &delivery);
    // finish decides how the scan ended, such as a branch opcode in the last byte.
    return static_cast<tevrin_result>(core.finish());
}

tevrin_result tevrin_scan_vetted(const uint8_t* rom, size_t size, tevrin_kind kind, int32_t range,
    tevrin_vetted_fn on_entry, void* user)
{
    if ((rom == nullptr && size > 0) || !isKind(kind))
        return TEVRIN_INVALID_ARGUMENT;
    tevrin::core::ScanCore core(static_cast<tevrin::core::ScanKind>(kind), range);
    // history is null: the whole data is in memory from offset 0, so views come straight from rom.
    VettedDelivery delivery = {static_cast<tevrin::core::ScanKind>(kind), rom, 0, nullptr, on_entry, user};
    if (size > 0)
        core.feed(rom, size, deliverVetted, &delivery);
    return static_cast<tevrin_result>(core.finish());
}

// Returns null for an unknown kind or when malloc fails; the C++ Scanner's bool test reports both
// as a failed start.
tevrin_scanner* tevrin_scanner_new(tevrin_kind kind, int32_t range)
{
    if (!isKind(kind))
        return nullptr;
    void* memory = std::malloc(sizeof(tevrin_scanner));
    if (memory == nullptr)
        return nullptr;
    // Placement new builds the struct in the malloc'd block; the history starts empty and spoiled
    // false.
    return new (memory)
        tevrin_scanner{tevrin::core::ScanCore(static_cast<tevrin::core::ScanKind>(kind), range), {}, false};
}

tevrin_result tevrin_scanner_feed(tevrin_scanner* scanner, const uint8_t* bytes, size_t size, tevrin_entry_fn on_entry,
    void* user)
{
    // A null scanner is rejected inside feedScanner.
    Delivery delivery = {on_entry, user};
    return feedScanner(scanner, bytes, size, deliver, &delivery);
}

tevrin_result tevrin_scanner_feed_vetted(tevrin_scanner* scanner, const uint8_t* bytes, size_t size,
    tevrin_vetted_fn on_entry, void* user)
{
    // Checked here as well, since the delivery below reads the scanner before feedScanner runs.
    if (scanner == nullptr)
        return TEVRIN_INVALID_ARGUMENT;
    // The offset is read before the feed, so it is the ROM offset of bytes[0].
    VettedDelivery delivery = {scanner->core.kind(), bytes, scanner->core.offset(), &scanner->history, on_entry, user};
    return feedScanner(scanner, bytes, size, deliverVetted, &delivery);
}

tevrin_result tevrin_scanner_finish(tevrin_scanner* scanner)
{
    if (scanner == nullptr)
        return TEVRIN_INVALID_ARGUMENT;
    // The core and history are reset before spoiled is checked, so even a spoiled scanner is ready
    // for a new scan from offset 0.
    const tevrin::core::ScanEnd end = scanner->core.finish();
    scanner->history.reset();
    if (scanner->spoiled) {
        scanner->spoiled = false;
        // A spoiled scan reports InvalidArgument in place of the core's own ending.
        return TEVRIN_INVALID_ARGUMENT;
    }
    return static_cast<tevrin_result>(end);
}

void tevrin_scanner_free(tevrin_scanner* scanner)
{
    // With no destructor to run, free matches the malloc and placement new in tevrin_scanner_new;
    // free of null does nothing, so a failed or moved-from scanner can be passed.
    static_assert(std::is_trivially_destructible_v<tevrin_scanner>, "freeing is all it takes");
    std::free(scanner);
}

tevrin_result tevrin_decode(const uint8_t* rom, size_t size, uint64_t offset, uint32_t address, uint8_t flags,
    tevrin_instruction* out)
{
    // The offset must lie inside the data; the decoder gets only the bytes from it to the end.
    if (rom == nullptr || out == nullptr || offset >= size)
        return TEVRIN_INVALID_ARGUMENT;
    tevrin::cpu::Instruction instruction;
    if (!tevrin::cpu::decode(rom + offset, static_cast<std::size_t>(size - offset), flags, instruction))
        return TEVRIN_INVALID_ARGUMENT;
    out->length = instruction.length;
    // flags holds the M and X width bits; flags_after gives the widths for the next instruction.
    out->flags_after = tevrin::cpu::flagsAfter(instruction, flags);
    out->traps = tevrin::vet::isTrap(instruction.mnemonic) ? 1 : 0;
    // address is used only to write the instruction's text.
    tevrin::cpu::formatInstruction(instruction, address, out->text);
    return TEVRIN_COMPLETE;
}

} // extern "C"
