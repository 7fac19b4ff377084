# The places where the engine calls the layout concern (see layout.h beside
# this file): the document of the sequence and the pages kept, and the paper
# every page goes on. Read by scripts/insert-engine-hooks.pl: a list of
# FILE => [ [what, pattern, 'before' | 'after' | 'instead', inserted text], ... ].
use strict;
use warnings;

my $include = "#include \"layout/layout.h\"\n";

(
    'xps/xpszip.c' => [
        [ 'hook declarations', qr/^#include "ghostxps\.h"\n/m, 'after', $include ],
        [ 'the documents of the sequence are known',
          qr/^    for \(doc = ctx->first_fixdoc; doc; doc = doc->next\)\n/m, 'before',
          "    code = xps2pdf_choose_document(ctx);\n" .
          "    if (code < 0)\n" .
          "        goto cleanup;\n\n" ],
        [ 'the pages of the input are known',
          qr/^    \/\* If we have a page list, adjust pages now \*\/\n/m, 'before',
          "    code = xps2pdf_choose_pages(ctx);\n" .
          "    if (code < 0)\n" .
          "        goto cleanup;\n\n" ],
    ],
    'xps/xpspage.c' => [
        [ 'hook declarations', qr/^#include "ghostxps\.h"\n/m, 'after', $include ],
        [ 'the media size of a page', qr/^        fv\[1\] = atoi\(height_att\) \/ 96\.0 \* 72\.0;\n/m,
          'after', "        xps2pdf_paper_media(fv);\n" ],
        [ 'the page placed on the paper', qr/^        gs_initmatrix\(pgs\);\n/m, 'after',
          "        code = xps2pdf_paper_place(pgs);\n" .
          "        if (code < 0) {\n" .
          "            xps_free_item(ctx, root);\n" .
          "            return gs_rethrow(code, \"cannot place the page on the paper\");\n" .
          "        }\n" ],
        [ 'the page clipped to its edge',
          qr/^            return gs_rethrow\(code, "cannot clear page"\);\n        \}\n/m, 'after',
          "        code = xps2pdf_paper_clip(pgs, atoi(width_att), atoi(height_att));\n" .
          "        if (code < 0) {\n" .
          "            xps_free_item(ctx, root);\n" .
          "            return gs_rethrow(code, \"cannot clip the page\");\n" .
          "        }\n" ],
    ],
);
