/* SPDX-License-Identifier: MIT */
/* tevrin: finds the patches for sound-port waits (Fixes) and vertical-blank
 * waits (Speed Hacks) in Super NES ROM data, for programs such as emulators
 * that apply them at load time. The tevrin tool runs the same scan core.
 *
 * C99 and C++ (any standard). Link with -ltevrin (pkg-config tevrin). The
 * functions keep no state of their own: calls on different scanners, or on
 * different data, may run on different threads at once.
 *
 * Compatibility: for all of 0.x, a program built against an earlier 0.x
 * header runs unchanged against a later library (the soname stays
 * libtevrin.so.0). Later versions only add: functions, enum members, and
 * members at the end of the structs the library owns and hands out to
 * callbacks (tevrin_vetting), which may grow; read them through the pointer
 * you are given and never allocate or copy one. The structs the caller
 * allocates or keeps copies of (tevrin_entry, tevrin_instruction) never
 * change. Every enum has a last member that keeps it as wide as int, under
 * any compiler and flag (-fshort-enums included). */
#ifndef TEVRIN_H
#define TEVRIN_H

#include <stddef.h>
#include <stdint.h>

#include "tevrin/version.h"

/* TEVRIN_API marks the functions the shared library exports; it builds with
 * every other symbol hidden. The library links like a C library: it needs
 * nothing but the C library. */
#if defined(_WIN32) || defined(__CYGWIN__)
#  if defined(TEVRIN_BUILDING_DLL)
#    define TEVRIN_API __declspec(dllexport)
#  else
#    define TEVRIN_API
#  endif
#elif defined(__GNUC__)
#  define TEVRIN_API __attribute__((visibility("default")))
#else
#  define TEVRIN_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The version of the library linked in, as TEVRIN_VERSION_STRING had it when
 * the library was built; compare it with the header's to catch a mismatch. */
TEVRIN_API const char *tevrin_version(void);

typedef enum tevrin_kind {
    TEVRIN_FIXES = 0,       /* BEQ/BNE after an access to $2140-$2143 becomes BRA (80) or two NOPs (EA EA) */
    TEVRIN_SPEED_HACKS = 1, /* a short loop back after a read of $4210 becomes a marker: 42 yy or DB yy */
    TEVRIN_KIND_FORCE_INT = 0x7FFFFFFF /* not a kind: keeps the enum as wide as int */
} tevrin_kind;

/* The ranges the tool recommends: Fixes with 16, Speed Hacks with 40. */
#define TEVRIN_RECOMMENDED_FIX_RANGE 16
#define TEVRIN_RECOMMENDED_HACK_RANGE 40

typedef enum tevrin_result {
    TEVRIN_INVALID_ARGUMENT = -1, /* NULL data with a size, an unknown kind, a NULL scanner */
    TEVRIN_COMPLETE = 0,          /* the scan went through all the data */
    TEVRIN_BRANCH_CUT_SHORT = 1,  /* the data ended on a branch opcode without its displacement
                                     (where the tool writes "End of file.") */
    TEVRIN_RESULT_FORCE_INT = 0x7FFFFFFF /* not a result: keeps the enum as wide as int */
} tevrin_result;

/* Write bytes[0 .. length-1] at rom_offset. length is 1 (80) or 2. Callers
 * keep copies of it: it never changes. */
typedef struct tevrin_entry {
    uint64_t rom_offset; /* of the branch opcode, counted from the first byte passed or fed */
    uint8_t length;
    uint8_t bytes[2];
} tevrin_entry;

/* Receives each entry, in increasing offset order, the moment its displacement
 * byte has been seen. `entry` is valid only during the call. */
typedef void (*tevrin_entry_fn)(const tevrin_entry *entry, void *user);

/* Scans `size` bytes of ROM data, without the 512-byte copier header, and
 * calls on_entry (if not NULL) with every entry. Allocates nothing; any range
 * is safe. rom may be NULL when size is 0. Returns TEVRIN_INVALID_ARGUMENT for
 * NULL data with a size or an unknown kind, without calling on_entry. */
TEVRIN_API tevrin_result tevrin_scan(const uint8_t *rom, size_t size, tevrin_kind kind, int32_t range,
                                     tevrin_entry_fn on_entry, void *user);

/* The same scan over data that arrives in pieces of any size (from a slow
 * medium, say): feed the pieces in order, then finish. The entries are those
 * tevrin_scan gives for all the pieces put together, whatever the split. */
typedef struct tevrin_scanner tevrin_scanner;

/* NULL for an unknown kind or when memory runs out. */
TEVRIN_API tevrin_scanner *tevrin_scanner_new(tevrin_kind kind, int32_t range);

/* The next `size` bytes. Entries whose displacement byte is in them arrive
 * during this call, to on_entry if it is not NULL.
 * TEVRIN_COMPLETE when the bytes were taken; TEVRIN_INVALID_ARGUMENT for a NULL
 * scanner, or NULL bytes with a size (which also spoils the scan: finish then
 * returns TEVRIN_INVALID_ARGUMENT). Every later offset would be wrong, so a
 * spoiled scan takes no more bytes: its feeds return TEVRIN_INVALID_ARGUMENT
 * until it is finished. */
TEVRIN_API tevrin_result tevrin_scanner_feed(tevrin_scanner *scanner, const uint8_t *bytes, size_t size,
                                             tevrin_entry_fn on_entry, void *user);

/* The end of the data: returns how the scan ended (TEVRIN_INVALID_ARGUMENT for
 * a NULL scanner or a spoiled scan) and leaves the scanner ready for a new scan
 * from offset 0. Every entry has already arrived during the feeds. */
TEVRIN_API tevrin_result tevrin_scanner_finish(tevrin_scanner *scanner);

/* Frees the scanner; NULL is fine. */
TEVRIN_API void tevrin_scanner_free(tevrin_scanner *scanner);

/* Vetting: the scans match byte patterns and do not decode instructions, so
 * an entry need not be a wait loop. Vetting decodes the code around each
 * entry and says what its branch is:
 *   TEVRIN_VERDICT_LOOP: the branch goes back and closes a loop that reads the
 *     polled register ($2140-$2143 for Fixes, $4210 for Speed Hacks) and
 *     otherwise only reads, compares, tests, or changes registers and flags.
 *     Patching it only removes waiting: apply these.
 *   TEVRIN_VERDICT_CODE: the branch is an instruction, but patching it changes
 *     what the program does (a forward branch, a loop that writes, calls,
 *     pushes or jumps, ...).
 *   TEVRIN_VERDICT_DATA: no decoding from the access instruction (nor, for a
 *     loop back, from its target) reaches the branch as an instruction: its
 *     byte lies inside another instruction, or a return, jump or stop comes
 *     first.
 * Vetting reads at most TEVRIN_VETTING_LOOK_BEHIND bytes before the branch
 * and nothing after its displacement, so it is the same however the data is
 * fed. */
typedef enum tevrin_verdict {
    TEVRIN_VERDICT_DATA = 0,
    TEVRIN_VERDICT_CODE = 1,
    TEVRIN_VERDICT_LOOP = 2,
    TEVRIN_VERDICT_FORCE_INT = 0x7FFFFFFF /* not a verdict: keeps the enum as wide as int */
} tevrin_verdict;

/* The look-behind: how far before a branch vetting reads. */
#define TEVRIN_VETTING_LOOK_BEHIND 512

/* Why vetting says what it says, one code per reason; tevrin_reason_text
 * gives its words. The numbers stay: new reasons are added at the end. */
typedef enum tevrin_reason {
    /* loop */
    TEVRIN_REASON_POLLS_SOUND_PORTS = 0,
    TEVRIN_REASON_POLLS_VBLANK_FLAG = 1,
    /* data */
    TEVRIN_REASON_INSIDE_INSTRUCTION = 2,      /* the branch byte lies inside another instruction */
    TEVRIN_REASON_STOPS_BEFORE_BRANCH = 3,     /* a return, jump or stop lies between the access and the branch */
    /* code */
    TEVRIN_REASON_FORWARD_TAKEN = 4,           /* a forward branch the patch always takes */
    TEVRIN_REASON_FORWARD_SKIPPED = 5,         /* a forward branch the patch never takes */
    TEVRIN_REASON_ACCESS_TOO_FAR_BACK = 6,     /* the access lies beyond the look-behind */
    TEVRIN_REASON_TARGET_BEFORE_DATA = 7,
    TEVRIN_REASON_TARGET_NOT_INSTRUCTION = 8,
    TEVRIN_REASON_INNER_TARGET_NOT_INSTRUCTION = 9,
    TEVRIN_REASON_INNER_BRANCH_BACK = 10,      /* a branch inside the loop leads back before it */
    TEVRIN_REASON_WIDTHS_CHANGE = 11,          /* REP or SEP changes the widths from one pass to the next */
    TEVRIN_REASON_NEVER_ENDS = 12,             /* closed by BRA with no branch out */
    TEVRIN_REASON_NO_PORT_READ = 13,
    TEVRIN_REASON_NO_FLAG_READ = 14,
    TEVRIN_REASON_WRITES_UNDER_OTHER_WIDTHS = 15,
    TEVRIN_REASON_MISSES_ACCESS = 16,          /* the loop does not pass through the access instruction */
    TEVRIN_REASON_IMMEDIATE = 17,              /* the access is an immediate operand */
    TEVRIN_REASON_LOOP_STORES = 18,
    TEVRIN_REASON_LOOP_CHANGES_MEMORY = 19,
    TEVRIN_REASON_LOOP_USES_STACK = 20,
    TEVRIN_REASON_LOOP_CALLS = 21,
    TEVRIN_REASON_LOOP_JUMPS = 22,
    TEVRIN_REASON_LOOP_RETURNS = 23,
    TEVRIN_REASON_LOOP_STOPS = 24,             /* stops, waits, traps or switches the processor's mode */
    TEVRIN_REASON_LOOP_COMPUTES = 25,          /* does arithmetic besides polling */
    /* Since 0.3.0, with a code map (tevrin_scan_traced): */
    TEVRIN_REASON_POLLS_SOUND_PORTS_UNREACHED = 26, /* loop: in code the tracer did not reach */
    TEVRIN_REASON_POLLS_VBLANK_FLAG_UNREACHED = 27, /* loop: in code the tracer did not reach */
    TEVRIN_REASON_INSIDE_REACHED_INSTRUCTION = 28,  /* data: inside an instruction the program runs */
    /* Since 0.3.0, from the wait-loop finder (tevrin_find_wait_loops): */
    TEVRIN_REASON_POLLS_4210 = 29,          /* loop: only polls the NMI flag $4210 */
    TEVRIN_REASON_POLLS_4211 = 30,          /* loop: only polls the IRQ flag $4211 */
    TEVRIN_REASON_POLLS_4212 = 31,          /* loop: only polls the blank and joypad-read flags $4212 */
    TEVRIN_REASON_POLLS_JOYPADS = 32,       /* loop: only polls the joypad registers $4218-$421F */
    TEVRIN_REASON_POLLS_RAM = 33,           /* loop: only polls RAM, which an interrupt handler sets */
    TEVRIN_REASON_WAITS_FOR_INTERRUPT = 34, /* loop: a branch to itself (BRA back 2 bytes) */
    TEVRIN_REASON_NOT_REACHED = 35,         /* code: a wait loop, but the tracer did not reach it */
    TEVRIN_REASON_POLLS_SOUND_PORTS_FOR_FIXES = 36, /* code: a sound-port wait, which the Fixes handle */
    TEVRIN_REASON_POLLS_COPROCESSOR = 37,   /* code: polls a coprocessor's register */
    TEVRIN_REASON_READ_MOVES_SOMETHING = 38, /* code: reads a register whose reads move something */
    TEVRIN_REASON_ENDS_BY_ITS_OWN_READ = 39, /* code: goes round while the flag of $4210 or $4211 is set,
                                                 which its own read clears */
    TEVRIN_REASON_FORCE_INT = 0x7FFFFFFF       /* not a reason: keeps the enum as wide as int */
} tevrin_reason;

/* The reason in plain words (static text, never NULL): the text `reason`
 * points to. A code this library does not know gives "unknown reason". */
TEVRIN_API const char *tevrin_reason_text(tevrin_reason reason);

/* The register widths, as the M and X bits of the processor's status
 * register: set means 8 bits. */
#define TEVRIN_FLAG_M 0x20 /* accumulator and memory */
#define TEVRIN_FLAG_X 0x10 /* index registers */

/* The library owns it and hands it to callbacks: it may grow at its end in
 * later versions. Valid only during the call. */
typedef struct tevrin_vetting {
    tevrin_verdict verdict;
    const char *reason;      /* static text, never NULL */
    uint64_t access_offset;  /* ROM offset of the opcode that started the match */
    uint64_t loop_offset;    /* LOOP: the branch target, where the loop starts; otherwise access_offset */
    /* Since 0.3.0: */
    tevrin_reason reason_code; /* the reason as a code */
    uint8_t loop_flags;      /* TEVRIN_FLAG_M and TEVRIN_FLAG_X as the code from code_offset to the branch was
                                decoded: for a loop, the widths it was vetted under; for other code, the
                                first widths (8 bits first) that reach the branch with no BRK, COP, WDM or
                                STP on the way, or 8 bits when none does */
    const uint8_t *code;     /* the ROM bytes from code_offset through the branch's displacement */
    uint64_t code_offset;    /* where the code is best shown from: the target of a branch back (for a loop,
                                loop_offset) when it lies in the look-behind, else the access, else (an
                                access too far back) the byte before the branch; always before the branch */
    uint32_t code_size;      /* branch offset + 2 - code_offset */
    uint8_t reached;         /* with a code map: 1 when the branch is the opcode byte of an instruction the
                                tracer reached; its widths are then those it was reached with */
} tevrin_vetting;

/* Receives each entry with its vetting; both are valid only during the call. */
typedef void (*tevrin_vetted_fn)(const tevrin_entry *entry, const tevrin_vetting *vetting, void *user);

/* tevrin_scan with each entry vetted: the same entries in the same order, and
 * the same result. Allocates nothing and reads nothing outside rom[0 .. size). */
TEVRIN_API tevrin_result tevrin_scan_vetted(const uint8_t *rom, size_t size, tevrin_kind kind, int32_t range,
                                            tevrin_vetted_fn on_entry, void *user);

/* tevrin_scanner_feed with each entry vetted, for data that arrives in pieces:
 * the scanner keeps the bytes vetting needs from earlier pieces, so the
 * verdicts are those of tevrin_scan_vetted over all the pieces put together.
 * Feeds with and without vetting may be mixed. Returns what
 * tevrin_scanner_feed returns. */
TEVRIN_API tevrin_result tevrin_scanner_feed_vetted(tevrin_scanner *scanner, const uint8_t *bytes, size_t size,
                                                    tevrin_vetted_fn on_entry, void *user);

/* Tracing: from the vectors of the image's internal header (emulation-mode
 * RESET, NMI, IRQ/BRK and COP; native NMI, IRQ, BRK, COP and ABORT), the
 * tracer follows the program through branches, jumps, calls and the jump
 * tables that are plainly there, with the register widths REP, SEP, PLP and
 * XCE give, and marks what it reaches: a code map, one flag byte per ROM byte,
 * with the bit values of debuggers' code/data logs. Where a width is not known
 * and the length of an instruction hangs on it, tracing stops there rather
 * than guess. */

/* How the cartridge shows its ROM to the CPU, as its internal header says. */
typedef enum tevrin_map {
    TEVRIN_MAP_UNKNOWN = 0, /* no valid internal header */
    TEVRIN_MAP_LOROM = 1,
    TEVRIN_MAP_HIROM = 2,
    TEVRIN_MAP_EXHIROM = 3,
    TEVRIN_MAP_FORCE_INT = 0x7FFFFFFF /* not a map: keeps the enum as wide as int */
} tevrin_map;

#define TEVRIN_TITLE_SIZE 22 /* the title's 21 characters and a NUL */

/* The map and title the internal header gives: the 64-byte block at ROM
 * offset 0x40FFC0 (ExHiROM), 0xFFC0 (HiROM) or 0x7FC0 (LoROM) whose map mode
 * byte names the map of its place and whose title is printable; one whose
 * checksum and complement add up to 0xFFFF first, then in that order. Reads
 * nothing else. `title`, when not NULL, receives TEVRIN_TITLE_SIZE bytes: the
 * title without trailing spaces (katakana as '?'), empty for
 * TEVRIN_MAP_UNKNOWN. NULL rom gives TEVRIN_MAP_UNKNOWN. */
TEVRIN_API tevrin_map tevrin_read_map(const uint8_t *rom, size_t size, char *title);

/* Where the CPU sees the ROM byte at rom_offset, bank in bits 16-23, in one
 * fixed mirror: LoROM banks 0x00-0x7D at 0x8000-0xFFFF; HiROM banks 0xC0-0xFF;
 * ExHiROM banks 0xC0-0xFF for the first 4 MiB, then 0x40-0x7D. Returns
 * TEVRIN_COMPLETE, or TEVRIN_INVALID_ARGUMENT (address untouched) for an
 * unknown map, a NULL address, or an offset the map does not show there. */
TEVRIN_API tevrin_result tevrin_cpu_address(tevrin_map map, uint64_t rom_offset, uint32_t *address);

/* The flags of the code map, per ROM byte. */
#define TEVRIN_CODE 0x01        /* every byte of a reached instruction */
#define TEVRIN_JUMP_TARGET 0x04 /* where a jump or branch leads */
#define TEVRIN_SUB_ENTRY 0x08   /* where a vector or a call leads */
/* and, on the opcode byte of a reached instruction, TEVRIN_FLAG_X (0x10) when
 * X is 8 bits and TEVRIN_FLAG_M (0x20) when M is 8 bits on every path there */

/* The largest image traced. */
#define TEVRIN_TRACE_LIMIT (16u << 20)

typedef struct tevrin_code_map tevrin_code_map;

/* Traces the ROM data (without the copier header). NULL when memory runs
 * out, or the data is over TEVRIN_TRACE_LIMIT bytes or has no internal header
 * to trace from (tevrin_read_map gives TEVRIN_MAP_UNKNOWN). The time it takes
 * grows with the code it reaches; its memory, about 5 bytes per ROM byte
 * while it traces and 2 after, with the data's size. */
TEVRIN_API tevrin_code_map *tevrin_trace(const uint8_t *rom, size_t size);

/* The map's flags: one byte per ROM byte, as many as the data traced. */
TEVRIN_API const uint8_t *tevrin_code_map_flags(const tevrin_code_map *map);

/* Frees the map; NULL is fine. */
TEVRIN_API void tevrin_code_map_free(tevrin_code_map *map);

/* What the trace found. The library owns it, for as long as the map lives;
 * it may grow at its end in later versions. */
typedef struct tevrin_trace_summary {
    tevrin_map map;          /* the map traced under */
    uint32_t vectors;        /* vectors that lead into the ROM, traced from */
    uint64_t size;           /* bytes traced */
    uint64_t instructions;   /* instruction starts reached */
    uint64_t bytes;          /* bytes of reached instructions */
    uint64_t widths_unknown; /* instructions not followed because their length hangs on a width not known */
    /* What the vectors lead to may be random bytes rather than a program:
     * read as code, they keep running into WDM and STP, which programs hardly
     * hold (more than one in 512 of the instructions reached, and more than
     * 4), and almost never store to the console's registers, which every
     * program sets up (fewer than 3 of $2100-$21FF and $4200-$43FF). Then
     * nothing in the map is taken as reached: the counts above are 0. */
    uint8_t reads_as_program;  /* 1, or 0 for such an image */
    uint64_t instructions_met; /* instructions reached, program or not */
    uint64_t stops_met;        /* of them, WDM and STP */
    uint32_t registers_met;    /* registers they store to */
} tevrin_trace_summary;

/* NULL for a NULL map. */
TEVRIN_API const tevrin_trace_summary *tevrin_code_map_summary(const tevrin_code_map *map);

/* The name of the index-th vector traced from ("RESET", "NMI", "IRQ", "BRK",
 * "COP", "ABORT", and "NMI (emulation)", "IRQ/BRK (emulation)",
 * "COP (emulation)"), static text, and in *address (when not NULL) the bank 0
 * address it leads to; NULL past the last. */
TEVRIN_API const char *tevrin_code_map_vector(const tevrin_code_map *map, uint32_t index, uint32_t *address);

/* 1 when a reached instruction starts at rom_offset with the same widths on
 * every path there, given in *flags as TEVRIN_FLAG_M and TEVRIN_FLAG_X (set: 8
 * bits); else 0, *flags untouched. */
TEVRIN_API int tevrin_code_map_widths(const tevrin_code_map *map, uint64_t rom_offset, uint8_t *flags);

/* tevrin_scan_vetted that also uses the code map traced from the same data:
 * a branch the tracer reached is vetted under the widths it was reached with,
 * and its code listed with them (loop_flags); a branch byte inside a reached
 * instruction, not at its start, is data (TEVRIN_REASON_INSIDE_REACHED_INSTRUCTION);
 * a loop the tracer did not reach stays a loop, with a reason that says so.
 * Every entry carries `reached`. NULL map: exactly tevrin_scan_vetted.
 * TEVRIN_INVALID_ARGUMENT, without calling on_entry, for a map traced from
 * data of another size, or what tevrin_scan_vetted refuses. */
TEVRIN_API tevrin_result tevrin_scan_traced(const uint8_t *rom, size_t size, tevrin_kind kind, int32_t range,
                                            const tevrin_code_map *map, tevrin_vetted_fn on_entry, void *user);

/* Wait loops: the two scans match two byte patterns; the wait-loop finder
 * decodes the program and finds the short loops that only wait for something
 * outside them to change: a status register ($4210-$4212), the joypads
 * ($4218-$421F), or RAM that an interrupt handler sets. Each becomes an entry
 * at its closing branch with the Speed Hacks marker for that branch. With a
 * code map, a loop the tracer reached is `loop`; one it did not reach stays
 * `code` (TEVRIN_REASON_NOT_REACHED), and so does every loop without a map.
 * Loops on the sound ports or on a coprocessor are `code` too, with their
 * reason. Entries come in increasing offset order, each with its vetting:
 * loop_offset where the loop starts, access_offset the read it polls, code
 * the loop's bytes, loop_flags its widths, reached. TEVRIN_INVALID_ARGUMENT
 * for NULL data with a size, or a map traced from data of another size. */
TEVRIN_API tevrin_result tevrin_find_wait_loops(const uint8_t *rom, size_t size, const tevrin_code_map *map,
                                                tevrin_vetted_fn on_entry, void *user);

/* Decoding one 65C816 instruction, for showing the code around an entry. The
 * widths of the registers come from the M and X bits of `flags`
 * (TEVRIN_FLAG_M, TEVRIN_FLAG_X). The caller allocates it: it never changes. */
typedef struct tevrin_instruction {
    uint8_t length;        /* bytes, opcode included: 1 to 4 */
    uint8_t flags_after;   /* flags after it: REP clears and SEP sets the M and X bits it names */
    uint8_t traps;         /* 1 for BRK, COP, WDM and STP, which no code that runs on to a branch holds */
    char text[16];         /* "LDA $2140", "CMP #$AA", "LDA $7E0010,X", "BNE $8974"; NUL-terminated */
} tevrin_instruction;

/* Decodes the instruction at rom[offset] under `flags`. `address` is where the
 * CPU sees its opcode (bank in bits 16-23), from which the targets of relative
 * branches are drawn; any value will do where it is not known. Returns
 * TEVRIN_COMPLETE, or TEVRIN_INVALID_ARGUMENT for NULL rom or out, an offset
 * at or past size, or data that ends before the instruction does. */
TEVRIN_API tevrin_result tevrin_decode(const uint8_t *rom, size_t size, uint64_t offset, uint32_t address,
                                       uint8_t flags, tevrin_instruction *out);

#ifdef __cplusplus
}
#endif

#endif /* TEVRIN_H */
