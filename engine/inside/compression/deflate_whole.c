/* A whole buffer compressed in one go by libdeflate: the engine's zlib
 * encoding filter compresses each stream this way (flate_encoder.c), and so
 * does each part of a large stream cut in two (flate_split.c).
 *
 * Setting up a compressor builds its tables afresh, some 30 000
 * instructions, and a document compresses a stream or more for every page:
 * the compressors used are kept for the next streams. Two at most are kept,
 * since the two parts of a large stream are compressed at the same time; a
 * compressor's output depends on nothing but its level and its input.
 *
 * Compressing even a few bytes costs a compressor tens of thousands of
 * instructions (it clears its tables first), and a document often writes
 * the same small stream on every page (a group of the page's objects that
 * the writer finds to be a copy of one it has, once compressed). The last
 * few small inputs are kept with what they compressed to, and a copy of
 * that is given for the same input at the same level again. */
#include "compression.h"

#include <libdeflate.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>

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

#define SMALL_INPUT_LARGEST 4096
#define SMALL_INPUTS_KEPT 8

static struct {
    unsigned char *input;   /* NULL: the place holds nothing */
    size_t length;
    int level;
    int raw;
    unsigned char *output;
    size_t output_length;
} small_inputs[SMALL_INPUTS_KEPT];
static int next_small_input;
static pthread_mutex_t small_inputs_lock = PTHREAD_MUTEX_INITIALIZER;

/* A copy, from malloc, of what in compressed to when it was kept; NULL when
 * it is not kept (or there is no memory for the copy). */
static unsigned char *recall_small_input(const unsigned char *in, size_t length, int level, int raw,
                                         size_t *out_length)
{
    unsigned char *copy = NULL;
    int i;

    pthread_mutex_lock(&small_inputs_lock);
    for (i = 0; i < SMALL_INPUTS_KEPT; i++) {
        if (small_inputs[i].input != NULL && small_inputs[i].length == length &&
            small_inputs[i].level == level && small_inputs[i].raw == raw &&
            memcmp(small_inputs[i].input, in, length) == 0) {
            copy = malloc(small_inputs[i].output_length);
            if (copy != NULL) {
                memcpy(copy, small_inputs[i].output, small_inputs[i].output_length);
                *out_length = small_inputs[i].output_length;
            }
            break;
        }
    }
    pthread_mutex_unlock(&small_inputs_lock);
    return copy;
}

/* Keeps in with what it compressed to, in place of the oldest kept. */
static void keep_small_input(const unsigned char *in, size_t length, int level, int raw,
                             const unsigned char *output, size_t output_length)
{
    unsigned char *input = malloc(length);
    unsigned char *kept_output = malloc(output_length);

    if (input == NULL || kept_output == NULL) {
        free(input);
        free(kept_output);
        return;
    }
    memcpy(input, in, length);
    memcpy(kept_output, output, output_length);
    pthread_mutex_lock(&small_inputs_lock);
    free(small_inputs[next_small_input].input);
    free(small_inputs[next_small_input].output);
    small_inputs[next_small_input].input = input;
    small_inputs[next_small_input].length = length;
    small_inputs[next_small_input].level = level;
    small_inputs[next_small_input].raw = raw;
    small_inputs[next_small_input].output = kept_output;
    small_inputs[next_small_input].output_length = output_length;
    next_small_input = (next_small_input + 1) % SMALL_INPUTS_KEPT;
    pthread_mutex_unlock(&small_inputs_lock);
}

unsigned char *xps2pdf_deflate_whole(const unsigned char *in, size_t length, int level, int raw,
                                     size_t *out_length)
{
    struct libdeflate_compressor *compressor;
    size_t bound;
    unsigned char *output;

    if (length > 0 && length <= SMALL_INPUT_LARGEST) {
        output = recall_small_input(in, length, level, raw, out_length);
        if (output != NULL)
            return output;
    }
    compressor = take_compressor(level);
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
    if (output != NULL && length > 0 && length <= SMALL_INPUT_LARGEST)
        keep_small_input(in, length, level, raw, output, *out_length);
    return output;
}
