// SPDX-License-Identifier: MIT
// What the page's worker calls in the WebAssembly module: the two commands,
// run on files in the in-memory file system with their output caught in files
// (or in a device that hands it to the worker as it is written), so that the
// page shows exactly the bytes the commands print.

#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstdio>

#include "tools/tevrin/run.h"
#include "tools/tevrin-vet/run.h"
#include "tools/tevrin-vet/crc32.h"

namespace {

// Every run starts with empty output files and ends with them closed, so that
// the page reads the whole output and nothing from a run before.
template <typename Command>
int runCaught(Command command, const char* outPath, const char* errPath)
{
    if (std::freopen(outPath, "wb", stdout) == nullptr || std::freopen(errPath, "wb", stderr) == nullptr)
        return -2;
    const int status = command();
    std::fflush(stdout);
    std::fflush(stderr);
    std::freopen("/dev/null", "wb", stdout);
    std::freopen("/dev/null", "wb", stderr);
    return status;
}

} // namespace

extern "C" {

// `tevrin ARGS...`: argv[0] is the command's name, as for main().
EMSCRIPTEN_KEEPALIVE int page_run_tevrin(int argc, char* argv[], const char* outPath, const char* errPath)
{
    return runCaught([&] { return tevrin::run(argc, argv); }, outPath, errPath);
}

// `tevrin-vet ARGS...`: argv[0] is the command's name, as for main().
EMSCRIPTEN_KEEPALIVE int page_run_vet(int argc, const char* const argv[], const char* outPath, const char* errPath)
{
    return runCaught([&] { return tevrin::runVet(argc, argv); }, outPath, errPath);
}

// The zip entries the page opens are checked against the CRC-32 their archive records.
EMSCRIPTEN_KEEPALIVE std::uint32_t page_crc32(const std::uint8_t* bytes, std::size_t size)
{
    tevrin::Crc32 crc;
    crc.update(bytes, size);
    return crc.value();
}

} // extern "C"
