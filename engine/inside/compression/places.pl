# The places where the engine's Flate reading and writing call ours (see
# compression.h beside this file). Read by scripts/insert-engine-hooks.pl: a
# list of FILE => [ [what, pattern, 'before' | 'after', inserted text], ... ].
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
    'xps/xpszip.c' => [
        [ 'hook declarations', qr/^#include "ghostxps\.h"\n/m, 'after', $include ],
        # Entries are inflated by libdeflate; zlib's reading below runs only
        # when that fails, and gives the usual answer for damaged data.
        [ 'inflating an entry', qr/^(?=        memset\(&stream, 0, sizeof\(z_stream\)\);\n)/m, 'before',
          "        code = xps2pdf_inflate_zip_entry(inbuf, ent->csize, outbuf, ent->usize);\n" .
          "        if (code >= 0)\n" .
          "        {\n" .
          "            stream.next_out = outbuf + code;\n" .
          "            stream.avail_out = ent->usize - code;\n" .
          "            goto inflated;\n" .
          "        }\n\n" ],
        [ 'an entry inflated',
          qr/^(?=        xps_free\(ctx, inbuf\);\n\n        \/\* If the stream has less data than advertised)/m,
          'before', "    inflated:\n" ],
    ],
);
