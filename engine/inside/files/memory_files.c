/* The writer's temporary files in memory while they are small (see
 * files.h). A file behaves as the C library's file would: reads past the
 * end are short and set the end-of-file mark, which a seek clears; a write
 * past the end fills the gap with zeros. The bytes come from the engine's
 * allocator, which takes back at its end what an error path of the writer
 * left open. */
#include "files/files.h"
#include "entry/entry.h"

#include "std.h"
#include "gp.h"
#include "gsmemory.h"

#include <errno.h>
#include <stdint.h>
#include <limits.h>
#include <string.h>

static size_t memory_limit = (size_t)4 << 20;

void
xps2pdf_set_scratch_memory_limit(size_t bytes)
{
    memory_limit = bytes;
}

typedef struct memory_file_s {
    gp_file base;
    unsigned char *data;
    size_t size;     /* bytes the file holds */
    size_t capacity; /* bytes of data */
    size_t position;
    int at_end;      /* a read came short */
    int failed;      /* a write could not be done */
    gp_file *moved;  /* the scratch file it went on in, once it grew too large */
    char prefix[gp_file_name_sizeof];
    char mode[8];
} memory_file;

/* Moves the file into a scratch file, with what it holds and where it
 * stands. 0, or -1 with the file failed. */
static int
move_to_scratch(memory_file *file)
{
    char name[gp_file_name_sizeof];
    gp_file *scratch = gp_open_scratch_file_rm(file->base.memory, file->prefix, name, file->mode);

    if (scratch == NULL) {
        xps2pdf_note_write_failure(errno != 0 ? errno : EIO);
        file->failed = 1;
        return -1;
    }
    if ((file->size > 0 && gp_fwrite(file->data, 1, file->size, scratch) != (int)file->size) ||
        gp_fseek(scratch, (gs_offset_t)file->position, SEEK_SET) != 0) {
        gp_fclose(scratch);
        file->failed = 1;
        return -1;
    }
    gs_free_object(file->base.memory, file->data, "memory file data");
    file->data = NULL;
    file->size = file->capacity = 0;
    file->moved = scratch;
    return 0;
}

/* Room for the file to hold end bytes. 0, or -1 with the file failed. */
static int
make_room(memory_file *file, size_t end)
{
    size_t capacity;
    unsigned char *data;

    if (end <= file->capacity)
        return 0;
    capacity = file->capacity < 4096 ? 4096 : file->capacity;
    while (capacity < end)
        capacity = capacity > SIZE_MAX / 2 ? end : capacity * 2;
    if (capacity > UINT_MAX) {
        file->failed = 1;
        return -1;
    }
    data = gs_alloc_bytes(file->base.memory, capacity, "memory file data");
    if (data == NULL) {
        xps2pdf_note_write_failure(ENOMEM);
        file->failed = 1;
        return -1;
    }
    if (file->size > 0)
        memcpy(data, file->data, file->size);
    gs_free_object(file->base.memory, file->data, "memory file data");
    file->data = data;
    file->capacity = capacity;
    return 0;
}

static int
memory_write(gp_file *base, size_t size, unsigned int count, const void *buf)
{
    memory_file *file = (memory_file *)base;
    size_t bytes, end;

    if (file->moved)
        return gp_fwrite(buf, size, count, file->moved);
    if (size == 0 || count == 0)
        return 0;
    if (count > SIZE_MAX / size) {
        file->failed = 1;
        return 0;
    }
    bytes = size * count;
    if (bytes > SIZE_MAX - file->position) {
        file->failed = 1;
        return 0;
    }
    end = file->position + bytes;
    if (end > memory_limit) {
        if (move_to_scratch(file) != 0)
            return 0;
        return gp_fwrite(buf, size, count, file->moved);
    }
    if (make_room(file, end) != 0)
        return 0;
    if (file->position > file->size)
        memset(file->data + file->size, 0, file->position - file->size);
    memcpy(file->data + file->position, buf, bytes);
    file->position = end;
    if (end > file->size)
        file->size = end;
    return (int)count;
}

static int
memory_read(gp_file *base, size_t size, unsigned int count, void *buf)
{
    memory_file *file = (memory_file *)base;
    size_t available, items;

    if (file->moved)
        return gp_fread(buf, size, count, file->moved);
    if (size == 0 || count == 0)
        return 0;
    available = file->position < file->size ? file->size - file->position : 0;
    items = available / size < count ? available / size : count;
    if (items < count) {
        /* As the C library does, the bytes of a last, partial item are
         * read too. */
        size_t bytes = available < size * (size_t)count ? available : size * (size_t)count;

        memcpy(buf, file->data + file->position, bytes);
        file->position += bytes;
        file->at_end = 1;
        return (int)items;
    }
    memcpy(buf, file->data + file->position, items * size);
    file->position += items * size;
    return (int)items;
}

static int
memory_getc(gp_file *base)
{
    memory_file *file = (memory_file *)base;

    if (file->moved)
        return gp_fgetc(file->moved);
    if (file->position >= file->size) {
        file->at_end = 1;
        return EOF;
    }
    return file->data[file->position++];
}

static int
memory_putc(gp_file *base, int c)
{
    unsigned char byte = (unsigned char)c;

    return memory_write(base, 1, 1, &byte) == 1 ? byte : EOF;
}

static int
memory_seek(gp_file *base, gs_offset_t offset, int whence)
{
    memory_file *file = (memory_file *)base;
    int64_t from;

    if (file->moved)
        return gp_fseek(file->moved, offset, whence);
    switch (whence) {
    case SEEK_SET: from = 0; break;
    case SEEK_CUR: from = (int64_t)file->position; break;
    case SEEK_END: from = (int64_t)file->size; break;
    default: errno = EINVAL; return -1;
    }
    if ((offset < 0 && from + offset < 0) || (offset > 0 && offset > INT64_MAX - from)) {
        errno = EINVAL;
        return -1;
    }
    file->position = (size_t)(from + offset);
    file->at_end = 0;
    return 0;
}

static gs_offset_t
memory_tell(gp_file *base)
{
    memory_file *file = (memory_file *)base;

    if (file->moved)
        return gp_ftell(file->moved);
    return (gs_offset_t)file->position;
}

static int
memory_eof(gp_file *base)
{
    memory_file *file = (memory_file *)base;

    if (file->moved)
        return gp_feof(file->moved);
    return file->at_end;
}

static int
memory_seekable(gp_file *base)
{
    (void)base;
    return 1;
}

static void
memory_flush(gp_file *base)
{
    memory_file *file = (memory_file *)base;

    if (file->moved)
        gp_fflush(file->moved);
}

static int
memory_error(gp_file *base)
{
    memory_file *file = (memory_file *)base;

    return file->failed || (file->moved && gp_ferror(file->moved));
}

static void
memory_clear_error(gp_file *base)
{
    memory_file *file = (memory_file *)base;

    file->failed = 0;
    file->at_end = 0;
    if (file->moved)
        gp_clearerr(file->moved);
}

static int
memory_close(gp_file *base)
{
    memory_file *file = (memory_file *)base;
    int code = 0;

    if (file->moved) {
        code = gp_fclose(file->moved);
        file->moved = NULL;
    }
    gs_free_object(file->base.memory, file->data, "memory file data");
    file->data = NULL;
    return code;
}

static const gp_file_ops_t memory_file_ops = {
    memory_close,
    memory_getc,
    memory_putc,
    memory_read,
    memory_write,
    memory_seek,
    memory_tell,
    memory_eof,
    NULL, /* dup */
    memory_seekable,
    NULL, /* pread: the engine's own, through seek, read and tell */
    NULL, /* pwrite: likewise */
    NULL, /* is_char_buffered */
    memory_flush,
    memory_error,
    NULL, /* get_file: there is no C library file */
    memory_clear_error,
    NULL, /* reopen */
};

gp_file *
xps2pdf_open_writer_scratch(const gs_memory_t *mem, const char *prefix, char *fname,
                            const char *mode)
{
    memory_file *file;

    if (strlen(prefix) >= sizeof file->prefix || strlen(mode) >= sizeof file->mode)
        return NULL;
    file = (memory_file *)gp_file_alloc(mem, &memory_file_ops, sizeof *file,
                                        "xps2pdf_open_writer_scratch");
    if (file == NULL)
        return NULL;
    strcpy(file->prefix, prefix);
    strcpy(file->mode, mode);
    fname[0] = 0;
    return &file->base;
}
