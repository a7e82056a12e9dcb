// The C API over the scan core. Nothing here throws and nothing but
// tevrin_scanner_new allocates.

#include "tevrin.h"

#include <new>

#include "scan/scan_core.h"

// The API converts between these enums by casting, so equal values are required; a renumbering
// stops the build.
static_assert(static_cast<int>(tevrin::ScanKind::Fixes) == TEVRIN_FIXES, "ScanKind mirrors tevrin_kind");
static_assert(static_cast<int>(tevrin::ScanKind::SpeedHacks) == TEVRIN_SPEED_HACKS, "ScanKind mirrors tevrin_kind");
static_assert(static_cast<int>(tevrin::ScanEnd::InvalidArgument) == TEVRIN_INVALID_ARGUMENT, "ScanEnd mirrors tevrin_result");
static_assert(static_cast<int>(tevrin::ScanEnd::Complete) == TEVRIN_COMPLETE, "ScanEnd mirrors tevrin_result");
static_assert(static_cast<int>(tevrin::ScanEnd::BranchCutShort) == TEVRIN_BRANCH_CUT_SHORT, "ScanEnd mirrors tevrin_result");

struct tevrin_scanner {
    tevrin::ScanCore core;
    bool spoiled; // a feed had no bytes for its size, so every later offset would be wrong
};

namespace {

// Carries the C callback and its user pointer through the core's single context argument.
struct Delivery {
    tevrin_entry_fn onEntry;
    void* user;
};

void deliver(void* context, const tevrin::PatchEntry& entry)
{
    const Delivery& delivery = *static_cast<const Delivery*>(context);
    // A null callback is allowed: entries are found and dropped.
    if (delivery.onEntry == nullptr)
        return;
    // The entry handed to the callback lives only for the duration of that call.
    const tevrin_entry out = {entry.romOffset, entry.length, {entry.bytes[0], entry.bytes[1]}};
    delivery.onEntry(&out, delivery.user);
}

bool isKind(tevrin_kind kind)
{
    return kind == TEVRIN_FIXES || kind == TEVRIN_SPEED_HACKS;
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
    // A null pointer with size zero counts as empty data, and the scan still ends through finish.
    if ((rom == nullptr && size > 0) || !isKind(kind))
        return TEVRIN_INVALID_ARGUMENT;
    tevrin::ScanCore core(static_cast<tevrin::ScanKind>(kind), range);
    Delivery delivery = {on_entry, user};
    if (size > 0)
        core.feed(rom, size, deliver, &delivery);
    return static_cast<tevrin_result>(core.finish());
}

tevrin_scanner* tevrin_scanner_new(tevrin_kind kind, int32_t range)
{
    if (!isKind(kind))
        return nullptr;
    // A failed allocation returns nullptr, the same as a bad kind.
    return new (std::nothrow) tevrin_scanner{tevrin::ScanCore(static_cast<tevrin::ScanKind>(kind), range), false};
}

void tevrin_scanner_feed(tevrin_scanner* scanner, const uint8_t* bytes, size_t size, tevrin_entry_fn on_entry,
    void* user)
{
    // Once spoiled, feeds are ignored until finish reports the failure.
    if (scanner == nullptr || scanner->spoiled || size == 0)
        return;
    if (bytes == nullptr) {
        scanner->spoiled = true;
        return;
    }
    Delivery delivery = {on_entry, user};
    scanner->core.feed(bytes, size, deliver, &delivery);
}

// Nothing is delivered at the end, so the callback and its pointer go unused.
tevrin_result tevrin_scanner_finish(tevrin_scanner* scanner, tevrin_entry_fn, void*)
{
    if (scanner == nullptr)
        return TEVRIN_INVALID_ARGUMENT;
    // Finishing resets the core even when spoiled; clearing the flag then lets the handle start a
    // new scan.
    const tevrin::ScanEnd end = scanner->core.finish();
    if (scanner->spoiled) {
        scanner->spoiled = false;
        return TEVRIN_INVALID_ARGUMENT;
    }
    return static_cast<tevrin_result>(end);
}

void tevrin_scanner_free(tevrin_scanner* scanner)
{
    // Deleting nullptr does nothing, so freeing a null handle is allowed.
    delete scanner;
}

} // extern "C"
