# The places where the engine's image readers call our decoders (see
# decoding.h beside this file). Read by scripts/insert-engine-hooks.pl: a
# list of FILE => [ [what, pattern, 'before' | 'after' | 'instead', inserted text], ... ].
# The JPEG XR decoder is compiled in place of the engine's xps/xpsjxr.c
# (ghostpdl.mk).
use strict;
use warnings;

my $include = "#include \"decoding/decoding.h\"\n";

(
    'xps/xpspng.c' => [
        [ 'hook declarations', qr/^#include "ghostxps\.h"\n/m, 'after', $include ],
        # Rows stored as they are drawn are inflated in one go (png_rows.c).
        [ 'the rows of a PNG image', qr/^(?=    for \(pass = 0; pass < npasses; pass\+\+\)\n)/m, 'before',
          "    if (npasses == 1 && xps2pdf_png_rows(rbuf, rlen, image->samples, image->stride, image->height))\n" .
          "    {\n" .
          "        png_destroy_read_struct(&png, &info, NULL);\n" .
          "        return gs_okay;\n" .
          "    }\n\n" ],
    ],
    'xps/xpstiff.c' => [
        [ 'hook declarations', qr/^#include "ghostxps\.h"\n/m, 'after', $include ],
        # LZW strips are decoded in one pass (lzw_decoder.c), by the engine's
        # filter only when that declines them.
        [ 'decoding an LZW strip',
          qr/^(?=    s_init_state\(\(stream_state\*\)&state, &s_LZWD_template, ctx->memory\);\n)/m, 'before',
          "    if (xps2pdf_lzw_decode_strip(rp, (size_t)(rl - rp), wp, (size_t)(wl - wp)))\n" .
          "        return gs_okay;\n\n" ],
    ],
);
