/* The package's zip entries read into their parts as the data arrives. The
 * sizes an entry's directory record declares are only upper limits: a part
 * grows with the bytes the file really holds and the bytes its Deflate data
 * really inflates to, so a record that claims a thousand times what the
 * entry holds costs nothing. An entry that inflates to more than it
 * declares, or whose data is damaged, is refused with a note among the
 * document's faults. */
#include "compression.h"
#include "hostile_input/hostile_input.h"

#include "ghostxps.h"

#include <libdeflate.h>
#include <limits.h>
#include <stddef.h>
#include <stdint.h>

#define LOCAL_HEADER_SIZE 30
#define LOCAL_HEADER_SIGNATURE 0x04034b50u
#define ENCRYPTED_FLAG 1
#define DATA_DESCRIPTOR_FLAG 8
#define ZIP64_MARK32 0xFFFFFFFFul
#define STORED 0
#define DEFLATED 8

/* Deflate can expand its input at most 1032 times (plus a few bytes). */
#define MAX_INFLATE_RATIO 1032
#define INFLATE_SLACK 1024

/* What is read from the file, and what inflating first tries, in one go. */
#define READ_CHUNK (64 * 1024)
#define FIRST_INFLATE_GUESS (64 * 1024)

static unsigned little16(const unsigned char *p)
{
    return p[0] | (unsigned)p[1] << 8;
}

static unsigned long little32(const unsigned char *p)
{
    return little16(p) | (unsigned long)little16(p + 2) << 16;
}

/* Makes room for size bytes in *data (an engine allocation or NULL). */
static int make_room(xps_context_t *ctx, unsigned char **data, size_t size)
{
    unsigned char *grown;

    if (size > INT_MAX)
        return gs_throw(gs_error_limitcheck, "zip entry too large");
    grown = xps_realloc(ctx, *data, size != 0 ? (int)size : 1);
    if (grown == NULL)
        return gs_throw(gs_error_VMerror, "out of memory reading a zip entry");
    *data = grown;
    return 0;
}

/* Reads at most limit bytes from the file's position to *data after its
 * *length bytes, short only at the end of the file. *data grows by what
 * arrives: its room doubles, up to the limit, and what is left unused is
 * given back. */
static int read_growing(xps_context_t *ctx, unsigned char **data, size_t *length, size_t limit)
{
    size_t end = *length + limit;
    size_t room = *length;
    int code = 0;

    while (*length < end) {
        size_t want = end - *length < READ_CHUNK ? end - *length : READ_CHUNK;
        size_t got;

        if (*length + want > room) {
            room = *length + (*length > want ? *length : want);
            if (room > end)
                room = end;
            code = make_room(ctx, data, room);
            if (code < 0)
                return code;
        }
        got = xps_fread(*data + *length, 1, want, ctx->file);
        *length += got;
        if (got < want)
            break;
    }
    return room > *length ? make_room(ctx, data, *length) : 0;
}

/* Inflates the raw Deflate data in onto the end of the part, to at most
 * limit bytes. libdeflate inflates whole buffers only, so it is given room
 * that doubles until the data fits: at most twice what the data holds, and
 * never more than the limit, nor the rooms of two tries at once. When the
 * limit is a budget (over_budget), data that does not fit it returns
 * gs_error_limitcheck. */
static int inflate_onto(xps_context_t *ctx, xps_part_t *part, const unsigned char *in,
                        size_t in_length, size_t limit, int over_budget)
{
    struct libdeflate_decompressor *decompressor = xps2pdf_take_decompressor();
    size_t start = (size_t)part->size;
    size_t room = in_length * 4 > FIRST_INFLATE_GUESS ? in_length * 4 : FIRST_INFLATE_GUESS;
    enum libdeflate_result result = LIBDEFLATE_BAD_DATA;
    size_t produced = 0;
    int code = 0, retried = 0;

    if (decompressor == NULL)
        return gs_throw(gs_error_VMerror, "out of memory inflating a zip entry");
    for (;;) {
        if (room > limit)
            room = limit;
        /* Each try inflates from the start again: what the one before
         * wrote is let go before the room grows, rather than copied. */
        if (retried)
            code = make_room(ctx, &part->data, start);
        if (code >= 0)
            code = make_room(ctx, &part->data, start + room);
        if (code < 0)
            break;
        result = libdeflate_deflate_decompress(decompressor, in, in_length, part->data + start,
                                               room, &produced);
        if (result != LIBDEFLATE_INSUFFICIENT_SPACE || room == limit)
            break;
        room *= 2;
        retried = 1;
    }
    xps2pdf_give_back_decompressor(decompressor);
    if (code < 0)
        return code;
    if (result == LIBDEFLATE_INSUFFICIENT_SPACE && over_budget)
        return gs_throw(gs_error_limitcheck, "zip entry inflates past the budget of a part");
    if (result != LIBDEFLATE_SUCCESS)
        return gs_throw(gs_error_ioerror, "zip entry does not inflate within its stated size");
    part->size = (int)(start + produced);
    /* What inflating did not use is given back. */
    return make_room(ctx, &part->data, (size_t)part->size);
}

xps_part_t *xps2pdf_new_entry_part(xps_context_t *ctx, const char *name)
{
    /* The engine's parts cannot be made empty: room for one byte, none used. */
    xps_part_t *part = xps_new_part(ctx, name, 1);

    if (part != NULL)
        part->size = 0;
    return part;
}

/* The sizes to read the entry with: its directory record's, unless they do
 * not fit the room its data has before the next entry, or its local header
 * states others. Then, as archive recovery tools do, the local header's
 * sizes are taken where they fit, else the room; noted as a mending. */
static void sizes_to_read(const xps_entry_t *ent, const unsigned char *header, int64_t data,
                          int64_t *csize, int64_t *usize)
{
    int64_t room = ent->end > data ? ent->end - data : 0;
    int stored = little16(header + 8) == STORED;
    int known = !(little16(header + 6) & DATA_DESCRIPTOR_FLAG) &&
                little32(header + 18) != ZIP64_MARK32 && little32(header + 22) != ZIP64_MARK32;
    int64_t local_csize = little32(header + 18), local_usize = little32(header + 22);

    *csize = ent->csize;
    *usize = ent->usize;
    if (*csize <= room && (!known || (local_csize == *csize && local_usize == *usize)))
        return;
    if (known && local_csize <= room) {
        *csize = local_csize;
        if (stored || local_usize > *usize)
            *usize = local_usize;
    } else {
        *csize = room;
        if (stored)
            *usize = room;
    }
    if (!stored && *usize > *csize * MAX_INFLATE_RATIO + INFLATE_SLACK)
        *usize = *csize * MAX_INFLATE_RATIO + INFLATE_SLACK;
    xps2pdf_zip_entry_mended(ent->name);
}

int xps2pdf_append_zip_entry(xps_context_t *ctx, xps_entry_t *ent, xps_part_t *part)
{
    unsigned char header[LOCAL_HEADER_SIZE];
    unsigned method;
    size_t length = (size_t)part->size;
    unsigned char *compressed = NULL;
    size_t compressed_length = 0;
    int64_t data, csize, usize, budget;
    int code;

    if (ent->csize < 0 || ent->usize < 0)
        return gs_throw1(gs_error_ioerror, "zip entry '%s' has a negative size", ent->name);
    if (xps_fseek(ctx->file, (gs_offset_t)ent->offset, SEEK_SET) < 0 ||
        xps_fread(header, 1, sizeof header, ctx->file) != sizeof header)
        return gs_throw1(gs_error_ioerror, "cannot read the header of zip entry '%s'", ent->name);
    if (little32(header) != LOCAL_HEADER_SIGNATURE)
        return gs_throw1(-1, "wrong zip local file signature (0x%lx)", little32(header));
    if (little16(header + 6) & ENCRYPTED_FLAG)
        return gs_throw(-1, "zip file content is encrypted");
    method = little16(header + 8);
    data = ent->offset + LOCAL_HEADER_SIZE + little16(header + 26) + little16(header + 28);
    if (xps_fseek(ctx->file, (gs_offset_t)data, SEEK_SET) != 0)
        return gs_throw1(gs_error_ioerror, "cannot find the data of zip entry '%s'", ent->name);
    sizes_to_read(ent, header, data, &csize, &usize);

    /* A part holds at most the budget of a part's unpacked size. */
    budget = xps2pdf_part_budget() - part->size;
    if (method == STORED) {
        if (usize > budget) {
            xps2pdf_part_too_large(ent->name);
            return gs_throw1(gs_error_limitcheck, "zip entry '%s' is too large", ent->name);
        }
        code = read_growing(ctx, &part->data, &length, (size_t)usize);
        if (code < 0)
            return code;
        if (length - (size_t)part->size != (size_t)usize)
            return gs_throw1(gs_error_ioerror, "Failed to read %lld bytes", (long long)usize);
        part->size = (int)length;
        return 0;
    }
    if (method != DEFLATED)
        return gs_throw1(-1, "unknown compression method (%d)", (int)method);
    if (csize > budget) {
        xps2pdf_part_too_large(ent->name);
        return gs_throw1(gs_error_limitcheck, "zip entry '%s' is too large", ent->name);
    }

    code = read_growing(ctx, &compressed, &compressed_length, (size_t)csize);
    if (code >= 0 && compressed_length != (size_t)csize)
        code = gs_throw1(gs_error_ioerror, "Failed to read %lld bytes", (long long)csize);
    if (code >= 0) {
        int over = usize > budget;

        code = inflate_onto(ctx, part, compressed != NULL ? compressed : header, compressed_length,
                            (size_t)(over ? budget : usize), over);
        if (code == gs_error_limitcheck)
            xps2pdf_part_too_large(ent->name);
        else if (code < 0 && code != gs_error_VMerror)
            xps2pdf_zip_entry_damaged(ent->name);
    }
    xps_free(ctx, compressed);
    return code;
}
