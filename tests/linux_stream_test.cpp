// What only a Linux system can set up: a read that fails, and a file that
// cannot seek.

#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "recording_writer.h"
#include "rom/rom_stream.h"
#include "scan/fix_scan.h"

namespace tevrin::testing {
namespace {

TEST(RomStream, AReadErrorIsAFailureNotAnEnd)
{
    // The kernel refuses to read unmapped addresses of a process's memory.
    RomStream rom;
    ASSERT_TRUE(rom.open("/proc/self/mem"));
    ASSERT_TRUE(rom.positionAtRomStart());
    EXPECT_EQ(rom.next(), ByteSource::kEnd);
    EXPECT_TRUE(rom.failed());

    RecordingWriter writer;
    EXPECT_EQ(scanFixes(rom, 16, writer), ScanResult::Fault);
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

} // namespace
} // namespace tevrin::testing
