// SPDX-License-Identifier: MIT
#pragma once

// What must hold when the fuzzer's bytes are traced as a program: the code
// map's flags, vetting with it, and the wait loops found in it.

#include <cstdint>
#include <span>

namespace tevrin::fuzzing {

// Makes a 32 KiB LoROM image of the bytes (repeated), with a valid internal
// header whose vectors lead to them, traces it and checks what comes out;
// aborts with a message when something does not hold.
void checkTracing(std::span<const std::uint8_t> data);

} // namespace tevrin::fuzzing
