// SPDX-License-Identifier: MIT
#ifndef TEVRIN_SCAN_SCAN_CORE_H
#define TEVRIN_SCAN_SCAN_CORE_H

#include <cstddef>
#include <cstdint>

#include "lib/scan/scan_state.h"
#include "lib/scan/core_types.h"

namespace tevrin::core {

// Receives each entry the moment its displacement byte has been fed, with the
// offset of the opcode that started its match (the access instruction).
using EntrySink = void (*)(void* context, const PatchEntry& entry, std::uint64_t accessOffset);

// One scan pass as a small value: fed the ROM data in spans of any size, in
// order, it reports exactly the entries of a byte-at-a-time pass over the
// whole data, whatever the split. Offsets count from the first byte fed.
class ScanCore {
public:
    ScanCore(ScanKind kind, std::int32_t range);

    // The next `size` bytes of the ROM data.
    void feed(const std::uint8_t* bytes, std::size_t size, EntrySink sink, void* context);

    // The end of the data. Returns BranchCutShort when the last byte fed was a
    // recognised branch opcode whose displacement never came (the tool's
    // "End of file."). Leaves the core ready for a new scan from offset 0.
    ScanEnd finish();

    // How many bytes have been fed since the scan started.
    std::uint64_t offset() const { return offset_; }

    ScanKind kind() const { return kind_; }

private:
    template <typename Rules>
    void feedAs(const std::uint8_t* bytes, std::size_t size, EntrySink sink, void* context);
    template <typename Rules>
    const std::uint8_t* skipToWindow(const std::uint8_t* span, const std::uint8_t* at, const std::uint8_t* end);
    template <typename Rules>
    const std::uint8_t* skipThroughWindow(const std::uint8_t* at, const std::uint8_t* end);
    template <typename Rules>
    void searchStep(std::uint8_t b, std::uint64_t at);

    ScanKind kind_;
    std::int32_t range_;
    ScanState state_;
    WindowCounter counter_ = 0;
    std::uint8_t loopOp_ = 0;
    std::uint64_t accessOffset_ = 0; // of the opcode whose match opened the window
    bool branchPending_ = false; // the last byte was a recognised branch opcode
    std::uint64_t offset_ = 0;
};

} // namespace tevrin::core

#endif // TEVRIN_SCAN_SCAN_CORE_H
