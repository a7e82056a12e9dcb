// SPDX-License-Identifier: MIT
#include "tools/tevrin-vet/listing.h"

#include <iterator>

namespace tevrin {
namespace {

// Relative targets are drawn from the address; without a map, from the offset.
std::uint32_t decodeAddress(tevrin_map map, std::uint64_t offset)
{
    const std::optional<std::uint32_t> address = cpuAddress(map, offset);
    // When the map gives no CPU address, the offset's low 24 bits serve as the address, so offset
    // 0x1234567 decodes as if at 0x234567.
    return address ? *address : static_cast<std::uint32_t>(offset & 0xFFFFFF);
}

} // namespace

std::string widthsText(std::uint8_t flags)
{
    // The result is always the M part followed by the X part, so it runs from four characters
    // ("M8X8") to six ("M16X16").
    std::string text((flags & TEVRIN_FLAG_M) != 0 ? "M8" : "M16");
    text += (flags & TEVRIN_FLAG_X) != 0 ? "X8" : "X16";
    return text;
}

std::string hexNumber(std::uint64_t value, int digits)
{
    constexpr char kHexDigits[] = "0123456789ABCDEF";
    char text[16];
    char* first = std::end(text);
    // Digits are written from the right end of the buffer, and the loop runs while padding is owed
    // or bits remain, so `digits` is only a minimum. For hexNumber(0x1F, 1), the first pass writes
    // F and leaves 0x1, and the second writes 1, giving "1F". For value 0 with digits 0, the loop
    // never runs and the result is empty.
    for (; digits > 0 || value != 0; --digits, value >>= 4)
        *--first = kHexDigits[value & 0xF];
    return std::string(first, std::end(text));
}

std::string addressText(std::uint32_t address)
{
    constexpr char kHexDigits[] = "0123456789ABCDEF";
    // Only the low 24 bits appear: two bank digits, a colon, then four digits. 0x7E1234 gives
    // "7E:1234", and any bits above bit 23 are dropped.
    const char text[] = {kHexDigits[address >> 20 & 0xF], kHexDigits[address >> 16 & 0xF], ':',
        kHexDigits[address >> 12 & 0xF], kHexDigits[address >> 8 & 0xF], kHexDigits[address >> 4 & 0xF],
        kHexDigits[address & 0xF]};
    return std::string(text, sizeof text);
}

std::string hexBytes(const std::uint8_t* bytes, std::size_t count)
{
    constexpr char kHexDigits[] = "0123456789ABCDEF";
    std::string text;
    // Each byte takes two digits plus a separating space, so count * 3 is one more than needed. A
    // count of zero returns an empty string.
    text.reserve(count * 3);
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            text += ' ';
        text += kHexDigits[bytes[i] >> 4];
        text += kHexDigits[bytes[i] & 0xF];
    }
    return text;
}

const char* mapName(tevrin_map map)
{
    switch (map) {
    case TEVRIN_MAP_LOROM:
        return "LoROM";
    case TEVRIN_MAP_HIROM:
        return "HiROM";
    case TEVRIN_MAP_EXHIROM:
        return "ExHiROM";
    default:
        return "unknown";
    }
}

std::optional<std::uint32_t> cpuAddress(tevrin_map map, std::uint64_t offset)
{
    std::uint32_t address = 0;
    // Any result other than TEVRIN_COMPLETE, such as an offset the map does not cover, gives no
    // address at all.
    if (tevrin_cpu_address(map, offset, &address) != TEVRIN_COMPLETE)
        return std::nullopt;
    return address;
}

Listing listEntry(const EntryView& entry)
{
    Listing listing;
    listing.lines.reserve(8);
    const tevrin_vetting& vetting = entry.vetting;
    const tevrin_map map = entry.image.map;
    const std::uint8_t* code = vetting.code;
    // This is the entry's position within the decoded code, so the entry must lie at or after
    // vetting.code_offset.
    const std::uint64_t branch = entry.entry.rom_offset - vetting.code_offset;
    const auto addLine = [&](std::uint64_t at, std::uint8_t widths) {
        tevrin_instruction instruction;
        const std::uint64_t offset = vetting.code_offset + at;
        // Decoding at the CPU address lets relative branch targets print as addresses. A failed
        // decode leaves no line and raises no error.
        if (tevrin_decode(code, vetting.code_size, at, decodeAddress(map, offset), widths, &instruction) !=
            TEVRIN_COMPLETE)
            return;
        listing.lines.push_back(
            {offset, cpuAddress(map, offset), hexBytes(code + at, instruction.length), instruction.text});
    };
    // The walk starts from the widths vetting used, and each instruction's flags_after carries REP
    // and SEP forward, so later immediates get the right length.
    std::uint8_t flags = vetting.loop_flags;
    std::uint64_t at = 0;
    while (at < branch) {
        tevrin_instruction instruction;
        // This decode uses address 0 and serves only for length and flags_after. The printed text
        // comes from addLine's own decode.
        if (tevrin_decode(code, vetting.code_size, at, 0, flags, &instruction) != TEVRIN_COMPLETE)
            break;
        addLine(at, flags);
        flags = instruction.flags_after;
        at += instruction.length;
    }
    // The branch is decoded with the flags the walk reached, including the walk stopping early on
    // a failed decode.
    addLine(branch, flags);

    const tevrin_entry& patch = entry.entry;
    listing.patchBytes = hexBytes(patch.bytes, patch.length);
    // A one-byte Fixes patch replaces only the opcode. Any other Fixes patch is reported as two
    // NOPs.
    if (entry.kind == SectionKind::Fixes && patch.length == 1) {
        // BRA keeps the displacement: the branch is always taken.
        const std::uint8_t bra[] = {patch.bytes[0], code[branch + 1]};
        tevrin_instruction instruction;
        // Decoding at the patch's own CPU address makes the BRA's target text match the original
        // branch's. The widths do not change a BRA's length.
        tevrin_decode(bra, sizeof bra, 0, decodeAddress(map, patch.rom_offset), 0, &instruction);
        listing.patchText = std::string(instruction.text) + ": always taken";
    } else if (entry.kind == SectionKind::Fixes) {
        listing.patchText = "NOP, NOP: never taken";
    } else if (patch.bytes[0] == 0x42) {
        listing.patchText = "WDM #$" + hexBytes(patch.bytes + 1, 1) + ": the speed-hack marker";
    } else {
        listing.patchText = "STP, $" + hexBytes(patch.bytes + 1, 1) + ": the speed-hack marker";
    }
    return listing;
}

} // namespace tevrin
