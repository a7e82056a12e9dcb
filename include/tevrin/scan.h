// SPDX-License-Identifier: MIT
#ifndef TEVRIN_SCAN_H
#define TEVRIN_SCAN_H

// The C++ layer over the C API in tevrin.h: header-only, C++11 and later, with
// the callback as a template parameter (a lambda, a function, any callable
// taking a PatchEntry). An exception thrown by the callback never crosses the
// C library: it is held, later entries are dropped, and it is rethrown when
// the call returns. Code built without exceptions works the same way.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include <tevrin.h>
#include <tevrin/scan_types.h>

#if defined(__cpp_exceptions) || defined(__EXCEPTIONS) || defined(_CPPUNWIND)
#include <exception>
#define TEVRIN_DETAIL_EXCEPTIONS 1
#endif

#if (__cplusplus >= 202002L || (defined(_MSVC_LANG) && _MSVC_LANG >= 202002L)) && defined(__has_include)
#if __has_include(<span>)
#include <span>
#endif
#endif

namespace tevrin {
namespace detail {

// Turns each C entry into a PatchEntry for the callable. The two builds get
// different names, so that code with and without exceptions can share a program.
#ifdef TEVRIN_DETAIL_EXCEPTIONS
inline namespace with_exceptions {
#else
inline namespace without_exceptions {
#endif

template <typename OnEntry>
class EntryForwarder {
public:
    explicit EntryForwarder(OnEntry& onEntry) : onEntry_(onEntry) {}

    static void call(const tevrin_entry* entry, void* user)
    {
        static_cast<EntryForwarder*>(user)->forward(toPatch(*entry));
    }

    static void callVetted(const tevrin_entry* entry, const tevrin_vetting* vetting, void* user)
    {
        const Vetting out = {static_cast<Verdict>(vetting->verdict), vetting->reason, vetting->access_offset,
            vetting->loop_offset, vetting->reason_code, vetting->loop_flags, vetting->code, vetting->code_offset,
            vetting->code_size};
        static_cast<EntryForwarder*>(user)->forward(toPatch(*entry), out);
    }

    // Rethrows what the callable threw, if anything.
    ScanEnd result(tevrin_result result) const
    {
#ifdef TEVRIN_DETAIL_EXCEPTIONS
        if (failure_)
            std::rethrow_exception(failure_);
#endif
        return static_cast<ScanEnd>(result);
    }

private:
    static PatchEntry toPatch(const tevrin_entry& entry)
    {
        // The length is 1 or 2; saying so spares loops over the bytes false warnings.
        const std::uint8_t length = entry.length == 1 ? 1 : 2;
        const PatchEntry patch = {entry.rom_offset, length, {entry.bytes[0], entry.bytes[1]}};
        return patch;
    }

    template <typename... Args>
    void forward(const Args&... args)
    {
#ifdef TEVRIN_DETAIL_EXCEPTIONS
        if (failure_)
            return;
        try {
            onEntry_(args...);
        } catch (...) {
            failure_ = std::current_exception();
        }
#else
        onEntry_(args...);
#endif
    }

    OnEntry& onEntry_;
#ifdef TEVRIN_DETAIL_EXCEPTIONS
    std::exception_ptr failure_;
#endif
};

} // inline namespace

template <typename OnEntry>
using ForwarderFor = EntryForwarder<typename std::remove_reference<OnEntry>::type>;

} // namespace detail

// Scans ROM data without its 512-byte copier header: ROM offset 0 is data[0].
// Calls onEntry with every PatchEntry the moment it is found, in increasing
// offset order. `range` is how many bytes after the access the branch may lie, less two (see kRecommendedFixRange); any value is safe.
template <typename OnEntry>
ScanEnd scanRom(const std::uint8_t* data, std::size_t size, ScanKind kind, std::int32_t range, OnEntry&& onEntry)
{
    detail::ForwarderFor<OnEntry> forwarder(onEntry);
    return forwarder.result(tevrin_scan(data, size, static_cast<tevrin_kind>(kind), range,
        &detail::ForwarderFor<OnEntry>::call, &forwarder));
}

// Only how the scan ends.
inline ScanEnd scanRom(const std::uint8_t* data, std::size_t size, ScanKind kind, std::int32_t range, std::nullptr_t)
{
    return static_cast<ScanEnd>(tevrin_scan(data, size, static_cast<tevrin_kind>(kind), range, nullptr, nullptr));
}

// scanRom with each entry vetted: onEntry takes a PatchEntry and a Vetting.
// The entries are those of scanRom; apply only those whose verdict is Loop.
template <typename OnEntry>
ScanEnd scanRomVetted(const std::uint8_t* data, std::size_t size, ScanKind kind, std::int32_t range, OnEntry&& onEntry)
{
    detail::ForwarderFor<OnEntry> forwarder(onEntry);
    return forwarder.result(tevrin_scan_vetted(data, size, static_cast<tevrin_kind>(kind), range,
        &detail::ForwarderFor<OnEntry>::callVetted, &forwarder));
}

#ifdef __cpp_lib_span
template <typename OnEntry>
ScanEnd scanRom(std::span<const std::uint8_t> rom, ScanKind kind, std::int32_t range, OnEntry&& onEntry)
{
    return scanRom(rom.data(), rom.size(), kind, range, static_cast<OnEntry&&>(onEntry));
}

template <typename OnEntry>
ScanEnd scanRomVetted(std::span<const std::uint8_t> rom, ScanKind kind, std::int32_t range, OnEntry&& onEntry)
{
    return scanRomVetted(rom.data(), rom.size(), kind, range, static_cast<OnEntry&&>(onEntry));
}
#endif

// The same scan over data that arrives in pieces: feed them in order, then
// finish. The entries are those of scanRom over all the pieces put together.
class Scanner {
public:
    Scanner(ScanKind kind, std::int32_t range) : scanner_(tevrin_scanner_new(static_cast<tevrin_kind>(kind), range)) {}
    ~Scanner() { tevrin_scanner_free(scanner_); }
    Scanner(Scanner&& other) noexcept : scanner_(other.scanner_) { other.scanner_ = nullptr; }
    Scanner& operator=(Scanner&& other) noexcept
    {
        if (this != &other) {
            tevrin_scanner_free(scanner_);
            scanner_ = other.scanner_;
            other.scanner_ = nullptr;
        }
        return *this;
    }
    Scanner(const Scanner&) = delete;
    Scanner& operator=(const Scanner&) = delete;

    // False when the kind is unknown or memory ran out; such a scanner refuses
    // its feeds and finishes with ScanEnd::InvalidArgument.
    explicit operator bool() const { return scanner_ != nullptr; }

    // Complete when the bytes were taken; InvalidArgument for a scanner that
    // failed to start, or null bytes with a size (which spoils the scan).
    template <typename OnEntry>
    ScanEnd feed(const std::uint8_t* bytes, std::size_t size, OnEntry&& onEntry)
    {
        detail::ForwarderFor<OnEntry> forwarder(onEntry);
        return forwarder.result(
            tevrin_scanner_feed(scanner_, bytes, size, &detail::ForwarderFor<OnEntry>::call, &forwarder));
    }

    // feed with each entry vetted, as scanRomVetted does.
    template <typename OnEntry>
    ScanEnd feedVetted(const std::uint8_t* bytes, std::size_t size, OnEntry&& onEntry)
    {
        detail::ForwarderFor<OnEntry> forwarder(onEntry);
        return forwarder.result(tevrin_scanner_feed_vetted(scanner_, bytes, size,
            &detail::ForwarderFor<OnEntry>::callVetted, &forwarder));
    }

    // Ends the data and readies the scanner for a new scan from offset 0.
    ScanEnd finish() { return static_cast<ScanEnd>(tevrin_scanner_finish(scanner_)); }

private:
    tevrin_scanner* scanner_;
};

} // namespace tevrin

#undef TEVRIN_DETAIL_EXCEPTIONS

#endif // TEVRIN_SCAN_H
