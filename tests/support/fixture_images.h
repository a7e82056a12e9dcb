// SPDX-License-Identifier: MIT
#pragma once

// The images the end-to-end tests run the tool on. CI also writes them to
// files (write_fixture_images) to compare the Windows tool's reports with these.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tests/support/fixtures.h"

namespace tevrin::testing {

using Bytes = std::vector<std::uint8_t>;

// Header full of both patterns (never reported), then two fixes and one speed hack.
inline Bytes gameImage()
{
    Bytes rom(0x120, 0);
    const auto plant = [&rom](std::size_t at, const Bytes& bytes) {
        std::copy(bytes.begin(), bytes.end(), rom.begin() + static_cast<long>(at));
    };
    plant(0x10, {0xAD, 0x40, 0x21, 0xD0, 0xFE});  // LDA $2140 / BNE back
    plant(0x20, {0xAD, 0x10, 0x42, 0x10, 0xFB});  // LDA $4210 / BPL back
    plant(0x100, {0x8D, 0x41, 0x21, 0xF0, 0x05}); // STA $2141 / BEQ forward
    return copierImage(rom, patternHeader());
}

// Fourteen bytes between each address and its branch: too many for the window of range 0 or 11.
inline Bytes windowImage()
{
    Bytes rom(3 + 14 + 5 + 14 + 2, 0xEA);
    const Bytes start = {0xAD, 0x40, 0x21};
    const Bytes middle = {0xD0, 0xFE, 0xAD, 0x10, 0x42};
    const Bytes end = {0x10, 0xFB};
    std::copy(start.begin(), start.end(), rom.begin());
    std::copy(middle.begin(), middle.end(), rom.begin() + 3 + 14);
    std::copy(end.begin(), end.end(), rom.end() - 2);
    return copierImage(rom);
}

// Both scans end on a branch opcode whose displacement is missing.
inline Bytes cutImage()
{
    return copierImage({0xAD, 0x10, 0x42, 0xAD, 0x40, 0x21, 0xD0});
}

inline Bytes oneShortOfAHeaderImage()
{
    Bytes image = patternHeader();
    image.pop_back();
    return image;
}

inline Bytes allFFImage()
{
    return Bytes(512 + 4096, 0xFF);
}

// A report far larger than a pipe holds; a size in whole KiB, as copier images have.
inline Bytes manyFixesImage()
{
    Bytes rom;
    for (int i = 0; i < 20000; ++i)
        rom.insert(rom.end(), {0xAD, 0x40, 0x21, 0xD0, 0xFE});
    rom.resize(98 * 1024, 0);
    return copierImage(rom);
}

} // namespace tevrin::testing
