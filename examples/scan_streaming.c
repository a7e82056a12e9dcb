/* SPDX-License-Identifier: MIT */
/* Reads a copier-layout ROM image in 4 KiB pieces, as from a slow medium,
 * and feeds them to libtevrin's scanners as they come; each entry is printed
 * the moment the piece that completes it arrives. Memory stays at one piece.
 *
 *   cc -std=c99 scan_streaming.c $(pkg-config --cflags --libs tevrin) -o scan_streaming
 *   ./scan_streaming wait_loops.smc */

#include <inttypes.h>
#include <stdio.h>

#include <tevrin.h>

static void print_entry(const tevrin_entry *entry, void *user)
{
    int i;
    (void)user;
    printf("%" PRIX64 "=", entry->rom_offset);
    for (i = 0; i < entry->length; i++)
        printf("%02X", entry->bytes[i]);
    printf(",");
}

/* One pass over the file: skips the 512-byte copier header, then feeds the
 * ROM data. Returns 0, or 1 when the file cannot be read. */
static int stream_pass(const char *path, tevrin_scanner *scanner)
{
    uint8_t piece[4096];
    size_t got;
    FILE *file = fopen(path, "rb");
    if (file == NULL || fread(piece, 1, 512, file) != 512) {
        fprintf(stderr, "scan_streaming: cannot read a copier image from %s\n", path);
        if (file != NULL)
            fclose(file);
        return 1;
    }
    while ((got = fread(piece, 1, sizeof piece, file)) > 0)
        tevrin_scanner_feed(scanner, piece, got, print_entry, NULL);
    fclose(file);
    /* Ends the scan and readies the scanner for the next image. */
    if (tevrin_scanner_finish(scanner) == TEVRIN_BRANCH_CUT_SHORT)
        printf(" (the data ends on a branch opcode)");
    return 0;
}

int main(int argc, char **argv)
{
    tevrin_scanner *fixes, *speed_hacks;
    int failed;

    if (argc != 2) {
        fprintf(stderr, "usage: scan_streaming image.smc\n");
        return 2;
    }
    fixes = tevrin_scanner_new(TEVRIN_FIXES, TEVRIN_RECOMMENDED_FIX_RANGE);
    speed_hacks = tevrin_scanner_new(TEVRIN_SPEED_HACKS, TEVRIN_RECOMMENDED_HACK_RANGE);
    if (fixes == NULL || speed_hacks == NULL) {
        fprintf(stderr, "scan_streaming: out of memory\n");
        return 1;
    }
    printf("Fixes (range %d): ", TEVRIN_RECOMMENDED_FIX_RANGE);
    failed = stream_pass(argv[1], fixes);
    if (!failed) {
        printf("\nSpeed Hacks (range %d): ", TEVRIN_RECOMMENDED_HACK_RANGE);
        failed = stream_pass(argv[1], speed_hacks);
        printf("\n");
    }
    tevrin_scanner_free(fixes);
    tevrin_scanner_free(speed_hacks);
    return failed;
}
