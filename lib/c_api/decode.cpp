// SPDX-License-Identifier: MIT
// Decoding one instruction, for showing the code around an entry.

#include "lib/c_api/mirrors.h"
#include "lib/vet/instruction_effects.h"

extern "C" {

// Decodes one instruction at offset under the width bits in flags, seeing only the bytes from
// offset to the end; an offset past the data or a failed decode gives InvalidArgument.
tevrin_result tevrin_decode(const uint8_t* rom, size_t size, uint64_t offset, uint32_t address, uint8_t flags,
    tevrin_instruction* out)
{
    if (rom == nullptr || out == nullptr || offset >= size)
        return TEVRIN_INVALID_ARGUMENT;
    tevrin::cpu::Instruction instruction;
    if (!tevrin::cpu::decode(rom + offset, static_cast<std::size_t>(size - offset), flags, instruction))
        return TEVRIN_INVALID_ARGUMENT;
    out->length = instruction.length;
    out->flags_after = tevrin::cpu::flagsAfter(instruction, flags);
    // traps is 1 only for mnemonics isTrap accepts.
    out->traps = tevrin::vet::isTrap(instruction.mnemonic) ? 1 : 0;
    tevrin::cpu::formatInstruction(instruction, address, out->text);
    return TEVRIN_COMPLETE;
}

} // extern "C"
