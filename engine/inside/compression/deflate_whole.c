/* A whole buffer compressed in one go by libdeflate: the engine's zlib
 * encoding filter compresses each stream this way (flate_encoder.c), and so
 * does each part of a large stream cut in two (flate_split.c).
 *
 * Setting up a compressor builds its tables afresh, some 30 000
 * instructions, and a document compresses a stream or more for every page:
 * the compressors used are kept for the next streams. Two at most are kept,
 * since the two parts of a large stream are compressed at the same time; a
 * compressor's output depends on nothing but its level and its input. */
#include "compression.h"

#include <libdeflate.h>
#include <pthread.h>
#include <stdlib.h>

#define KEPT_COMPRESSORS 2

static struct {
    struct libdeflate_compressor *compressor;
    int level;
} kept[KEPT_COMPRESSORS];
static pthread_mutex_t kept_lock = PTHREAD_MUTEX_INITIALIZER;

static struct libdeflate_compressor *take_compressor(int level)
{
    struct libdeflate_compressor *compressor = NULL;
    int i;

    pthread_mutex_lock(&kept_lock);
    for (i = 0; i < KEPT_COMPRESSORS && compressor == NULL; i++) {
        if (kept[i].compressor != NULL && kept[i].level == level) {
            compressor = kept[i].compressor;
            kept[i].compressor = NULL;
        }
    }
    pthread_mutex_unlock(&kept_lock);
    return compressor != NULL ? compressor : libdeflate_alloc_compressor(level);
}

static void give_back_compressor(struct libdeflate_compressor *compressor, int level)
{
    int i;

    pthread_mutex_lock(&kept_lock);
    for (i = 0; i < KEPT_COMPRESSORS && compressor != NULL; i++) {
        if (kept[i].compressor == NULL) {
            kept[i].compressor = compressor;
            kept[i].level = level;
            compressor = NULL;
        }
    }
    pthread_mutex_unlock(&kept_lock);
    if (compressor != NULL)
        libdeflate_free_compressor(compressor);
}

unsigned char *xps2pdf_deflate_whole(const unsigned char *in, size_t length, int level, int raw,
                                     size_t *out_length)
{
    struct libdeflate_compressor *compressor = take_compressor(level);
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
    give_back_compressor(compressor, level);
    return output;
}
