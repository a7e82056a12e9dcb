// SPDX-License-Identifier: MIT
#include "tools/tevrin-vet/run.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tools/tevrin-vet/image_vetting.h"
#include "tools/tevrin-vet/in_order.h"
#include "tools/tevrin-vet/ips_patch.h"
#include "tools/tevrin-vet/options.h"
#include "tools/tevrin-vet/reports.h"
#include "tevrin.h"

namespace tevrin {
namespace {

// The exit statuses are 0 for success, 1 when any file's reading, patching, code map or report
// output failed, and 2 for a bad command line.
constexpr int kExitSuccess = 0;
constexpr int kExitFileFailed = 1;
constexpr int kExitUsage = 2;

void writeError(const std::string& text)
{
    // Prefix, message and newline are joined and written in a single fputs.
    std::fputs(("tevrin-vet: " + text + "\n").c_str(), stderr);
}

void writeOut(const std::string& text)
{
    // fwrite writes the bytes as they are. A failure shows up later through ferror in finish().
    std::fwrite(text.data(), 1, text.size(), stdout);
}

// The names of the files written for each input, one per input: a name
// already taken in this run (by another input's, compared without case, as
// some file systems compare them) gets -2, -3, ... so that no patch or code
// map overwrites another.
class OutputStems {
public:
    std::string take(const std::string& path)
    {
        const std::string stem = outputStem(path);
        std::string name = stem;
        // A name whose folded form is taken gets suffixes tried in order. A second "Game" after
        // "game" becomes "Game-2", and a third becomes "Game-3". Each take() scans all names taken
        // so far.
        for (int n = 2; std::find(taken_.begin(), taken_.end(), folded(name)) != taken_.end(); ++n)
            name = stem + "-" + std::to_string(n);
        // The folded form is stored for comparison, but the name returned keeps its original case.
        taken_.push_back(folded(name));
        return name;
    }

private:
    static std::string folded(std::string name)
    {
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return name;
    }

    std::vector<std::string> taken_;
};

// Reports the images in the order of the command line: errors on standard
// error, the patches, and the report (text or JSON) on standard output.
class Reporting {
public:
    explicit Reporting(const VetOptions& options) : options_(options), document_(stdout) {}

    void report(const std::string& path, const OutputNames& names, ImageVetting& image)
    {
        // An image that could not be read gets only this message and no report, patch or code map.
        if (!image.error.empty()) {
            writeError(path + ": " + image.error);
            status_ = kExitFileFailed;
            return;
        }
        // One message per image, however many sections failed.
        for (const SectionReport& section : image.sections) {
            if (section.failed()) {
                writeError(path + ": the report of its entries could not be held in a temporary file");
                status_ = kExitFileFailed;
                break;
            }
        }
        if (!image.codeMapError.empty()) {
            writeError(image.codeMapError);
            status_ = kExitFileFailed;
        }
        if (!options_.ipsDir.empty()) {
            // The patch name is set before writing so the report can name the file. It is cleared
            // on failure so the report never names a patch that was not written.
            image.info.patchName = names.stem + ".ips";
            const std::string failure = writeIpsPatch(image, options_.ipsDir, image.info.patchName, stderr);
            if (!failure.empty()) {
                writeError(failure);
                image.info.patchName.clear();
                status_ = kExitFileFailed;
            }
            // Entries left out of the patch also make the status 1, even when the patch file
            // itself was written.
            if (image.patch.leftOut > 0) {
                writeError(path + ": " + std::to_string(image.patch.leftOut) +
                    (image.patch.leftOut == 1 ? " kept entry is" : " kept entries are") + " not in its patch");
                status_ = kExitFileFailed;
            }
        }
        if (options_.json) {
            // The write comes before `&& written_`, so every image is still written after an
            // earlier failure.
            written_ = document_.writeImage(image, options_) && written_;
        } else {
            // Text reports are separated by a blank line but not preceded by one. first_ changes
            // only when a report is actually written.
            if (!first_)
                writeOut("\n");
            written_ = writeTextReport(stdout, image, options_) && written_;
            first_ = false;
        }
    }

    // The run's exit status, once the report is all written.
    int finish()
    {
        if (options_.json)
            written_ = document_.finish() && written_;
        // The flush comes first so that buffered write errors reach ferror.
        if (!written_ || std::fflush(stdout) != 0 || std::ferror(stdout)) {
            writeError("the report could not be written to standard output");
            return kExitFileFailed;
        }
        // A failed output overrides status_. Otherwise any failed file leaves the status at 1.
        return status_;
    }

private:
    const VetOptions& options_;
    JsonDocument document_;
    int status_ = kExitSuccess;
    bool written_ = true;
    bool first_ = true;
};

} // namespace

int runVet(int argc, const char* const argv[])
{
    const ParsedCommandLine parsed = parseVetCommandLine(argc, argv);
    switch (parsed.outcome) {
    case ParseOutcome::Help:
        writeOut(kVetUsage);
        return kExitSuccess;
    case ParseOutcome::Version:
        writeOut(std::string("tevrin-vet ") + tevrin_version() + "\n");
        return kExitSuccess;
    case ParseOutcome::Invalid:
        writeError(parsed.error);
        std::fputs(kVetUsage, stderr);
        return kExitUsage;
    case ParseOutcome::Run:
        break;
    }

    const VetOptions& options = parsed.options;
    const TextFormat text;
    const JsonFormat json;
    // One format serves every image's entries for the whole run.
    const EntryFormat& format = options.json ? static_cast<const EntryFormat&>(json) : text;
    Reporting reporting(options);
    OutputStems stems;
    const bool writesFiles = !options.ipsDir.empty() || !options.codeMapDir.empty();
    const std::vector<std::string>& files = options.files;
    std::vector<OutputNames> names;
    // Names are taken here, before any vetting and in command-line order, so the -2, -3 suffixes
    // follow the arguments. Without --ips-dir or --code-map each stem is empty.
    for (const std::string& path : files)
        names.push_back({writesFiles ? stems.take(path) : std::string()});
    vetInOrder(
        files.size(),
        [&](std::size_t index, ImageBuffer& buffer, ImageVetting& image) {
            vetImage(files[index], options, names[index], format, buffer, image);
        },
        [&](std::size_t index, ImageVetting& image) { reporting.report(files[index], names[index], image); });
    return reporting.finish();
}

} // namespace tevrin
