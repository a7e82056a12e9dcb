/* SPDX-License-Identifier: MIT */
/* The C API from a C99 program, linked with either library (and built with
 * -fshort-enums too, where the compiler has it): every enum is as wide as
 * int, one call and streaming byte by byte give the same entries, and vetting
 * gives its reason as a code and the widths it decoded under. Exits 0 when
 * all is well. */

#include <stdio.h>
#include <string.h>

#include <tevrin.h>

/* Stores copies of at most eight entries in the order they arrive. count keeps rising past eight,
   so a check on count still catches extra entries. */
struct seen {
    size_t count;
    tevrin_entry entries[8];
};

/* Callback for tevrin_scan and for the scanner; user must point to a struct seen. It copies the
   entry into the next free slot while there is room, and counts it either way. */
static void record(const tevrin_entry *entry, void *user)
{
    struct seen *seen = (struct seen *)user;
    if (seen->count < sizeof seen->entries / sizeof seen->entries[0])
        seen->entries[seen->count] = *entry;
    seen->count++;
}

/* Keeps only the fields of the last vetting received, plus how many calls arrived. A check that
   expects one entry tests count first, so the fields can only belong to that entry. */
struct vetted {
    size_t count;
    tevrin_verdict verdict;
    tevrin_reason reason_code;
    const char *reason;
    uint8_t loop_flags;
    uint64_t code_offset;
    uint32_t code_size;
};

/* Overwrites every field on each call, so after several entries only the last remains. reason is
   kept as the pointer itself, so a later check can compare it by address with tevrin_reason_text. */
static void record_vetted(const tevrin_entry *entry, const tevrin_vetting *vetting, void *user)
{
    struct vetted *vetted = (struct vetted *)user;
    (void)entry;
    vetted->count++;
    vetted->verdict = vetting->verdict;
    vetted->reason_code = vetting->reason_code;
    vetted->reason = vetting->reason;
    vetted->loop_flags = vetting->loop_flags;
    vetted->code_offset = vetting->code_offset;
    vetted->code_size = vetting->code_size;
}

/* Equal means the same count and, for each stored entry, the same offset, the same length and the
   same first length bytes. */
static int same(const struct seen *a, const struct seen *b)
{
    size_t i;
    if (a->count != b->count)
        return 0;
    for (i = 0; i < a->count; i++)
        if (a->entries[i].rom_offset != b->entries[i].rom_offset || a->entries[i].length != b->entries[i].length ||
            memcmp(a->entries[i].bytes, b->entries[i].bytes, a->entries[i].length) != 0)
            return 0;
    return 1;
}

int main(void)
{
    /* LDA $2140 / BNE back, STA $2141 / BEQ +5, LDA $4210 / BPL back, LDA $4210 / BNE cut short. */
    static const uint8_t rom[] = {0xAD, 0x40, 0x21, 0xD0, 0xFE, 0x8D, 0x41, 0x21, 0xF0, 0x05,
                                  0xAD, 0x10, 0x42, 0x10, 0xFB, 0xAD, 0x10, 0x42, 0xD0};
    /* REP #$20 / LDA $4210 / AND #$0080 / BEQ back: a 16-bit wait. */
    static const uint8_t wide_wait[] = {0xC2, 0x20, 0xAD, 0x10, 0x42, 0x29, 0x80, 0x00, 0xF0, 0xF8};
    /* Zero initialisation starts every count at zero, so the callbacks can index the next free
       slot straight away. */
    struct seen fixes = {0}, hacks = {0}, streamed = {0};
    struct vetted vetted = {0};
    tevrin_scanner *scanner;
    size_t i;
    int failures = 0;

    /* Built with -fshort-enums, a small enum could shrink below int. These checks require that
       every enum the API passes in or out stays as wide as int. */
    if (sizeof(tevrin_kind) != sizeof(int) || sizeof(tevrin_result) != sizeof(int) ||
        sizeof(tevrin_verdict) != sizeof(int) || sizeof(tevrin_reason) != sizeof(int)) {
        printf("an enum is not as wide as int\n");
        failures++;
    }

    /* The library's string must match the header's macro. A mismatch means the program runs
       against a library other than the one whose header it was compiled with. */
    if (strcmp(tevrin_version(), TEVRIN_VERSION_STRING) != 0) {
        printf("version %s, header %s\n", tevrin_version(), TEVRIN_VERSION_STRING);
        failures++;
    }
    /* With range 16, Fixes expects exactly two entries. The first is at offset 3, the BNE after
       the three-byte LDA at 0..2, and its first byte is 0xEA. The second is at offset 8, the BEQ,
       and it is one byte long: 0x80. The bare BNE in the last byte still leaves the result
       TEVRIN_COMPLETE. */
    if (tevrin_scan(rom, sizeof rom, TEVRIN_FIXES, 16, record, &fixes) != TEVRIN_COMPLETE || fixes.count != 2 ||
        fixes.entries[0].rom_offset != 3 || fixes.entries[0].bytes[0] != 0xEA || fixes.entries[1].rom_offset != 8 ||
        fixes.entries[1].length != 1 || fixes.entries[1].bytes[0] != 0x80) {
        printf("wrong Fixes\n");
        failures++;
    }
    /* With range 40, Speed Hacks expects only the BPL at 0xD, which follows the LDA at 0xA..0xC.
       The final BNE at offset 18 has no displacement byte, so the result is
       TEVRIN_BRANCH_CUT_SHORT. */
    if (tevrin_scan(rom, sizeof rom, TEVRIN_SPEED_HACKS, 40, record, &hacks) != TEVRIN_BRANCH_CUT_SHORT ||
        hacks.count != 1 || hacks.entries[0].rom_offset != 0xD || hacks.entries[0].bytes[1] != 0x1B) {
        printf("wrong Speed Hacks\n");
        failures++;
    }

    /* Uses the same kind and range as the one-call scan into hacks, so that streaming can be
       compared with it entry for entry. */
    scanner = tevrin_scanner_new(TEVRIN_SPEED_HACKS, 40);
    if (scanner == NULL)
        return 1;
    /* One byte per feed separates every branch opcode from its displacement. The feed results are
       ignored, and only finish reports how the scan ended. */
    for (i = 0; i < sizeof rom; i++)
        tevrin_scanner_feed(scanner, rom + i, 1, record, &streamed);
    if (tevrin_scanner_finish(scanner) != TEVRIN_BRANCH_CUT_SHORT || !same(&streamed, &hacks)) {
        printf("streaming differs from one call\n");
        failures++;
    }
    tevrin_scanner_free(scanner);

    /* The vetted scan must give one entry with a loop verdict. Its reason code must match, and its
       reason pointer must be the very string tevrin_reason_text returns. The flags must be X
       alone. The code must start at offset 2, after the two-byte REP, and span 8 bytes, through
       offset 9. */
    if (tevrin_scan_vetted(wide_wait, sizeof wide_wait, TEVRIN_SPEED_HACKS, 40, record_vetted, &vetted) !=
            TEVRIN_COMPLETE || vetted.count != 1 || vetted.verdict != TEVRIN_VERDICT_LOOP ||
        vetted.reason_code != TEVRIN_REASON_POLLS_VBLANK_FLAG ||
        vetted.reason != tevrin_reason_text(TEVRIN_REASON_POLLS_VBLANK_FLAG) || vetted.loop_flags != TEVRIN_FLAG_X ||
        vetted.code_offset != 2 || vetted.code_size != 8) {
        printf("wrong vetting of the 16-bit wait\n");
        failures++;
    }

    /* A NULL buffer with a nonzero size must be refused. The callback is NULL too, so nothing can
       be called back whatever happens. */
    if (tevrin_scan(NULL, 1, TEVRIN_FIXES, 16, NULL, NULL) != TEVRIN_INVALID_ARGUMENT) {
        printf("NULL data with a size accepted\n");
        failures++;
    }
    /* Every failed check was printed and counted above, and any failure makes the exit status 1. */
    return failures == 0 ? 0 : 1;
}
