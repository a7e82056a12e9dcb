// SPDX-License-Identifier: MIT
// What only a Linux system can set up: a read that fails, a file that cannot
// seek, and a file that shrinks while it is read.

#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/fixtures.h"
#include "tests/support/recording_writer.h"
#include "tools/common/rom_stream.h"
#include "tests/support/stream_scan.h"

namespace tevrin::testing {
namespace {

TEST(RomStream, AReadErrorIsAFailureNotAnEnd)
{
    // The kernel refuses to read unmapped addresses of a process's memory.
    RomStream rom;
    ASSERT_TRUE(rom.open("/proc/self/mem"));
    ASSERT_TRUE(rom.positionAtRomStart());
    EXPECT_TRUE(rom.read().empty());
    EXPECT_TRUE(rom.failed());

    ASSERT_TRUE(rom.open("/proc/self/mem"));
    ASSERT_TRUE(rom.positionAtRomStart());
    ScanCore core(ScanKind::Fixes, 16);
    Outcome outcome;
    EXPECT_EQ(scanStream(rom, core, record, &outcome), StreamEnd::ReadFailed);
}

TEST(RomStream, CannotSkipTheHeaderOfAPipe)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    RomStream rom;
    ASSERT_TRUE(rom.open("/proc/self/fd/" + std::to_string(ends[0])));
    EXPECT_FALSE(rom.positionAtRomStart());
    rom.close();
    close(ends[0]);
    close(ends[1]);
}

TEST(RomStream, AFileThatShrinksWhileItIsReadEndsThePassCleanly)
{
    TempDir dir;
    const Bytes rom = filler(3 * RomStream::kBufferSize, 0xAD) + Bytes{0x40, 0x21, 0xD0};
    const std::string path = dir.write("shrinking.smc", copierImage(rom));
    RomStream stream;
    ASSERT_TRUE(stream.open(path));
    ASSERT_TRUE(stream.positionAtRomStart());
    EXPECT_EQ(stream.read().size(), RomStream::kBufferSize);
    ASSERT_EQ(truncate(path.c_str(), RomStream::kHeaderSize + RomStream::kBufferSize + 10), 0);
    EXPECT_EQ(stream.read().size(), 10u);
    EXPECT_TRUE(stream.read().empty());
    EXPECT_FALSE(stream.failed());
}

} // namespace
} // namespace tevrin::testing
