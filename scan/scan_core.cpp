#include "scan/scan_core.h"

namespace tevrin {
namespace {

// Instructions with an absolute (or immediate, or long) operand that can name a sound port.
constexpr OpcodeTable kPortAccessOpcodes = makeOpcodeTable({
    0x8C, 0x8D, 0x8E, 0x8F, 0x99, 0x9D, 0x9F, // STY, STA, STX, STA long, STA abs,Y, STA abs,X, STA long,X
    0xA0, 0xA2, 0xA9,                         // LDY, LDX, LDA immediate
    0xAC, 0xAD, 0xAE,                         // LDY, LDA, LDX absolute
    0xB9, 0xBC, 0xBD, 0xBE,                   // LDA abs,Y, LDY abs,X, LDA abs,X, LDX abs,Y
    0xC0, 0xC9, 0xCC, 0xCD, 0xD9, 0xDD,       // CPY #, CMP #, CPY abs, CMP abs, CMP abs,Y, CMP abs,X
    0xE0, 0xEC,                               // CPX #, CPX abs
});

// Loads and compares that can read $4210; unlike the port table, no stores and no CPX/CPY.
constexpr OpcodeTable kFlagReadOpcodes = makeOpcodeTable({
    0xA0, 0xA2, 0xA9,             // LDY, LDX, LDA immediate
    0xAC, 0xAD, 0xAE, 0xAF,       // LDY, LDA, LDX absolute, LDA long
    0xB9, 0xBC, 0xBD, 0xBE,       // LDA abs,Y, LDY abs,X, LDA abs,X, LDX abs,Y
    0xC9, 0xCD, 0xCF, 0xD9, 0xDD, // CMP #, CMP abs, CMP long, CMP abs,Y, CMP abs,X
});

constexpr OpcodeTable kLoopBranchOpcodes = makeOpcodeTable({
    0x10, 0x30, 0x50, 0x70, 0x80, 0x90, 0xB0, 0xD0, 0xF0, // BPL BMI BVC BVS BRA BCC BCS BNE BEQ
});

constexpr std::uint8_t kBne = 0xD0;
constexpr std::uint8_t kBeq = 0xF0;
constexpr std::uint8_t kBra = 0x80;
constexpr std::uint8_t kNop = 0xEA;
constexpr std::uint8_t kWdm = 0x42;
constexpr std::uint8_t kStp = 0xDB;

ScanState startState(ScanKind kind)
{
    return kind == ScanKind::Fixes ? ScanState::FIND_SPC : ScanState::FIND_VBLANK;
}

} // namespace

ScanCore::ScanCore(ScanKind kind, std::int32_t range) : kind_(kind), range_(range), state_(startState(kind)) {}

void ScanCore::feed(const std::uint8_t* bytes, std::size_t size, EntrySink sink, void* context)
{
    for (std::size_t i = 0; i < size; ++i)
        step(bytes[i], sink, context);
}

ScanEnd ScanCore::finish()
{
    const bool cutShort = branchPending_;
    *this = ScanCore(kind_, range_);
    return cutShort ? ScanEnd::BranchCutShort : ScanEnd::Complete;
}

void ScanCore::step(std::uint8_t b, EntrySink sink, void* context)
{
    ++offset_;
    if (branchPending_) {
        // b is the displacement of the branch one byte back.
        branchPending_ = false;
        const std::uint64_t branchOffset = offset_ - 2;
        if (kind_ == ScanKind::Fixes) {
            if (b < 0x10)
                sink(context, {branchOffset, 1, {kBra, 0}});
            else
                sink(context, {branchOffset, 2, {kNop, kNop}});
        } else if (b < 0xE0) {
            // Forward, or too far back to be the wait loop: keep looking.
            state_ = ScanState::FOUND_0x42;
        } else if (b < 0xF0) {
            if (loopOp_ == kBne)
                sink(context, {branchOffset, 2, {kStp, static_cast<std::uint8_t>(b & 0x7F)}});
            else if (loopOp_ == kBeq)
                sink(context, {branchOffset, 2, {kStp, static_cast<std::uint8_t>(b | 0x50)}});
        } else {
            sink(context, {branchOffset, 2, {kWdm, static_cast<std::uint8_t>(loopOp_ + b - 0xF0)}});
        }
        return;
    }
    switch (state_) {
    case ScanState::FIND_SPC:
        if (kPortAccessOpcodes[b])
            state_ = ScanState::FOUND_SPC_OP;
        break;
    case ScanState::FOUND_SPC_OP:
        state_ = b >= 0x40 && b <= 0x43 ? ScanState::FOUND_0x4X : ScanState::FIND_SPC;
        break;
    case ScanState::FOUND_0x4X:
        state_ = b == 0x21 ? ScanState::FOUND_0x21 : ScanState::FIND_SPC;
        break;
    case ScanState::FOUND_0x21:
        if (b == kBeq || b == kBne) {
            counter_ = 0;
            state_ = ScanState::FIND_SPC;
            branchPending_ = true;
        } else if (!countInWindow(counter_, range_)) {
            state_ = ScanState::FIND_SPC;
        }
        break;
    case ScanState::FIND_VBLANK:
        if (kFlagReadOpcodes[b])
            state_ = ScanState::FOUND_POTENTIAL_OP;
        break;
    case ScanState::FOUND_POTENTIAL_OP:
        state_ = b == 0x10 ? ScanState::FOUND_0x10 : ScanState::FIND_VBLANK;
        break;
    case ScanState::FOUND_0x10:
        state_ = b == 0x42 ? ScanState::FOUND_0x42 : ScanState::FIND_VBLANK;
        break;
    case ScanState::FOUND_0x42:
        if (kLoopBranchOpcodes[b]) {
            loopOp_ = b;
            counter_ = 0;
            state_ = ScanState::FIND_VBLANK;
            branchPending_ = true;
        } else if (!countInWindow(counter_, range_)) {
            state_ = ScanState::FIND_VBLANK;
        }
        break;
    }
}

} // namespace tevrin
