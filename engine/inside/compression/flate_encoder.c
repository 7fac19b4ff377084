/* The engine's Flate (zlib) compression, done by libdeflate.
 *
 * Every compressed stream of the PDF (page contents, fonts, images) goes
 * through the engine's zlib encoding filter. libdeflate compresses a whole
 * buffer at once, several times faster than zlib at the same ratio, so the
 * filter collects its input and compresses it when the stream ends, then
 * hands the result out as the filter's output.
 */
#include "compression.h"

#include "std.h"
#include "strimpl.h"
#include "szlibxx.h"

#include <stdlib.h>
#include <string.h>

/* The compression level used when the writer asks for zlib's default:
 * libdeflate's level 6 packs about as tightly as zlib's default. */
#define XPS2PDF_DEFAULT_FLATE_LEVEL 6

typedef struct flate_stream_s {
    const stream_state *owner;
    int level;
    int raw;              /* deflate data without the zlib wrapper */
    byte *input;
    size_t input_length;
    size_t input_capacity;
    byte *output;         /* the compressed data, once the input ended */
    size_t output_length;
    size_t output_sent;
    struct flate_stream_s *next;
} flate_stream;

static flate_stream *streams;

static flate_stream *find(const stream_state *st)
{
    flate_stream *s;

    for (s = streams; s != NULL; s = s->next) {
        if (s->owner == st)
            return s;
    }
    return NULL;
}

static void clear(flate_stream *s)
{
    free(s->input);
    free(s->output);
    s->input = s->output = NULL;
    s->input_length = s->input_capacity = 0;
    s->output_length = s->output_sent = 0;
}

int xps2pdf_flate_begin(const stream_state *st, int level, int raw, struct z_stream_s *zs)
{
    flate_stream *s = find(st);

    if (s == NULL) {
        s = calloc(1, sizeof(*s));
        if (s == NULL)
            return 0;  /* zlib does the work instead */
        s->owner = st;
        s->next = streams;
        streams = s;
    }
    clear(s);
    s->level = level >= 1 && level <= 9 ? level : XPS2PDF_DEFAULT_FLATE_LEVEL;
    s->raw = raw;
    /* zlib's state stays unused; its end then does nothing. */
    zs->state = Z_NULL;
    return 1;
}

int xps2pdf_flate_reset(const stream_state *st)
{
    flate_stream *s = find(st);

    if (s == NULL)
        return 0;
    clear(s);
    return 1;
}

int xps2pdf_flate_owns(const stream_state *st)
{
    return find(st) != NULL;
}

static int compress_input(flate_stream *s)
{
    /* A large stream is compressed in two parts, side by side. */
    s->output = xps2pdf_deflate_split(s->input, s->input_length, s->level, s->raw, &s->output_length);
    if (s->output == NULL)
        s->output = xps2pdf_deflate_whole(s->input, s->input_length, s->level, s->raw, &s->output_length);
    free(s->input);
    s->input = NULL;
    s->input_length = s->input_capacity = 0;
    return s->output != NULL ? 0 : -1;
}

int xps2pdf_flate_process(const stream_state *st, stream_cursor_read *pr,
                          stream_cursor_write *pw, int last)
{
    flate_stream *s = find(st);
    size_t available = (size_t)(pr->limit - pr->ptr);

    if (s == NULL)
        return ERRC;
    if (s->output == NULL && available > 0) {
        if (s->input_length + available > s->input_capacity) {
            size_t capacity = s->input_capacity ? s->input_capacity : 65536;
            byte *grown;
            while (capacity < s->input_length + available)
                capacity *= 2;
            grown = realloc(s->input, capacity);
            if (grown == NULL)
                return ERRC;
            s->input = grown;
            s->input_capacity = capacity;
        }
        memcpy(s->input + s->input_length, pr->ptr + 1, available);
        s->input_length += available;
        pr->ptr = pr->limit;
    }
    if (!last)
        return 0;
    if (s->output == NULL && compress_input(s) < 0)
        return ERRC;
    {
        size_t room = (size_t)(pw->limit - pw->ptr);
        size_t left = s->output_length - s->output_sent;
        size_t n = left < room ? left : room;

        memcpy(pw->ptr + 1, s->output + s->output_sent, n);
        pw->ptr += n;
        s->output_sent += n;
        return s->output_sent < s->output_length ? 1 : 0;
    }
}

void xps2pdf_flate_end(const stream_state *st)
{
    flate_stream **link;

    for (link = &streams; *link != NULL; link = &(*link)->next) {
        if ((*link)->owner == st) {
            flate_stream *s = *link;
            *link = s->next;
            clear(s);
            free(s);
            return;
        }
    }
}
