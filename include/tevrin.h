/* tevrin: finds the patches for sound-port waits (Fixes) and vertical-blank
 * waits (Speed Hacks) in Super NES ROM data, for programs such as emulators
 * that apply them at load time. The tevrin tool runs the same scan core.
 *
 * C99 and C++ (any standard). Link with -ltevrin (pkg-config tevrin). */
#ifndef TEVRIN_H
#define TEVRIN_H

#include <stddef.h>
#include <stdint.h>

#include "tevrin/version.h"

/* TEVRIN_API marks the functions the shared library exports; it builds with
 * every other symbol hidden. */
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
    TEVRIN_SPEED_HACKS = 1  /* a short loop back after a read of $4210 becomes a marker: 42 yy or DB yy */
} tevrin_kind;

/* The window sizes the tool recommends: Fixes with 16, Speed Hacks with 40. */
#define TEVRIN_RECOMMENDED_FIX_RANGE 16
#define TEVRIN_RECOMMENDED_HACK_RANGE 40

typedef enum tevrin_result {
    TEVRIN_INVALID_ARGUMENT = -1, /* NULL data with a size, an unknown kind, a NULL scanner */
    TEVRIN_COMPLETE = 0,          /* the scan went through all the data */
    TEVRIN_BRANCH_CUT_SHORT = 1   /* the data ended on a branch opcode without its displacement
                                     (where the tool writes "End of file.") */
} tevrin_result;

/* Write bytes[0 .. length-1] at rom_offset. length is 1 (80) or 2. */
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
 * during this call. NULL bytes with a size spoils the scan: later feeds are
 * ignored and finish returns TEVRIN_INVALID_ARGUMENT. A NULL scanner is ignored. */
TEVRIN_API void tevrin_scanner_feed(tevrin_scanner *scanner, const uint8_t *bytes, size_t size,
                                    tevrin_entry_fn on_entry, void *user);

/* The end of the data: returns how the scan ended and leaves the scanner ready
 * for a new scan from offset 0. Every entry has already arrived during the
 * feeds, so on_entry is not called; it may be NULL. */
TEVRIN_API tevrin_result tevrin_scanner_finish(tevrin_scanner *scanner, tevrin_entry_fn on_entry, void *user);

/* Frees the scanner; NULL is fine. */
TEVRIN_API void tevrin_scanner_free(tevrin_scanner *scanner);

#ifdef __cplusplus
}
#endif

#endif /* TEVRIN_H */
