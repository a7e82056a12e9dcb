// SPDX-License-Identifier: MIT
#include "tools/tevrin-vet/run.h"

#include <cstdio>
#include <string>
#include <vector>

#include "tools/tevrin-vet/image_vetting.h"
#include "tools/tevrin-vet/ips_patch.h"
#include "tools/tevrin-vet/options.h"
#include "tools/tevrin-vet/reports.h"
#include "tevrin.h"

namespace tevrin {
namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitFileFailed = 1;
constexpr int kExitUsage = 2;

void writeError(const std::string& text)
{
    std::fputs(("tevrin-vet: " + text + "\n").c_str(), stderr);
}

void writeOut(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
}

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
    int status = kExitSuccess;
    std::vector<ImageVetting> images;
    bool first = true;
    for (const std::string& path : options.files) {
        ImageVetting image = vetImage(path, options);
        if (!image.error.empty()) {
            writeError(path + ": " + image.error);
            status = kExitFileFailed;
            continue;
        }
        if (!options.ipsDir.empty()) {
            std::vector<std::string> warnings;
            const std::string failure = writeIpsPatch(image, options, warnings);
            for (const std::string& warning : warnings)
                writeError(warning);
            if (!failure.empty()) {
                writeError(failure);
                status = kExitFileFailed;
            }
        }
        if (options.json) {
            images.push_back(std::move(image));
        } else {
            if (!first)
                writeOut("\n");
            writeTextReport(stdout, image, options);
            first = false;
        }
    }
    if (options.json)
        writeOut(jsonReport(images, options));
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        writeError("the report could not be written to standard output");
        return kExitFileFailed;
    }
    return status;
}

} // namespace tevrin
