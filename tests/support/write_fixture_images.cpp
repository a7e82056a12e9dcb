// SPDX-License-Identifier: MIT
// Writes the end-to-end tests' images into a folder, for comparing the reports
// of two builds of the tool (CI: the Windows build against the Linux one).
//
//   write_fixture_images FOLDER

#include <cstdio>
#include <exception>
#include <filesystem>

#include "tests/support/fixture_images.h"
#include "tests/support/fixtures.h"

int main(int argc, char* argv[])
{
    using namespace tevrin::testing;
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_fixture_images FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    try {
        writeFile(folder / "game.smc", gameImage());
        writeFile(folder / "w.smc", windowImage());
        writeFile(folder / "cut.smc", cutImage());
        writeFile(folder / "empty.smc", {});
        writeFile(folder / "header.smc", Bytes(512, 0xAD));
        writeFile(folder / "one.smc", copierImage({0xD0}));
        writeFile(folder / "short.smc", oneShortOfAHeaderImage());
        writeFile(folder / "ff.smc", allFFImage());
        writeFile(folder / "many.smc", manyFixesImage());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "write_fixture_images: %s\n", error.what());
        return 1;
    }
    return 0;
}
