/* SPDX-License-Identifier: MIT */
/* Scans copier images with the installed library, each pass once in one call
 * and once streamed in pieces of random sizes, and prints the report sections
 * the tool prints for them (title, entries, "End of file."), so that CI can
 * compare the two byte for byte. Exits 1 when one call and streaming differ.
 *
 *   sections_like_the_tool <fixRange> <hackRange> <seed> <file.smc>... */

#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <tevrin.h>

struct text {
    char *bytes;
    size_t length, capacity;
};

static void append(struct text *text, const char *bytes)
{
    size_t n = strlen(bytes);
    if (text->length + n + 1 > text->capacity) {
        text->capacity = 2 * (text->length + n + 1);
        text->bytes = realloc(text->bytes, text->capacity);
        if (text->bytes == NULL)
            exit(2);
    }
    memcpy(text->bytes + text->length, bytes, n + 1);
    text->length += n;
}

static void write_entry(const tevrin_entry *entry, void *user)
{
    char buffer[40];
    if (entry->length == 1)
        sprintf(buffer, "%" PRIX64 "=%02X,", entry->rom_offset, entry->bytes[0]);
    else
        sprintf(buffer, "%" PRIX64 "=%02X%02X,", entry->rom_offset, entry->bytes[0], entry->bytes[1]);
    append((struct text *)user, buffer);
}

static void end_section(struct text *text, tevrin_result result)
{
    if (result == TEVRIN_BRANCH_CUT_SHORT)
        append(text, "\nEnd of file.\n");
}

static uint32_t random_state;

static size_t random_piece(void)
{
    random_state = random_state * 1664525u + 1013904223u;
    /* Mostly short pieces, empty ones included, and now and then a long one. */
    return (random_state >> 28) == 0 ? (random_state >> 8) % 100000 : (random_state >> 8) % 17;
}

int main(int argc, char **argv)
{
    static const char *const titles[] = {"\n\nFixes for %s:\n", "\n\nSpeed Hacks for %s:\n"};
    int32_t ranges[2];
    int i, kind, status = 0;

    if (argc < 5)
        return 2;
    ranges[0] = (int32_t)atol(argv[1]);
    ranges[1] = (int32_t)atol(argv[2]);
    random_state = (uint32_t)strtoul(argv[3], NULL, 10);
    for (i = 4; i < argc; i++) {
        FILE *file = fopen(argv[i], "rb");
        uint8_t *image;
        long size;
        if (file == NULL || fseek(file, 0, SEEK_END) != 0 || (size = ftell(file)) < 512 || fseek(file, 0, SEEK_SET))
            return 2;
        image = malloc((size_t)size);
        if (image == NULL || fread(image, 1, (size_t)size, file) != (size_t)size)
            return 2;
        fclose(file);
        for (kind = 0; kind < 2; kind++) {
            const uint8_t *rom = image + 512;
            const size_t rom_size = (size_t)size - 512;
            struct text at_once = {0}, streamed = {0};
            char title[4096];
            size_t at = 0;
            tevrin_scanner *scanner = tevrin_scanner_new((tevrin_kind)kind, ranges[kind]);

            snprintf(title, sizeof title, titles[kind], argv[i]);
            append(&at_once, title);
            append(&streamed, title);
            end_section(&at_once, tevrin_scan(rom, rom_size, (tevrin_kind)kind, ranges[kind], write_entry, &at_once));
            while (at < rom_size) {
                size_t piece = random_piece();
                if (piece > rom_size - at)
                    piece = rom_size - at;
                tevrin_scanner_feed(scanner, rom + at, piece, write_entry, &streamed);
                at += piece;
            }
            end_section(&streamed, tevrin_scanner_finish(scanner));
            tevrin_scanner_free(scanner);
            if (strcmp(at_once.bytes, streamed.bytes) != 0) {
                fprintf(stderr, "%s: streaming differs from one call in pass %d\n", argv[i], kind);
                status = 1;
            }
            fputs(at_once.bytes, stdout);
            free(at_once.bytes);
            free(streamed.bytes);
        }
        free(image);
    }
    return status;
}
