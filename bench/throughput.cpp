// SPDX-License-Identifier: MIT
// Throughput of the scan core against the yardstick: reading the image twice
// through the tool's own read path, without scanning. Every figure also comes
// as a ratio to the yardstick ("x_yardstick", 1.0 = as fast as reading).
//
//   build/bench/throughput            random bytes, then a pattern-dense image
//   build/bench/throughput FOLDER     the ROM data of every image in FOLDER, concatenated
//                                     and repeated up to 233 MiB; and every image as it is
//                                     (set TEVRIN_BENCH_VET_BEFORE to another tevrin-vet to
//                                     time this one against it)
//
// Google Benchmark's own flags (--benchmark_repetitions=5, ...) come first.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/wait.h>

#include <benchmark/benchmark.h>

#include "tools/common/rom_stream.h"
#include "lib/scan/scan_core.h"
#include "tests/support/reference_scan.h"
#include "tests/support/stream_scan.h"
#include "tevrin.h"

extern char** environ;

namespace {

using Rom = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kCorpusRomBytes = 233u << 20;
constexpr std::size_t kGeneratedRomBytes = 256u << 20;

Rom randomRom()
{
    Rom rom(kGeneratedRomBytes);
    std::mt19937_64 random(2026);
    for (std::size_t i = 0; i + 8 <= rom.size(); i += 8) {
        const std::uint64_t word = random();
        for (int k = 0; k < 8; ++k)
            rom[i + k] = static_cast<std::uint8_t>(word >> (8 * k));
    }
    return rom;
}

// A match or a near miss every few bytes, for both scans.
Rom patternDenseRom()
{
    static const Rom kPieces[] = {
        {0xAD, 0x40, 0x21, 0xD0, 0xFE}, {0x8D, 0x41, 0x21, 0xEA, 0xF0, 0x05},       // fixes
        {0xAD, 0x10, 0x42, 0x10, 0xFB}, {0xAF, 0x10, 0x42, 0xEA, 0xD0, 0xE8},       // speed hacks
        {0xAD, 0xAD, 0x40, 0x21}, {0xA9, 0xA9, 0x10, 0x42}, {0x8F, 0x40, 0x21, 0x7E}, // near misses
        {0x40, 0x41, 0x42, 0x43}, {0xAD, 0x10, 0x42, 0x10, 0x05},
    };
    Rom rom;
    rom.reserve(kGeneratedRomBytes + 16);
    std::mt19937 random(2026);
    while (rom.size() < kGeneratedRomBytes) {
        const Rom& piece = kPieces[random() % std::size(kPieces)];
        rom.insert(rom.end(), piece.begin(), piece.end());
        for (auto filler = random() % 4; filler > 0; --filler)
            rom.push_back(static_cast<std::uint8_t>(random()));
    }
    rom.resize(kGeneratedRomBytes);
    return rom;
}

std::vector<std::filesystem::path> smcFiles(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> images;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == ".smc")
            images.push_back(entry.path());
    std::sort(images.begin(), images.end());
    return images;
}

Rom folderRom(const std::filesystem::path& folder)
{
    Rom all;
    for (const auto& image : smcFiles(folder)) {
        std::ifstream in(image, std::ios::binary);
        Rom bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.size() > 512)
            all.insert(all.end(), bytes.begin() + 512, bytes.end());
    }
    if (all.empty())
        return all;
    Rom rom;
    while (rom.size() < kCorpusRomBytes)
        rom.insert(rom.end(), all.begin(), all.end());
    rom.resize(kCorpusRomBytes);
    return rom;
}

// One image under test: its data in memory, the same behind a copier header on disk.
struct Image {
    std::string name;
    Rom rom;
    std::filesystem::path path;
};

void countEntry(void* count, const tevrin::core::PatchEntry&, std::uint64_t)
{
    ++*static_cast<std::uint64_t*>(count);
}

bool readTwice(const Image& image);

double secondsFor(const std::function<bool()>& body, bool& ok)
{
    const auto start = Clock::now();
    ok = body() && ok;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Times the body alone, and the yardstick (reading the image twice, unless
// another is given) right before it in every iteration, so that both see the
// same load on a shared machine; x_yardstick is the ratio of the two totals.
void timeRuns(benchmark::State& state, const Image& image, const std::function<bool()>& body, bool withYardstick,
    const std::function<bool()>& yardstick)
{
    double bodyTotal = 0;
    double yardstickTotal = 0;
    bool ok = true;
    for (auto _ : state) {
        if (withYardstick)
            yardstickTotal += secondsFor(yardstick ? yardstick : [&image] { return readTwice(image); }, ok);
        const double seconds = secondsFor(body, ok);
        bodyTotal += seconds;
        state.SetIterationTime(seconds);
    }
    if (!ok) {
        state.SkipWithError("failed");
        return;
    }
    if (withYardstick)
        state.counters["x_yardstick"] = bodyTotal / yardstickTotal;
    state.counters["MB"] = benchmark::Counter(static_cast<double>(image.rom.size()) / 1e6,
        benchmark::Counter::kIsIterationInvariantRate);
}

// The tool's read path without the scan: every buffer read, nothing looked at.
bool readTwice(const Image& image)
{
    for (int pass = 0; pass < 2; ++pass) {
        tevrin::RomStream rom;
        if (!rom.open(image.path.string()) || !rom.positionAtRomStart())
            return false;
        std::size_t total = 0;
        for (auto bytes = rom.read(); !bytes.empty(); bytes = rom.read())
            total += bytes.size();
        benchmark::DoNotOptimize(total);
        if (rom.failed() || total != image.rom.size())
            return false;
    }
    return true;
}

bool filePass(const Image& image, tevrin::core::ScanKind kind, std::int32_t range)
{
    tevrin::RomStream rom;
    tevrin::core::ScanCore core(kind, range);
    std::uint64_t entries = 0;
    return rom.open(image.path.string()) && rom.positionAtRomStart() &&
        tevrin::testing::scanStream(rom, core, countEntry, &entries) != tevrin::testing::StreamEnd::ReadFailed;
}

std::uint64_t corePassInMemory(const Image& image, tevrin::core::ScanKind kind, std::int32_t range)
{
    tevrin::core::ScanCore core(kind, range);
    std::uint64_t entries = 0;
    core.feed(image.rom.data(), image.rom.size(), countEntry, &entries);
    core.finish();
    return entries;
}

// A whole program on the image as a user runs it, its report to /dev/null.
bool runProgram(std::vector<std::string> words)
{
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    int status = 0;
    const bool ran = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0 &&
        waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    posix_spawn_file_actions_destroy(&actions);
    return ran;
}

// tevrin: both passes and the report.
bool wholeRun(const Image& image)
{
    return runProgram({TEVRIN_BINARY, "16", "40", image.path.string()});
}

// tevrin-vet: one read, both scans vetted, CRC-32 and the text report (or JSON).
bool wholeVetRun(const Image& image, bool json = false)
{
    if (json)
        return runProgram({TEVRIN_VET_BINARY, "--json", image.path.string()});
    return runProgram({TEVRIN_VET_BINARY, image.path.string()});
}

// A program over every image of a folder as it is: each traced and searched
// for wait loops by tevrin-vet, which the 233 MiB image never is.
bool runOverFiles(const char* program, const std::vector<std::filesystem::path>& files, bool tevrinRanges)
{
    std::vector<std::string> words = {program};
    if (tevrinRanges)
        words.insert(words.end(), {"16", "40"});
    for (const auto& file : files)
        words.push_back(file.string());
    return runProgram(words);
}

void registerFiles(const std::vector<std::filesystem::path>& files)
{
    const auto add = [](const std::string& what, std::function<bool()> body, std::function<bool()> yardstick) {
        benchmark::RegisterBenchmark(("files/" + what).c_str(), [body, yardstick](benchmark::State& state) {
            double bodyTotal = 0;
            double yardstickTotal = 0;
            bool ok = true;
            for (auto _ : state) {
                if (yardstick)
                    yardstickTotal += secondsFor(yardstick, ok);
                const double seconds = secondsFor(body, ok);
                bodyTotal += seconds;
                state.SetIterationTime(seconds);
            }
            if (!ok)
                state.SkipWithError("failed");
            else if (yardstick)
                state.counters["x_yardstick"] = bodyTotal / yardstickTotal;
        })->Unit(benchmark::kMillisecond)->UseManualTime();
    };
    // Tracing and the wait-loop finder alone, every image's data in memory.
    auto roms = std::make_shared<std::vector<Rom>>();
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        Rom bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.size() > 512)
            roms->emplace_back(bytes.begin() + 512, bytes.end());
    }
    add("trace every image in memory", [roms] {
        for (const Rom& rom : *roms)
            tevrin_code_map_free(tevrin_trace(rom.data(), rom.size()));
        return true;
    }, {});
    add("trace and find wait loops in every image in memory", [roms] {
        std::uint64_t loops = 0;
        const auto count = [](const tevrin_entry*, const tevrin_vetting*, void* user) {
            ++*static_cast<std::uint64_t*>(user);
        };
        for (const Rom& rom : *roms) {
            tevrin_code_map* map = tevrin_trace(rom.data(), rom.size());
            tevrin_find_wait_loops(rom.data(), rom.size(), map, count, &loops);
            tevrin_code_map_free(map);
        }
        benchmark::DoNotOptimize(loops);
        return true;
    }, {});
    const auto tevrin = [files] { return runOverFiles(TEVRIN_BINARY, files, true); };
    const auto vet = [files] { return runOverFiles(TEVRIN_VET_BINARY, files, false); };
    add("tevrin on every image", tevrin, {});
    // x_yardstick here is tevrin-vet's time over tevrin's.
    add("tevrin-vet on every image against tevrin's", vet, tevrin);
    // Another tevrin-vet, an earlier build say, to set this one against.
    if (const char* before = std::getenv("TEVRIN_BENCH_VET_BEFORE")) {
        const std::string other = before;
        add("tevrin-vet on every image against " + other, vet,
            [files, other] { return runOverFiles(other.c_str(), files, false); });
    }
}

void registerImage(Image& image)
{
    using tevrin::core::ScanKind;
    const auto add = [&image](const std::string& what, std::function<bool()> body, bool withYardstick = true,
                         std::function<bool()> yardstick = {}) {
        benchmark::RegisterBenchmark((image.name + "/" + what).c_str(),
            [&image, body, withYardstick, yardstick](benchmark::State& state) {
                timeRuns(state, image, body, withYardstick, yardstick);
            })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime();
    };
    add("yardstick: read twice", [&image] { return readTwice(image); }, false);
    add("whole run (both passes)", [&image] { return wholeRun(image); });
    add("tevrin-vet whole run", [&image] { return wholeVetRun(image); });
    // x_yardstick here is tevrin-vet's time over tevrin's.
    add("tevrin-vet whole run against tevrin's", [&image] { return wholeVetRun(image); }, true,
        [&image] { return wholeRun(image); });
    add("tevrin-vet --json whole run against tevrin's", [&image] { return wholeVetRun(image, true); }, true,
        [&image] { return wholeRun(image); });
    add("fix pass", [&image] { return filePass(image, ScanKind::Fixes, 16); });
    add("speed-hack pass", [&image] { return filePass(image, ScanKind::SpeedHacks, 40); });
    // The core against the reference byte-at-a-time rules, both on the data in memory.
    for (const auto& [kindOfPass, name, rangeOfPass] : {std::tuple{ScanKind::Fixes, "fix", 16},
             std::tuple{ScanKind::SpeedHacks, "speed-hack", 40}}) {
        // Copies, which lambdas capture with any C++20 compiler (structured bindings not with all).
        const ScanKind kind = kindOfPass;
        const int range = rangeOfPass;
        const std::uint64_t expected = tevrin::reference::scan(kind, image.rom, range).entries.size();
        add(std::string(name) + " pass in memory", [&image, kind, range, expected] {
            return corePassInMemory(image, kind, range) == expected;
        });
        add(std::string(name) + " pass in memory, reference", [&image, kind, range] {
            benchmark::DoNotOptimize(tevrin::reference::scan(kind, image.rom, range).entries.size());
            return true;
        });
    }
}

std::filesystem::path writeImage(const Rom& rom, const std::string& name)
{
    const auto path = std::filesystem::temp_directory_path() /
        ("tevrin-bench-" + std::to_string(::getpid()) + "-" + name + ".smc");
    std::ofstream out(path, std::ios::binary);
    const std::vector<char> header(512, 0);
    out.write(header.data(), static_cast<std::streamsize>(header.size()));
    out.write(reinterpret_cast<const char*>(rom.data()), static_cast<std::streamsize>(rom.size()));
    return path;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    std::vector<Image> images;
    if (argc > 1) {
        images.push_back({"corpus", folderRom(argv[1]), {}});
        if (images.back().rom.empty()) {
            std::cerr << "no ROM images (*.smc larger than 512 bytes) in " << argv[1] << "\n";
            return 1;
        }
        registerFiles(smcFiles(argv[1]));
    } else {
        images.push_back({"random", randomRom(), {}});
        images.push_back({"dense", patternDenseRom(), {}});
    }
    for (Image& image : images) {
        image.path = writeImage(image.rom, image.name);
        std::cout << "image " << image.name << ": " << image.rom.size() / 1e6 << " MB of ROM data\n";
        registerImage(image);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const Image& image : images)
        std::filesystem::remove(image.path);
    return 0;
}
