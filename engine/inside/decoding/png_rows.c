/* The rows of a PNG image decoded in one go.
 *
 * The PNG library inflates the image data through zlib a row at a time,
 * which for a large photo with alpha is most of the time its decoding
 * takes. Where the library would hand out the rows as they are stored (no
 * interlacing, no palette to expand, no transparency chunk to turn into
 * alpha), the whole of the data is inflated here at once by libdeflate and
 * the rows are unfiltered into the image's samples: the same bytes the
 * library gives.
 *
 * Anything else is left to the library, which then reads the file as it
 * always did, damage included: data that does not inflate to exactly the
 * rows the header promises, a row with an unknown filter type, image data
 * split by other chunks, a zlib stream that declares a window other than
 * 32 KiB.
 */
#include "decoding.h"
#include "compression/compression.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

/* Samples per pixel of a colour type whose samples are stored as drawn,
 * with the bit depths it allows; 0 for the others. */
static int channels_of(int colour_type, int depth)
{
    switch (colour_type) {
    case 0:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 2:
        return depth == 8 || depth == 16 ? 3 : 0;
    case 4:
        return depth == 8 || depth == 16 ? 2 : 0;
    case 6:
        return depth == 8 || depth == 16 ? 4 : 0;
    default:
        return 0;
    }
}

static unsigned char paeth(int left, int up, int up_left)
{
    int pa = abs(up - up_left), pb = abs(left - up_left), pc = abs(left + up - 2 * up_left);

    if (pa <= pb && pa <= pc)
        return (unsigned char)left;
    return (unsigned char)(pb <= pc ? up : up_left);
}

/* Undoes a row's filter; prior is the row above, decoded (zeros for the
 * first). Non-zero when the filter type is one PNG defines. */
static int unfilter(int type, const unsigned char *in, const unsigned char *prior, unsigned char *out,
                    size_t n, size_t bpp)
{
    size_t i;

    switch (type) {
    case 0:
        memcpy(out, in, n);
        return 1;
    case 1:
        for (i = 0; i < n; i++)
            out[i] = (unsigned char)(in[i] + (i >= bpp ? out[i - bpp] : 0));
        return 1;
    case 2:
        for (i = 0; i < n; i++)
            out[i] = (unsigned char)(in[i] + prior[i]);
        return 1;
    case 3:
        for (i = 0; i < n; i++)
            out[i] = (unsigned char)(in[i] + (((i >= bpp ? out[i - bpp] : 0) + prior[i]) >> 1));
        return 1;
    case 4:
        for (i = 0; i < bpp && i < n; i++)
            out[i] = (unsigned char)(in[i] + prior[i]);
        for (; i < n; i++)
            out[i] = (unsigned char)(in[i] + paeth(out[i - bpp], prior[i], prior[i - bpp]));
        return 1;
    default:
        return 0;
    }
}

int xps2pdf_png_rows(const unsigned char *buf, int len, unsigned char *samples, size_t stride,
                     size_t height)
{
    const unsigned char *p = buf + 8, *end = buf + (len > 0 ? len : 0);
    const unsigned char *header = NULL;
    unsigned char *idat = NULL, *rows = NULL, *zeros = NULL;
    size_t idat_length = 0, row, expected;
    int idat_ended = 0, done = 0, channels;
    uint64_t width;

    if (len < 8 || memcmp(buf, "\211PNG\r\n\032\n", 8) != 0)
        return 0;
    /* Up to the end of the image data. */
    for (;;) {
        uint32_t size;
        const unsigned char *type;
        int is_idat;

        if (!xps2pdf_png_chunk(&p, end, &type, &size))
            goto leave;
        is_idat = memcmp(type, "IDAT", 4) == 0;
        if (idat_length > 0 && !is_idat) {
            idat_ended = 1;
            break;
        }
        if (header == NULL) {
            if (memcmp(type, "IHDR", 4) != 0 || size != 13)
                goto leave;
            header = type + 4;
        } else if (memcmp(type, "tRNS", 4) == 0 || memcmp(type, "IEND", 4) == 0) {
            goto leave;
        } else if (is_idat && !xps2pdf_png_gather(&idat, &idat_length, type + 4, size)) {
            goto leave;
        }
    }
    if (!idat_ended || header == NULL || header[10] != 0 || header[11] != 0 || header[12] != 0)
        goto leave;
    channels = channels_of(header[9], header[8]);
    width = xps2pdf_png_be32(header);
    if (channels == 0 || width == 0 || xps2pdf_png_be32(header + 4) != height || height == 0)
        goto leave;
    row = (size_t)((width * (uint64_t)channels * header[8] + 7) / 8);
    if (row != stride || height > (SIZE_MAX - 1) / (row + 1))
        goto leave;
    /* A zlib stream with a 32 KiB window, as the library reads it. */
    if (idat_length < 2 || idat[0] != 0x78)
        goto leave;
    expected = (row + 1) * height;
    rows = xps2pdf_inflate_exactly(idat, idat_length, expected);
    zeros = calloc(1, row);
    if (rows == NULL || zeros == NULL)
        goto leave;
    {
        size_t bpp = ((size_t)channels * header[8] + 7) / 8;
        const unsigned char *prior = zeros;

        for (size_t y = 0; y < height; y++) {
            const unsigned char *in = rows + y * (row + 1);
            unsigned char *out = samples + y * stride;

            if (!unfilter(in[0], in + 1, prior, out, row, bpp))
                goto leave;
            prior = out;
        }
    }
    done = 1;

leave:
    free(idat);
    free(rows);
    free(zeros);
    return done;
}
