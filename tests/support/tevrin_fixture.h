// SPDX-License-Identifier: MIT
#pragma once

// What the end-to-end tests share: the report's texts, written out here
// independently of the program, and a fixture that runs the built tool in a
// folder of its own.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/fixture_images.h"
#include "tests/support/fixtures.h"
#include "tests/support/run_tevrin.h"

namespace tevrin::testing {

using Args = std::vector<std::string>;

// Every run the fixture checks begins with this banner, so the expected outputs below start with
// it; the hostile-input cases add it in their loop.
inline const std::string kBanner = "\n----------------------------------------------------"
                                   "\nOrvane Auto Patcher v4\n\tby Quillmoor\n"
                                   "----------------------------------------------------\n";
inline const std::string kUsage = "\nUSAGE: tevrin <fixRange> <hackRange> <file1.smc> <file2.smc> ..."
                                  "\n\tfixRange and hackRange refer to how many bytes from access of"
                                  "\n\tthe SPC/VBLANK the algorithm should search, I recommend 16 and 40."
                                  "No filename(s) specified!\n\n";
inline const std::string kFinished = "\n\nTool finished successfuly.\n\n";
// Takes the place of kFinished after a read fails partway through the walk; the run then ends with
// status 255.
inline const std::string kScanFault = "\n\nError, exiting...\n\n";
// Stands in a section instead of entries when the scan reports that a branch was cut short.
inline const std::string kEndOfFile = "\nEnd of file.\n";
// Goes to standard error, not standard output, whenever standard output refuses the report.
inline const std::string kReportNotWritten = "tevrin: the report could not be written to standard output\n";

// One such line goes to standard error for each file argument that gets the warning; standard
// output does not change.
inline std::string noCopierHeader(const std::string& name)
{
    return "tevrin: " + name + ": its size shows no copier header, but the offsets assume one; "
           "tevrin-vet reads either layout\n";
}

// Has no trailing newline: the next section's leading "\n\n", or a notFound line, follows
// directly.
inline std::string sizes(const std::string& fixRange, const std::string& hackRange)
{
    return "\tfixRange = " + fixRange + " bytes, hackRange = " + hackRange + " bytes.";
}

// `entries` is the joined "offset=bytes," list as the tool writes it, or empty when the scan found
// nothing.
inline std::string fixes(const std::string& name, const std::string& entries)
{
    return "\n\nFixes for " + name + ":\n" + entries;
}

inline std::string hacks(const std::string& name, const std::string& entries)
{
    return "\n\nSpeed Hacks for " + name + ":\n" + entries;
}

// Ends in a space, not a newline, so kFinished follows it on the same line.
inline std::string notFound(const std::string& name)
{
    return "File not found: " + name + " ";
}

// The two sections the tool writes for gameImage() at ranges 16 and 40, shared by every test that
// reports that image.
inline const std::string kGameFixes = "13=EAEA,103=80,";
inline const std::string kGameHacks = "23=421B,";

// Each test gets a fresh temporary root with a "run" subfolder, and the tool runs inside that
// subfolder, so relative names on its command line resolve to the files that write() puts there.
class Tevrin : public ::testing::Test {
protected:
    // root_ is declared before folder_, so it is constructed first; this initializer reads
    // root_.path() and depends on that order.
    Tevrin() : folder_(root_.path() / "run") { std::filesystem::create_directory(folder_); }

    std::string write(const std::string& name, const Bytes& bytes) const
    {
        writeFile(folder_ / name, bytes);
        // Returns the bare name so a test can pass it straight on as a command-line argument.
        return name;
    }

    RunResult run(const Args& args, Output output = Output::Captured) const
    {
        return runTevrin(args, folder_, output);
    }

    RunResult runVet(const Args& args, Output output = Output::Captured) const
    {
        return runTevrin(args, folder_, output, Program::TevrinVet);
    }

    // Runs and checks the whole standard output, the exit status and a silent standard error.
    void expectRun(const Args& args, const std::string& out, int status) const
    {
        const RunResult result = run(args);
        // EXPECT rather than ASSERT, so a single run reports mismatches in the output, the status
        // and standard error together.
        EXPECT_EQ(result.out, out);
        EXPECT_EQ(result.status, status);
        EXPECT_EQ(result.err, "");
    }

    TempDir root_;
    std::filesystem::path folder_;
};

} // namespace tevrin::testing
