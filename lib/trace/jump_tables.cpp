// SPDX-License-Identifier: MIT
#include "lib/trace/tracer.h"

namespace tevrin::trace {
namespace {

// A jump table holds no more entries than this.
constexpr std::size_t kLongestTable = 256;

} // namespace

// JMP (abs,X) or JSR (abs,X): the table of 16-bit addresses in the program's
// bank, entry after entry, while they lead into the ROM and the table does not
// run into code or into where its entries lead.
void Tracer::followTable(std::size_t offset)
{
    const CpuState state = states_[offset];
    cpu::Instruction instruction;
    if (!decodeAt(offset, state, instruction))
        return;
    const bool isCall = instruction.mnemonic == cpu::Mnemonic::JSR;
    const CpuState after = state.after(instruction);
    for (const bool wholeBank : {false, true}) {
        if (!state.has(wholeBank ? CpuState::WholeBank : CpuState::HalfBank))
            continue;
        const std::uint32_t bank = addressOf(offset, wholeBank) & 0xFF0000;
        const std::uint32_t table = bank | instruction.operand;
        const std::optional<std::uint32_t> tableOffset = romOffset(map_.map, table, size_);
        for (std::size_t i = 0; i < kLongestTable; ++i) {
            const std::uint32_t entry = bank | ((table + 2 * i) & 0xFFFF);
            const std::optional<std::uint32_t> entryOffset = romOffset(map_.map, entry, size_);
            const std::optional<std::uint16_t> word = wordAt(entry);
            if (!entryOffset || !word || map_.isCode(*entryOffset) || map_.isCode(*entryOffset + 1))
                break;
            const std::optional<std::uint32_t> target = romOffset(map_.map, bank | *word, size_);
            if (!target || (tableOffset && *target >= *tableOffset && *target <= *entryOffset + 1))
                break;
            reach(bank | *word, isCall ? after.enteringRoutine() : after, isCall ? kSubEntry : kJumpTarget);
        }
    }
}

} // namespace tevrin::trace
