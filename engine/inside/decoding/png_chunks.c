/* Reading the chunks of a PNG file, for our own readings of PNG images
 * (png_passthrough.c, png_rows.c). */
#include "decoding.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

uint32_t xps2pdf_png_be32(const unsigned char *p)
{
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

/* Steps *at past one chunk without verifying its checksum; on 0, *at is unchanged. */
int xps2pdf_png_chunk(const unsigned char **at, const unsigned char *end, const unsigned char **type,
                      uint32_t *size)
{
    const unsigned char *p = *at;

    if (end - p < 12)
        return 0;
    *size = xps2pdf_png_be32(p);
    /* The 12 bytes are length, type and checksum: with 20 left, a size of 8 fits and 9 is refused. */
    if (*size > (uint32_t)(end - p - 12))
        return 0;
    *type = p + 4;
    *at = p + 12 + *size;
    return 1;
}

int xps2pdf_png_gather(unsigned char **gathered, size_t *length, const unsigned char *data, uint32_t size)
{
    unsigned char *grown;

    if (size == 0)
        return 1;
    /* Keeps the total within INT32_MAX, so this subtraction cannot wrap on the next call. */
    if (size > (uint32_t)INT32_MAX - *length)
        return 0;
    /* On failure the old block stays in *gathered, still the caller's to free. */
    grown = realloc(*gathered, *length + size);
    if (grown == NULL)
        return 0;
    *gathered = grown;
    memcpy(grown + *length, data, size);
    *length += size;
    return 1;
}
