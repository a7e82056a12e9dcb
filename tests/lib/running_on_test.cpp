// SPDX-License-Identifier: MIT
// The tracer's quick way to the next instruction against the plain rule,
// which works out the addresses through every bank the code is reached through.

#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "lib/trace/tracer.h"

namespace tevrin::trace {
namespace {

struct Layout {
    RomMap map;
    std::size_t size;
};

// Sizes of a power of two, which mirrors show again, and of none; up to
// where each map runs out of banks.
constexpr Layout kLayouts[] = {
    {RomMap::LoRom, 0x8000}, {RomMap::LoRom, 0x60000}, {RomMap::LoRom, 0x200000}, {RomMap::LoRom, 0x400000},
    {RomMap::HiRom, 0x8000}, {RomMap::HiRom, 0x10000}, {RomMap::HiRom, 0x300000}, {RomMap::HiRom, 0x600000},
    {RomMap::ExHiRom, 0x600000},
};

// Offsets near the ends of 32 KiB blocks, where the quick way must give way, and others.
std::vector<std::size_t> offsetsIn(std::size_t size, std::mt19937& random)
{
    std::vector<std::size_t> offsets;
    for (std::size_t block = 0; block < size; block += 0x8000) {
        for (std::size_t at : {std::size_t{0}, std::size_t{1}, std::size_t{0x7FFB}, std::size_t{0x7FFC},
                 std::size_t{0x7FFD}, std::size_t{0x7FFE}, std::size_t{0x7FFF}})
            offsets.push_back(block + at);
        offsets.push_back(block + std::uniform_int_distribution<std::size_t>(0, 0x7FFF)(random));
    }
    return offsets;
}

TEST(RunningOn, TheQuickWayLeadsWhereThePlainRuleDoes)
{
    std::mt19937 random(5);
    std::size_t quick = 0;
    for (const Layout& layout : kLayouts) {
        std::vector<std::uint8_t> rom(layout.size);
        CodeMap map;
        map.map = layout.map;
        map.size = layout.size;
        Tracer tracer(rom.data(), rom.size(), map, nullptr);
        for (const std::size_t offset : offsetsIn(layout.size, random)) {
            for (const std::uint16_t banks : {std::uint16_t{CpuState::HalfBank}, std::uint16_t{CpuState::WholeBank},
                     std::uint16_t{CpuState::HalfBank | CpuState::WholeBank}}) {
                const CpuState state = CpuState::atReset().withBanks(banks);
                for (std::size_t length = 1; length <= 4; ++length) {
                    const std::optional<Tracer::RunsOn> next = tracer.runsOnQuickly(offset, length, state);
                    if (!next)
                        continue;
                    ++quick;
                    Tracer::RunsOn plain[2];
                    const std::size_t count = tracer.runsOnPlainly(offset, length, state, plain);
                    std::uint16_t plainBanks = 0;
                    for (std::size_t i = 0; i < count; ++i) {
                        EXPECT_EQ(plain[i].offset, next->offset) << "offset " << offset << ", length " << length;
                        plainBanks |= plain[i].banks;
                    }
                    EXPECT_EQ(plainBanks, next->banks) << "map " << static_cast<int>(layout.map) << ", offset "
                                                       << offset << ", length " << length << ", banks " << banks;
                }
            }
        }
    }
    EXPECT_GT(quick, 1000u); // the quick way is taken, or the test shows nothing
}

} // namespace
} // namespace tevrin::trace
