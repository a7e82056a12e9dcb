// SPDX-License-Identifier: MIT
// The C++ layer from a C++11 program: every form of callback, the nullptr
// overload, streaming with Scanner, vetting, and an exception thrown by the callback.
// Built in the tree and against the installed package; exits 0 when all is well.

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include <tevrin/scan.h>

namespace {

// Counts the failed checks. check increments it, and main turns it into the exit status.
int failures = 0;

// Prints the failed check and counts it without stopping, so every later check still runs.
void check(bool holds, const char* what)
{
    if (!holds) {
        std::printf("failed: %s\n", what);
        ++failures;
    }
}

// File-scope, because a plain function cannot capture. It holds the entries of the first scan,
// which the lambda and streaming results are later compared against.
std::vector<tevrin::PatchEntry> collected;

void collect(tevrin::PatchEntry entry)
{
    collected.push_back(entry);
}

// A function object that counts calls. The scan is given counter by name, and the check expects
// count to reach 2, so the check passes only if the scan calls this very object and not a copy of
// it.
struct Counter {
    int count;
    void operator()(const tevrin::PatchEntry&) { ++count; }
};

} // namespace

int main()
{
    // LDA $2140 / BNE back, STA $2141 / BEQ +5.
    const std::vector<std::uint8_t> rom = {0xAD, 0x40, 0x21, 0xD0, 0xFE, 0x8D, 0x41, 0x21, 0xF0, 0x05};
    // Entry at offset 3 is two bytes; the entry at offset 8 is one byte, with its unused second
    // byte zero.
    const tevrin::PatchEntry expected[] = {{3, 2, {0xEA, 0xEA}}, {8, 1, {0x80, 0}}};

    tevrin::scanRom(rom.data(), rom.size(), tevrin::ScanKind::Fixes, tevrin::kRecommendedFixRange, collect);
    check(collected.size() == 2 && collected[0] == expected[0] && collected[1] == expected[1], "a function");

    std::vector<tevrin::PatchEntry> fromLambda;
    const tevrin::ScanEnd end = tevrin::scanRom(rom.data(), rom.size(), tevrin::ScanKind::Fixes, 16,
        [&fromLambda](tevrin::PatchEntry entry) { fromLambda.push_back(entry); });
    check(end == tevrin::ScanEnd::Complete && fromLambda == collected, "a lambda");

    Counter counter = {0};
    tevrin::scanRom(rom.data(), rom.size(), tevrin::ScanKind::Fixes, 16, counter);
    check(counter.count == 2, "a function object, by reference");

    // Dropping the last byte, the 0x05 displacement, leaves the BEQ at offset 8 as the final byte.
    // The scan must report BranchCutShort even with no callback.
    check(tevrin::scanRom(rom.data(), rom.size() - 1, tevrin::ScanKind::Fixes, 16, nullptr) ==
            tevrin::ScanEnd::BranchCutShort,
        "no callback");
    check(tevrin::scanRom(nullptr, 1, tevrin::ScanKind::Fixes, 16, collect) == tevrin::ScanEnd::InvalidArgument,
        "null data with a size");

    tevrin::Scanner scanner(tevrin::ScanKind::Fixes, 16);
    // Converts to true only when the scanner was created.
    check(static_cast<bool>(scanner), "a new scanner");
    std::vector<tevrin::PatchEntry> streamed;
    // One byte per feed, so each branch opcode and its displacement arrive in separate calls.
    for (std::size_t i = 0; i < rom.size(); ++i)
        scanner.feed(&rom[i], 1, [&streamed](tevrin::PatchEntry entry) { streamed.push_back(entry); });
    check(scanner.finish() == tevrin::ScanEnd::Complete && streamed == collected, "streaming");
    // After the move the source must test false and the target true. moved, already finished, is
    // reused below for the vetted streaming.
    tevrin::Scanner moved(std::move(scanner));
    check(!scanner && moved, "a moved scanner");
    // 7 is outside the ScanKind values used here, so the constructed scanner must test false.
    check(!tevrin::Scanner(static_cast<tevrin::ScanKind>(7), 16), "an unknown kind");

    // - LDA $2140 / BNE - is a wait loop; STA $2141 / BEQ +5 is other code.
    const std::vector<std::uint8_t> code = {0xAD, 0x40, 0x21, 0xD0, 0xFB, 0x8D, 0x41, 0x21, 0xF0, 0x05};
    std::vector<tevrin::Vetting> vettings;
    // code differs from rom only at byte 4, 0xFB instead of 0xFE, so the BNE jumps back to offset
    // 0. That makes bytes 0..4 a loop: loopOffset 0, codeOffset 0, codeSize 5.
    check(tevrin::scanRomVetted(code.data(), code.size(), tevrin::ScanKind::Fixes, 16,
              [&vettings](tevrin::PatchEntry, const tevrin::Vetting& vetting) { vettings.push_back(vetting); }) ==
            tevrin::ScanEnd::Complete,
        "vetted");
    // The second entry, the BEQ at 8, is judged ordinary code, and its accessOffset 5 points at
    // the STA at 5..7.
    check(vettings.size() == 2 && vettings[0].verdict == tevrin::Verdict::Loop && vettings[0].loopOffset == 0 &&
            vettings[1].verdict == tevrin::Verdict::Code && vettings[1].accessOffset == 5 && vettings[1].reason != nullptr,
        "the verdicts");
    check(vettings.size() == 2 && vettings[0].reasonCode == TEVRIN_REASON_POLLS_SOUND_PORTS &&
            vettings[0].loopFlags == (TEVRIN_FLAG_M | TEVRIN_FLAG_X) && vettings[0].codeOffset == 0 &&
            vettings[0].codeSize == 5 && vettings[1].reasonCode == TEVRIN_REASON_FORWARD_TAKEN &&
            vettings[1].codeOffset == 5,
        "the reasons, the widths and the code");
    // Feeds the vetted scan one byte at a time through the scanner that was moved and already
    // finished. The verdicts must match the one-call scan.
    std::vector<tevrin::Verdict> streamedVerdicts;
    for (std::size_t i = 0; i < code.size(); ++i)
        moved.feedVetted(&code[i], 1,
            [&streamedVerdicts](tevrin::PatchEntry, const tevrin::Vetting& vetting) { streamedVerdicts.push_back(vetting.verdict); });
    check(moved.finish() == tevrin::ScanEnd::Complete && streamedVerdicts.size() == 2 &&
            streamedVerdicts[0] == tevrin::Verdict::Loop && streamedVerdicts[1] == tevrin::Verdict::Code,
        "vetted streaming");

#if defined(__cpp_exceptions) || defined(__EXCEPTIONS)
    int calls = 0;
    try {
        // The callback throws on the first entry. The check after scanRom must not run, and calls
        // must be 1, so the scan delivers no second entry once the exception leaves the callback.
        tevrin::scanRom(rom.data(), rom.size(), tevrin::ScanKind::Fixes, 16, [&calls](tevrin::PatchEntry) {
            ++calls;
            throw std::runtime_error("stop");
        });
        check(false, "the callback's exception comes back");
    } catch (const std::runtime_error&) {
        check(calls == 1, "no entries after the exception");
    }
#endif
    return failures == 0 ? 0 : 1;
}
