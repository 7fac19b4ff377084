/* Whether decoding a JPEG image's pixels could still fail, once the
 * interpreter has read its header.
 *
 * A JPEG image whose data goes into the PDF as it is need not be decoded,
 * but the document must fail for the same images as when it was. By the
 * time the interpreter knows an image's size, the JPEG library has read the
 * header and begun decompressing. For an image in several scans
 * (progressive, or components scanned apart) that beginning has already
 * read every scan to the end of the image; what errors the data holds have
 * been met. An image in one scan has only its coefficients left to read,
 * and damaged coefficients are warnings, which the interpreter passes; what
 * can still stop the library is a marker after the scan other than the end
 * of the image (a second scan, a second frame, a damaged table). So such an
 * image is left undecoded only when the first marker after its scan data is
 * the end of the image.
 *
 * The walk is strict: anything it does not expect, it answers 0, and the
 * image is decoded as any other.
 */
#include "images.h"

#include <stddef.h>
#include <string.h>

static unsigned int read_be16(const unsigned char *p)
{
    return ((unsigned int)p[0] << 8) | p[1];
}

int xps2pdf_jpeg_decoding_cannot_fail(const unsigned char *data, int length)
{
    size_t at = 2, size = length > 0 ? (size_t)length : 0;
    int components = 0, in_scan, progressive = 0, frame = 0;

    if (data == NULL || size < 4 || data[0] != 0xff || data[1] != 0xd8)
        return 0;
    /* The segments before the first scan. */
    for (;;) {
        unsigned int marker, segment;

        if (at + 4 > size || data[at] != 0xff)
            return 0;
        while (at + 4 <= size && data[at + 1] == 0xff)
            at++;
        if (at + 4 > size)
            return 0;
        marker = data[at + 1];
        if (marker == 0xd8 || marker == 0xd9 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7))
            return 0;
        segment = read_be16(data + at + 2);
        if (segment < 2 || at + 2 + segment > size)
            return 0;
        if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc) {
            /* A frame: its kind, and how many components it has. */
            if (frame || segment < 8)
                return 0;
            frame = 1;
            if (marker != 0xc0 && marker != 0xc1 && marker != 0xc2)
                return 0; /* lossless, hierarchical or arithmetic-coded */
            progressive = marker == 0xc2;
            components = data[at + 9];
        } else if (marker == 0xda) {
            if (!frame || segment < 3)
                return 0;
            in_scan = data[at + 4];
            at += 2 + segment;
            break;
        }
        at += 2 + segment;
    }
    if (components == 0 || in_scan == 0 || in_scan > components)
        return 0;
    if (progressive || in_scan < components)
        return 1;
    /* One scan: the first marker after its data, past stuffed bytes, fill
     * bytes and restart markers, must end the image. */
    while (at + 1 < size) {
        const unsigned char *mark = memchr(data + at, 0xff, size - 1 - at);
        unsigned int next;

        if (mark == NULL)
            return 0;
        at = (size_t)(mark - data) + 1;
        next = data[at];
        if (next == 0x00 || next == 0xff || (next >= 0xd0 && next <= 0xd7))
            continue;
        return next == 0xd9;
    }
    return 0;
}
