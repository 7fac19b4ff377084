/* The package read through blocks of its bytes (see files.h). The file is
 * opened by the engine's own call, with every check that makes; only its
 * reading changes: each read the blocks kept cannot serve is one
 * positioned read of the descriptor, and a seek is a number kept here. */
#include "files/files.h"

#include "std.h"
#include "gp.h"
#include "gsmemory.h"

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

/* The package's bytes are kept in blocks of 64 KiB at multiples of their
 * size, the least recently used one read again when another is needed:
 * the interpreter reads a page's markup and the resources it names from
 * different places of the package in turn. A request of a whole block or
 * more is read straight into place. */
#define BLOCK_SIZE ((size_t)64 << 10)
#define BLOCKS 8

typedef struct package_block_s {
    unsigned char *bytes;
    int64_t start;   /* where in the package its bytes are from; -1: none */
    size_t length;   /* bytes it holds, fewer than a block at the end */
    uint64_t used;   /* when it was last used */
} package_block;

typedef struct package_file_s {
    gp_file base;
    gp_file *opened;        /* the engine's own file, closed with this one */
    int fd;
    package_block blocks[BLOCKS];
    uint64_t uses;
    int64_t position;
    int at_end;             /* a read came short */
    int failed;             /* a read failed */
} package_file;

/* Up to length bytes from offset, fewer only at the end of the package.
 * The count, or -1 (the file failed). */
static int64_t
read_at(package_file *file, unsigned char *to, size_t length, int64_t offset)
{
    size_t got = 0;

    while (got < length) {
        ssize_t n = pread(file->fd, to + got, length - got, (off_t)(offset + (int64_t)got));

        if (n < 0) {
            if (errno == EINTR)
                continue;
            file->failed = 1;
            return -1;
        }
        if (n == 0)
            break;
        got += (size_t)n;
    }
    return (int64_t)got;
}

/* The block holding offset, read if it is not kept; NULL when it cannot be
 * read. */
static package_block *
block_at(package_file *file, int64_t offset)
{
    int64_t start = offset - offset % (int64_t)BLOCK_SIZE;
    package_block *oldest = &file->blocks[0];
    int64_t n;
    int i;

    for (i = 0; i < BLOCKS; ++i) {
        package_block *block = &file->blocks[i];

        if (block->start == start) {
            block->used = ++file->uses;
            return block;
        }
        if (block->used < oldest->used)
            oldest = block;
    }
    n = read_at(file, oldest->bytes, BLOCK_SIZE, start);
    if (n < 0) {
        oldest->start = -1;
        return NULL;
    }
    oldest->start = start;
    oldest->length = (size_t)n;
    oldest->used = ++file->uses;
    return oldest;
}

static int
package_read(gp_file *base, size_t size, unsigned int count, void *buf)
{
    package_file *file = (package_file *)base;
    unsigned char *to = buf;
    size_t wanted, done = 0;

    if (size == 0 || count == 0)
        return 0;
    if (count > SIZE_MAX / size) {
        file->failed = 1;
        return 0;
    }
    wanted = size * count;
    while (done < wanted) {
        size_t rest = wanted - done;

        if (rest >= BLOCK_SIZE) {
            int64_t n = read_at(file, to + done, rest, file->position);

            if (n < 0)
                break;
            done += (size_t)n;
            file->position += n;
            if ((size_t)n < rest)
                file->at_end = 1;
            break;
        } else {
            package_block *block = block_at(file, file->position);
            size_t at = (size_t)(file->position - (block ? block->start : 0)), n;

            if (block == NULL)
                break;
            if (at >= block->length) {
                file->at_end = 1;
                break;
            }
            n = block->length - at < rest ? block->length - at : rest;
            memcpy(to + done, block->bytes + at, n);
            done += n;
            file->position += (int64_t)n;
        }
    }
    return (int)(done / size);
}

static int
package_getc(gp_file *base)
{
    unsigned char byte;

    return package_read(base, 1, 1, &byte) == 1 ? byte : EOF;
}

static int
package_putc(gp_file *base, int c)
{
    (void)c;
    ((package_file *)base)->failed = 1;
    return EOF;
}

static int
package_write(gp_file *base, size_t size, unsigned int count, const void *buf)
{
    (void)size;
    (void)count;
    (void)buf;
    ((package_file *)base)->failed = 1;
    return 0;
}

static int
package_seek(gp_file *base, gs_offset_t offset, int whence)
{
    package_file *file = (package_file *)base;
    int64_t from;

    switch (whence) {
    case SEEK_SET:
        from = 0;
        break;
    case SEEK_CUR:
        from = file->position;
        break;
    case SEEK_END: {
        off_t end = lseek(file->fd, 0, SEEK_END);

        if (end < 0)
            return -1;
        from = (int64_t)end;
        break;
    }
    default:
        errno = EINVAL;
        return -1;
    }
    if ((offset < 0 && from + offset < 0) || (offset > 0 && offset > INT64_MAX - from)) {
        errno = EINVAL;
        return -1;
    }
    file->position = from + offset;
    file->at_end = 0;
    return 0;
}

static gs_offset_t
package_tell(gp_file *base)
{
    return (gs_offset_t)((package_file *)base)->position;
}

static int
package_eof(gp_file *base)
{
    return ((package_file *)base)->at_end;
}

static int
package_seekable(gp_file *base)
{
    (void)base;
    return 1;
}

static int
package_error(gp_file *base)
{
    return ((package_file *)base)->failed;
}

static void
package_clear_error(gp_file *base)
{
    package_file *file = (package_file *)base;

    file->failed = 0;
    file->at_end = 0;
}

static int
package_close(gp_file *base)
{
    package_file *file = (package_file *)base;
    int code = 0, i;

    for (i = 0; i < BLOCKS; ++i) {
        gs_free_object(file->base.memory, file->blocks[i].bytes, "package block");
        file->blocks[i].bytes = NULL;
    }
    if (file->opened) {
        code = gp_fclose(file->opened);
        file->opened = NULL;
    }
    return code;
}

static const gp_file_ops_t package_file_ops = {
    package_close,
    package_getc,
    package_putc,
    package_read,
    package_write,
    package_seek,
    package_tell,
    package_eof,
    NULL, /* dup */
    package_seekable,
    NULL, /* pread: the engine's own, through seek, read and tell */
    NULL, /* pwrite */
    NULL, /* is_char_buffered */
    NULL, /* fflush: nothing is written */
    package_error,
    NULL, /* get_file: reads go round the C library's file */
    package_clear_error,
    NULL, /* reopen */
};

gp_file *
xps2pdf_open_package(const gs_memory_t *mem, const char *filename, const char *mode)
{
    gp_file *opened = gp_fopen(mem, filename, mode);
    FILE *stdio = opened != NULL ? gp_get_file(opened) : NULL;
    package_file *file;
    int fd, i;

    if (stdio == NULL || strchr(mode, 'w') != NULL || strchr(mode, 'a') != NULL ||
        strchr(mode, '+') != NULL)
        return opened;
    fd = fileno(stdio);
    if (fd < 0)
        return opened;
    file = (package_file *)gp_file_alloc(mem, &package_file_ops, sizeof *file, "xps2pdf_open_package");
    if (file == NULL)
        return opened;
    for (i = 0; i < BLOCKS; ++i) {
        file->blocks[i].bytes = gs_alloc_bytes(file->base.memory, BLOCK_SIZE, "package block");
        file->blocks[i].start = -1;
        if (file->blocks[i].bytes == NULL) {
            file->opened = NULL;
            package_close(&file->base);
            gp_file_dealloc(&file->base);
            return opened;
        }
    }
    file->opened = opened;
    file->fd = fd;
    return &file->base;
}
