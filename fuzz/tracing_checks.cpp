// SPDX-License-Identifier: MIT
#include "fuzz/tracing_checks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tevrin.h"

namespace tevrin::fuzzing {
namespace {

// Prints the offset in hex and then aborts, so the fuzzer records the input as a crash.
[[noreturn]] void fail(const char* what, std::uint64_t offset)
{
    std::fprintf(stderr, "tracing: property violated at ROM offset %llX: %s\n",
        static_cast<unsigned long long>(offset), what);
    std::abort();
}

// The offset defaults to 0 for properties of the whole map rather than of one byte.
void require(bool holds, const char* what, std::uint64_t offset = 0)
{
    if (!holds)
        fail(what, offset);
}

// One 32 KiB LoROM bank: the header at 0x7FC0 and the vectors up to 0x7FFF lie in its last 64
// bytes.
constexpr std::size_t kImageSize = 0x8000;
constexpr std::uint8_t kDefinedFlags =
    TEVRIN_CODE | TEVRIN_JUMP_TARGET | TEVRIN_SUB_ENTRY | TEVRIN_FLAG_M | TEVRIN_FLAG_X;

// Repeats the data over offsets 0 to 0x7FBF, so input of any length fills the code area. Empty
// data leaves the 0xEA filler there and sets every vector to 0x8000.
std::vector<std::uint8_t> imageOf(std::span<const std::uint8_t> data)
{
    std::vector<std::uint8_t> image(kImageSize, 0xEA);
    // The empty() test keeps the modulo from dividing by zero.
    for (std::size_t i = 0; i < 0x7FC0 && !data.empty(); ++i)
        image[i] = data[i % data.size()];
    const char title[] = "FUZZED BYTES         ";
    // Copies the 21 title characters without the NUL.
    std::memcpy(image.data() + 0x7FC0, title, 21);
    image[0x7FD5] = 0x20; // LoROM
    // Each vector takes one data byte c: low byte c*7 mod 256, high byte 0x80|(c>>3). For example,
    // c=0x45 gives 0xE3 and 0x88, so address 0x88E3, which is ROM offset 0x08E3. High bytes run
    // from 0x80 to 0x9F.
    for (std::size_t vector = 0x7FE0; vector < 0x8000; vector += 2) {
        // Each vector to a place the bytes choose, in the upper half of bank 0.
        const std::size_t choice = data.empty() ? 0 : data[(vector - 0x7FE0) / 2 % data.size()];
        image[vector] = static_cast<std::uint8_t>(choice * 7);
        image[vector + 1] = static_cast<std::uint8_t>(0x80 | (choice >> 3));
    }
    return image;
}

// State shared by the two scan callbacks. plain holds tevrin_scan's entries, vetted counts the
// traced entries matched against them so far, and flags is the map that `reached` is checked
// against.
struct Scanned {
    std::vector<tevrin_entry> plain;
    std::size_t vetted = 0;
    const std::uint8_t* flags;
};

} // namespace

// The map must live until the last callback, because both the vetting and the wait-loop finder
// read it. It is freed only at the end.
void checkTracing(std::span<const std::uint8_t> data)
{
    const std::vector<std::uint8_t> image = imageOf(data);
    tevrin_code_map* map = tevrin_trace(image.data(), image.size());
    // imageOf always writes a LoROM header with a printable title, so a NULL map here is a
    // failure.
    require(map != nullptr, "an image with a valid internal header is not traced");
    const std::uint8_t* flags = tevrin_code_map_flags(map);
    const tevrin_trace_summary* summary = tevrin_code_map_summary(map);
    std::uint64_t bytes = 0;
    for (std::size_t offset = 0; offset < image.size(); ++offset) {
        require((flags[offset] & ~kDefinedFlags) == 0, "a flag the map does not define", offset);
        // The width bits belong only on opcode bytes, so a byte with them set must be code.
        require((flags[offset] & (TEVRIN_FLAG_M | TEVRIN_FLAG_X)) == 0 || (flags[offset] & TEVRIN_CODE) != 0,
            "widths on a byte that is not code", offset);
        bytes += (flags[offset] & TEVRIN_CODE) != 0;
        std::uint8_t widths = 0;
        // When widths are reported, the byte must be code, and its M and X bits must equal the
        // widths given.
        if (tevrin_code_map_widths(map, offset, &widths) != 0)
            require((flags[offset] & TEVRIN_CODE) != 0 && (flags[offset] & (TEVRIN_FLAG_M | TEVRIN_FLAG_X)) == widths,
                "widths given where the map has other ones", offset);
    }
    // Every instruction has at least one byte, so the count of instructions cannot exceed the
    // count of code bytes.
    require(summary->bytes == bytes && summary->instructions <= bytes && summary->size == image.size(),
        "the summary does not count the map");
    // When the image does not read as a program, the summary's counts are 0, so no byte may be
    // marked as code.
    require(summary->reads_as_program != 0 || bytes == 0, "code marked in what reads as no program");

    // Vetting with the map gives tevrin_scan's entries; reached means a reached instruction.
    for (const tevrin_kind kind : {TEVRIN_FIXES, TEVRIN_SPEED_HACKS}) {
        Scanned scanned{{}, 0, flags};
        // Both kinds use a range of 40, so the plain and traced scans match the same patterns.
        tevrin_scan(image.data(), image.size(), kind, 40,
            [](const tevrin_entry* entry, void* user) { static_cast<Scanned*>(user)->plain.push_back(*entry); },
            &scanned);
        tevrin_scan_traced(image.data(), image.size(), kind, 40, map,
            [](const tevrin_entry* entry, const tevrin_vetting* vetting, void* user) {
                Scanned& scanned = *static_cast<Scanned*>(user);
                // Each traced entry must be the next plain entry at the same offset. A surplus or
                // reordered entry fails here.
                require(scanned.vetted < scanned.plain.size() &&
                        scanned.plain[scanned.vetted].rom_offset == entry->rom_offset,
                    "vetting with the map changes the entries", entry->rom_offset);
                ++scanned.vetted;
                require(!vetting->reached || (scanned.flags[entry->rom_offset] & TEVRIN_CODE) != 0,
                    "an entry reached on a byte that is not code", entry->rom_offset);
                require(vetting->reason_code != TEVRIN_REASON_INSIDE_REACHED_INSTRUCTION ||
                        ((scanned.flags[entry->rom_offset] & TEVRIN_CODE) != 0 && !vetting->reached),
                    "inside a reached instruction where none is", entry->rom_offset);
            },
            &scanned);
        // Fewer traced entries than plain ones means some were dropped.
        require(scanned.vetted == scanned.plain.size(), "vetting with the map drops entries");
    }

    // The wait loops: in order, each with a marker for its branch, its loop's
    // bytes, and `loop` only where the tracer reached it.
    struct Waits {
        const std::vector<std::uint8_t>& image;
        std::uint64_t next;
    } waits{image, 0};
    tevrin_find_wait_loops(image.data(), image.size(), map,
        [](const tevrin_entry* entry, const tevrin_vetting* vetting, void* user) {
            Waits& waits = *static_cast<Waits*>(user);
            const std::uint64_t branch = entry->rom_offset;
            // Offsets must strictly increase, and the displacement byte must lie inside the image.
            require(branch >= waits.next && branch + 1 < waits.image.size(), "wait loops out of order", branch);
            waits.next = branch + 1;
            const std::uint8_t opcode = waits.image[branch];
            const std::uint8_t displacement = waits.image[branch + 1];
            // Short marker: 42, then the opcode's high nibble joined to the displacement's low
            // nibble. For example, BNE D0 with displacement FB gives 42 DB. Long marker, for
            // displacements E0 to EF: BNE gives displacement&0x7F (E5→65), BEQ gives
            // displacement|0x50 (E5→F5).
            const bool shortMarker = entry->bytes[0] == 0x42 && displacement >= 0xF0 && displacement != 0xFF &&
                entry->bytes[1] == ((opcode & 0xF0) | (displacement & 0x0F));
            const bool longMarker = entry->bytes[0] == 0xDB && displacement >= 0xE0 && displacement < 0xF0 &&
                ((opcode == 0xD0 && entry->bytes[1] == (displacement & 0x7F)) ||
                    (opcode == 0xF0 && entry->bytes[1] == (displacement | 0x50)));
            require(entry->length == 2 && (shortMarker || longMarker), "a marker that does not carry its branch",
                branch);
            // The loop's bytes must end at the displacement and match the image byte for byte.
            require(vetting->code_offset <= branch && vetting->code_offset + vetting->code_size == branch + 2 &&
                    std::memcmp(vetting->code, waits.image.data() + vetting->code_offset, vetting->code_size) == 0,
                "a loop's bytes that are not the image's", branch);
            require(vetting->verdict != TEVRIN_VERDICT_DATA, "a wait loop in data", branch);
            // A loop verdict needs `reached`.
            require(vetting->verdict != TEVRIN_VERDICT_LOOP || vetting->reached != 0, "a loop not reached", branch);
        },
        &waits);
    tevrin_code_map_free(map);
}

} // namespace tevrin::fuzzing
