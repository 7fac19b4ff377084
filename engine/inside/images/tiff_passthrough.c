/* The compressed data of a TIFF image, for the PDF writer to take unchanged.
 *
 * A TIFF image of eight-bit gray (black is zero) or RGB samples, stored as
 * one strip compressed with Deflate, with or without horizontal
 * differencing, is what a PDF image with the Flate filter holds (with
 * predictor 2 for the differencing). Images in several strips are not: each
 * strip is a compressed stream of its own. LZW strips are left to the
 * writer, whose Flate data is smaller. The strip is taken only when it
 * inflates to exactly the rows the image has; anything else is drawn from
 * its decoded pixels.
 */
#include "images.h"

#include <stdint.h>
#include <string.h>

struct tiff_reader {
    const unsigned char *buf;
    size_t len;
    int big_endian;
};

static uint32_t tiff_get(const struct tiff_reader *r, size_t at, int size)
{
    uint32_t value = 0;

    for (int i = 0; i < size; i++) {
        int byte = r->big_endian ? i : size - 1 - i;

        value = (value << 8) | r->buf[at + byte];
    }
    return value;
}

int xps2pdf_tiff_data(const unsigned char *buf, int len, const unsigned char **data, int *length,
                      int *colors, int *columns, int *predictor)
{
    struct tiff_reader r = { buf, len > 0 ? (size_t)len : 0, 0 };
    uint32_t width = 0, height = 0, compression = 1, photometric = 99, samples = 1;
    uint32_t rows_per_strip = 0xffffffffu, offset = 0, count = 0, strips = 0, counts = 0;
    uint32_t planar = 1, fill_order = 1, difference = 1, sample_format = 1;
    size_t ifd;
    unsigned entries;
    int bits_ok = 0;
    uint64_t row;

    if (r.len < 8 || !((buf[0] == 'I' && buf[1] == 'I') || (buf[0] == 'M' && buf[1] == 'M')))
        return 0;
    r.big_endian = buf[0] == 'M';
    if (tiff_get(&r, 2, 2) != 42)
        return 0;
    ifd = tiff_get(&r, 4, 4);
    if (ifd > r.len - 2)
        return 0;
    entries = tiff_get(&r, ifd, 2);
    if (entries * 12u > r.len - ifd - 2)
        return 0;
    for (unsigned i = 0; i < entries; i++) {
        size_t entry = ifd + 2 + 12 * (size_t)i;
        uint32_t tag = tiff_get(&r, entry, 2), type = tiff_get(&r, entry + 2, 2);
        uint32_t n = tiff_get(&r, entry + 4, 4), value;

        /* A single SHORT or LONG value stands in the entry itself. */
        if (n == 1 && type == 3)
            value = tiff_get(&r, entry + 8, 2);
        else if (n == 1 && type == 4)
            value = tiff_get(&r, entry + 8, 4);
        else
            value = 0xffffffffu;
        switch (tag) {
        case 256: width = value; break;
        case 257: height = value; break;
        case 258:
            if (n == 1) {
                bits_ok = value == 8;
            } else if (type == 3 && n == 3) {
                uint32_t at = tiff_get(&r, entry + 8, 4);

                bits_ok = at <= r.len - 6 && tiff_get(&r, at, 2) == 8 &&
                          tiff_get(&r, at + 2, 2) == 8 && tiff_get(&r, at + 4, 2) == 8;
            }
            break;
        case 259: compression = value; break;
        case 262: photometric = value; break;
        case 266: fill_order = value; break;
        case 273: offset = value; strips = n; break;
        case 277: samples = value; break;
        case 278: rows_per_strip = value; break;
        case 279: count = value; counts = n; break;
        case 284: planar = value; break;
        case 317: difference = value; break;
        case 339: sample_format = value; break;
        /* A palette, extra samples (alpha) or tiles: not as stored. */
        case 320: case 322: case 323: case 324: case 325: case 338:
            return 0;
        }
    }
    if (width == 0 || height == 0 || width > 0x7fffffffu || height > 0x7fffffffu || !bits_ok ||
        planar != 1 || fill_order != 1 || sample_format != 1 || strips != 1 || counts != 1 ||
        rows_per_strip < height || (difference != 1 && difference != 2))
        return 0;
    if (!((photometric == 1 && samples == 1) || (photometric == 2 && samples == 3)))
        return 0;
    if (compression != 8)
        return 0;
    if (offset > r.len || count == 0 || count > r.len - offset || count > 0x7fffffffu)
        return 0;
    row = (uint64_t)width * samples;
    if (!xps2pdf_inflates_to(buf + offset, count, row, height, NULL))
        return 0;
    *data = buf + offset;
    *length = (int)count;
    *colors = (int)samples;
    *columns = (int)width;
    *predictor = (int)difference;
    return 1;
}
