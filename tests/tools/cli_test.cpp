// SPDX-License-Identifier: MIT
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/tevrin_fixture.h"

namespace tevrin::testing {
namespace {

// With no file name after the two ranges, the tool prints the banner and usage and exits with 255;
// the trace names which of the 0, 1 or 2 argument cases failed.
TEST_F(Tevrin, AnswersTooFewArgumentsWithTheUsage)
{
    for (const Args& args : {Args{}, Args{"16"}, Args{"16", "40"}}) {
        SCOPED_TRACE(args.size());
        expectRun(args, kBanner + kUsage, 255);
    }
}

TEST_F(Tevrin, ParsesRangesLikeAtoiButClamped)
{
    // Pairs of argument and echoed value: leading whitespace is skipped, one sign is taken, then
    // digits up to the first non-digit, with no hex. Values outside the 32-bit range saturate, so
    // "2147483648" gives 2147483647 and "-2147483649" gives -2147483648; "+-1" gives 0.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"16", "16"}, {" 16", "16"}, {" \t16", "16"}, {"\n\v\f\r8", "8"}, {"16k", "16"}, {"1 2", "1"},
        {"abc", "0"}, {"", "0"}, {"0x10", "0"}, {"-3", "-3"}, {"+7", "7"}, {"-0", "0"}, {"+-1", "0"},
        {"- 1", "0"}, {"007", "7"}, {"2147483647", "2147483647"}, {"2147483648", "2147483647"},
        {"99999999999999999999", "2147483647"}, {"-2147483648", "-2147483648"},
        {"-2147483649", "-2147483648"}, {"-99999999999999999999", "-2147483648"},
    };
    for (const auto& [arg, value] : cases) {
        SCOPED_TRACE("argument '" + arg + "'");
        // x.smc does not exist, so each run stops right after the sizes line and the output shows
        // only the parsed value; both range positions are checked with the same cases.
        expectRun({arg, "40", "x.smc"}, kBanner + sizes(value, "40") + notFound("x.smc") + kFinished, 0);
        expectRun({"16", arg, "x.smc"}, kBanner + sizes("16", value) + notFound("x.smc") + kFinished, 0);
    }
}

TEST_F(Tevrin, ReportsBothSectionsOfAnImage)
{
    write("game.smc", gameImage());
    // Fixes come before speed hacks, and both take the file name as given.
    expectRun({"16", "40", "game.smc"},
        kBanner + sizes("16", "40") + fixes("game.smc", kGameFixes) + hacks("game.smc", kGameHacks) + kFinished, 0);
}

TEST_F(Tevrin, RangesReachTheirOwnScan)
{
    write("w.smc", windowImage());
    const std::string fixEntry = "11=EAEA,";
    const std::string hackEntry = "24=421B,";
    // A hack range of 0 leaves the hack section empty but still finds the fix; a fix range of 11
    // loses the fix entry that 16 reaches but keeps the hack. Each range therefore governs only
    // its own scan.
    expectRun({"16", "0", "w.smc"},
        kBanner + sizes("16", "0") + fixes("w.smc", fixEntry) + hacks("w.smc", "") + kFinished, 0);
    expectRun({"11", "40", "w.smc"},
        kBanner + sizes("11", "40") + fixes("w.smc", "") + hacks("w.smc", hackEntry) + kFinished, 0);
}

TEST_F(Tevrin, WritesEndOfFileWhereABranchLacksItsDisplacement)
{
    write("cut.smc", cutImage());
    // Both sections hold kEndOfFile instead of entries, and the run still finishes with status 0.
    expectRun({"16", "40", "cut.smc"},
        kBanner + sizes("16", "40") + fixes("cut.smc", kEndOfFile) + hacks("cut.smc", kEndOfFile) + kFinished, 0);
}

TEST_F(Tevrin, AMissingFileAloneEndsTheWalkWithStatusZero)
{
    expectRun({"16", "40", "x.smc"}, kBanner + sizes("16", "40") + notFound("x.smc") + kFinished, 0);
}

TEST_F(Tevrin, AMissingFileEndsTheWalkAfterTheFilesBeforeIt)
{
    write("game.smc", gameImage());
    write("third.smc", gameImage());
    // third.smc exists but is never reported: the missing file ends the walk, and the tool goes
    // straight to kFinished with status 0.
    expectRun({"16", "40", "game.smc", "missing.smc", "third.smc"},
        kBanner + sizes("16", "40") + fixes("game.smc", kGameFixes) + hacks("game.smc", kGameHacks) +
            notFound("missing.smc") + kFinished,
        0);
}

TEST_F(Tevrin, ADirectoryIsAFileThatCannotBeOpened)
{
    std::filesystem::create_directory(folder_ / "roms");
    write("game.smc", gameImage());
    // A directory gets the same notFound line as a missing file and ends the walk, so game.smc
    // after it is not reported.
    expectRun({"16", "40", "roms", "game.smc"}, kBanner + sizes("16", "40") + notFound("roms") + kFinished, 0);
    // A path that treats a regular file as a folder cannot be opened either.
    expectRun({"16", "40", "game.smc/x"}, kBanner + sizes("16", "40") + notFound("game.smc/x") + kFinished, 0);
}

TEST_F(Tevrin, FilesOfAHeaderOrLessGiveEmptySections)
{
    write("empty.smc", {});
    // 512 bytes, all header; together with an empty file and copierImage({0xD0}), each gives two
    // empty sections rather than an error.
    write("header.smc", Bytes(512, 0xAD));
    write("one.smc", copierImage({0xD0}));
    std::string out = kBanner + sizes("16", "40");
    for (const std::string name : {"empty.smc", "header.smc", "one.smc"})
        out += fixes(name, "") + hacks(name, "");
    expectRun({"16", "40", "empty.smc", "header.smc", "one.smc"}, out + kFinished, 0);
}

TEST_F(Tevrin, TheSameFileTwiceIsReportedTwice)
{
    write("game.smc", gameImage());
    const std::string once = fixes("game.smc", kGameFixes) + hacks("game.smc", kGameHacks);
    // Arguments are not deduplicated: each occurrence is scanned and reported in full.
    expectRun({"16", "40", "game.smc", "game.smc"}, kBanner + sizes("16", "40") + once + once + kFinished, 0);
}

TEST_F(Tevrin, EchoesFileNamesLiterally)
{
    write("my game.smc", gameImage());
    write("%s%n%x.smc", gameImage());
    std::filesystem::create_directory(folder_ / "sub dir");
    write("sub dir/-a.smc", gameImage());
    std::string out = kBanner + sizes("16", "40");
    for (const std::string name : {"my game.smc", "%s%n%x.smc", "./sub dir/-a.smc"})
        out += fixes(name, kGameFixes) + hacks(name, kGameHacks);
    // Spaces, printf conversions, a leading dash and a "./" prefix all appear in the report
    // exactly as typed, and the missing "%n%s" is echoed the same way.
    expectRun({"16", "40", "my game.smc", "%s%n%x.smc", "./sub dir/-a.smc", "%n%s"},
        out + notFound("%n%s") + kFinished, 0);
}

TEST_F(Tevrin, AFailedReadIsAFaultNotAShortSection)
{
    // Reading a process's own memory at an unmapped address fails with an I/O error.
    write("game.smc", gameImage());
    // The fix header for /proc/self/mem is already written when its read fails. kScanFault then
    // replaces its hack section and kFinished, the status is 255, and the last game.smc is never
    // reached.
    expectRun({"16", "40", "game.smc", "/proc/self/mem", "game.smc"},
        kBanner + sizes("16", "40") + fixes("game.smc", kGameFixes) + hacks("game.smc", kGameHacks) +
            fixes("/proc/self/mem", "") + kScanFault,
        255);
}

TEST_F(Tevrin, AReportThatCannotBeWrittenIsAFailure)
{
    write("game.smc", gameImage());
    for (const Output output : {Output::Full, Output::Closed}) {
        // A report, a missing-file line and the usage text each fail to write in both output
        // modes; every one of them must give 255 and the message on standard error.
        for (const Args& args : {Args{"16", "40", "game.smc"}, Args{"16", "40", "x.smc"}, Args{}}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(output)) + " with " + std::to_string(args.size()));
            const RunResult result = run(args, output);
            EXPECT_EQ(result.status, 255);
            EXPECT_EQ(result.err, kReportNotWritten);
        }
    }
}

// The report stays byte for byte what it is; standard error says, once for each
// such file argument, that the offsets assume a header the file does not have.
TEST_F(Tevrin, WarnsOfImagesWhoseSizeShowsNoCopierHeader)
{
    // Exactly 1 MiB with no 512-byte copier header in front of it, holding gameImage at the start.
    Bytes headerless(1024 * 1024, 0);
    const Bytes game = gameImage();
    std::copy(game.begin(), game.end(), headerless.begin());
    write("game.sfc", headerless);
    write("game.smc", copierImage(Bytes(1024 * 1024, 0)));
    write("small.sfc", Bytes(32 * 1024 - 1, 0));
    write("odd.sfc", Bytes(32 * 1024 + 1, 0));
    std::filesystem::create_directory(folder_ / "roms.sfc");
    const std::string headerlessSections = fixes("game.sfc", kGameFixes) + hacks("game.sfc", kGameHacks);

    const RunResult one = run({"16", "40", "game.sfc"});
    EXPECT_EQ(one.out, kBanner + sizes("16", "40") + headerlessSections + kFinished);
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(one.err, noCopierHeader("game.sfc"));

    // Only game.sfc (1 MiB, warned twice because it is given twice) and odd.sfc (32 KiB + 1) are
    // warned about. game.smc (header plus 1 MiB), small.sfc (32 KiB − 1) and the directory
    // roms.sfc are not.
    const RunResult several = run({"16", "40", "game.sfc", "game.smc", "small.sfc", "odd.sfc", "game.sfc", "roms.sfc"});
    EXPECT_EQ(several.out, kBanner + sizes("16", "40") + headerlessSections + fixes("game.smc", "") +
            hacks("game.smc", "") + fixes("small.sfc", "") + hacks("small.sfc", "") + fixes("odd.sfc", "") +
            hacks("odd.sfc", "") + headerlessSections + notFound("roms.sfc") + kFinished);
    EXPECT_EQ(several.status, 0);
    EXPECT_EQ(several.err, noCopierHeader("game.sfc") + noCopierHeader("odd.sfc") + noCopierHeader("game.sfc"));
}

TEST_F(Tevrin, ReportsTheBundledExample)
{
    // The example ROM is copied from the folder named by TEVRIN_EXAMPLES into the run folder, so
    // it is reported under its bare name.
    std::filesystem::copy_file(std::filesystem::path(TEVRIN_EXAMPLES) / "wait_loops.smc", folder_ / "wait_loops.smc");
    expectRun({"16", "40", "wait_loops.smc"},
        kBanner + sizes("16", "40") + fixes("wait_loops.smc", "10=EAEA,17=EAEA,21=EAEA,26=80,") +
            hacks("wait_loops.smc", "3C=DB6D,41=421B,") + kFinished,
        0);
}

} // namespace
} // namespace tevrin::testing
