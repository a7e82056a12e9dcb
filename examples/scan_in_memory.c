/* SPDX-License-Identifier: MIT */
/* Loads a copier-layout ROM image into memory, as an emulator does when it
 * loads a game, and asks libtevrin for both kinds of patch.
 *
 *   cc -std=c99 scan_in_memory.c $(pkg-config --cflags --libs tevrin) -o scan_in_memory
 *   ./scan_in_memory wait_loops.smc */

#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>

#include <tevrin.h>

/* Writes each entry as the tool does: OFFSET=BYTES, */
static void print_entry(const tevrin_entry *entry, void *user)
{
    int i;
    (void)user;
    printf("%" PRIX64 "=", entry->rom_offset);
    for (i = 0; i < entry->length; i++)
        printf("%02X", entry->bytes[i]);
    printf(",");
}

int main(int argc, char **argv)
{
    enum { COPIER_HEADER = 512 };
    FILE *file;
    uint8_t *image = NULL;
    size_t size = 0, got;

    if (argc != 2) {
        fprintf(stderr, "usage: scan_in_memory image.smc\n");
        return 2;
    }
    file = fopen(argv[1], "rb");
    if (file == NULL) {
        fprintf(stderr, "scan_in_memory: cannot open %s\n", argv[1]);
        return 1;
    }
    /* The whole file, in blocks of 1 MiB. */
    do {
        uint8_t *bigger = realloc(image, size + (1u << 20));
        if (bigger == NULL) {
            fprintf(stderr, "scan_in_memory: out of memory\n");
            return 1;
        }
        image = bigger;
        got = fread(image + size, 1, 1u << 20, file);
        size += got;
    } while (got > 0);
    fclose(file);
    if (size < COPIER_HEADER) {
        fprintf(stderr, "scan_in_memory: %s is shorter than a copier header\n", argv[1]);
        return 1;
    }

    /* The ROM data starts after the header; entries count their offsets from there. */
    printf("Fixes (range %d): ", TEVRIN_RECOMMENDED_FIX_RANGE);
    tevrin_scan(image + COPIER_HEADER, size - COPIER_HEADER, TEVRIN_FIXES, TEVRIN_RECOMMENDED_FIX_RANGE,
                print_entry, NULL);
    printf("\nSpeed Hacks (range %d): ", TEVRIN_RECOMMENDED_HACK_RANGE);
    tevrin_scan(image + COPIER_HEADER, size - COPIER_HEADER, TEVRIN_SPEED_HACKS, TEVRIN_RECOMMENDED_HACK_RANGE,
                print_entry, NULL);
    printf("\n");
    free(image);
    return 0;
}
