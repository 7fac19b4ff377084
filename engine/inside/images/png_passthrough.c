/* The compressed data of a PNG image, for the PDF writer to take unchanged.
 *
 * A PNG image of gray samples of up to eight bits, eight-bit RGB samples or
 * palette indices, not interlaced and without transparency, keeps its
 * pixels as one zlib stream of filtered rows: exactly what a PDF image with
 * the Flate filter and PNG predictors holds. The stream is taken only when
 * the file is sound: every chunk's checksum matches, and the data inflates
 * to exactly the rows the header promises, each with a valid filter type
 * (checked without holding the rows, flate_rows.c). A damaged file is drawn
 * from its decoded pixels, as any other image; so are images that the
 * writer's own compression makes smaller (one-bit gray, eight-bit gray or
 * RGB whose rows were all stored unfiltered), unless their data is small
 * already.
 */
#include "images.h"
#include "decoding/decoding.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

/* Non-zero when the header describes samples that reach the PDF as they
 * are stored: gray of 1, 2, 4 or 8 bits, eight-bit RGB, or palette indices
 * of 1, 2, 4 or 8 bits (see png_palette.c), no alpha, no interlacing. (The
 * writer keeps at most eight bits of a sample, so 16-bit data is its to
 * reduce.) */
static int layout_passes(const unsigned char *header, int *colors, int *bits)
{
    int depth = header[8], colour_type = header[9];

    if (header[10] != 0 || header[11] != 0 || header[12] != 0)
        return 0;
    if (depth != 1 && depth != 2 && depth != 4 && depth != 8)
        return 0;
    if (colour_type == 3 || colour_type == 0)
        *colors = 1;
    else if (colour_type == 2 && depth == 8)
        *colors = 3;
    else
        return 0;
    *bits = depth;
    return 1;
}

/* Data this many times smaller than its rows is taken as it is even where
 * the writer's own compression would mostly make it smaller (see below):
 * it is small already (a flat colour, a few flat areas), the writer could
 * gain at most a small part of the rows' size, and decoding it would cost
 * all the more. */
#define WELL_COMPRESSED 256

int xps2pdf_png_data(const unsigned char *buf, int len, unsigned char **data, int *length,
                     int *colors, int *bits, int *columns)
{
    const unsigned char *p = buf + 8, *end = buf + len;
    const unsigned char *header = NULL;
    unsigned char *idat = NULL;
    size_t idat_length = 0;
    int complete = 0;
    uint64_t width, height, row;
    int well_compressed;
    unsigned long long filtered;

    *data = NULL;
    if (len < 8 || memcmp(buf, "\211PNG\r\n\032\n", 8) != 0)
        return 0;
    while (!complete) {
        uint32_t size;
        const unsigned char *type;

        if (!xps2pdf_png_chunk(&p, end, &type, &size))
            goto refuse;
        if (crc32(crc32(0L, Z_NULL, 0), type, size + 4) != xps2pdf_png_be32(type + 4 + size))
            goto refuse;
        if (header == NULL && memcmp(type, "IHDR", 4) != 0)
            goto refuse;
        if (memcmp(type, "IHDR", 4) == 0) {
            if (header != NULL || size != 13 || !layout_passes(type + 4, colors, bits))
                goto refuse;
            header = type + 4;
        } else if (memcmp(type, "tRNS", 4) == 0) {
            goto refuse; /* transparency */
        } else if (memcmp(type, "PLTE", 4) == 0) {
            if (header[9] != 3)
                goto refuse; /* a suggested palette: not what is drawn */
        } else if (memcmp(type, "IDAT", 4) == 0) {
            if (!xps2pdf_png_gather(&idat, &idat_length, type + 4, size))
                goto refuse;
        } else if (memcmp(type, "IEND", 4) == 0) {
            complete = 1;
        } else if (!(type[0] & 0x20)) {
            goto refuse; /* a critical chunk this reading does not know */
        }
    }
    if (idat_length == 0)
        goto refuse;
    width = xps2pdf_png_be32(header);
    height = xps2pdf_png_be32(header + 4);
    if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX)
        goto refuse;
    row = 1 + (width * (uint64_t)*colors * (uint64_t)*bits + 7) / 8;
    well_compressed = idat_length <= row * height / WELL_COMPRESSED;
    /* One-bit gray the writer codes for fax, which for what such images
     * hold (text, line art) is much smaller than Flate. */
    if (header[9] == 0 && *bits == 1 && !well_compressed)
        goto refuse;
    if (!xps2pdf_inflates_to(idat, idat_length, row, height, &filtered))
        goto refuse;
    /* The writer's own compression filters every row: eight-bit gray or RGB
     * data whose rows were all stored unfiltered would mostly come out
     * larger than the writer makes it. Palette indices and gray of 2 or 4
     * bits are stored unfiltered as a rule: filtering bytes that each hold
     * several samples gains little, and such data comes out smaller than
     * the writer's. */
    if (filtered == 0 && header[9] != 3 && *bits == 8 && !well_compressed)
        goto refuse;
    *data = idat;
    *length = (int)idat_length;
    *columns = (int)width;
    return 1;

refuse:
    free(idat);
    return 0;
}
