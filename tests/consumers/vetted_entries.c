/* SPDX-License-Identifier: MIT
 * A C99 program that vets an image through tevrin_scan_vetted and prints each
 * entry as tevrin-vet's text report writes its entry lines, Fixes first, so
 * that a test can compare the library with the command (the reason drawn from
 * its code). With "traced", it traces the image first and vets with the code
 * map, as tevrin-vet does, through tevrin_scan_traced, and lists the wait
 * loops tevrin_find_wait_loops finds after them.
 *
 *   vetted_entries <file> <header size> [traced] */

#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <tevrin.h>

static const char *const verdicts[] = {"data", "code", "loop"};

static void print_entry(const tevrin_entry *entry, const tevrin_vetting *vetting, void *user)
{
    char text[32];
    (void)user;
    if (entry->length == 1)
        sprintf(text, "%" PRIX64 "=%02X,", entry->rom_offset, entry->bytes[0]);
    else
        sprintf(text, "%" PRIX64 "=%02X%02X,", entry->rom_offset, entry->bytes[0], entry->bytes[1]);
    printf("%-10s %s: %s\n", text, verdicts[vetting->verdict], tevrin_reason_text(vetting->reason_code));
}

int main(int argc, char **argv)
{
    FILE *file;
    uint8_t *image;
    long size, header;
    tevrin_code_map *map = NULL;

    if (argc != 3 && !(argc == 4 && strcmp(argv[3], "traced") == 0))
        return 2;
    header = atol(argv[2]);
    file = fopen(argv[1], "rb");
    if (file == NULL || fseek(file, 0, SEEK_END) != 0 || (size = ftell(file)) < header || fseek(file, 0, SEEK_SET))
        return 2;
    image = malloc((size_t)size + 1);
    if (image == NULL || fread(image, 1, (size_t)size, file) != (size_t)size)
        return 2;
    fclose(file);
    if (argc == 4)
        map = tevrin_trace(image + header, (size_t)(size - header));
    tevrin_scan_traced(image + header, (size_t)(size - header), TEVRIN_FIXES, TEVRIN_RECOMMENDED_FIX_RANGE, map,
                       print_entry, NULL);
    tevrin_scan_traced(image + header, (size_t)(size - header), TEVRIN_SPEED_HACKS, TEVRIN_RECOMMENDED_HACK_RANGE,
                       map, print_entry, NULL);
    if (map != NULL)
        tevrin_find_wait_loops(image + header, (size_t)(size - header), map, print_entry, NULL);
    tevrin_code_map_free(map);
    free(image);
    return 0;
}
