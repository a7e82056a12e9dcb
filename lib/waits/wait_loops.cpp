// SPDX-License-Identifier: MIT
#include "lib/waits/wait_loops.h"

#include <bit>
#include <optional>

#include "lib/waits/marker_branches.h"
#include "lib/waits/wait_loop.h"

namespace tevrin::waits {
namespace {

// The four widths the code may run with, 8 bits first.
constexpr std::uint8_t kWidths[] = {cpu::kFlagM | cpu::kFlagX, cpu::kFlagM, cpu::kFlagX, 0};

struct Read {
    Examination examination;
    std::uint8_t flags;
};

// Under the widths the tracer reached the loop with; else under every width
// that decodes it, which must all say the same, since a wrong width could hide a store.
std::optional<Read> readLoop(const std::uint8_t* rom, std::size_t size, std::uint64_t target, std::uint64_t branch,
    const trace::CodeMap* map)
{
    if (target != branch && !mayWaitWith(rom[target]))
        return std::nullopt;
    std::uint8_t traced = 0;
    if (map != nullptr && map->isStart(branch) && map->widthsAt(target, traced)) {
        const Examination examination = examineLoop(rom, size, target, branch, traced);
        if (examination.outcome != Outcome::Waits)
            return std::nullopt;
        return Read{examination, traced};
    }
    std::optional<Read> first;
    for (const std::uint8_t widths : kWidths) {
        const Examination examination = examineLoop(rom, size, target, branch, widths);
        if (examination.outcome == Outcome::DoesNotDecode)
            continue;
        if (examination.outcome == Outcome::Refused)
            return std::nullopt;
        if (!first)
            first = Read{examination, widths};
        else if (first->examination.reason != examination.reason || first->examination.access != examination.access)
            return std::nullopt;
    }
    return first;
}

// The branch at `branch`, when the marker can carry it and it closes a wait loop.
void examineBranch(const std::uint8_t* rom, std::size_t size, std::size_t branch, const trace::CodeMap* map,
    WaitLoopSink sink, void* context)
{
    std::uint8_t marker[2];
    const std::uint8_t displacement = rom[branch + 1];
    // Back to the branch itself or before it: 0xFF would lead into its own displacement.
    if (displacement == 0xFF || !markerFor(rom[branch], displacement, marker))
        return;
    const std::int64_t leadsTo = static_cast<std::int64_t>(branch) + 2 + static_cast<std::int8_t>(displacement);
    if (leadsTo < 0)
        return;
    // A branch byte inside an instruction the program runs is no branch.
    if (map != nullptr && map->isCode(branch) && !map->isStart(branch))
        return;
    const auto target = static_cast<std::uint64_t>(leadsTo);
    const std::optional<Read> read = readLoop(rom, size, target, branch, map);
    if (!read)
        return;
    const Examination& examination = read->examination;
    const bool reached = map != nullptr && map->isStart(branch);
    vet::Vetting vetting = {vet::Verdict::Code, examination.reason, examination.access, examination.access, target,
        read->flags, reached};
    if (examination.skippable && reached) {
        vetting.verdict = vet::Verdict::Loop;
        vetting.loopOffset = target;
    } else if (examination.skippable) {
        vetting.reason = vet::Reason::NotReached;
    }
    const WaitLoop loop = {{branch, 2, {marker[0], marker[1]}}, vetting};
    sink(context, loop);
}

} // namespace

bool markerFor(std::uint8_t branch, std::uint8_t displacement, std::uint8_t (&bytes)[2])
{
    if (!isMarkerBranch(branch, displacement))
        return false;
    if (displacement >= 0xF0) {
        bytes[0] = 0x42;
        bytes[1] = static_cast<std::uint8_t>(branch | (displacement & 0x0F));
        return true;
    }
    if (displacement >= 0xE0 && (branch == 0xD0 || branch == 0xF0)) {
        bytes[0] = 0xDB;
        bytes[1] = static_cast<std::uint8_t>(branch == 0xD0 ? displacement & 0x7F : displacement | 0x50);
        return true;
    }
    return false;
}

void findWaitLoops(const std::uint8_t* rom, std::size_t size, const trace::CodeMap* map, WaitLoopSink sink,
    void* context)
{
    std::size_t branch = 0;
    for (; branch + kBranchesAtOnce < size; branch += kBranchesAtOnce)
        for (std::uint32_t found = markerBranches(rom + branch); found != 0; found &= found - 1)
            examineBranch(rom, size, branch + static_cast<std::size_t>(std::countr_zero(found)), map, sink, context);
    for (; branch + 1 < size; ++branch)
        examineBranch(rom, size, branch, map, sink, context);
}

} // namespace tevrin::waits
