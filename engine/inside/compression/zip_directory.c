/* The package's central directory, read whole. The engine read the end
 * record's 16-bit entry count and 32-bit offsets only: a package of more
 * than 65 535 entries was read as if it held its first ones, and entries
 * past 4 GiB, or larger than that, were not found. Here the ZIP64 end
 * records are read where the package has them, and the directory's records
 * are read for as long as they last, whatever the count says.
 *
 * A directory that does not hold what its end record says is mended from
 * the entries' local headers, the way archive recovery tools do it: the
 * file is walked from local header to local header, and every entry found
 * there that the directory lacks is added. A name the directory lists more
 * than once is read from the record whose local header bears that name (the
 * last such). Every such mending is a fault of the document: what it
 * recovered is kept, and the document fails with the reason.
 *
 * Each entry also learns where the next entry (or the directory) starts:
 * its data cannot reach past that, so a size its record states beyond it is
 * known for a lie when the entry is read (zip_entries.c). */
#include "compression.h"
#include "hostile_input/hostile_input.h"

#include "ghostxps.h"

#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define END_SIZE 22
#define END_SIGNATURE 0x06054b50u
#define ZIP64_LOCATOR_SIZE 20
#define ZIP64_LOCATOR_SIGNATURE 0x07064b50u
#define ZIP64_END_SIZE 56
#define ZIP64_END_SIGNATURE 0x06064b50u
#define CENTRAL_SIZE 46
#define CENTRAL_SIGNATURE 0x02014b50u
#define LOCAL_SIZE 30
#define LOCAL_SIGNATURE 0x04034b50u
#define ZIP64_EXTRA_TAG 0x0001
#define MAX_COMMENT 65535
/* Sizes of 0xFFFFFFFF (and a count of 0xFFFF) say "see the ZIP64 fields". */
#define ZIP64_MARK32 0xFFFFFFFFu
#define DATA_DESCRIPTOR_FLAG 8
/* What the walk over local headers reads at a time. */
#define SCAN_CHUNK (256 * 1024)

static unsigned little16(const unsigned char *p)
{
    return p[0] | (unsigned)p[1] << 8;
}

static uint32_t little32(const unsigned char *p)
{
    return little16(p) | (uint32_t)little16(p + 2) << 16;
}

static uint64_t little64(const unsigned char *p)
{
    return little32(p) | (uint64_t)little32(p + 4) << 32;
}

/* Reads length bytes at offset; non-zero when all of them arrived. */
static int read_at(xps_context_t *ctx, int64_t offset, void *data, size_t length)
{
    return offset >= 0 && xps_fseek(ctx->file, (gs_offset_t)offset, SEEK_SET) == 0 &&
           xps_fread(data, 1, length, ctx->file) == length;
}

/* One entry of the table being built, with its place in the directory. */
typedef struct {
    xps_entry_t entry;
    size_t order;
} record_t;

typedef struct {
    xps_context_t *ctx;
    record_t *records;
    size_t count;
    size_t room;
    int64_t file_size;
} table_t;

static int add_record(table_t *table, char *name, int64_t offset, int64_t csize, int64_t usize)
{
    if (table->count == table->room) {
        size_t room = table->room ? table->room * 2 : 64;
        record_t *grown;

        if (room * sizeof *grown > INT_MAX)
            return gs_throw(gs_error_limitcheck, "too many zip entries");
        grown = xps_realloc(table->ctx, table->records, (int)(room * sizeof *grown));
        if (grown == NULL)
            return gs_throw(gs_error_VMerror, "out of memory reading the zip directory");
        table->records = grown;
        table->room = room;
    }
    memset(&table->records[table->count], 0, sizeof table->records[0]);
    table->records[table->count].entry.name = name;
    table->records[table->count].entry.offset = offset;
    table->records[table->count].entry.csize = csize;
    table->records[table->count].entry.usize = usize;
    table->records[table->count].order = table->count;
    table->count++;
    return 0;
}

static char *read_name(xps_context_t *ctx, size_t length)
{
    char *name = xps_alloc(ctx, (int)length + 1);

    if (name == NULL)
        return NULL;
    if (xps_fread(name, 1, length, ctx->file) != length) {
        xps_free(ctx, name);
        return NULL;
    }
    name[length] = 0;
    return name;
}

/* The ZIP64 values of a directory record's extra field: each 64-bit value
 * is there only where its 32-bit field holds the mark, in this order. */
static void read_zip64_extra(const unsigned char *extra, size_t length, int64_t *usize,
                             int64_t *csize, int64_t *offset)
{
    size_t at = 0;

    while (at + 4 <= length) {
        unsigned tag = little16(extra + at);
        size_t size = little16(extra + at + 2);
        const unsigned char *p = extra + at + 4;
        const unsigned char *end = p + (size < length - at - 4 ? size : length - at - 4);

        if (tag == ZIP64_EXTRA_TAG) {
            int64_t *fields[3] = {usize, csize, offset};
            int i;

            for (i = 0; i < 3; i++) {
                if (*fields[i] != (int64_t)ZIP64_MARK32)
                    continue;
                if (p + 8 > end)
                    return;
                *fields[i] = little64(p) > INT64_MAX ? -1 : (int64_t)little64(p);
                p += 8;
            }
            return;
        }
        at += 4 + size;
    }
}

/* Reads the directory's records from start up to end; the number read in
 * *read, and where they stopped in *stopped. Stops at the first place that
 * holds no whole record. */
static int read_records(table_t *table, int64_t start, int64_t end, int64_t shift, size_t *read,
                        int64_t *stopped)
{
    xps_context_t *ctx = table->ctx;
    unsigned char fixed[CENTRAL_SIZE];
    unsigned char *extra = NULL;
    int64_t at = start;
    int code = 0;

    *read = 0;
    *stopped = start;
    if (xps_fseek(ctx->file, (gs_offset_t)start, SEEK_SET) != 0)
        return 0;
    while (at + CENTRAL_SIZE <= end) {
        size_t name_length, extra_length, comment_length;
        int64_t csize, usize, offset;
        char *name;

        if (xps_fread(fixed, 1, sizeof fixed, ctx->file) != sizeof fixed ||
            little32(fixed) != CENTRAL_SIGNATURE)
            break;
        name_length = little16(fixed + 28);
        extra_length = little16(fixed + 30);
        comment_length = little16(fixed + 32);
        if (at + CENTRAL_SIZE + (int64_t)(name_length + extra_length + comment_length) > end)
            break;
        csize = little32(fixed + 20);
        usize = little32(fixed + 24);
        offset = little32(fixed + 42);
        name = read_name(ctx, name_length);
        if (name == NULL)
            break;
        extra = xps_alloc(ctx, (int)extra_length + 1);
        if (extra == NULL || xps_fread(extra, 1, extra_length, ctx->file) != extra_length) {
            xps_free(ctx, name);
            break;
        }
        read_zip64_extra(extra, extra_length, &usize, &csize, &offset);
        xps_free(ctx, extra);
        extra = NULL;
        if (comment_length > 0 && xps_fseek(ctx->file, (gs_offset_t)comment_length, SEEK_CUR) != 0) {
            xps_free(ctx, name);
            break;
        }
        code = add_record(table, name, offset + shift, csize, usize);
        if (code < 0) {
            xps_free(ctx, name);
            return code;
        }
        at += CENTRAL_SIZE + name_length + extra_length + comment_length;
        *stopped = at;
        ++*read;
    }
    return 0;
}

static int compare_names(const void *a, const void *b)
{
    const record_t *ra = a, *rb = b;
    int c = xps_strcasecmp(ra->entry.name, rb->entry.name);

    if (c != 0)
        return c;
    return ra->order < rb->order ? -1 : ra->order > rb->order;
}

static int compare_names_only(const void *a, const void *b)
{
    return xps_strcasecmp(((const record_t *)a)->entry.name, ((const record_t *)b)->entry.name);
}

static int compare_offsets(const void *a, const void *b)
{
    const record_t *ra = a, *rb = b;

    if (ra->entry.offset != rb->entry.offset)
        return ra->entry.offset < rb->entry.offset ? -1 : 1;
    return ra->order < rb->order ? -1 : ra->order > rb->order;
}

/* Non-zero when a local header bearing exactly this name stands at offset. */
static int local_header_names(xps_context_t *ctx, int64_t offset, const char *name)
{
    unsigned char header[LOCAL_SIZE];
    size_t length = strlen(name);
    char *found;
    int same;

    if (!read_at(ctx, offset, header, sizeof header) || little32(header) != LOCAL_SIGNATURE ||
        little16(header + 26) != length)
        return 0;
    found = read_name(ctx, length);
    if (found == NULL)
        return 0;
    same = memcmp(found, name, length) == 0;
    xps_free(ctx, found);
    return same;
}

/* A plausible local header's name: not empty, no control characters. */
static int plausible_name(const unsigned char *name, size_t length)
{
    size_t i;

    if (length == 0)
        return 0;
    for (i = 0; i < length; i++) {
        if (name[i] < 0x20 || name[i] == 0x7f)
            return 0;
    }
    return 1;
}

/* Sorts the first count records; an empty table (whose records may be a
 * null pointer, which qsort may not be given) is left as it is. */
static void sort_records(table_t *table, size_t count, int (*compare)(const void *, const void *))
{
    if (count > 1)
        qsort(table->records, count, sizeof *table->records, compare);
}

/* Walks the file from local header to local header up to end, adding the
 * entries whose names the table lacks; the number added in *added. Where a
 * header states the size of its data, the walk steps over the data, so
 * compressed bytes that happen to look like a header are not taken for
 * one. */
static int recover_from_local_headers(table_t *table, int64_t end, size_t *added)
{
    xps_context_t *ctx = table->ctx;
    size_t known = table->count;
    unsigned char *chunk = xps_alloc(ctx, SCAN_CHUNK);
    int64_t at = 0;
    int code = 0;

    *added = 0;
    if (chunk == NULL)
        return gs_throw(gs_error_VMerror, "out of memory recovering zip entries");
    sort_records(table, known, compare_names);
    while (at + LOCAL_SIZE <= end) {
        size_t want = end - at < SCAN_CHUNK ? (size_t)(end - at) : SCAN_CHUNK;
        size_t i, got;
        int64_t next = -1;

        if (xps_fseek(ctx->file, (gs_offset_t)at, SEEK_SET) != 0)
            break;
        got = xps_fread(chunk, 1, want, ctx->file);
        if (got < LOCAL_SIZE)
            break;
        for (i = 0; i + LOCAL_SIZE <= got; i++) {
            const unsigned char *h = chunk + i;
            unsigned method, flags;
            size_t name_length, extra_length;
            int64_t data, csize, usize;
            record_t key;
            char *name;

            if (h[0] != 'P' || little32(h) != LOCAL_SIGNATURE)
                continue;
            method = little16(h + 8);
            flags = little16(h + 6);
            name_length = little16(h + 26);
            extra_length = little16(h + 28);
            if (method != 0 && method != 8)
                continue;
            if (i + LOCAL_SIZE + name_length > got) {
                /* The name runs past what was read: read again from here. */
                if (i > 0) {
                    next = at + i;
                    break;
                }
                continue;
            }
            if (!plausible_name(h + LOCAL_SIZE, name_length))
                continue;
            data = at + (int64_t)i + LOCAL_SIZE + name_length + extra_length;
            csize = little32(h + 18);
            usize = little32(h + 22);
            if ((flags & DATA_DESCRIPTOR_FLAG) || csize == ZIP64_MARK32 || usize == ZIP64_MARK32)
                csize = usize = -1; /* unknown: the data's room decides */

            name = xps_alloc(ctx, (int)name_length + 1);
            if (name == NULL) {
                code = gs_throw(gs_error_VMerror, "out of memory recovering zip entries");
                break;
            }
            memcpy(name, h + LOCAL_SIZE, name_length);
            name[name_length] = 0;
            key.entry.name = name;
            key.order = 0;
            if (known > 0 && bsearch(&key, table->records, known, sizeof key, compare_names_only) != NULL)
                xps_free(ctx, name);
            else {
                code = add_record(table, name, at + (int64_t)i, csize, usize);
                if (code < 0) {
                    xps_free(ctx, name);
                    break;
                }
                ++*added;
            }
            if (csize >= 0 && data + csize > at + (int64_t)i) {
                next = data + csize;
                break;
            }
        }
        if (code < 0)
            break;
        if (next > at)
            at = next;
        else
            at += got > LOCAL_SIZE ? (int64_t)(got - LOCAL_SIZE + 1) : (int64_t)got;
    }
    xps_free(ctx, chunk);
    return code;
}

/* Gives each entry the place where the next one starts (or the directory,
 * at directory_start), the most its data may take. */
static void set_ends(table_t *table, int64_t directory_start)
{
    size_t i, j;

    sort_records(table, table->count, compare_offsets);
    for (i = 0; i < table->count; i = j) {
        int64_t end = directory_start;

        for (j = i + 1; j < table->count && table->records[j].entry.offset == table->records[i].entry.offset; j++)
            ;
        if (j < table->count)
            end = table->records[j].entry.offset;
        if (end < table->records[i].entry.offset)
            end = table->file_size;
        for (; i < j; i++) {
            xps_entry_t *entry = &table->records[i].entry;

            entry->end = end;
            /* Sizes no header gave: the room up to the next entry, and what
             * that much Deflate data can expand to. */
            if (entry->csize < 0)
                entry->csize = end - entry->offset;
            if (entry->usize < 0)
                entry->usize = entry->csize < INT64_MAX / 2048 ? entry->csize * 1032 : INT64_MAX;
        }
    }
}

/* Keeps one record of each name (compared as the engine looks names up):
 * the last in the directory whose local header bears the name, else the
 * last. Notes each name listed more than once. */
static void drop_repeated_names(table_t *table)
{
    xps_context_t *ctx = table->ctx;
    size_t kept = 0, i, j;

    sort_records(table, table->count, compare_names);
    for (i = 0; i < table->count; i = j) {
        size_t chosen = i, k;

        for (j = i + 1; j < table->count &&
                        xps_strcasecmp(table->records[j].entry.name, table->records[i].entry.name) == 0;
             j++)
            ;
        if (j - i > 1) {
            chosen = j - 1;
            for (k = j; k-- > i;) {
                if (local_header_names(ctx, table->records[k].entry.offset, table->records[k].entry.name)) {
                    chosen = k;
                    break;
                }
            }
            xps2pdf_zip_entry_repeated(table->records[chosen].entry.name, (long)(j - i));
            for (k = i; k < j; k++) {
                if (k != chosen)
                    xps_free(ctx, table->records[k].entry.name);
            }
        }
        table->records[kept++] = table->records[chosen];
    }
    table->count = kept;
}

/* Where the end record is: the last signature from the end whose comment
 * ends inside the file (else the last signature at all); -1 when none. */
static int64_t find_end_record(xps_context_t *ctx, int64_t size)
{
    size_t tail = size < END_SIZE + MAX_COMMENT ? (size_t)size : END_SIZE + MAX_COMMENT;
    unsigned char *data;
    int64_t found = -1;
    size_t i;

    if (tail < END_SIZE)
        return -1;
    data = xps_alloc(ctx, (int)tail);
    if (data == NULL)
        return -1;
    if (read_at(ctx, size - (int64_t)tail, data, tail)) {
        for (i = tail - END_SIZE + 1; i-- > 0;) {
            if (data[i] != 'P' || little32(data + i) != END_SIGNATURE)
                continue;
            if (found < 0)
                found = size - (int64_t)tail + (int64_t)i;
            if (i + END_SIZE + little16(data + i + 20) <= tail) {
                found = size - (int64_t)tail + (int64_t)i;
                break;
            }
        }
    }
    xps_free(ctx, data);
    return found;
}

/* What the end records say. */
typedef struct {
    uint64_t count;
    int64_t directory_size;
    int64_t directory_offset;
    int64_t directory_end; /* where the records must stop */
    int zip64;
} end_records_t;

static int read_end_records(xps_context_t *ctx, int64_t end_at, end_records_t *ends)
{
    unsigned char end[END_SIZE], locator[ZIP64_LOCATOR_SIZE], end64[ZIP64_END_SIZE];

    if (!read_at(ctx, end_at, end, sizeof end))
        return 0;
    ends->count = little16(end + 10);
    ends->directory_size = little32(end + 12);
    ends->directory_offset = little32(end + 16);
    ends->directory_end = end_at;
    ends->zip64 = 0;
    if (end_at >= ZIP64_LOCATOR_SIZE &&
        read_at(ctx, end_at - ZIP64_LOCATOR_SIZE, locator, sizeof locator) &&
        little32(locator) == ZIP64_LOCATOR_SIGNATURE) {
        uint64_t at = little64(locator + 8);
        /* Where the record is said to be, or right before the locator
         * (when data was put in front of the package). */
        int64_t places[2] = {at > INT64_MAX ? -1 : (int64_t)at,
                             end_at - ZIP64_LOCATOR_SIZE - ZIP64_END_SIZE};
        int i;

        for (i = 0; i < 2; i++) {
            if (places[i] < 0 || !read_at(ctx, places[i], end64, sizeof end64) ||
                little32(end64) != ZIP64_END_SIGNATURE)
                continue;
            ends->count = little64(end64 + 32);
            ends->directory_size = little64(end64 + 40) > INT64_MAX ? -1 : (int64_t)little64(end64 + 40);
            ends->directory_offset =
                little64(end64 + 48) > INT64_MAX ? -1 : (int64_t)little64(end64 + 48);
            ends->directory_end = places[i];
            ends->zip64 = 1;
            break;
        }
    }
    return 1;
}

/* Non-zero when a directory record starts at offset. */
static int directory_at(xps_context_t *ctx, int64_t offset)
{
    unsigned char signature[4];

    return read_at(ctx, offset, signature, sizeof signature) &&
           little32(signature) == CENTRAL_SIGNATURE;
}

int xps2pdf_read_zip_directory(xps_context_t *ctx)
{
    table_t table = {ctx, NULL, 0, 0, 0};
    end_records_t ends;
    int64_t end_at, start = -1, shift = 0;
    size_t read = 0, i;
    int64_t stopped = -1;
    int whole = 0, filled = 0, code = 0;

    if (xps_fseek(ctx->file, 0, SEEK_END) != 0)
        return gs_throw(gs_error_ioerror, "cannot find the end of the package");
    table.file_size = (int64_t)xps_ftell(ctx->file);
    if (table.file_size < 0)
        return gs_throw(gs_error_ioerror, "cannot find the end of the package");

    end_at = find_end_record(ctx, table.file_size);
    if (end_at >= 0 && read_end_records(ctx, end_at, &ends)) {
        /* The directory where the end record puts it, or right before the
         * end records (when data was put in front of the package). */
        if (ends.directory_offset >= 0 && ends.directory_offset <= ends.directory_end &&
            (ends.count == 0 || directory_at(ctx, ends.directory_offset)))
            start = ends.directory_offset;
        else if (ends.directory_size >= 0 && ends.directory_size <= ends.directory_end &&
                 directory_at(ctx, ends.directory_end - ends.directory_size)) {
            start = ends.directory_end - ends.directory_size;
            shift = start - ends.directory_offset;
        }
    }
    if (start >= 0) {
        int64_t stop = ends.directory_end;

        code = read_records(&table, start, stop, shift, &read, &stopped);
        if (code < 0)
            goto failed;
        /* Whole when the records fill the directory and their number is
         * the count (a count of 16 bits that wrapped round is taken). */
        filled = stopped == stop;
        whole = filled && (ends.zip64 ? read == ends.count : (read & 0xFFFF) == ends.count);
    }
    if (!whole) {
        size_t added;
        int64_t scan_end = start >= 0 ? start : table.file_size;

        code = recover_from_local_headers(&table, scan_end, &added);
        if (code < 0)
            goto failed;
        if (table.count == 0) {
            code = gs_throw(-1, "cannot find end of central directory");
            goto failed;
        }
        /* A count that is wrong while the records fill the directory lost
         * nothing, unless the local headers show entries it lacks. */
        if (!filled || added > 0)
            xps2pdf_zip_directory_mended(start < 0 ? -1 : (long)read, (long)added);
        if (start < 0)
            start = table.file_size;
    }

    set_ends(&table, start);
    drop_repeated_names(&table);

    ctx->zip_table = xps_alloc(ctx, (int)(table.count * sizeof(xps_entry_t)) + 1);
    if (ctx->zip_table == NULL) {
        code = gs_throw(gs_error_VMerror, "cannot allocate zip entry table");
        goto failed;
    }
    for (i = 0; i < table.count; i++)
        ctx->zip_table[i] = table.records[i].entry;
    ctx->zip_count = (int)table.count;
    xps_free(ctx, table.records);
    return 0;

failed:
    for (i = 0; i < table.count; i++)
        xps_free(ctx, table.records[i].entry.name);
    xps_free(ctx, table.records);
    return code;
}
