// SPDX-License-Identifier: MIT
// The scan core: the plain byte-at-a-time rules, with two shortcuts that skip
// the bytes which cannot change the outcome.
//
// Invariant: wherever the core jumps, the state it lands in is the state a
// byte-at-a-time pass would be in there. In the search state nothing can
// happen before a high address byte right after a low one; bytes that are none
// of the scan's opcodes, low or high bytes send the machine back to the search
// state whatever came before, so the rules are replayed from just after the
// last such byte (or from the start of the span, where the carried state is
// exact). Inside an open window only a branch opcode matters; the other bytes
// are counted, with the 16-bit wrap, up to the one that closes the window.

// The two searches come in two paths: sixteen bytes at a time through GCC and
// Clang's vector extensions, and plain code for every other compiler (and for
// TEVRIN_PORTABLE_SCAN). Both give the first hit, so the core is the same.
#if (defined(__GNUC__) || defined(__clang__)) && !defined(TEVRIN_PORTABLE_SCAN)
#define TEVRIN_VECTOR_SCAN 1
#endif

// Vectors are passed between functions of this file only, so that GCC's note
// that their calling convention differs on targets without a vector unit (i686
// without SSE) does not concern us. It comes before the includes: the note is
// given where the rules (scan_rules.h) take a vector.
#if defined(TEVRIN_VECTOR_SCAN) && defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

#include "lib/scan/scan_core.h"

#include <cstring>

#include "lib/scan/scan_rules.h"

namespace tevrin::core {
namespace {

#ifdef TEVRIN_VECTOR_SCAN

// The vector extensions build for every target (as plain code where there is
// no vector unit). Hits are found by lane index, never through a bitmask, so
// every byte order gives the same.
using Vector = std::uint8_t __attribute__((vector_size(16)));
constexpr std::size_t kLanes = sizeof(Vector);

Vector load(const std::uint8_t* at)
{
    Vector v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

template <typename Mask>
bool anyLane(const Mask& mask)
{
    std::uint64_t halves[2];
    static_assert(sizeof halves == sizeof mask);
    std::memcpy(halves, &mask, sizeof halves);
    return (halves[0] | halves[1]) != 0;
}

template <typename Mask>
std::size_t firstLane(const Mask& mask)
{
    std::size_t lane = 0;
    while (!mask[lane])
        ++lane;
    return lane;
}

// The first branch opcode in [at, end), or end.
template <typename Rules>
const std::uint8_t* findBranch(const std::uint8_t* at, const std::uint8_t* end)
{
    for (; end - at >= static_cast<std::ptrdiff_t>(kLanes); at += kLanes) {
        const auto hits = Rules::isBranch(load(at));
        if (anyLane(hits))
            return at + firstLane(hits);
    }
    while (at != end && !Rules::isBranch(*at))
        ++at;
    return at;
}

// The first high address byte in [at + 1, end) right after a low one, or end.
// Four vectors a round, so that one test of their union passes over 64 bytes.
// (Testing for the high byte alone first is faster on programs but slower on
// random bytes, where a 64-byte round holds a high byte every fifth time.)
template <typename Rules>
const std::uint8_t* findAddress(const std::uint8_t* at, const std::uint8_t* end)
{
    const auto pairsAt = [](const std::uint8_t* high) {
        return Rules::isLowByte(load(high - 1)) & (load(high) == Rules::kHighByte);
    };
    const std::uint8_t* high = at + 1;
    for (; end - high >= static_cast<std::ptrdiff_t>(4 * kLanes); high += 4 * kLanes) {
        const auto a = pairsAt(high);
        const auto b = pairsAt(high + kLanes);
        const auto c = pairsAt(high + 2 * kLanes);
        const auto d = pairsAt(high + 3 * kLanes);
        if (anyLane(a | b | c | d)) {
            if (anyLane(a))
                return high + firstLane(a);
            if (anyLane(b))
                return high + kLanes + firstLane(b);
            if (anyLane(c))
                return high + 2 * kLanes + firstLane(c);
            return high + 3 * kLanes + firstLane(d);
        }
    }
    for (; high < end; ++high)
        if (Rules::isLowByte(high[-1]) && *high == Rules::kHighByte)
            return high;
    return end;
}

#else

// The first branch opcode in [at, end), or end. Windows are short: a byte at a time.
template <typename Rules>
const std::uint8_t* findBranch(const std::uint8_t* at, const std::uint8_t* end)
{
    while (at != end && !Rules::isBranch(*at))
        ++at;
    return at;
}

// The first high address byte in [at + 1, end) right after a low one, or end.
// memchr, which every C library makes fast, finds the high bytes.
template <typename Rules>
const std::uint8_t* findAddress(const std::uint8_t* at, const std::uint8_t* end)
{
    for (const std::uint8_t* high = at + 1; high < end; ++high) {
        high = static_cast<const std::uint8_t*>(std::memchr(high, Rules::kHighByte, static_cast<std::size_t>(end - high)));
        if (high == nullptr)
            return end;
        if (Rules::isLowByte(high[-1]))
            return high;
    }
    return end;
}

#endif

// Bytes after which the machine is not necessarily back in its search state.
template <typename Rules>
constexpr OpcodeTable makePartOfAMatch()
{
    OpcodeTable table = Rules::kOpcodes;
    for (int b = 0; b < 256; ++b)
        table[b] = table[b] || Rules::isLowByte(b) || b == Rules::kHighByte;
    return table;
}

template <typename Rules>
constexpr OpcodeTable kPartOfAMatch = makePartOfAMatch<Rules>();

ScanState startState(ScanKind kind)
{
    return kind == ScanKind::Fixes ? FixRules::kSearch : SpeedHackRules::kSearch;
}

} // namespace

ScanCore::ScanCore(ScanKind kind, std::int32_t range) : kind_(kind), range_(range), state_(startState(kind)) {}

void ScanCore::feed(const std::uint8_t* bytes, std::size_t size, EntrySink sink, void* context)
{
    if (kind_ == ScanKind::Fixes)
        feedAs<FixRules>(bytes, size, sink, context);
    else
        feedAs<SpeedHackRules>(bytes, size, sink, context);
    offset_ += size;
}

ScanEnd ScanCore::finish()
{
    const bool cutShort = branchPending_;
    *this = ScanCore(kind_, range_);
    return cutShort ? ScanEnd::BranchCutShort : ScanEnd::Complete;
}

template <typename Rules>
void ScanCore::feedAs(const std::uint8_t* bytes, std::size_t size, EntrySink sink, void* context)
{
    const std::uint8_t* at = bytes;
    const std::uint8_t* const end = bytes + size;
    while (at != end) {
        if (branchPending_) {
            // *at is the displacement of the branch one byte back.
            branchPending_ = false;
            const std::uint64_t branchOffset = offset_ + static_cast<std::uint64_t>(at - bytes) - 1;
            const BranchOutcome outcome = Rules::onDisplacement(loopOp_, *at++, branchOffset);
            if (outcome.next == AfterBranch::Patch)
                sink(context, outcome.entry, accessOffset_);
            else if (outcome.next == AfterBranch::LookOn)
                state_ = Rules::kWindow; // the counter is 0 already; the access stays the same
            // Search: the state is the search state already.
        } else if (state_ == Rules::kSearch) {
            at = skipToWindow<Rules>(bytes, at, end);
        } else if (state_ == Rules::kWindow) {
            at = skipThroughWindow<Rules>(at, end);
        } else {
            searchStep<Rules>(*at, offset_ + static_cast<std::uint64_t>(at - bytes));
            ++at;
        }
    }
}

// The plain rules up to the window: opcode, low address byte, high address
// byte. `at` is the offset of b; the opcode of a match is two bytes before its high byte.
template <typename Rules>
void ScanCore::searchStep(std::uint8_t b, std::uint64_t at)
{
    if (state_ == Rules::kSearch) {
        state_ = Rules::kOpcodes[b] ? Rules::kOpcodeSeen : Rules::kSearch;
    } else if (state_ == Rules::kOpcodeSeen) {
        state_ = Rules::isLowByte(b) ? Rules::kLowByteSeen : Rules::kSearch; // b is not looked at as an opcode
    } else if (state_ == Rules::kLowByteSeen) {
        state_ = b == Rules::kHighByte ? Rules::kWindow : Rules::kSearch;
        accessOffset_ = at - 2;
    }
}

// From the search state at `at`, in the span fed from `span`: returns where
// the plain rules take over again, with the state they give there.
template <typename Rules>
const std::uint8_t* ScanCore::skipToWindow(const std::uint8_t* span, const std::uint8_t* at, const std::uint8_t* end)
{
    const std::uint8_t* const high = findAddress<Rules>(at, end);
    const std::uint8_t* const stop = high == end ? end : high + 1;
    const std::uint8_t* from = high == end ? end : high - 1;
    while (from != at && kPartOfAMatch<Rules>[from[-1]])
        --from;
    for (; from != stop; ++from)
        searchStep<Rules>(*from, offset_ + static_cast<std::uint64_t>(from - span));
    return stop;
}

// From an open window at `at`: returns just past the branch opcode, the byte
// that closes the window, or end.
template <typename Rules>
const std::uint8_t* ScanCore::skipThroughWindow(const std::uint8_t* at, const std::uint8_t* end)
{
    const auto available = static_cast<std::uint64_t>(end - at);
    std::uint64_t reach = available; // bytes that can still hold the branch
    bool closes = false;
    if (range_ < 32767) {
        // The window counts this many more bytes; the one after them closes it.
        const std::int64_t counted = counter_ > range_ ? 0 : std::int64_t{range_} + 1 - counter_;
        if (static_cast<std::uint64_t>(counted) < available) {
            reach = static_cast<std::uint64_t>(counted) + 1;
            closes = true;
        }
    }
    const std::uint8_t* const branch = findBranch<Rules>(at, at + reach);
    if (branch != at + reach) {
        loopOp_ = *branch;
        counter_ = 0;
        state_ = Rules::kSearch;
        branchPending_ = true;
        return branch + 1;
    }
    if (closes) {
        counter_ = 0;
        state_ = Rules::kSearch;
        return at + reach;
    }
    counter_ = static_cast<WindowCounter>(static_cast<std::uint16_t>(counter_) + static_cast<std::uint16_t>(reach));
    return end;
}

} // namespace tevrin::core
