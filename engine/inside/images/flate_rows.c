/* Whether zlib data holds exactly the rows of an image, for PNG and TIFF
 * data taken into the PDF as it is (png_passthrough.c, tiff_passthrough.c).
 *
 * The stream must end, its checksum included, exactly where the data and
 * the last row end; rows of a PNG must each start with a filter type that a
 * reader knows. Rows of up to WHOLE_AT_MOST bytes in all are inflated in one
 * go by libdeflate, several times as fast as zlib's streaming inflate. Larger
 * ones are inflated by zlib through a buffer of PIECE bytes, a piece at a
 * time, and never held whole: a PNG of 16 000 x 16 000 pixels of one colour
 * inflates to hundreds of megabytes from a few hundred kilobytes, and the
 * writer that takes the data never needs its rows.
 */
#include "images.h"
#include "compression/compression.h"

#include <stdint.h>
#include <stdlib.h>
#include <zlib.h>

#define WHOLE_AT_MOST (64u << 20)
/* Large enough that zlib's own copying of its window at every call costs
 * little. */
#define PIECE (256u * 1024)

/* The rows seen so far: offset is where the next piece starts within its
 * row; for PNG rows (typed), how many have a filter other than none. */
struct row_check {
    unsigned long long row;
    unsigned long long offset;
    int typed;
    unsigned long long filtered;
};

/* Checks a piece of rows: non-zero unless a PNG row in it starts with a
 * filter type other than none (0) to Paeth (4). */
static int check_piece(struct row_check *check, const unsigned char *piece, size_t size)
{
    unsigned long long at = check->offset == 0 ? 0 : check->row - check->offset;

    for (; check->typed && at < size; at += check->row) {
        if (piece[at] > 4)
            return 0;
        if (piece[at] != 0)
            check->filtered++;
    }
    check->offset = (check->offset + size) % check->row;
    return 1;
}

static int inflates_whole(const unsigned char *data, size_t length, size_t expected,
                          struct row_check *check)
{
    unsigned char *rows = xps2pdf_inflate_exactly(data, length, expected);
    int sound = rows != NULL && check_piece(check, rows, expected);

    free(rows);
    return sound;
}

static int inflates_in_pieces(const unsigned char *data, unsigned long long length,
                              unsigned long long expected, struct row_check *check)
{
    unsigned long long produced = 0;
    unsigned char *piece = malloc(PIECE);
    z_stream z = { 0 };
    int status = Z_OK, sound = 1;

    if (piece == NULL)
        return 0;
    if (inflateInit(&z) != Z_OK) {
        free(piece);
        return 0;
    }
    z.next_in = (unsigned char *)data;
    while (sound && status != Z_STREAM_END) {
        size_t made;

        /* zlib counts its input in unsigned ints. */
        if (z.avail_in == 0 && length > 0) {
            z.avail_in = length > 0x40000000u ? 0x40000000u : (unsigned int)length;
            length -= z.avail_in;
        }
        z.next_out = piece;
        z.avail_out = PIECE;
        status = inflate(&z, Z_NO_FLUSH);
        made = PIECE - z.avail_out;
        if (status != Z_OK && status != Z_STREAM_END)
            sound = 0; /* damaged, or ending before its end */
        else if (made > expected - produced)
            sound = 0; /* more than the rows */
        else
            sound = check_piece(check, piece, made);
        produced += made;
    }
    /* Nothing may follow the stream. */
    if (z.avail_in != 0 || length != 0 || produced != expected)
        sound = 0;
    inflateEnd(&z);
    free(piece);
    return sound;
}

int xps2pdf_inflates_to(const unsigned char *data, unsigned long long length,
                        unsigned long long row, unsigned long long rows,
                        unsigned long long *filtered)
{
    struct row_check check = { row, 0, filtered != NULL, 0 };
    unsigned long long expected;
    int sound;

    if (filtered != NULL)
        *filtered = 0;
    if (row == 0 || rows == 0 || rows > ~0ULL / row || length == 0 || length > SIZE_MAX)
        return 0;
    expected = row * rows;
    sound = expected <= WHOLE_AT_MOST
                ? inflates_whole(data, (size_t)length, (size_t)expected, &check)
                : inflates_in_pieces(data, length, expected, &check);
    if (sound && filtered != NULL)
        *filtered = check.filtered;
    return sound;
}
