/* A whole buffer compressed in one go by libdeflate: the engine's zlib
 * encoding filter compresses each stream this way (flate_encoder.c), and so
 * does each part of a large stream cut in two (flate_split.c). */
#include "compression.h"

#include <libdeflate.h>
#include <stdlib.h>

unsigned char *xps2pdf_deflate_whole(const unsigned char *in, size_t length, int level, int raw,
                                     size_t *out_length)
{
    struct libdeflate_compressor *compressor = libdeflate_alloc_compressor(level);
    size_t bound;
    unsigned char *output;

    if (compressor == NULL)
        return NULL;
    bound = raw ? libdeflate_deflate_compress_bound(compressor, length)
                : libdeflate_zlib_compress_bound(compressor, length);
    output = malloc(bound > 0 ? bound : 1);
    if (output != NULL) {
        *out_length = raw ? libdeflate_deflate_compress(compressor, in, length, output, bound)
                          : libdeflate_zlib_compress(compressor, in, length, output, bound);
        if (*out_length == 0) {
            free(output);
            output = NULL;
        }
    }
    libdeflate_free_compressor(compressor);
    return output;
}
