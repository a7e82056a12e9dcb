// SPDX-License-Identifier: MIT
// Where an instruction runs on to. Most instructions do nothing else, and
// most of the time the next one lies in the next bytes of the image, through
// the same banks: the tracer then skips working out addresses.

#include "lib/trace/tracer.h"

namespace tevrin::trace {
namespace {

// A block of the address space that every map shows as one run of the image.
constexpr std::size_t kStraightBlock = 0x8000;

} // namespace

std::optional<Tracer::RunsOn> Tracer::runsOnQuickly(std::size_t offset, std::size_t length, CpuState state) const
{
    const std::size_t next = offset + length;
    // Within the block, so within the bank and its half, and within the image, which no mirror then shows.
    if ((offset % kStraightBlock) + length >= kStraightBlock || next >= size_)
        return std::nullopt;
    switch (map_.map) {
    case RomMap::LoRom:
        // The image's own address, in banks 0x00-0x7D; those from 0x40 up show ROM whole.
        if (offset >= 0x7E * kStraightBlock)
            return std::nullopt;
        return RunsOn{next, (offset / kStraightBlock & 0x40) != 0 ? CpuState::WholeBank : CpuState::HalfBank};
    case RomMap::HiRom: {
        if (offset >= 0x400000)
            return std::nullopt;
        // Through banks 0xC0-0xFF, or through the upper half of 0x00-0x3F, which shows only the upper half.
        std::uint16_t banks = state.bits() & CpuState::WholeBank;
        if ((offset & 0x8000) != 0)
            banks |= state.bits() & CpuState::HalfBank;
        return RunsOn{next, banks};
    }
    case RomMap::ExHiRom:
    case RomMap::Unknown:
        break;
    }
    return std::nullopt;
}

std::size_t Tracer::runsOnPlainly(std::size_t offset, std::size_t length, CpuState state, RunsOn (&to)[2]) const
{
    std::size_t count = 0;
    for (const bool wholeBank : {false, true}) {
        if (!state.has(wholeBank ? CpuState::WholeBank : CpuState::HalfBank))
            continue;
        const std::uint32_t address = addressOf(offset, wholeBank);
        const std::uint32_t fallsTo = (address & 0xFF0000) | ((address + length) & 0xFFFF);
        if (const std::optional<std::uint32_t> next = romOffset(map_.map, fallsTo, size_))
            to[count++] = {*next, (fallsTo & 0x400000) != 0 ? CpuState::WholeBank : CpuState::HalfBank};
    }
    return count;
}

} // namespace tevrin::trace
