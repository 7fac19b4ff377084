/* Whole-buffer inflation by libdeflate, for readers that know the size of
 * what they inflate: the blocks of the engine's built-in files (colour
 * profiles among them) and the check of PNG data (png_passthrough.c).
 * libdeflate inflates a whole buffer two to three times as fast as zlib's
 * streaming inflate.
 *
 * The built-in file reader is only told of success; on any failure it goes
 * on with its own zlib code, which then gives the engine's usual answer and
 * message for the damaged data.
 *
 * A decompressor holds no state from one buffer to the next, and setting one
 * up clears its tables: the one used is kept for the next buffer, here and
 * for the package's entries (zip_entries.c). */
#include "compression.h"

#include <libdeflate.h>
#include <pthread.h>
#include <stddef.h>
#include <stdlib.h>

static struct libdeflate_decompressor *kept_decompressor;
static pthread_mutex_t kept_lock = PTHREAD_MUTEX_INITIALIZER;

struct libdeflate_decompressor *xps2pdf_take_decompressor(void)
{
    struct libdeflate_decompressor *decompressor;

    pthread_mutex_lock(&kept_lock);
    decompressor = kept_decompressor;
    kept_decompressor = NULL;
    pthread_mutex_unlock(&kept_lock);
    return decompressor != NULL ? decompressor : libdeflate_alloc_decompressor();
}

void xps2pdf_give_back_decompressor(struct libdeflate_decompressor *decompressor)
{
    pthread_mutex_lock(&kept_lock);
    if (kept_decompressor == NULL) {
        kept_decompressor = decompressor;
        decompressor = NULL;
    }
    pthread_mutex_unlock(&kept_lock);
    if (decompressor != NULL)
        libdeflate_free_decompressor(decompressor);
}

int xps2pdf_inflate(int zlib_wrapped, const unsigned char *in, size_t in_length,
                    unsigned char *out, size_t out_length, size_t *used, size_t *produced)
{
    struct libdeflate_decompressor *decompressor = xps2pdf_take_decompressor();
    enum libdeflate_result result;

    if (decompressor == NULL)
        return 0;
    result = zlib_wrapped ? libdeflate_zlib_decompress_ex(decompressor, in, in_length, out,
                                                          out_length, used, produced)
                          : libdeflate_deflate_decompress_ex(decompressor, in, in_length, out,
                                                             out_length, used, produced);
    xps2pdf_give_back_decompressor(decompressor);
    return result == LIBDEFLATE_SUCCESS;
}

int xps2pdf_uncompress(unsigned char *out, unsigned long *out_length, const unsigned char *in,
                       unsigned long in_length)
{
    size_t used = 0, produced = 0;

    if (!xps2pdf_inflate(1, in, in_length, out, *out_length, &used, &produced))
        return 0;
    *out_length = produced;
    return 1;
}

unsigned char *xps2pdf_inflate_exactly(const unsigned char *in, size_t in_length, size_t size)
{
    unsigned char *out = malloc(size != 0 ? size : 1);
    size_t used = 0, produced = 0;

    if (out != NULL && (!xps2pdf_inflate(1, in, in_length, out, size, &used, &produced) ||
                        used != in_length || produced != size)) {
        free(out);
        out = NULL;
    }
    return out;
}
