// SPDX-License-Identifier: MIT
// Feeds arbitrary bytes to both scans and checks the scan core against the
// reference byte-at-a-time rules, and the reference against what must hold for
// any ROM.
//
// Input layout: three bytes choose the fix range, three the speed-hack range,
// one the pattern of uneven chunks; the rest is the ROM data. The core is fed
// the data whole, in 1-byte chunks, cut right after every branch opcode and
// inside every address, in uneven chunks, and from a real file with a copier
// header; the C API scans it in one call and streams it in other uneven chunks,
// and vets it in one call and streamed: every way must report exactly the
// entries and the end of the reference, and vetting the same verdicts both
// ways. (trace_fuzzer.cpp traces what it is given as a program.)

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "tools/common/rom_stream.h"
#include "lib/scan/scan_core.h"
#include "tevrin.h"
#include "tests/support/fixtures.h"
#include "tests/support/reference_scan.h"
#include "tests/support/split_feed.h"
#include "tests/support/stream_scan.h"

namespace {

using namespace tevrin;
using namespace tevrin::core;
using testing::scanStream;
using testing::StreamEnd;
using Rom = std::span<const std::uint8_t>;

[[noreturn]] void fail(const char* what, std::uint64_t offset)
{
    std::fprintf(stderr, "property violated at ROM offset %llX: %s\n", static_cast<unsigned long long>(offset), what);
    std::abort();
}

void require(bool holds, const char* what, std::uint64_t offset = 0)
{
    if (!holds)
        fail(what, offset);
}

using testing::Outcome;
using testing::record;
using testing::scanSplit;

std::vector<std::size_t> everyByte(Rom rom)
{
    std::vector<std::size_t> cuts;
    for (std::size_t at = 1; at < rom.size(); ++at)
        cuts.push_back(at);
    return cuts;
}

// Uneven chunks of 0 to 15 bytes, now and then up to 100, so that every pattern gets split somewhere.
std::vector<std::size_t> unevenChunks(Rom rom, std::uint8_t pattern)
{
    std::vector<std::size_t> cuts;
    std::uint8_t step = pattern;
    for (std::size_t at = 0; at < rom.size();) {
        step = static_cast<std::uint8_t>(step * 5 + 3);
        at = std::min(rom.size(), at + (step % 7 == 0 ? step % 101 : step % 16));
        cuts.push_back(at);
    }
    return cuts;
}

// One image file for the whole run, rewritten for every input. It lives in
// memory, and the stream opens it by name like any other file.
class ImageFile {
public:
    ImageFile()
    {
        fd_ = memfd_create("tevrin-fuzz-image", 0);
        require(fd_ >= 0, "cannot create the image file");
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    ~ImageFile() { close(fd_); }

    // The header is made of both patterns, so that a header byte read as ROM data shows.
    const std::string& write(Rom rom)
    {
        static const std::vector<std::uint8_t> header = testing::patternHeader();
        const bool written = ftruncate(fd_, 0) == 0 &&
            pwrite(fd_, header.data(), header.size(), 0) == static_cast<ssize_t>(header.size()) &&
            pwrite(fd_, rom.data(), rom.size(), RomStream::kHeaderSize) == static_cast<ssize_t>(rom.size());
        require(written, "cannot write the image file");
        return path_;
    }

private:
    int fd_ = -1;
    std::string path_;
};

Outcome runFromFile(ScanKind kind, Rom rom, std::int32_t range)
{
    static ImageFile image;
    RomStream stream;
    require(stream.open(image.write(rom)) && stream.positionAtRomStart(), "cannot open the image file");
    ScanCore core(kind, range);
    Outcome outcome;
    const StreamEnd end = scanStream(stream, core, record, &outcome);
    require(end != StreamEnd::ReadFailed, "reading the image file failed");
    outcome.end = end == StreamEnd::BranchCutShort ? ScanEnd::BranchCutShort : ScanEnd::Complete;
    return outcome;
}

void recordFromC(const tevrin_entry* entry, void* outcome)
{
    static_cast<Outcome*>(outcome)->entries.push_back({entry->rom_offset, entry->length, {entry->bytes[0], entry->bytes[1]}});
}

// The C API does not hand out the access offsets of plain entries.
bool sameEntries(const Outcome& a, const Outcome& b)
{
    return a.entries == b.entries && a.end == b.end;
}

// Entries with their vetting, as the C API gives them.
struct VettedRun {
    Outcome outcome; // with the access offsets
    std::vector<int> verdicts;
    std::vector<const char*> reasons; // static texts: the same text is the same pointer
    std::vector<std::uint64_t> loops;
    std::vector<int> reasonCodes;
    std::vector<std::uint8_t> flags;
    std::vector<std::uint64_t> codeOffsets;
    std::vector<std::vector<std::uint8_t>> codes; // copied: valid during the call only
    bool operator==(const VettedRun&) const = default;
};

void recordVetted(const tevrin_entry* entry, const tevrin_vetting* vetting, void* user)
{
    VettedRun& run = *static_cast<VettedRun*>(user);
    recordFromC(entry, &run.outcome);
    run.outcome.accesses.push_back(vetting->access_offset);
    run.verdicts.push_back(vetting->verdict);
    run.reasons.push_back(vetting->reason);
    run.loops.push_back(vetting->loop_offset);
    run.reasonCodes.push_back(vetting->reason_code);
    run.flags.push_back(vetting->loop_flags);
    run.codeOffsets.push_back(vetting->code_offset);
    run.codes.emplace_back(vetting->code, vetting->code + vetting->code_size);
}

// Vetting in one call, and streamed with every piece in an allocation of its
// own, so that the sanitizer sees any read past a piece or before the data.
VettedRun vetThroughC(ScanKind kind, Rom rom, std::int32_t range, const std::vector<std::size_t>& cuts)
{
    const auto cKind = static_cast<tevrin_kind>(kind);
    VettedRun once;
    once.outcome.end = static_cast<ScanEnd>(tevrin_scan_vetted(rom.data(), rom.size(), cKind, range, recordVetted, &once));

    tevrin_scanner* const scanner = tevrin_scanner_new(cKind, range);
    require(scanner != nullptr, "tevrin_scanner_new failed");
    VettedRun streamed;
    std::size_t from = 0;
    for (std::size_t i = 0; i <= cuts.size(); ++i) {
        const std::size_t to = i < cuts.size() ? cuts[i] : rom.size();
        const std::vector<std::uint8_t> piece(rom.begin() + static_cast<long>(from), rom.begin() + static_cast<long>(to));
        require(tevrin_scanner_feed_vetted(scanner, piece.data(), piece.size(), recordVetted, &streamed) ==
                TEVRIN_COMPLETE, "a vetted feed refused its bytes");
        from = to;
    }
    streamed.outcome.end = static_cast<ScanEnd>(tevrin_scanner_finish(scanner));
    tevrin_scanner_free(scanner);
    require(streamed == once, "streamed vetting differs from one call");

    for (std::size_t i = 0; i < once.verdicts.size(); ++i) {
        const std::uint64_t at = once.outcome.entries[i].romOffset;
        require(once.reasons[i] != nullptr && once.reasons[i][0] != '\0', "a verdict without a reason", at);
        require(once.reasons[i] == tevrin_reason_text(static_cast<tevrin_reason>(once.reasonCodes[i])),
            "a reason whose code names another text", at);
        require((once.flags[i] & ~(TEVRIN_FLAG_M | TEVRIN_FLAG_X)) == 0, "widths with other bits", at);
        const std::uint64_t codeFrom = once.codeOffsets[i];
        require(codeFrom < at && at - codeFrom <= TEVRIN_VETTING_LOOK_BEHIND &&
                once.codes[i] == std::vector<std::uint8_t>(rom.begin() + static_cast<long>(codeFrom),
                                     rom.begin() + static_cast<long>(at + 2)),
            "the code handed out is not the data's, from before the branch through its displacement", at);
        require(once.verdicts[i] >= TEVRIN_VERDICT_DATA && once.verdicts[i] <= TEVRIN_VERDICT_LOOP, "no such verdict", at);
        if (once.verdicts[i] == TEVRIN_VERDICT_LOOP)
            require(once.loops[i] < at && once.loops[i] + 126 >= at && rom[at + 1] >= 0x80,
                "a loop that does not start at its branch's target", at);
        else
            require(once.loops[i] == once.outcome.accesses[i], "a verdict other than loop with a loop offset", at);
    }
    return once;
}

// The C API as an emulator calls it: one call over the whole data.
Outcome runThroughC(ScanKind kind, Rom rom, std::int32_t range)
{
    Outcome outcome;
    const tevrin_result result =
        tevrin_scan(rom.data(), rom.size(), static_cast<tevrin_kind>(kind), range, recordFromC, &outcome);
    require(result != TEVRIN_INVALID_ARGUMENT, "tevrin_scan refused valid arguments");
    outcome.end = static_cast<ScanEnd>(result);
    return outcome;
}

// The C API's streaming calls, fed the data cut at `cuts`, then (finished and
// reused) fed it whole once more: both scans must report the same.
Outcome streamThroughC(ScanKind kind, Rom rom, std::int32_t range, const std::vector<std::size_t>& cuts)
{
    tevrin_scanner* const scanner = tevrin_scanner_new(static_cast<tevrin_kind>(kind), range);
    require(scanner != nullptr, "tevrin_scanner_new failed");
    Outcome outcome;
    std::size_t from = 0;
    for (const std::size_t cut : cuts) {
        tevrin_scanner_feed(scanner, rom.data() + from, cut - from, recordFromC, &outcome);
        from = cut;
    }
    tevrin_scanner_feed(scanner, rom.data() + from, rom.size() - from, recordFromC, &outcome);
    outcome.end = static_cast<ScanEnd>(tevrin_scanner_finish(scanner));

    Outcome reused;
    tevrin_scanner_feed(scanner, rom.data(), rom.size(), recordFromC, &reused);
    reused.end = static_cast<ScanEnd>(tevrin_scanner_finish(scanner));
    tevrin_scanner_free(scanner);
    require(reused == outcome, "a finished scanner, reused, differs");
    return outcome;
}

// Ranges of every kind: the small ones people use, any 16-bit value
// (zero, negative, 32767), just past the 16-bit counter, and near the 32-bit limits.
std::int32_t rangeFrom(std::uint8_t kind, std::uint8_t low, std::uint8_t high)
{
    const int value = low | high << 8;
    switch (kind % 4) {
    case 0:
        return low % 64;
    case 1:
        return static_cast<std::int16_t>(value);
    case 2:
        return 32767 + value;
    default:
        return kind & 4 ? INT32_MIN + value : INT32_MAX - value;
    }
}

// Whether an address's two bytes appear in the data, in order, ending at or before `end`.
// Entries arrive in increasing order, so one forward walk serves a whole pass.
class AddressSeen {
public:
    AddressSeen(Rom rom, bool (*isLowByte)(std::uint8_t), std::uint8_t highByte)
        : rom_(rom), isLowByte_(isLowByte), highByte_(highByte) {}

    bool before(std::uint64_t end)
    {
        for (; !seen_ && next_ + 2 <= end; ++next_)
            seen_ = isLowByte_(rom_[next_]) && rom_[next_ + 1] == highByte_;
        return seen_;
    }

private:
    Rom rom_;
    bool (*isLowByte_)(std::uint8_t);
    std::uint8_t highByte_;
    std::uint64_t next_ = 0;
    bool seen_ = false;
};

bool isFixBranch(std::uint8_t op) { return op == 0xD0 || op == 0xF0; }
bool isPortLowByte(std::uint8_t b) { return b >= 0x40 && b <= 0x43; }
bool isFlagLowByte(std::uint8_t b) { return b == 0x10; }

// What a pass looks for: the branch it patches, after an address ($21xx or $42xx).
struct PassShape {
    ScanKind kind;
    bool (*isBranch)(std::uint8_t);
    bool (*isAddressLowByte)(std::uint8_t);
    std::uint8_t addressHighByte;
};

// What holds for any pass: offsets inside the data and strictly increasing,
// each entry on a branch of the pass's kind after the pass's address, and an
// end-of-file message only after a branch opcode in the final byte, with no
// entry on it. checkBytes then judges the entry's bytes against the displacement.
template <typename CheckBytes>
void checkPass(Rom rom, const Outcome& outcome, const PassShape& shape, CheckBytes checkBytes)
{
    if (outcome.end == ScanEnd::BranchCutShort) {
        require(!rom.empty() && shape.isBranch(rom.back()), "end of file without a branch in the last byte",
            rom.size());
        require(outcome.entries.empty() || outcome.entries.back().romOffset + 2 < rom.size(),
            "end of file on a branch that has an entry", rom.size());
    }
    AddressSeen address(rom, shape.isAddressLowByte, shape.addressHighByte);
    std::uint64_t next = 0;
    for (const PatchEntry& entry : outcome.entries) {
        const std::uint64_t at = entry.romOffset;
        require(at >= next, "offsets do not strictly increase", at);
        require(at + 1 < rom.size(), "entry outside the data", at);
        require(shape.isBranch(rom[at]), "entry not on a branch of its kind", at);
        require(address.before(at), "entry without its address before it", at);
        checkBytes(entry, rom[at], rom[at + 1]);
        next = at + 2;
    }
}

void checkFixes(Rom rom, const Outcome& outcome)
{
    checkPass(rom, outcome, {ScanKind::Fixes, isFixBranch, isPortLowByte, 0x21},
        [](const PatchEntry& entry, std::uint8_t, std::uint8_t displacement) {
            const std::uint64_t at = entry.romOffset;
            if (displacement < 0x10)
                require(entry == PatchEntry{at, 1, {0x80, 0}}, "short forward branch not made BRA", at);
            else
                require(entry == PatchEntry{at, 2, {0xEA, 0xEA}}, "branch not made two NOPs", at);
        });
}

void checkSpeedHacks(Rom rom, const Outcome& outcome)
{
    checkPass(rom, outcome, {ScanKind::SpeedHacks, reference::isLoopBranch, isFlagLowByte, 0x42},
        [](const PatchEntry& entry, std::uint8_t op, std::uint8_t displacement) {
            const std::uint64_t at = entry.romOffset;
            require(entry.length == 2, "speed hack is not two bytes", at);
            if (displacement >= 0xF0) {
                const auto marker = static_cast<std::uint8_t>((op & 0xF0) | (displacement & 0x0F));
                require(entry.bytes[0] == 0x42 && entry.bytes[1] == marker, "wrong WDM marker", at);
            } else if (displacement >= 0xE0 && op == 0xD0) {
                require(entry.bytes[0] == 0xDB && entry.bytes[1] == (displacement & 0x7F), "wrong STP marker for BNE",
                    at);
            } else if (displacement >= 0xE0 && op == 0xF0) {
                require(entry.bytes[0] == 0xDB && entry.bytes[1] == (displacement | 0x50), "wrong STP marker for BEQ",
                    at);
            } else {
                fail("speed hack on a branch that is not a short loop back", at);
            }
        });
}

// Cuts right after every branch opcode of the pass, and inside every address:
// between the opcode and the low byte, and between the low and the high byte.
std::vector<std::size_t> cutsAtThePattern(Rom rom, const PassShape& shape)
{
    std::vector<std::size_t> cuts;
    for (std::size_t at = 0; at < rom.size(); ++at) {
        if (at + 1 < rom.size() && shape.isAddressLowByte(rom[at]) && rom[at + 1] == shape.addressHighByte) {
            if (at > 0 && (cuts.empty() || cuts.back() < at))
                cuts.push_back(at);
            cuts.push_back(at + 1);
        } else if (shape.isBranch(rom[at]) && at + 1 < rom.size()) {
            cuts.push_back(at + 1);
        }
    }
    return cuts;
}

struct Pass {
    PassShape shape;
    void (*check)(Rom, const Outcome&);
};

const Pass kPasses[] = {
    {{ScanKind::Fixes, isFixBranch, isPortLowByte, 0x21}, checkFixes},
    {{ScanKind::SpeedHacks, reference::isLoopBranch, isFlagLowByte, 0x42}, checkSpeedHacks},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    constexpr std::size_t kSettings = 7;
    if (size < kSettings)
        return 0;
    const std::int32_t ranges[] = {rangeFrom(data[0], data[1], data[2]), rangeFrom(data[3], data[4], data[5])};
    const std::uint8_t chunkPattern = data[6];
    const Rom rom(data + kSettings, size - kSettings);

    for (int i = 0; i < 2; ++i) {
        const Pass& pass = kPasses[i];
        const ScanKind kind = pass.shape.kind;
        const Outcome expected = reference::scan(kind, rom, ranges[i]);
        pass.check(rom, expected);

        require(scanSplit(kind, rom, ranges[i], {}) == expected, "the core differs from the reference");
        require(scanSplit(kind, rom, ranges[i], everyByte(rom)) == expected, "the core fed byte by byte differs");
        require(scanSplit(kind, rom, ranges[i], cutsAtThePattern(rom, pass.shape)) == expected,
            "the core cut inside the pattern differs");
        require(scanSplit(kind, rom, ranges[i], unevenChunks(rom, chunkPattern)) == expected,
            "the core fed in uneven chunks differs");
        require(runFromFile(kind, rom, ranges[i]) == expected, "the file stream differs from the reference");
        require(sameEntries(runThroughC(kind, rom, ranges[i]), expected), "tevrin_scan differs from the reference");
        require(sameEntries(
                    streamThroughC(kind, rom, ranges[i], unevenChunks(rom, static_cast<std::uint8_t>(~chunkPattern))),
                    expected),
            "the C API's streaming differs from the reference");
        require(vetThroughC(kind, rom, ranges[i], unevenChunks(rom, static_cast<std::uint8_t>(chunkPattern + 1))).outcome ==
                expected,
            "vetting changes the entries, or gives other access offsets than the reference");
    }
    return 0;
}
