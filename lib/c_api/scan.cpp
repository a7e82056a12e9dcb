// SPDX-License-Identifier: MIT
// The scans: in one call or streamed, plain, vetted, or vetted with a code
// map. Only tevrin_scanner_new allocates.

#include <cstdlib>
#include <new> // placement new only, which is inline
#include <type_traits>

#include "lib/c_api/mirrors.h"

namespace {

using tevrin::api::isKind;
using tevrin::api::toC;

// Carries the caller's callback and user pointer through the core's void* context; deliver casts
// the context back, so the context handed to feed must point to a Delivery.
struct Delivery {
    tevrin_entry_fn onEntry;
    void* user;
};

// The third argument, the access offset, is ignored here. The entry is converted into a local
// tevrin_entry, so the pointer the callback gets is only valid during the call.
void deliver(void* context, const tevrin::core::PatchEntry& entry, std::uint64_t)
{
    const Delivery& delivery = *static_cast<const Delivery*>(context);
    // A null callback drops the entries, but the scan still runs to the end and its result is
    // still returned.
    if (delivery.onEntry == nullptr)
        return;
    const tevrin_entry out = toC(entry);
    delivery.onEntry(&out, delivery.user);
}

// Entries to vet, from data whose bytes before the span being fed are either
// in memory (one call) or in the scanner's history (streaming).
struct VettedDelivery {
    // Passed to vetEntry, which vets each entry under the rules of this scan kind.
    tevrin::core::ScanKind kind;
    const std::uint8_t* span;
    // Offset of span[0] in the whole data: 0 for a one-call scan, and the scanner's offset before
    // the feed when streaming, so span[romOffset - spanFirst] is the byte at romOffset.
    std::uint64_t spanFirst;
    const tevrin::vet::History* history; // nullptr: the span is all the data, from offset 0
    const tevrin::trace::CodeMap* traced; // nullptr: no code map
    tevrin_vetted_fn onEntry;
    void* user;
};

void deliverVetted(void* context, const tevrin::core::PatchEntry& entry, std::uint64_t accessOffset)
{
    const VettedDelivery& delivery = *static_cast<const VettedDelivery*>(context);
    if (delivery.onEntry == nullptr)
        return;
    // A stack buffer handed to viewFor; whatever the view points to in it lasts only until this
    // function returns, and so does the vetting given to the callback.
    std::uint8_t scratch[tevrin::vet::History::kViewSize];
    // With no history the whole data is in span, so the view starts at offset 0 and reaches
    // romOffset + 2, the end of a two-byte entry.
    const tevrin::vet::RomView view = delivery.history != nullptr
        ? delivery.history->viewFor(entry.romOffset, delivery.span, delivery.spanFirst, scratch)
        : tevrin::vet::RomView{delivery.span, 0, static_cast<std::size_t>(entry.romOffset + 2)};
    const tevrin::vet::Vetting vetting =
        tevrin::vet::vetEntry(delivery.kind, view, entry.romOffset, accessOffset, delivery.traced);
    const tevrin_entry out = toC(entry);
    // The decoded-bytes pointer turns the absolute offset decodedFrom into a place in the view by
    // taking off view.first. The count runs from decodedFrom to romOffset + 2, so an entry at
    // 0x1000 decoded from 0x0FF8 gives 10 bytes.
    const tevrin_vetting outVetting = {static_cast<tevrin_verdict>(vetting.verdict),
        tevrin::vet::reasonText(vetting.reason), vetting.accessOffset, vetting.loopOffset,
        static_cast<tevrin_reason>(vetting.reason), vetting.flags, view.bytes + (vetting.decodedFrom - view.first),
        vetting.decodedFrom, static_cast<uint32_t>(entry.romOffset + 2 - vetting.decodedFrom),
        static_cast<uint8_t>(vetting.reached ? 1 : 0)};
    delivery.onEntry(&out, &outVetting, delivery.user);
}

// Takes the next piece into a scanner, with the sink and context given.
tevrin_result feedScanner(tevrin_scanner* scanner, const uint8_t* bytes, size_t size, tevrin::core::EntrySink sink,
    void* context)
{
    if (scanner == nullptr)
        return TEVRIN_INVALID_ARGUMENT;
    // Null bytes with a nonzero size spoil the scanner: the piece cannot be skipped without
    // shifting every later offset, so all feeds are refused until finish clears the flag.
    if (size > 0 && bytes == nullptr)
        scanner->spoiled = true;
    if (scanner->spoiled)
        return TEVRIN_INVALID_ARGUMENT; // these bytes are not taken: every later offset would be wrong
    // An empty piece changes nothing and still reports TEVRIN_COMPLETE.
    if (size > 0) {
        // The core is fed before the history takes the piece, so while the sink runs the history
        // holds only earlier pieces, and the current one is reached through span and spanFirst.
        scanner->core.feed(bytes, size, sink, context);
        scanner->history.append(bytes, size);
    }
    return TEVRIN_COMPLETE;
}

} // namespace

extern "C" {

const char* tevrin_version(void)
{
    return TEVRIN_VERSION_STRING;
}

tevrin_result tevrin_scan(const uint8_t* rom, size_t size, tevrin_kind kind, int32_t range, tevrin_entry_fn on_entry,
    void* user)
{
    // A null rom is allowed only with size 0, which scans nothing.
    if ((rom == nullptr && size > 0) || !isKind(kind))
        return TEVRIN_INVALID_ARGUMENT;
    tevrin::core::ScanCore core(static_cast<tevrin::core::ScanKind>(kind), range);
    Delivery delivery = {on_entry, user};
    if (size > 0)
        core.feed(rom, size, deliver, &delivery);
    // The ScanEnd values equal those of tevrin_result, so the cast keeps the meaning.
    // BranchCutShort means the data ended right after a branch opcode, before its displacement.
    return static_cast<tevrin_result>(core.finish());
}

tevrin_result tevrin_scan_traced(const uint8_t* rom, size_t size, tevrin_kind kind, int32_t range,
    const tevrin_code_map* map, tevrin_vetted_fn on_entry, void* user)
{
    // A code map is accepted only if it was built for data of exactly this size.
    if ((rom == nullptr && size > 0) || !isKind(kind) || (map != nullptr && map->map.size != size))
        return TEVRIN_INVALID_ARGUMENT;
    tevrin::core::ScanCore core(static_cast<tevrin::core::ScanKind>(kind), range);
    // spanFirst is 0 and there is no history: the whole ROM is in memory, so views are built
    // straight from rom.
    VettedDelivery delivery = {static_cast<tevrin::core::ScanKind>(kind), rom, 0, nullptr,
        map != nullptr ? &map->map : nullptr, on_entry, user};
    if (size > 0)
        core.feed(rom, size, deliverVetted, &delivery);
    return static_cast<tevrin_result>(core.finish());
}

tevrin_result tevrin_scan_vetted(const uint8_t* rom, size_t size, tevrin_kind kind, int32_t range,
    tevrin_vetted_fn on_entry, void* user)
{
    return tevrin_scan_traced(rom, size, kind, range, nullptr, on_entry, user);
}

tevrin_scanner* tevrin_scanner_new(tevrin_kind kind, int32_t range)
{
    if (!isKind(kind))
        return nullptr;
    // Allocated with malloc and built with placement new. tevrin_scanner_free relies on the type
    // being trivially destructible, so free alone releases it.
    void* memory = std::malloc(sizeof(tevrin_scanner));
    if (memory == nullptr)
        return nullptr;
    // A fresh core for this kind and range, an empty history and no spoil.
    return new (memory)
        tevrin_scanner{tevrin::core::ScanCore(static_cast<tevrin::core::ScanKind>(kind), range), {}, false};
}

tevrin_result tevrin_scanner_feed(tevrin_scanner* scanner, const uint8_t* bytes, size_t size, tevrin_entry_fn on_entry,
    void* user)
{
    Delivery delivery = {on_entry, user};
    return feedScanner(scanner, bytes, size, deliver, &delivery);
}

tevrin_result tevrin_scanner_feed_vetted(tevrin_scanner* scanner, const uint8_t* bytes, size_t size,
    tevrin_vetted_fn on_entry, void* user)
{
    // Checked here as well as in feedScanner, because the delivery below reads the scanner's core
    // first.
    if (scanner == nullptr)
        return TEVRIN_INVALID_ARGUMENT;
    VettedDelivery delivery = {
        scanner->core.kind(), bytes, scanner->core.offset(), &scanner->history, nullptr, on_entry, user};
    return feedScanner(scanner, bytes, size, deliverVetted, &delivery);
}

tevrin_result tevrin_scanner_finish(tevrin_scanner* scanner)
{
    if (scanner == nullptr)
        return TEVRIN_INVALID_ARGUMENT;
    // finish puts the core back in a fresh state of the same kind and range, and the history is
    // cleared even when the scanner is spoiled. The scanner can then take new data at once.
    const tevrin::core::ScanEnd end = scanner->core.finish();
    scanner->history.reset();
    // A spoiled run reports TEVRIN_INVALID_ARGUMENT in place of the core's result, and the flag is
    // cleared for the next run.
    if (scanner->spoiled) {
        scanner->spoiled = false;
        return TEVRIN_INVALID_ARGUMENT;
    }
    return static_cast<tevrin_result>(end);
}

void tevrin_scanner_free(tevrin_scanner* scanner)
{
    static_assert(std::is_trivially_destructible_v<tevrin_scanner>, "freeing is all it takes");
    // free of a null pointer does nothing, so a null scanner is accepted.
    std::free(scanner);
}

} // extern "C"
