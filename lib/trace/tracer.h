// SPDX-License-Identifier: MIT
#ifndef TEVRIN_TRACE_TRACER_H
#define TEVRIN_TRACE_TRACER_H

// Follows the program from its vectors: fall-through, branches, jumps, calls
// (into the callee and on after the call), the jump tables that are plainly
// there, and the routines whose addresses the code loads, with the register
// widths each instruction is reached with. Every instruction start holds the
// join of the states of the paths that reach it and is looked at again only
// when that grows, so the work is linear in the code reached; the
// instructions waiting are bits in an OffsetSet, never a stack that the image
// could make deep.

#include <cstddef>
#include <cstdint>

#include "lib/cpu/decoder.h"
#include "lib/trace/code_map.h"
#include "lib/trace/cpu_state.h"
#include "lib/trace/offset_set.h"

namespace tevrin::trace {

class Tracer {
public:
    Tracer(const std::uint8_t* rom, std::size_t size, CodeMap& map, CpuState* states)
        : rom_(rom), size_(size), map_(map), states_(states)
    {
    }

    // False when memory runs out.
    bool allocate();

    void startAt(std::uint32_t address, CpuState state) { reach(address, state, kSubEntry); }

    // Looks at every instruction reached, then at the jump tables and the
    // loaded addresses found, until nothing new is reached.
    void run();

    // What a native-mode interrupt finds: the widths of the loops the code
    // traced so far idles in for good, or else waits in, each where they all
    // agree; not known otherwise.
    CpuState waitingState() const;

    // How many of the console's registers ($2100-$21FF, $4200-$43FF) the
    // instructions reached store to.
    std::size_t registersStored() const;

    // An instruction that runs on to the next one, at `offset` and `length`
    // bytes long, reached with `state`: where it runs on to, and through
    // which banks (CpuState::HalfBank, WholeBank; none: nowhere), where that
    // follows from the offset alone; nothing where the addresses must be
    // worked out (past the end of a 32 KiB block or of the image, ExHiROM).
    struct RunsOn {
        std::size_t offset;
        std::uint16_t banks;
    };
    std::optional<RunsOn> runsOnQuickly(std::size_t offset, std::size_t length, CpuState state) const;
    // The same by the plain rule, through the addresses the instruction has
    // in each bank it is reached through: the reference runsOnQuickly() is
    // tested against. Up to two places, each with one bank; returns how many.
    std::size_t runsOnPlainly(std::size_t offset, std::size_t length, CpuState state, RunsOn (&to)[2]) const;

private:
    // Where an instruction leads: up to two places (a branch's target and
    // where it falls through; a callee and where the code goes on after the
    // call), with the state and the flag each is reached with.
    struct Successor {
        std::uint32_t address;
        CpuState state;
        std::uint8_t flag; // kJumpTarget, kSubEntry, or 0 for the next instruction
    };
    struct Successors {
        Successor to[2];
        std::size_t count = 0;
        bool table = false;   // JMP (abs,X) or JSR (abs,X): its table is followed later
        bool returns = false; // RTS, RTL, RTI
        void add(std::uint32_t address, CpuState state, std::uint8_t flag) { to[count++] = {address, state, flag}; }
    };

    // tracer.cpp: reaching and looking at instructions.
    static constexpr std::size_t kNoNext = ~std::size_t{0};
    void reach(std::uint32_t address, CpuState state, std::uint8_t flag);
    bool reachOffset(std::size_t offset, CpuState state, std::uint8_t flag);
    std::size_t reachNext(std::size_t offset, std::size_t next, CpuState state);
    std::size_t look(std::size_t offset);
    // The state an instruction start is reached with; none where it is not.
    // The states are not cleared beforehand: kStart says which hold one.
    CpuState stateAt(std::size_t offset) const
    {
        return (map_.starts[offset] & kStart) != 0 ? states_[offset] : CpuState();
    }
    void noteStore(const cpu::Instruction& instruction);
    bool decodeAt(std::size_t offset, CpuState state, cpu::Instruction& out) const;
    Successors successorsOf(std::uint32_t address, const cpu::Instruction& instruction, CpuState after) const;
    std::uint32_t addressOf(std::size_t offset, bool wholeBank) const;
    std::optional<std::uint8_t> byteAt(std::uint32_t address) const;
    std::optional<std::uint16_t> wordAt(std::uint32_t address) const;
    enum class Loop { None, Waits, Idles };
    Loop loopAt(std::size_t offset, CpuState state) const;

    // jump_tables.cpp
    void followTable(std::size_t offset);

    // loaded_addresses.cpp
    void followLoadedAddress(std::size_t offset);
    bool readsAsRoutine(std::size_t offset, CpuState state);
    bool storedForTransfer(std::size_t offset, const cpu::Instruction& load, CpuState after) const;
    static bool loadsAddress(const cpu::Instruction& instruction);

    // Reading ahead from a loaded address goes no further than this; an image
    // gets this much reading ahead in all, so that one full of loaded
    // addresses costs no more than a real program.
    static constexpr std::size_t kLongestReadAhead = 2048;
    static constexpr std::size_t kReadAheadForAllImages = std::size_t{1} << 22;

    // The scratch space of reading ahead.
    struct ReadAhead {
        struct Pending {
            std::uint32_t address;
            CpuState state;
        };
        struct Marked {
            std::uint32_t offset;
            std::uint32_t length;
        };
        Pending pending[2 * kLongestReadAhead + 2];
        Marked marked[3 * kLongestReadAhead + 2];
    };

    const std::uint8_t* rom_;
    std::size_t size_;
    CodeMap& map_;
    CpuState* states_; // where kStart is set in the map
    OffsetSet waiting_;   // instructions to look at
    OffsetSet tables_;    // jump tables to follow
    OffsetSet addresses_; // instructions that load an address that may be a routine's
    OffsetSet tried_;     // where loaded addresses lead that were read ahead from
    OffsetSet loops_;     // branches and jumps back by a few bytes: where waitingState() looks
    std::uint64_t registersStored_[0x300 / 64] = {};
    ReadAhead* readAhead_ = nullptr;
    std::size_t readingLeft_ = kReadAheadForAllImages;

public:
    Tracer(const Tracer&) = delete;
    Tracer& operator=(const Tracer&) = delete;
    ~Tracer();
};

} // namespace tevrin::trace

#endif // TEVRIN_TRACE_TRACER_H
