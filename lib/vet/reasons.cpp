// SPDX-License-Identifier: MIT
#include "lib/vet/reasons.h"

#include <iterator>

namespace tevrin::vet {
namespace {

// In the order of Reason.
constexpr const char* kTexts[] = {
    "loop back that only polls the sound ports: the patch only removes waiting",
    "loop back that only polls the vertical-blank flag: the patch only removes waiting",
    "the branch byte lies inside another instruction",
    "a return, jump or stop lies between the access and the branch",
    "forward branch: the patch always takes it, which changes what the code does",
    "forward branch: the patch never takes it, which changes what the code does",
    "the access lies too far before the branch to decode the code between them",
    "the branch leads before the start of the data",
    "the branch target is not the start of an instruction that leads to the branch",
    "a branch inside the loop leads into the middle of an instruction, or to code that REP or SEP decodes otherwise",
    "a branch inside the loop leads back before it, to code that runs on the way round",
    "REP or SEP in the loop changes how it decodes from one pass to the next",
    "the loop closes with BRA and has no branch out: it never ends",
    "the loop does not read $2140-$2143",
    "the loop does not read $4210",
    "decoded with other register widths, the loop writes, pushes or calls",
    "the loop does not pass through the access instruction",
    "the access is an immediate operand, which reads no register, and the loop reads none",
    "the loop writes to memory",
    "the loop changes memory",
    "the loop pushes or pulls",
    "the loop calls a subroutine",
    "the loop jumps",
    "the loop returns",
    "the loop stops, waits, traps or switches the processor's mode",
    "the loop does arithmetic besides polling",
    "loop back that only polls the sound ports, where tracing from the vectors does not reach: "
    "the patch only removes waiting if the program runs it",
    "loop back that only polls the vertical-blank flag, where tracing from the vectors does not reach: "
    "the patch only removes waiting if the program runs it",
    "the branch byte lies inside an instruction that the program runs",
    "loop back that only polls $4210: the patch only removes waiting",
    "loop back that only polls $4211: the patch only removes waiting",
    "loop back that only polls $4212: the patch only removes waiting",
    "loop back that only polls the joypad registers $4218-$421F: the patch only removes waiting",
    "loop back that only polls RAM, which an interrupt handler sets: the patch only removes waiting",
    "branch to itself: it only waits for an interrupt, and the patch only removes waiting",
    "not reached from the vectors",
    "the loop polls the sound ports: the Fixes handle those",
    "the loop polls a coprocessor's register: skipping ahead there is not known to be safe",
    "the loop reads a register whose reads move something ($2134-$213F, $2180, $4016-$4017): "
    "skipping ahead would skip those reads",
    "the loop goes round while the flag of $4210 or $4211 is set, and its own read clears it: "
    "it ends without waiting for anything, and skipping ahead would only delay it",
};
// kReasonCount is EndsByItsOwnRead + 1, so adding a Reason without a text, or a text without a
// Reason, stops the build. Only the count is checked, not which text sits where, so a new text
// goes at the end in the enum's order. A literal split over two lines is joined into one entry and
// counts once.
static_assert(std::size(kTexts) == kReasonCount, "a text for every reason");

} // namespace

// The caller gets a pointer into a static table of string literals and must not free it. The
// reason must be one of the enumerators.
const char* reasonText(Reason reason)
{
    // The enum's underlying value is the index. For example, NeverEnds is value 12, so it gets the
    // thirteenth text, the one about BRA with no branch out.
    return kTexts[static_cast<int>(reason)];
}

} // namespace tevrin::vet
