// SPDX-License-Identifier: MIT
// Tracing through the C API: the code map of an assembled program, byte for
// byte against what its source says (from the assembler's listing and
// labels); what the map tells of widths and vectors; the refusals; images of
// random bytes with a valid-looking header, bounded in time and memory; and
// vetting with the map.

#include <algorithm>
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

#if defined(__unix__)
#include <sys/resource.h>
#endif

#include "tests/support/fixtures.h"
#include "tevrin.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

using tevrin::testing::readFile;

struct MapDeleter {
    void operator()(tevrin_code_map* map) const { tevrin_code_map_free(map); }
};
using CodeMap = std::unique_ptr<tevrin_code_map, MapDeleter>;

// The flags the source says each byte of the program must have.
struct Expected {
    Bytes flags;
    std::map<std::string, std::uint64_t> labels; // offset of each label
    std::size_t instructions = 0;                // instruction starts
};

// The listing gives every line's address, bytes and text; the assembler's
// width directives say what M and X are on each instruction.
Expected expectedMap(const std::string& base, std::size_t size)
{
    Expected expected{Bytes(size, 0), {}, 0};
    std::ifstream labelFile(base + ".labels");
    std::string line;
    while (std::getline(labelFile, line)) {
        std::istringstream words(line);
        std::string al, address, name;
        words >> al >> address >> name;
        expected.labels[name.substr(1)] = std::stoull(address, nullptr, 16) - 0x8000;
    }
    std::ifstream listing(base + ".lst");
    bool accumulator8 = true;
    bool index8 = true;
    std::map<std::uint64_t, std::uint8_t> innerWidths; // labels defined inside the instruction before them
    std::vector<bool> starts(size, false);
    while (std::getline(listing, line)) {
        if (line.size() < 24 || line[6] != 'r')
            continue;
        const std::uint64_t offset = std::stoull(line.substr(0, 6), nullptr, 16);
        std::istringstream byteField(line.substr(11, 12));
        std::size_t length = 0;
        for (std::string byte; byteField >> byte;)
            ++length;
        std::string text = line.substr(24);
        const std::string comment = text.find(';') != std::string::npos ? text.substr(text.find(';')) : "";
        text = text.substr(0, text.find(';'));
        std::istringstream words(text);
        std::string first;
        words >> first;
        const std::uint8_t widths =
            static_cast<std::uint8_t>((accumulator8 ? TEVRIN_FLAG_M : 0) | (index8 ? TEVRIN_FLAG_X : 0));
        if (first == ".a8" || first == ".a16")
            accumulator8 = first == ".a8";
        else if (first == ".i8" || first == ".i16")
            index8 = first == ".i8";
        else if (first.size() == 3 && first[0] != '.' && first.back() != ':' && length > 0 &&
            comment.find("not reached") == std::string::npos) { // a mnemonic: not a label, directive or macro
            for (std::size_t i = 0; i < length; ++i)
                expected.flags[offset + i] |= TEVRIN_CODE;
            expected.flags[offset] |= widths;
            starts[offset] = true;
            ++expected.instructions;
        }
        // A label defined from the address, inside the instruction before it: its own widths.
        if (text.find(":=") != std::string::npos) {
            const std::string name = text.substr(0, text.find(':'));
            std::istringstream(name) >> first;
            innerWidths[expected.labels.at(first)] = widths;
        }
    }
    for (const auto& [name, offset] : expected.labels) {
        const bool sub = name.rfind("sub_", 0) == 0;
        const bool target = name.rfind("target_", 0) == 0;
        if (!sub && !target)
            continue;
        expected.flags[offset] |= sub ? TEVRIN_SUB_ENTRY : TEVRIN_JUMP_TARGET;
        // An instruction starts at the label even inside another one.
        if (!starts[offset]) {
            expected.flags[offset] |= innerWidths.at(offset);
            ++expected.instructions;
        }
    }
    return expected;
}

std::string flagsText(std::uint8_t flags)
{
    std::ostringstream text;
    text << std::hex << int{flags};
    return text.str();
}

TEST(Tracing, MapsTheAssembledProgramAsItsSourceSays)
{
    const Bytes rom = readFile(TEVRIN_TRACING_PROGRAM ".sfc");
    ASSERT_EQ(rom.size(), 0x8000u);
    const Expected expected = expectedMap(TEVRIN_TRACING_PROGRAM, rom.size());
    const CodeMap map(tevrin_trace(rom.data(), rom.size()));
    ASSERT_NE(map, nullptr);
    const std::uint8_t* flags = tevrin_code_map_flags(map.get());
    std::size_t wrong = 0;
    for (std::size_t offset = 0; offset < rom.size(); ++offset) {
        if (flags[offset] != expected.flags[offset] && ++wrong <= 10)
            ADD_FAILURE() << "at 00:" << std::hex << 0x8000 + offset << " the map has " << flagsText(flags[offset])
                          << ", the source says " << flagsText(expected.flags[offset]);
    }
    EXPECT_EQ(wrong, 0u);

    const tevrin_trace_summary* summary = tevrin_code_map_summary(map.get());
    EXPECT_EQ(summary->map, TEVRIN_MAP_LOROM);
    EXPECT_EQ(summary->size, rom.size());
    EXPECT_EQ(summary->widths_unknown, 0u);
    std::size_t bytes = 0;
    for (std::size_t offset = 0; offset < rom.size(); ++offset)
        bytes += (flags[offset] & TEVRIN_CODE) != 0;
    EXPECT_EQ(summary->instructions, expected.instructions);
    EXPECT_EQ(summary->bytes, bytes);
    // The widths where they are the same on every path; sub_Empty's RTI is
    // reached in emulation mode (8-bit X) and in native mode (16-bit X).
    std::uint8_t widths = 0xFF;
    EXPECT_EQ(tevrin_code_map_widths(map.get(), expected.labels.at("target_Wide"), &widths), 1);
    EXPECT_EQ(widths, 0);
    EXPECT_EQ(tevrin_code_map_widths(map.get(), expected.labels.at("target_Skip"), &widths), 1);
    EXPECT_EQ(widths, TEVRIN_FLAG_M);
    EXPECT_EQ(tevrin_code_map_widths(map.get(), expected.labels.at("sub_Empty"), &widths), 0);
    EXPECT_EQ(tevrin_code_map_widths(map.get(), expected.labels.at("Text"), &widths), 0);
    // Every vector but the two ABORTs and the unused ones leads into the ROM.
    EXPECT_EQ(summary->vectors, 8u);
    std::map<std::string, std::uint32_t> vectors;
    for (std::uint32_t i = 0; i < summary->vectors; ++i) {
        std::uint32_t address = 0;
        const char* name = tevrin_code_map_vector(map.get(), i, &address);
        ASSERT_NE(name, nullptr);
        vectors[name] = address;
    }
    EXPECT_EQ(tevrin_code_map_vector(map.get(), summary->vectors, nullptr), nullptr);
    EXPECT_EQ(vectors["RESET"], 0x8000 + expected.labels.at("sub_Reset"));
    EXPECT_EQ(vectors["NMI"], 0x8000 + expected.labels.at("sub_Nmi"));
    EXPECT_EQ(vectors["IRQ/BRK (emulation)"], 0x8000 + expected.labels.at("sub_Empty"));
}

TEST(Tracing, RefusesWhatItCannotTrace)
{
    EXPECT_EQ(tevrin_trace(nullptr, 0), nullptr);
    const Bytes noHeader(0x8000, 0xEA);
    EXPECT_EQ(tevrin_trace(noHeader.data(), noHeader.size()), nullptr);
    char title[TEVRIN_TITLE_SIZE];
    EXPECT_EQ(tevrin_read_map(noHeader.data(), noHeader.size(), title), TEVRIN_MAP_UNKNOWN);
    EXPECT_STREQ(title, "");

    Bytes program = readFile(TEVRIN_TRACING_PROGRAM ".sfc");
    EXPECT_EQ(tevrin_read_map(program.data(), program.size(), title), TEVRIN_MAP_LOROM);
    EXPECT_STREQ(title, "TEVRIN TRACING TEST");
    // The same program at the start of an image one byte over the limit.
    Bytes huge(std::size_t{TEVRIN_TRACE_LIMIT} + 1, 0xFF);
    std::copy(program.begin(), program.end(), huge.begin());
    EXPECT_EQ(tevrin_read_map(huge.data(), huge.size(), nullptr), TEVRIN_MAP_LOROM);
    EXPECT_EQ(tevrin_trace(huge.data(), huge.size()), nullptr);
    huge.resize(TEVRIN_TRACE_LIMIT);
    const CodeMap atTheLimit(tevrin_trace(huge.data(), huge.size()));
    EXPECT_NE(atTheLimit, nullptr);

    EXPECT_EQ(tevrin_code_map_flags(nullptr), nullptr);
    EXPECT_EQ(tevrin_code_map_summary(nullptr), nullptr);
    EXPECT_EQ(tevrin_code_map_vector(nullptr, 0, nullptr), nullptr);
    std::uint8_t widths = 0xFF;
    EXPECT_EQ(tevrin_code_map_widths(nullptr, 0, &widths), 0);
    EXPECT_EQ(widths, 0xFF);
    tevrin_code_map_free(nullptr);
    std::uint32_t address = 0x123456;
    EXPECT_EQ(tevrin_cpu_address(TEVRIN_MAP_UNKNOWN, 0, &address), TEVRIN_INVALID_ARGUMENT);
    EXPECT_EQ(address, 0x123456u);
    EXPECT_EQ(tevrin_cpu_address(TEVRIN_MAP_HIROM, 0x12345, &address), TEVRIN_COMPLETE);
    EXPECT_EQ(address, 0xC12345u);
}

// An image of random bytes whose header says LoROM, HiROM or ExHiROM and
// whose vectors all lead into it.
Bytes randomImage(std::size_t size, std::uint32_t seed, std::uint64_t headerAt, std::uint8_t mapMode)
{
    Bytes rom = tevrin::testing::randomBytes(size, seed);
    std::mt19937_64 random(seed);
    random.discard((size + 7) / 8); // on from where the bytes left it
    const std::string title = "RANDOM BYTES         ";
    std::copy(title.begin(), title.end(), rom.begin() + static_cast<std::ptrdiff_t>(headerAt));
    rom[headerAt + 0x15] = mapMode;
    for (std::uint64_t vector = headerAt + 0x20; vector < headerAt + 0x40; vector += 2) {
        rom[vector] = static_cast<std::uint8_t>(random());
        rom[vector + 1] = 0x80 | static_cast<std::uint8_t>(random());
    }
    return rom;
}

// The process's high-water mark of resident memory; 0 where it cannot be read.
long peakResidentKiB()
{
#if defined(__unix__)
    rusage usage{};
    return getrusage(RUSAGE_SELF, &usage) == 0 ? usage.ru_maxrss : 0;
#else
    return 0;
#endif
}

// Random bytes read as code: some die out at once, others run on into most of
// the image (a million instructions and more, in well under a second); none
// reads as a program, so nothing is taken as reached, and nothing is a wait loop.
TEST(Tracing, RandomBytesWithAValidHeaderStayBounded)
{
    struct Kind {
        std::size_t size;
        std::uint64_t headerAt;
        std::uint8_t mapMode;
    };
    const Kind kinds[] = {{4u << 20, 0x7FC0, 0x20}, {4u << 20, 0xFFC0, 0x21}, {6u << 20, 0x40FFC0, 0x25}};
    std::uint64_t met = 0;
    std::uint64_t largest = 0;
    for (std::uint32_t seed = 1; seed <= 4; ++seed) {
        for (const Kind& kind : kinds) {
            const Bytes rom = randomImage(kind.size, seed, kind.headerAt, kind.mapMode);
            const long before = peakResidentKiB();
            const CodeMap map(tevrin_trace(rom.data(), rom.size()));
            ASSERT_NE(map, nullptr);
            // About 4 bytes per ROM byte while it traces, whatever the bytes make it do.
            EXPECT_LE(peakResidentKiB() - before, static_cast<long>(5 * rom.size() / 1024 + 1024)) << "seed " << seed;
            const tevrin_trace_summary* summary = tevrin_code_map_summary(map.get());
            met += summary->instructions_met;
            // Random bytes are not a program: sometimes they read on into most of the image.
            EXPECT_EQ(summary->reads_as_program, 0) << "seed " << seed;
            EXPECT_EQ(summary->instructions, 0u);
            largest = std::max<std::uint64_t>(largest, summary->instructions_met);
            // A loop the scans find there is never taken for one the program runs.
            for (const tevrin_kind scan : {TEVRIN_FIXES, TEVRIN_SPEED_HACKS}) {
                tevrin_scan_traced(rom.data(), rom.size(), scan, 40, map.get(),
                    [](const tevrin_entry* entry, const tevrin_vetting* vetting, void*) {
                        EXPECT_FALSE(vetting->verdict == TEVRIN_VERDICT_LOOP && vetting->reached)
                            << "at " << std::hex << entry->rom_offset;
                    },
                    nullptr);
            }
            tevrin_find_wait_loops(rom.data(), rom.size(), map.get(),
                [](const tevrin_entry* entry, const tevrin_vetting* vetting, void*) {
                    EXPECT_NE(vetting->verdict, TEVRIN_VERDICT_LOOP) << "at " << std::hex << entry->rom_offset;
                },
                nullptr);
        }
    }
    EXPECT_GT(largest, 1000000u) << "one at least runs on into most of its image";
    EXPECT_GT(met, largest);
}

struct Vetted {
    std::uint64_t offset;
    tevrin_verdict verdict;
    tevrin_reason reason;
    std::uint8_t flags;
    bool reached;
};

std::vector<Vetted> vet(const Bytes& rom, tevrin_kind kind, const tevrin_code_map* map)
{
    std::vector<Vetted> entries;
    EXPECT_NE(tevrin_scan_traced(rom.data(), rom.size(), kind, 40, map,
                  [](const tevrin_entry* entry, const tevrin_vetting* vetting, void* user) {
                      static_cast<std::vector<Vetted>*>(user)->push_back({entry->rom_offset, vetting->verdict,
                          vetting->reason_code, vetting->loop_flags, vetting->reached != 0});
                  },
                  &entries),
        TEVRIN_INVALID_ARGUMENT);
    return entries;
}

// The program's Speed Hacks entries, each decided by the map: a branch byte
// inside an instruction the program runs, a wait it reaches with 16-bit A
// and X (vetted with those widths alone), a wait nothing reaches.
TEST(Tracing, VettingUsesTheMap)
{
    const Bytes rom = readFile(TEVRIN_TRACING_PROGRAM ".sfc");
    const Expected expected = expectedMap(TEVRIN_TRACING_PROGRAM, rom.size());
    const CodeMap map(tevrin_trace(rom.data(), rom.size()));
    ASSERT_NE(map, nullptr);
    const std::vector<Vetted> traced = vet(rom, TEVRIN_SPEED_HACKS, map.get());
    const std::vector<Vetted> plain = vet(rom, TEVRIN_SPEED_HACKS, nullptr);
    ASSERT_EQ(traced.size(), 3u);
    ASSERT_EQ(plain.size(), 3u);

    EXPECT_EQ(traced[0].offset, expected.labels.at("sub_Inside") + 4);
    EXPECT_FALSE(traced[0].reached);
    EXPECT_EQ(traced[0].verdict, TEVRIN_VERDICT_DATA);
    EXPECT_EQ(traced[0].reason, TEVRIN_REASON_INSIDE_REACHED_INSTRUCTION);

    EXPECT_EQ(traced[1].offset, expected.labels.at("target_Wide") + 6);
    EXPECT_TRUE(traced[1].reached);
    EXPECT_EQ(traced[1].verdict, TEVRIN_VERDICT_LOOP);
    EXPECT_EQ(traced[1].reason, TEVRIN_REASON_POLLS_VBLANK_FLAG);
    EXPECT_EQ(traced[1].flags, 0) << "16-bit A and X, as the program runs it";
    EXPECT_EQ(plain[1].flags, TEVRIN_FLAG_X) << "without the map: the first widths that decode it";

    EXPECT_EQ(traced[2].offset, expected.labels.at("Unused") + 3);
    EXPECT_FALSE(traced[2].reached);
    EXPECT_EQ(traced[2].verdict, TEVRIN_VERDICT_LOOP);
    EXPECT_EQ(traced[2].reason, TEVRIN_REASON_POLLS_VBLANK_FLAG_UNREACHED);
    EXPECT_EQ(plain[2].reason, TEVRIN_REASON_POLLS_VBLANK_FLAG);
    for (const Vetted& entry : plain)
        EXPECT_FALSE(entry.reached);

    // A map of other data does not fit.
    EXPECT_EQ(tevrin_scan_traced(rom.data(), rom.size() - 1, TEVRIN_FIXES, 16, map.get(), nullptr, nullptr),
        TEVRIN_INVALID_ARGUMENT);
    EXPECT_EQ(tevrin_find_wait_loops(rom.data(), rom.size() - 1, map.get(), nullptr, nullptr),
        TEVRIN_INVALID_ARGUMENT);
}

} // namespace
