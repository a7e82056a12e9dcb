// SPDX-License-Identifier: MIT
#include "tools/tevrin/run.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <system_error>

#include "tools/common/rom_stream.h"
#include "tools/tevrin/console_entry_writer.h"
#include "tools/tevrin/report_texts.h"
#include "tevrin.h"

namespace tevrin {
namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = -1;

struct Ranges {
    std::int32_t fixRange = 0;
    std::int32_t hackRange = 0;
};

// Every file goes through these passes, in this order, each on a stream of its own.
struct Pass {
    const char* title; // receives the file argument
    std::int32_t Ranges::*range;
    tevrin_kind kind;
};

constexpr Pass kPasses[] = {
    {text::kFixesTitle, &Ranges::fixRange, TEVRIN_FIXES},
    {text::kSpeedHacksTitle, &Ranges::hackRange, TEVRIN_SPEED_HACKS},
};

enum class PassEnd { Complete, BranchCutShort, Failed };

// Every buffer of the stream through a scanner, then the end of the data. A
// failed read ends the pass as a failure, so that a section cut short never
// looks complete.
PassEnd scanStream(RomStream& rom, tevrin_kind kind, std::int32_t range)
{
    tevrin_scanner* scanner = tevrin_scanner_new(kind, range);
    if (scanner == nullptr)
        return PassEnd::Failed;
    for (auto bytes = rom.read(); !bytes.empty(); bytes = rom.read())
        tevrin_scanner_feed(scanner, bytes.data(), bytes.size(), writeEntryToConsole, nullptr);
    const tevrin_result result = tevrin_scanner_finish(scanner);
    tevrin_scanner_free(scanner);
    if (rom.failed() || result == TEVRIN_INVALID_ARGUMENT)
        return PassEnd::Failed;
    return result == TEVRIN_BRANCH_CUT_SHORT ? PassEnd::BranchCutShort : PassEnd::Complete;
}

enum class Walk { Finished, ScanFault, OutputFailed };

bool isWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Leading white space, one optional sign, then decimal digits up to the first
// non-digit; no digits gives 0. Values beyond 32 bits are clamped to the nearest limit.
std::int32_t parseRange(const char* text)
{
    while (isWhiteSpace(*text))
        ++text;
    const bool negative = *text == '-';
    if (*text == '+' || *text == '-')
        ++text;
    constexpr std::int64_t kBeyondAnyLimit = std::int64_t{1} << 32;
    std::int64_t magnitude = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        magnitude = std::min(magnitude * 10 + (*text - '0'), kBeyondAnyLimit);
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(negative ? -magnitude : magnitude,
        std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

void writeBanner()
{
    std::fputs(text::kBannerTop, stdout);
    std::fputs(text::kBannerTitle, stdout);
    std::fputs(text::kBannerBottom, stdout);
}

void writeUsage()
{
    std::fputs(text::kUsage, stdout);
    std::fputs(text::kUsageRanges, stdout);
    std::fputs(text::kUsageAdvice, stdout);
    std::fputs(text::kNoFiles, stdout);
}

// Most images today are headerless: their offsets here are 512 too low, and
// their first 512 bytes are never scanned. The report stays as it is; the
// user is told, once for each such file argument of at least 32 KiB.
void warnIfHeaderless(const char* file)
{
    constexpr std::uintmax_t kSmallestImage = 32 * 1024;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (!error && size >= kSmallestImage && !hasCopierHeader(size))
        std::fprintf(stderr, text::kNoCopierHeader, file);
}

// Runs every pass over every file; the first file that cannot be opened ends the walk.
Walk walkFiles(const Ranges& ranges, char* const files[], int count)
{
    for (int i = 0; i < count; ++i) {
        for (const Pass& pass : kPasses) {
            RomStream rom;
            if (!rom.open(files[i])) {
                std::printf(text::kFileNotFound, files[i]);
                return Walk::Finished;
            }
            if (&pass == &kPasses[0])
                warnIfHeaderless(files[i]);
            std::printf(pass.title, files[i]);
            if (!rom.positionAtRomStart())
                return Walk::ScanFault;
            const PassEnd end = scanStream(rom, pass.kind, ranges.*pass.range);
            if (end == PassEnd::Failed)
                return Walk::ScanFault;
            if (end == PassEnd::BranchCutShort)
                std::fputs(text::kEndOfFile, stdout);
            // No point reading gigabytes for a report that is not arriving anywhere.
            if (std::ferror(stdout))
                return Walk::OutputFailed;
        }
    }
    return Walk::Finished;
}

// The report is only as good as its last byte: a write failure overrides any other status.
int finish(int status)
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fputs(text::kReportNotWritten, stderr);
        return kExitFailure;
    }
    return status;
}

} // namespace

int run(int argc, char* argv[])
{
    writeBanner();
    if (argc < 4) {
        writeUsage();
        return finish(kExitFailure);
    }
    const Ranges ranges{parseRange(argv[1]), parseRange(argv[2])};
    std::printf(text::kRanges, ranges.fixRange, ranges.hackRange);

    switch (walkFiles(ranges, argv + 3, argc - 3)) {
    case Walk::Finished:
        std::fputs(text::kFinished, stdout);
        return finish(kExitSuccess);
    case Walk::ScanFault:
        std::fputs(text::kScanFault, stdout);
        return finish(kExitFailure);
    case Walk::OutputFailed:
        break;
    }
    return finish(kExitFailure);
}

} // namespace tevrin
