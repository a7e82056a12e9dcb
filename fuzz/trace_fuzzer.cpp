// SPDX-License-Identifier: MIT
// Feeds arbitrary bytes to the tracer and the wait-loop finder, as the code
// of a LoROM image with a valid internal header (tracing_checks.h): tracing a
// whole image costs far more than scanning the bytes, so it has a target of
// its own.

#include <cstddef>
#include <cstdint>

#include "fuzz/tracing_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tevrin::fuzzing::checkTracing({data, size});
    return 0;
}
