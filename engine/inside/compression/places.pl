# The places where the engine's Flate reading and writing call ours (see
# compression.h beside this file). Read by scripts/insert-engine-hooks.pl: a
# list of FILE => [ [what, pattern, 'before' | 'after' | 'instead', inserted text], ... ].
use strict;
use warnings;

my $include = "#include \"compression/compression.h\"\n";

(
    # The blocks of the built-in files are inflated by libdeflate, by zlib
    # only if that fails.
    'base/gsiorom.c' => [
        [ 'hook declarations', qr/^#include "gsiorom\.h"\n/m, 'after', $include ],
        [ 'inflating a block', qr/^(?=        code = uncompress \(dest, &buflen, block_data, block_length\);\n)/m,
          'before',
          "        if (xps2pdf_uncompress(dest, &buflen, block_data, block_length))\n" .
          "            code = Z_OK;\n" .
          "        else\n" ],
    ],
    # Flate compression is done by our libdeflate encoder.
    'base/szlibe.c' => [
        [ 'hook declarations', qr/^#include "szlibxx\.h"\n/m, 'after', $include ],
        [ 'starting a stream',
          qr/^    int code = s_zlib_alloc_dynamic_state\(ss\);\n\n    if \(code < 0\)\n        return ERRC;[^\n]*\n/m,
          'after',
          "    if (xps2pdf_flate_begin(st, ss->level, ss->no_wrapper, &ss->dynamic->zstate))\n" .
          "        return 0;\n" ],
        [ 'restarting a stream', qr/^    if \(deflateReset\(&ss->dynamic->zstate\) != Z_OK\)\n/m, 'before',
          "    if (xps2pdf_flate_reset(st))\n" .
          "        return 0;\n" ],
        [ 'processing data',
          qr/^    \/\* Detect no input or full output so that we don't get \*\/\n(?=    \/\* a Z_BUF_ERROR return\. \*\/\n    if \(pw->ptr == pw->limit\)\n)/m,
          'before',
          "    if (xps2pdf_flate_owns(st))\n" .
          "        return xps2pdf_flate_process(st, pr, pw, last);\n" ],
        [ 'ending a stream', qr/^    deflateEnd\(&ss->dynamic->zstate\);\n/m, 'before',
          "    xps2pdf_flate_end(st);\n" ],
    ],
    # A package's entries may lie past 4 GiB, hold more than that, and
    # number more than 65 535 (the ZIP64 records); each entry also knows
    # where the next one starts (zip_directory.c).
    'xps/ghostxps.h' => [
        [ 'the sizes of a zip entry',
          qr/^    int offset;\n    int csize;\n    int usize;\n(?=\};\n)/m, 'instead',
          "    int64_t offset;\n" .
          "    int64_t csize;\n" .
          "    int64_t usize;\n" .
          "    int64_t end; /* where the next entry, or the directory, starts */\n" ],
    ],
    'xps/xpszip.c' => [
        [ 'hook declarations', qr/^#include "ghostxps\.h"\n/m, 'after', $include ],
        # The central directory is read by xps2pdf_read_zip_directory.
        [ 'reading the central directory', qr/^        code = xps_find_and_read_zip_dir\(ctx\);\n/m,
          'instead', "        code = xps2pdf_read_zip_directory(ctx);\n" ],
        [ 'the engine\'s own directory reading',
          qr/^(?=static int\nxps_find_and_read_zip_dir\(xps_context_t \*ctx\)\n)/m, 'before',
          "/* The directory is read by xps2pdf_read_zip_directory instead. */\n" .
          "static int xps_find_and_read_zip_dir(xps_context_t *ctx) __attribute__((unused));\n\n" ],
        # Entries are read into their parts as their data arrives: the
        # sizes their records declare are upper limits, not what the parts
        # are given before reading.
        [ 'reading a part in one piece',
          qr/^        part = xps_new_part\(ctx, partname, ent->usize\);\n        if \(part != NULL\)\n            code = xps_read_zip_entry\(ctx, ent, part->data\);\n/m,
          'instead',
          "        part = xps2pdf_new_entry_part(ctx, partname);\n" .
          "        if (part != NULL)\n" .
          "            code = xps2pdf_append_zip_entry(ctx, ent, part);\n" ],
        [ 'the part of many pieces', qr/^        part = xps_new_part\(ctx, partname, size\);\n/m, 'instead',
          "        part = xps2pdf_new_entry_part(ctx, partname);\n" .
          "        if (!part)\n" .
          "            return NULL;\n" ],
        [ 'reading a piece', qr/^                code = xps_read_zip_entry\(ctx, ent, part->data \+ offset\);\n/m,
          'instead', "                code = xps2pdf_append_zip_entry(ctx, ent, part);\n" ],
        [ 'the engine\'s own reading', qr/^(?=static int\nxps_read_zip_entry\(xps_context_t \*ctx, xps_entry_t \*ent, unsigned char \*outbuf\)\n)/m,
          'before',
          "/* Entries are read by xps2pdf_append_zip_entry instead. */\n" .
          "static int xps_read_zip_entry(xps_context_t *ctx, xps_entry_t *ent, unsigned char *outbuf)\n" .
          "    __attribute__((unused));\n\n" ],
    ],
);
