// SPDX-License-Identifier: MIT
#include "tools/tevrin-vet/options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace tevrin {

// Written to standard output for --help, and to standard error after an invalid command line.
const char kVetUsage[] =
    "usage: tevrin-vet [--fix-range N] [--hack-range N] [--header auto|copier|none]\n"
    "                  [--keep loop|code|all] [--json] [--ips-dir DIR] [--code-map DIR] FILE...\n"
    "\n"
    "Finds the patches that tevrin finds in SNES ROM images, and the wait loops\n"
    "that decoding the program finds; traces the program from its vectors,\n"
    "decodes the code around each entry and says whether its branch closes a\n"
    "wait loop (loop), belongs to other code (code) or lies in data (data).\n"
    "\n"
    "  --fix-range N    range of the Fixes scan, in bytes (16)\n"
    "  --hack-range N   range of the Speed Hacks scan, in bytes (40)\n"
    "  --header H       auto: a 512-byte copier header when the file's size is 512\n"
    "                   more than a multiple of 1024 (the default); copier; none\n"
    "  --keep K         the entries each section's keep line holds: loop (the\n"
    "                   default), code (code and loop), or all\n"
    "  --json           one JSON document instead of the text report\n"
    "  --ips-dir DIR    write an IPS patch of the kept entries for each file, as\n"
    "                   DIR/NAME.ips, to apply to the file as it is\n"
    "  --code-map DIR   write the code map of each traced file as DIR/NAME.cdl,\n"
    "                   a code/data log that debuggers load\n"
    "  --help           this text\n"
    "  --version        the version\n";

namespace {

// A whole decimal number that fits in 32 bits, and nothing else.
bool parseRange(const char* text, std::int32_t& out)
{
    // strtoll would skip leading whitespace, and it would accept an empty string as 0 with `end`
    // at the terminator, so both are refused here first. A leading sign is still accepted, so "-3"
    // and "+5" parse.
    if (*text == '\0' || std::strchr(" \t\n\v\f\r", *text) != nullptr)
        return false;
    char* end = nullptr;
    // errno is cleared because strtoll sets it only on overflow and never clears it.
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    // The `*end` test refuses trailing text such as "16k". The range test refuses values such as
    // "3000000000" that fit a long long but not 32 bits.
    if (errno != 0 || *end != '\0' || value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max())
        return false;
    // `out` is written only on success, so a refused value never replaces the earlier one.
    out = static_cast<std::int32_t>(value);
    return true;
}

bool parseHeader(const std::string& text, HeaderChoice& out)
{
    // The match is exact and case-sensitive, so "Auto" is refused.
    if (text == "auto")
        out = HeaderChoice::Auto;
    else if (text == "copier")
        out = HeaderChoice::Copier;
    else if (text == "none")
        out = HeaderChoice::None;
    else
        return false;
    return true;
}

bool parseKeep(const std::string& text, tevrin_verdict& out)
{
    if (text == "loop")
        out = TEVRIN_VERDICT_LOOP;
    else if (text == "code")
        out = TEVRIN_VERDICT_CODE;
    else if (text == "all")
        out = TEVRIN_VERDICT_DATA;
    else
        return false;
    return true;
}

} // namespace

ParsedCommandLine parseVetCommandLine(int argc, const char* const argv[])
{
    ParsedCommandLine parsed;
    VetOptions& options = parsed.options;
    // The lambda records the outcome and message and returns a copy of `parsed`, so each caller
    // can return its result directly.
    const auto invalid = [&parsed](const std::string& why) {
        parsed.outcome = ParseOutcome::Invalid;
        parsed.error = why;
        return parsed;
    };
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Everything after "--", a lone "-", and any argument not starting with '-' is taken as a
        // file.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            options.files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Help and version return at once, so later arguments are never checked and no file is
        // required.
        if (arg == "--help" || arg == "--version") {
            parsed.outcome = arg == "--help" ? ParseOutcome::Help : ParseOutcome::Version;
            return parsed;
        }
        if (arg == "--json") {
            options.json = true;
            continue;
        }
        // The options with a value take it as the next argument or after "=".
        std::string value;
        bool hasValue = false;
        // Splitting happens only after the valueless options are matched, so "--json=1" becomes
        // "--json" and is refused as unknown, quoting the whole argument.
        if (const auto equals = arg.find('='); equals != std::string::npos) {
            value = arg.substr(equals + 1);
            // Only the first '=' splits, so "--ips-dir=a=b" gives the value "a=b".
            arg.resize(equals);
            hasValue = true;
        }
        const bool takesValue = arg == "--fix-range" || arg == "--hack-range" || arg == "--header" ||
            arg == "--keep" || arg == "--ips-dir" || arg == "--code-map";
        if (!takesValue)
            return invalid("unknown option " + std::string(argv[i]));
        if (!hasValue) {
            if (i + 1 == argc)
                return invalid("option " + arg + " needs a value");
            // The next argument is taken even if it looks like an option. "--header --json" tries
            // "--json" as the header choice and is refused.
            value = argv[++i];
        }
        // A repeated option overwrites the earlier value, so the last one wins.
        if (arg == "--fix-range" && !parseRange(value.c_str(), options.fixRange))
            return invalid("--fix-range takes a whole number, not '" + value + "'");
        if (arg == "--hack-range" && !parseRange(value.c_str(), options.hackRange))
            return invalid("--hack-range takes a whole number, not '" + value + "'");
        if (arg == "--header" && !parseHeader(value, options.header))
            return invalid("--header takes auto, copier or none, not '" + value + "'");
        if (arg == "--keep" && !parseKeep(value, options.keep))
            return invalid("--keep takes loop, code or all, not '" + value + "'");
        // An empty folder is refused because an empty ipsDir or codeMapDir means no output of that
        // kind.
        if ((arg == "--ips-dir" || arg == "--code-map") && value.empty())
            return invalid(arg + " needs a folder");
        if (arg == "--ips-dir")
            options.ipsDir = value;
        if (arg == "--code-map")
            options.codeMapDir = value;
    }
    // Files are checked only after the loop, so options and files may come in any order.
    if (options.files.empty())
        return invalid("no files given");
    return parsed;
}

} // namespace tevrin
