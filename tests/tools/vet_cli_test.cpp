// SPDX-License-Identifier: MIT
// tevrin-vet run as a user runs it: the whole report of the example image,
// the JSON against the text, the entries against tevrin's, both header
// layouts, IPS patches, names JSON must escape, and every way it can fail.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/tevrin_fixture.h"
#include "tevrin.h"

namespace tevrin::testing {
namespace {

using Json = nlohmann::json;

std::string readText(const std::filesystem::path& file)
{
    // The file is read in binary mode, so bytes such as CR reach the comparisons unchanged.
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes readBytes(const std::filesystem::path& file)
{
    const std::string text = readText(file);
    // Each char is converted to uint8_t modulo 256, so bytes of 0x80 and above keep their value.
    return Bytes(text.begin(), text.end());
}

// The entries of tevrin's sections for one file: {fixes, speed hacks}.
std::vector<std::string> toolSections(const std::string& out, const std::string& name)
{
    // Sections come back in the order fixes, then speed hacks, matching the indexes 0 and 1 of the
    // JSON sections they are compared with.
    std::vector<std::string> sections;
    for (const char* kind : {"Fixes", "Speed Hacks"}) {
        std::string title = "\n\n";
        title.append(kind).append(" for ").append(name).append(":\n");
        const std::size_t at = out.find(title);
        EXPECT_NE(at, std::string::npos) << title;
        const std::size_t from = at + title.size();
        // A section runs from the end of its title to the next blank line. For example, "\n\nFixes
        // for game.smc:\n3=EAEA,\n\n" gives "3=EAEA,".
        sections.push_back(out.substr(from, out.find("\n\n", from) - from));
    }
    return sections;
}

// Applies an IPS patch, written from the format: "PATCH", records of a 3-byte
// offset, a 2-byte size and the bytes, "EOF".
Bytes applyIps(Bytes file, const Bytes& patch)
{
    EXPECT_EQ(std::string(patch.begin(), patch.begin() + 5), "PATCH");
    std::size_t at = 5;
    while (std::string(patch.begin() + static_cast<long>(at), patch.begin() + static_cast<long>(at) + 3) != "EOF") {
        // Offsets are big-endian. For example, 00 00 10 00 02 EA EA is a record at 0x10 of 2
        // bytes.
        const std::size_t offset = patch[at] << 16 | patch[at + 1] << 8 | patch[at + 2];
        const std::size_t size = patch[at + 3] << 8 | patch[at + 4];
        EXPECT_NE(size, 0u) << "no run-length records here";
        // Records are written in place and the file never grows, so every record must lie inside
        // the file passed in.
        std::copy_n(patch.begin() + static_cast<long>(at) + 5, size, file.begin() + static_cast<long>(offset));
        at += 5 + size;
    }
    // The EOF marker must be the last three bytes of the patch, with nothing after it.
    EXPECT_EQ(at + 3, patch.size());
    return file;
}

class TevrinVet : public Tevrin {
protected:
    TevrinVet()
    {
        // Each test gets its own copy of the example image under its bare name in the test folder.
        std::filesystem::copy_file(std::filesystem::path(TEVRIN_EXAMPLES) / "wait_loops.smc", folder_ / "wait_loops.smc");
    }

    void expectVet(const Args& args, const std::string& out, const std::string& err, int status) const
    {
        const RunResult result = runVet(args);
        EXPECT_EQ(result.out, out);
        EXPECT_EQ(result.err, err);
        EXPECT_EQ(result.status, status);
    }
};

TEST_F(TevrinVet, ReportsTheExampleImage)
{
    expectVet({"wait_loops.smc"}, readText(std::filesystem::path(TEVRIN_EXPECTED) / "wait_loops_vet.txt"), "", 0);
}

// Everything the text report says of each entry, the JSON says too.
TEST_F(TevrinVet, TheJsonHoldsWhatTheTextSays)
{
    // The comparison runs once with the default options and once with every entry kept and a fix
    // range of 40, so both kept sets are checked.
    for (const Args& options : {Args{}, Args{"--keep", "all", "--fix-range", "40"}}) {
        Args args = options;
        args.push_back("wait_loops.smc");
        // The text comes from the same arguments before --json is appended, so the two runs differ
        // only in the form of the report.
        const std::string text = runVet(args).out;
        args.push_back("--json");
        const RunResult json = runVet(args);
        ASSERT_EQ(json.status, 0);
        const Json document = Json::parse(json.out);
        ASSERT_EQ(document["files"].size(), 1u);
        const Json& file = document["files"][0];
        // This rebuilds the first two lines of the file block from the JSON; the end of the test
        // checks that the text starts with them.
        std::string rebuilt = "File: " + file["path"].get<std::string>() + "\nSize: " +
            std::to_string(file["size"].get<std::uint64_t>()) + " bytes\n";
        EXPECT_EQ(file["header"], "copier");
        EXPECT_NE(text.find("CRC32: " + file["crc32"].get<std::string>() + " "), std::string::npos);
        EXPECT_NE(text.find("Title: " + file["title"].get<std::string>() + "\n"), std::string::npos);
        EXPECT_NE(text.find("Map: " + file["map"].get<std::string>() + "\n"), std::string::npos);
        // searchFrom only moves forward, so each entry, and each keep line, must appear in the
        // text after the one before it, in JSON order.
        std::size_t searchFrom = 0;
        ASSERT_EQ(file["sections"].size(), 3u);
        EXPECT_EQ(file["sections"][0]["kind"], "fixes");
        EXPECT_EQ(file["sections"][1]["kind"], "speed_hacks");
        EXPECT_EQ(file["sections"][2]["kind"], "wait_loops");
        EXPECT_EQ(file["code_map"]["instructions"].get<int>(), 32);
        // The instruction count of the example is fixed at 32, while the number of vectors and the
        // byte count are taken from the JSON.
        EXPECT_NE(text.find("Code: 32 instructions reached from " + std::to_string(file["code_map"]["vectors"].size()) +
                      " vectors (" + std::to_string(file["code_map"]["bytes"].get<int>()) + " bytes); widths unknown at 0\n"),
            std::string::npos);
        for (const Json& section : file["sections"]) {
            for (const Json& entry : section["entries"]) {
                std::string lines = entry["text"].get<std::string>();
                // The entry text is padded to ten columns before the verdict. For example,
                // "10=EAEA," gains two spaces, then " verdict: reason".
                lines.resize(10, ' ');
                lines.append(" ").append(entry["verdict"].get<std::string>()).append(": ");
                lines.append(entry["reason"].get<std::string>()).append("\n");
                // The reach line has three forms: not reached; reached with null widths; and
                // reached with a widths text.
                if (!entry["reached"].get<bool>())
                    lines += "    not reached from the vectors\n";
                else if (entry["widths"].is_null())
                    lines += "    reached from the vectors\n";
                else
                    lines += "    reached from the vectors, with " + entry["widths"].get<std::string>() + "\n";
                // The Speed Hacks cross-reference line is expected only when the key is present
                // and not null.
                if (entry.contains("in_speed_hacks") && !entry["in_speed_hacks"].is_null())
                    lines += std::string("    the Speed Hacks scan finds it too: ") +
                        (entry["in_speed_hacks"]["kept"].get<bool>() ? "kept there" : "not kept there") + "\n";
                for (const Json& line : entry["listing"]) {
                    char offset[8];
                    // Offsets are printed as at least six uppercase hex digits, so 0x10 gives
                    // "000010". Byte columns are padded to 12 characters before the instruction
                    // text.
                    std::snprintf(offset, sizeof offset, "%06llX", line["offset"].get<unsigned long long>());
                    std::string bytes = line["bytes"].get<std::string>();
                    bytes.resize(12, ' ');
                    lines += std::string("    ") + offset + "  " + line["address"].get<std::string>() + "  " + bytes +
                        line["text"].get<std::string>() + "\n";
                }
                const std::size_t at = text.find(lines, searchFrom);
                EXPECT_NE(at, std::string::npos) << lines;
                // After a miss, searchFrom stays where it was, so the entries that follow are
                // still looked for.
                searchFrom = at == std::string::npos ? searchFrom : at;
            }
            // The keep line follows a heading that ends in "):", as in "Keep (all):".
            const std::size_t keep = text.find("):\n" + section["keep"].get<std::string>() + "\n", searchFrom);
            EXPECT_NE(keep, std::string::npos) << section["keep"];
            searchFrom = keep == std::string::npos ? searchFrom : keep;
        }
        // rfind with a start of 0 returns 0 only when the text begins with the rebuilt lines.
        EXPECT_EQ(text.rfind(rebuilt, 0), 0u);
    }
}

// With a copier header the entries, whatever their verdict, are tevrin's.
TEST_F(TevrinVet, GivesTevrinsEntries)
{
    write("game.smc", gameImage());
    write("w.smc", windowImage());
    write("cut.smc", cutImage());
    write("many.smc", manyFixesImage());
    for (const std::string name : {"wait_loops.smc", "game.smc", "w.smc", "cut.smc", "many.smc"}) {
        // These are tevrin's positional fix and hack ranges, including 0, -1 and 32767, so vet's
        // --fix-range and --hack-range must give the same lists at each of them.
        for (const auto& [fix, hack] : {std::pair{"16", "40"}, std::pair{"0", "-1"}, std::pair{"32767", "3"}}) {
            SCOPED_TRACE(name + " " + fix + " " + hack);
            const std::vector<std::string> expected = toolSections(run({fix, hack, name}).out, name);
            const Json document = Json::parse(
                runVet({"--json", "--keep", "all", "--header", "copier", "--fix-range", fix, "--hack-range", hack, name})
                    .out);
            const Json& sections = document["files"][0]["sections"];
            for (std::size_t i = 0; i < 2; ++i) {
                std::string entries = sections[i]["keep"];
                // When the JSON marks end_of_file, tevrin's section ends with "End of file." on
                // its own line, so that line is added before comparing.
                if (sections[i]["end_of_file"].get<bool>())
                    entries += "\nEnd of file.";
                // Every entry in a keep string ends with a comma, so the comma count must equal
                // the number of JSON entries when all entries are kept.
                EXPECT_EQ(sections[i]["entries"].size(), std::count(entries.begin(), entries.end(), ','));
                EXPECT_EQ(entries, expected[i]);
            }
        }
    }
}

TEST_F(TevrinVet, ReadsHeaderlessImagesRightAndSaysWhichLayoutItTook)
{
    const Bytes image = readBytes(folder_ / "wait_loops.smc");
    // The copy without a header is the example minus its first 512 bytes, the same ROM with no
    // copier header in front.
    write("headerless.sfc", Bytes(image.begin() + 512, image.end()));
    const std::string withHeader = runVet({"wait_loops.smc"}).out;
    const RunResult headerless = runVet({"headerless.sfc"});
    EXPECT_EQ(headerless.status, 0);
    EXPECT_NE(headerless.out.find("Header: none: offsets count from the first byte\n"), std::string::npos);
    // The same entries, listings and verdicts: only the file block differs.
    EXPECT_EQ(headerless.out.substr(headerless.out.find("\nFixes")), withHeader.substr(withHeader.find("\nFixes")));

    // Forced the other way, each layout is read as the other one.
    EXPECT_NE(runVet({"--header", "none", "wait_loops.smc"}).out.find("Header: none"), std::string::npos);
    // A forced copier layout reads the first 512 bytes of the headerless copy as a header.
    EXPECT_NE(runVet({"--header", "copier", "headerless.sfc"}).out.find("Header: copier, 512 bytes"),
        std::string::npos);
}

TEST_F(TevrinVet, WritesAnIpsPatchOfTheKeptEntries)
{
    write("game.smc", gameImage());
    const Bytes example = readBytes(folder_ / "wait_loops.smc");
    write("headerless.sfc", Bytes(example.begin() + 512, example.end()));
    EXPECT_EQ(runVet({"--ips-dir", "patches", "wait_loops.smc", "headerless.sfc", "game.smc"}).status, 0);
    // The example's loops: 10=EAEA,17=EAEA,21=EAEA, and 41=421B,
    Bytes patched = example;
    // The patch for the file with a header applies to the whole file, so its records sit 512 bytes
    // on: ROM offset 0x10 lands at file offset 0x210. The patch for the headerless copy must
    // produce the same ROM.
    for (const std::size_t offset : {0x10, 0x17, 0x21})
        patched[512 + offset] = patched[513 + offset] = 0xEA;
    patched[512 + 0x41] = 0x42;
    patched[513 + 0x41] = 0x1B;
    EXPECT_EQ(applyIps(example, readBytes(folder_ / "patches" / "wait_loops.ips")), patched);
    EXPECT_EQ(applyIps(Bytes(example.begin() + 512, example.end()), readBytes(folder_ / "patches" / "headerless.ips")),
        Bytes(patched.begin() + 512, patched.end()));
    // --keep all takes every entry. (game.smc's size calls for no header.)
    EXPECT_EQ(runVet({"--keep", "all", "--header", "copier", "--ips-dir", "all", "game.smc"}).status, 0);
    Bytes game = gameImage();
    const Bytes expected = [&] {
        Bytes bytes = game;
        // These are game.smc's entries 13=EAEA, 103=80 and 23=421B, moved 512 bytes on because the
        // header is forced to copier.
        bytes[512 + 0x13] = bytes[512 + 0x14] = 0xEA;
        bytes[512 + 0x103] = 0x80;
        bytes[512 + 0x23] = 0x42;
        bytes[512 + 0x24] = 0x1B;
        return bytes;
    }();
    EXPECT_EQ(applyIps(game, readBytes(folder_ / "all" / "game.ips")), expected);
}

// A record cannot start at 0x454F46, which reads as "EOF": it starts a byte
// earlier, with the byte the patched file holds there, here the end of the
// entry before it.
TEST_F(TevrinVet, AnIpsRecordAtTheOffsetThatReadsAsEofKeepsTheEntryBeforeIt)
{
    Bytes image(0x454F48, 0);
    const Bytes code = {0xAD, 0x10, 0x42, 0xAD, 0x40, 0x21, 0xD0, 0x20, 0x10, 0xF5};
    // The code fills 0x454F3E-0x454F47. Its kept entries are 454F44=EAEA and 454F46=4215, and the
    // second lands on the offset that reads as EOF.
    std::copy(code.begin(), code.end(), image.begin() + 0x454F3E);
    write("eof.sfc", image);
    const RunResult result = runVet({"--header", "none", "--keep", "all", "--ips-dir", "patches", "eof.sfc"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("\n454F44=EAEA,\n"), std::string::npos);
    EXPECT_NE(result.out.find("\n454F46=4215,\n"), std::string::npos);
    Bytes patched = image;
    patched[0x454F44] = patched[0x454F45] = 0xEA;
    patched[0x454F46] = 0x42;
    patched[0x454F47] = 0x15;
    // The second record therefore starts at 0x454F45 with EA, the byte the first entry left there,
    // followed by 42 15. Applied in order, both entries still come out right.
    EXPECT_EQ(applyIps(image, readBytes(folder_ / "patches" / "eof.ips")), patched);
}

TEST_F(TevrinVet, WritesValidJsonForAnyName)
{
    // The names include a quote, a backslash, a newline, a tab, a control character and non-ASCII
    // UTF-8. The parse succeeds, and each path matches its name, only if the output escapes what
    // JSON requires.
    const std::vector<std::string> names = {"quote\".smc", "back\\slash.smc", "new\nline.smc", "tab\t.smc",
        "bell\a.smc", "caf\xC3\xA9.smc"};
    Args args = {"--json"};
    for (const std::string& name : names) {
        write(name, gameImage());
        args.push_back(name);
    }
    const RunResult result = runVet(args);
    ASSERT_EQ(result.status, 0) << result.err;
    const Json document = Json::parse(result.out);
    ASSERT_EQ(document["files"].size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(document["files"][i]["path"], names[i]);
}

TEST_F(TevrinVet, ReportsTheFilesItCanAndNamesTheOthers)
{
    std::filesystem::create_directory(folder_ / "roms");
    const std::string example = runVet({"wait_loops.smc"}).out;
    const RunResult result = runVet({"missing.smc", "wait_loops.smc", "roms"});
    // The readable file between the two bad arguments is reported exactly as if it were alone; the
    // other two are named on standard error and the status becomes 1.
    EXPECT_EQ(result.out, example);
    EXPECT_EQ(result.err, "tevrin-vet: missing.smc: No such file or directory\ntevrin-vet: roms: is a directory\n");
    EXPECT_EQ(result.status, 1);

    const RunResult json = runVet({"--json", "missing.smc", "wait_loops.smc"});
    EXPECT_EQ(json.status, 1);
    // In JSON the missing file leaves no entry, so only the readable file is listed.
    EXPECT_EQ(Json::parse(json.out)["files"].size(), 1u);
}

TEST_F(TevrinVet, AnswersABadCommandLineWithTheUsage)
{
    // Each bad command line must print its message followed by this same usage text, with nothing
    // on standard output and status 2.
    const std::string usage = runVet({"--help"}).out;
    EXPECT_EQ(usage.rfind("usage: tevrin-vet ", 0), 0u);
    EXPECT_EQ(runVet({"--version"}).out, "tevrin-vet " TEVRIN_PROJECT_VERSION "\n");
    const std::vector<std::pair<Args, std::string>> cases = {
        {{}, "no files given"},
        {{"--bogus", "wait_loops.smc"}, "unknown option --bogus"},
        {{"--fix-range", "16k", "wait_loops.smc"}, "--fix-range takes a whole number, not '16k'"},
        {{"--hack-range=", "wait_loops.smc"}, "--hack-range takes a whole number, not ''"},
        {{"--fix-range", "99999999999", "wait_loops.smc"}, "--fix-range takes a whole number, not '99999999999'"},
        {{"--header", "maybe", "wait_loops.smc"}, "--header takes auto, copier or none, not 'maybe'"},
        {{"--keep=data", "wait_loops.smc"}, "--keep takes loop, code or all, not 'data'"},
        {{"wait_loops.smc", "--ips-dir"}, "option --ips-dir needs a value"},
    };
    for (const auto& [args, error] : cases)
        expectVet(args, "", "tevrin-vet: " + error + "\n" + usage, 2);
    // After "--", a name that looks like an option is a file.
    write("--json", gameImage());
    // The file literally named "--json" is reported rather than taken as an option, so the report
    // starts with its name.
    EXPECT_EQ(runVet({"--", "--json"}).out.rfind("File: --json\n", 0), 0u);
}

// The code map debuggers load: "CDLv2", the CRC-32 of the ROM data as four
// little-endian bytes, then one flag byte per ROM byte.
TEST_F(TevrinVet, WritesTheCodeMapOfEachTracedImage)
{
    write("game.smc", gameImage()); // no internal header: not traced
    const RunResult result = runVet({"--code-map", "maps", "wait_loops.smc", "game.smc"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("\nCode map: maps/wait_loops.cdl\n"), std::string::npos);
    EXPECT_NE(result.out.find("\nCode: not traced: no valid internal header to trace from\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(folder_ / "maps" / "game.cdl"));
    const Bytes map = readBytes(folder_ / "maps" / "wait_loops.cdl");
    // The map is 5 bytes of "CDLv2", 4 bytes of CRC and one flag per ROM byte: 0x8000 flags for
    // the example's ROM.
    ASSERT_EQ(map.size(), 5 + 4 + 0x8000u);
    EXPECT_EQ(std::string(map.begin(), map.begin() + 5), "CDLv2");
    // Little-endian: bytes 78 56 34 12 give 0x12345678. map[8] is cast first so that shifting a
    // byte of 0x80 or more by 24 stays unsigned.
    const std::uint32_t crc = map[5] | map[6] << 8 | map[7] << 16 | static_cast<std::uint32_t>(map[8]) << 24;
    char crcText[16];
    std::snprintf(crcText, sizeof crcText, "%08X", crc);
    EXPECT_NE(result.out.find(std::string("CRC32: ") + crcText + " "), std::string::npos);
    // The handshake LDA $2140 / CMP #$AA / BNE at 0B-11, with 8-bit A and 16-bit X; nothing past the code.
    const std::uint8_t* flags = map.data() + 9;
    EXPECT_EQ(flags[0x0B], TEVRIN_CODE | TEVRIN_JUMP_TARGET | TEVRIN_FLAG_M);
    // An operand byte is marked as code only, with no jump target or width flag.
    EXPECT_EQ(flags[0x0C], TEVRIN_CODE);
    EXPECT_EQ(flags[0x10], TEVRIN_CODE | TEVRIN_FLAG_M);
    EXPECT_EQ(flags[0x7FC0], 0);
    std::size_t code = 0;
    for (std::size_t i = 0; i < 0x8000; ++i)
        code += (flags[i] & TEVRIN_CODE) != 0;
    // The number of bytes flagged as code must match the "(N bytes)" the report gives for the code
    // map.
    EXPECT_NE(result.out.find("(" + std::to_string(code) + " bytes)"), std::string::npos);
}

// Two inputs of the same name get patches and code maps of their own, and
// the reports say which is whose.
TEST_F(TevrinVet, FilesOfTheSameNameDoNotOverwriteEachOther)
{
    const Bytes example = readBytes(folder_ / "wait_loops.smc");
    std::filesystem::create_directories(folder_ / "a");
    std::filesystem::create_directories(folder_ / "b");
    write("a/wait_loops.smc", example);
    Bytes other = example;
    // With the loop at 0x10 already replaced by EA EA, the second file has one entry fewer: 3
    // instead of 4.
    other[512 + 0x10] = 0xEA; // one loop fewer
    other[512 + 0x11] = 0xEA;
    write("b/Wait_Loops.sfc", other);
    const RunResult text = runVet({"--ips-dir", "out", "--code-map", "out", "a/wait_loops.smc", "b/Wait_Loops.sfc"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("File: a/wait_loops.smc\n"), std::string::npos);
    const std::size_t second = text.out.find("File: b/Wait_Loops.sfc\n");
    ASSERT_NE(second, std::string::npos);
    EXPECT_NE(text.out.find("IPS patch: out/wait_loops.ips: 4 entries\n"), std::string::npos);
    // The names differ only in case and extension, yet the second still gets the "-2" suffix, so
    // the two outputs never share a file.
    EXPECT_NE(text.out.find("IPS patch: out/Wait_Loops-2.ips: 3 entries\n", second), std::string::npos);
    EXPECT_NE(text.out.find("Code map: out/Wait_Loops-2.cdl\n", second), std::string::npos);
    EXPECT_EQ(applyIps(example, readBytes(folder_ / "out" / "wait_loops.ips"))[512 + 0x10], 0xEA);
    const Bytes patchedOther = applyIps(other, readBytes(folder_ / "out" / "Wait_Loops-2.ips"));
    EXPECT_EQ(patchedOther[512 + 0x41], 0x42);
    EXPECT_EQ(patchedOther[512 + 0x17], 0xEA);

    const Json document = Json::parse(runVet({"--json", "--ips-dir", "out", "a/wait_loops.smc", "b/Wait_Loops.sfc"}).out);
    EXPECT_EQ(document["files"][0]["ips_patch"], "wait_loops.ips");
    EXPECT_EQ(document["files"][1]["ips_patch"], "Wait_Loops-2.ips");
    EXPECT_EQ(document["files"][1]["ips_entries"], 3);
    // Without --code-map, code_map_file is null in the JSON.
    EXPECT_EQ(document["files"][0]["code_map_file"], nullptr);
}

// An IPS patch reaches 16 MiB: a kept entry past it is named, counted, and
// makes the run fail, though the patch holds the others.
TEST_F(TevrinVet, AnEntryPastWhatAPatchReachesIsNamedAndCounted)
{
    Bytes image(0x1100000, 0x00);
    const Bytes wait = {0xAD, 0x40, 0x21, 0xD0, 0xFB}; // LDA $2140 / BNE back: a loop
    std::copy(wait.begin(), wait.end(), image.begin() + 0x100);
    // The image is 17 MiB. The second loop's entry falls at 0x1080003, past 0xFFFFFF, the highest
    // offset three bytes can hold.
    std::copy(wait.begin(), wait.end(), image.begin() + 0x1080000);
    write("far.sfc", image);
    const RunResult result = runVet({"--ips-dir", "out", "far.sfc"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("tevrin-vet: far.sfc: 1080003=EAEA, lies beyond the 16 MiB an IPS patch reaches and is "
                              "left out\n"),
        std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("tevrin-vet: far.sfc: 1 kept entry is not in its patch\n"), std::string::npos);
    EXPECT_NE(result.out.find("IPS patch: out/far.ips: 1 entry, 1 left out\n"), std::string::npos);
    // Even though the run fails, the patch still holds the entry that fits, at 0x103.
    EXPECT_EQ(applyIps(image, readBytes(folder_ / "out" / "far.ips"))[0x103], 0xEA);
}

// Entries by the hundred thousand: the reports and the patch are written
// as they come, so memory stays that of a small image (and the report goes
// to /dev/null here, or the test would hold it).
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports AddressSanitizer through __has_feature and GCC through __SANITIZE_ADDRESS__;
// either one skips the memory bound below.
constexpr bool kUnderAddressSanitizer = true;
#else
constexpr bool kUnderAddressSanitizer = false;
#endif
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

TEST_F(TevrinVet, MemoryDoesNotGrowWithTheEntries)
{
    const Bytes dense = {0xAD, 0x10, 0x42, 0x10, 0xFB, 0xCD, 0x40, 0x21, 0xD0, 0xFB};
    Bytes image(512);
    // After the 512-byte header, the 10-byte pattern repeats until 1 MiB of ROM is filled: about
    // 104,858 copies of it, each giving one hack and one fix, about 200,000 entries.
    while (image.size() < 512 + (1u << 20))
        image.insert(image.end(), dense.begin(), dense.end());
    write("dense.smc", image);
    const RunResult small = runVet({"wait_loops.smc"});
    for (const Args& form : {Args{}, Args{"--json"}}) {
        Args args = form;
        args.insert(args.end(), {"--keep", "all", "--ips-dir", "out", "dense.smc"});
        // The report is discarded, so only tevrin-vet's own peak memory is measured, not the
        // test's capture of its output.
        const RunResult result = runVet(args, Output::Discarded);
        EXPECT_EQ(result.status, 1) << "past 16 MiB? no: overlapping entries are left out of the patch";
        // 200,000 entries held as the reports write them would take hundreds of MiB.
        // (AddressSanitizer keeps what is freed for a while, and then it is resident too.)
        if (!kUnderAddressSanitizer) {
            // The bound is 24 MiB above the peak memory of the small example run.
            EXPECT_LT(result.maxResidentKiB, small.maxResidentKiB + 24 * 1024) << (form.empty() ? "text" : "json");
        }
    }
}

TEST_F(TevrinVet, AReportThatCannotBeWrittenIsAFailure)
{
    // Output::Full gives a standard output that cannot take the report; the run must fail with
    // status 1 and say so.
    const RunResult result = runVet({"wait_loops.smc"}, Output::Full);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "tevrin-vet: the report could not be written to standard output\n");
}

} // namespace
} // namespace tevrin::testing
