// SPDX-License-Identifier: MIT
// The wait-loop finder through the C API: the verdict and reason of every
// assembled case, by the label at its branch; the refused ones not listed at
// all; the markers; nothing reached without a map; no wait loop in random bytes.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/fixtures.h"
#include "tevrin.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

using tevrin::testing::readFile;

struct Found {
    tevrin_entry entry;
    tevrin_verdict verdict;
    tevrin_reason reason;
    std::uint64_t access;
    std::uint64_t loop;
    std::uint64_t codeOffset;
    Bytes code;
    bool reached;
};

std::vector<Found> findWaitLoops(const Bytes& rom, const tevrin_code_map* map)
{
    std::vector<Found> found;
    EXPECT_EQ(tevrin_find_wait_loops(rom.data(), rom.size(), map,
                  [](const tevrin_entry* entry, const tevrin_vetting* vetting, void* user) {
                      static_cast<std::vector<Found>*>(user)->push_back({*entry, vetting->verdict,
                          vetting->reason_code, vetting->access_offset, vetting->loop_offset, vetting->code_offset,
                          Bytes(vetting->code, vetting->code + vetting->code_size), vetting->reached != 0});
                      EXPECT_EQ(vetting->reason, tevrin_reason_text(vetting->reason_code));
                  },
                  &found),
        TEVRIN_COMPLETE);
    return found;
}

// What each labelled case must be: its verdict and reason.
struct Case {
    tevrin_verdict verdict;
    tevrin_reason reason;
};

const std::map<std::string, Case> kCases = {
    {"wait_loop_interrupt", {TEVRIN_VERDICT_LOOP, TEVRIN_REASON_WAITS_FOR_INTERRUPT}},
    {"wait_loop_4210_lda", {TEVRIN_VERDICT_LOOP, TEVRIN_REASON_POLLS_4210}},
    {"wait_loop_4210_bit", {TEVRIN_VERDICT_LOOP, TEVRIN_REASON_POLLS_4210}},
    {"wait_loop_4212_joypad_read", {TEVRIN_VERDICT_LOOP, TEVRIN_REASON_POLLS_4212}},
    {"wait_loop_4212_vblank_end", {TEVRIN_VERDICT_LOOP, TEVRIN_REASON_POLLS_4212}},
    {"wait_loop_joypads", {TEVRIN_VERDICT_LOOP, TEVRIN_REASON_POLLS_JOYPADS}},
    {"wait_loop_ram_direct", {TEVRIN_VERDICT_LOOP, TEVRIN_REASON_POLLS_RAM}},
    {"wait_loop_ram_long", {TEVRIN_VERDICT_LOOP, TEVRIN_REASON_POLLS_RAM}},
    {"wait_loop_ram_compared", {TEVRIN_VERDICT_LOOP, TEVRIN_REASON_POLLS_RAM}},
    {"wait_loop_4212_way_out", {TEVRIN_VERDICT_LOOP, TEVRIN_REASON_POLLS_4212}},
    {"wait_code_sound_port", {TEVRIN_VERDICT_CODE, TEVRIN_REASON_POLLS_SOUND_PORTS_FOR_FIXES}},
    {"wait_code_coprocessor", {TEVRIN_VERDICT_CODE, TEVRIN_REASON_POLLS_COPROCESSOR}},
    {"wait_code_moving", {TEVRIN_VERDICT_CODE, TEVRIN_REASON_READ_MOVES_SOMETHING}},
    {"wait_code_own_read", {TEVRIN_VERDICT_CODE, TEVRIN_REASON_ENDS_BY_ITS_OWN_READ}},
    {"wait_code_not_reached", {TEVRIN_VERDICT_CODE, TEVRIN_REASON_NOT_REACHED}},
};

struct MapDeleter {
    void operator()(tevrin_code_map* map) const { tevrin_code_map_free(map); }
};

TEST(WaitLoops, GivesEveryAssembledCaseItsVerdictAndListsNoRefusedOne)
{
    const Bytes rom = readFile(TEVRIN_WAIT_LOOP_CASES ".sfc");
    ASSERT_EQ(rom.size(), 0x8000u);
    std::map<std::uint64_t, std::string> labels;
    std::ifstream labelFile(TEVRIN_WAIT_LOOP_CASES ".labels");
    std::string line;
    while (std::getline(labelFile, line)) {
        std::istringstream words(line);
        std::string al, address, name;
        words >> al >> address >> name;
        labels[std::stoull(address, nullptr, 16) - 0x8000] = name.substr(1);
    }
    const std::unique_ptr<tevrin_code_map, MapDeleter> map(tevrin_trace(rom.data(), rom.size()));
    ASSERT_NE(map, nullptr);
    std::map<std::string, tevrin_verdict> listed;
    for (const Found& found : findWaitLoops(rom, map.get())) {
        const std::uint64_t branch = found.entry.rom_offset;
        ASSERT_TRUE(labels.count(branch)) << "an entry without a label at " << std::hex << branch;
        const std::string& label = labels[branch];
        listed[label] = found.verdict;
        const auto wanted = kCases.find(label);
        ASSERT_NE(wanted, kCases.end()) << label << " is listed";
        EXPECT_EQ(found.verdict, wanted->second.verdict) << label;
        EXPECT_EQ(found.reason, wanted->second.reason) << label << ": " << tevrin_reason_text(found.reason);
        EXPECT_EQ(found.reached, label != "wait_code_not_reached") << label;
        // The marker, the loop's bytes from its start, and the read it polls inside them.
        const std::uint8_t displacement = rom[branch + 1];
        const std::uint64_t target = branch + 2 - (0x100 - displacement);
        EXPECT_EQ(found.codeOffset, target) << label;
        EXPECT_EQ(found.code, Bytes(rom.begin() + static_cast<std::ptrdiff_t>(target),
                                  rom.begin() + static_cast<std::ptrdiff_t>(branch + 2)))
            << label;
        EXPECT_EQ(found.loop, found.verdict == TEVRIN_VERDICT_LOOP ? target : found.access) << label;
        EXPECT_TRUE(found.access >= target && found.access <= branch) << label;
        EXPECT_EQ(found.entry.length, 2);
        EXPECT_EQ(found.entry.bytes[0], 0x42) << label;
        EXPECT_EQ(found.entry.bytes[1], (rom[branch] & 0xF0) | (displacement & 0x0F)) << label;
    }
    for (const auto& [offset, label] : labels) {
        if (label.rfind("refused_", 0) == 0) {
            EXPECT_FALSE(listed.count(label)) << label << " is listed";
        } else if (label.rfind("wait_", 0) == 0) {
            EXPECT_TRUE(listed.count(label)) << label << " is not listed";
        }
    }

    // Without a map nothing is reached: what would be a loop is code.
    for (const Found& found : findWaitLoops(rom, nullptr)) {
        EXPECT_FALSE(found.reached);
        EXPECT_EQ(found.verdict, TEVRIN_VERDICT_CODE) << labels[found.entry.rom_offset];
    }
}

// Every branch the marker carries, and none it does not: back 1-16 bytes for
// the nine branches, 17-32 for BNE and BEQ, as the Speed Hacks entries.
TEST(WaitLoops, WritesTheMarkerOfItsBranch)
{
    struct Marker {
        std::uint8_t branch;
        std::uint8_t displacement;
        std::uint8_t bytes[2]; // 0, 0: not listed
    };
    const Marker markers[] = {
        {0x10, 0xFC, {0x42, 0x1C}}, {0x30, 0xFC, {0x42, 0x3C}}, {0x50, 0xFC, {0x42, 0x5C}},
        {0x70, 0xFC, {0x42, 0x7C}}, {0x90, 0xFC, {0x42, 0x9C}}, {0xB0, 0xFC, {0x42, 0xBC}},
        {0xD0, 0xFC, {0x42, 0xDC}}, {0xF0, 0xFC, {0x42, 0xFC}}, {0xD0, 0xF0, {0x42, 0xD0}},
        {0xD0, 0xEE, {0xDB, 0x6E}}, {0xF0, 0xE6, {0xDB, 0xF6}}, {0xD0, 0xE2, {0xDB, 0x62}},
        {0x10, 0xEE, {0, 0}}, {0xD0, 0xDF, {0, 0}},
    };
    for (const Marker& marker : markers) {
        // A read of $10 that sets the flag the branch tests, then NOPs up to
        // the branch: a RAM wait of the displacement's length.
        const std::size_t back = 0x100 - marker.displacement - 2;
        Bytes rom(0x40 + back + 2, 0xEA);
        const std::size_t branch = 0x40 + back;
        const std::uint8_t flagSet = marker.branch >> 6; // N, V, C, Z: LDA, BIT, CMP, LDA
        rom[0x40] = flagSet == 1 ? 0x24 : flagSet == 2 ? 0xC5 : 0xA5;
        rom[0x41] = 0x10;
        rom[branch] = marker.branch;
        rom[branch + 1] = marker.displacement;
        const std::vector<Found> found = findWaitLoops(rom, nullptr);
        if (marker.bytes[0] == 0) {
            EXPECT_TRUE(found.empty()) << std::hex << int{marker.branch} << ' ' << int{marker.displacement};
            continue;
        }
        ASSERT_EQ(found.size(), 1u) << std::hex << int{marker.branch} << ' ' << int{marker.displacement};
        EXPECT_EQ(found[0].entry.rom_offset, branch);
        EXPECT_EQ(found[0].entry.bytes[0], marker.bytes[0]);
        EXPECT_EQ(found[0].entry.bytes[1], marker.bytes[1]);
        EXPECT_EQ(found[0].reason, TEVRIN_REASON_NOT_REACHED);
    }
}

// What compressed graphics and sound look like: loops may be found there,
// but without a map none is reached, so none is a loop.
TEST(WaitLoops, FindsNoWaitLoopInRandomBytes)
{
    const Bytes rom = tevrin::testing::randomBytes(16u << 20, 7);
    const std::vector<Found> found = findWaitLoops(rom, nullptr);
    EXPECT_GT(found.size(), 10u) << "random bytes hold loops that read as waits";
    for (const Found& entry : found)
        EXPECT_NE(entry.verdict, TEVRIN_VERDICT_LOOP);
    EXPECT_EQ(tevrin_find_wait_loops(nullptr, 1, nullptr, nullptr, nullptr), TEVRIN_INVALID_ARGUMENT);
    EXPECT_EQ(tevrin_find_wait_loops(rom.data(), rom.size(), nullptr, nullptr, nullptr), TEVRIN_COMPLETE);
}

} // namespace
