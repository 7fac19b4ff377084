# The places where the engine calls the structure concern (see structure.h
# beside this file): the document's outline, links and named places, and its
# core properties. Read by scripts/insert-engine-hooks.pl: a list of
# FILE => [ [what, pattern, 'before' | 'after' | 'instead', inserted text], ... ].
use strict;
use warnings;

my $include = "#include \"structure/structure.h\"\n";

(
    'xps/xpsdoc.c' => [
        [ 'hook declarations', qr/^#include "ghostxps\.h"\n/m, 'after', $include ],
        [ 'the link targets of the document',
          qr/^    if \(!strcmp\(name, "PageContent"\)\)\n/m, 'before',
          "    xps2pdf_structure_metadata(ctx, name, atts);\n\n" ],
    ],
    'xps/xpszip.c' => [
        [ 'hook declarations', qr/^#include "ghostxps\.h"\n/m, 'after', $include ],
        [ 'the structure of an input', qr/^    \/\* If we have a page list, adjust pages now \*\/\n/m, 'before',
          "    xps2pdf_structure_begin(ctx);\n\n" ],
        # As an input ends, its structure is written.
        [ 'the end of an input', qr/^        xps_fclose\(ctx->file\);\n(?=    return code;\n\}\n)/m, 'after',
          "    xps2pdf_structure_end(ctx);\n" ],
    ],
    'xps/xpspage.c' => [
        [ 'hook declarations', qr/^#include "ghostxps\.h"\n/m, 'after', $include ],
        [ 'a page starts', qr/^    \/\* save the state with the original device before we push \*\/\n/m, 'before',
          "    xps2pdf_structure_page_begin(ctx, root);\n\n" ],
        [ 'a page was shown', qr/^    \/\* restore the original device, discarding the pdf14 compositor \*\/\n/m, 'before',
          "    xps2pdf_structure_page_end();\n\n" ],
    ],
    'xps/xpscommon.c' => [
        [ 'hook declarations', qr/^#include "ghostxps\.h"\n/m, 'after', $include ],
        [ 'elements with a link or a name',
          qr/^    if \(!strcmp\(xps_tag\(node\), "Path"\)\)\n(?=        return xps_parse_path\(ctx, base_uri, dict, node\);\n)/m,
          'before',
          "    if (xps2pdf_structure_marks(node))\n" .
          "        return xps2pdf_parse_marked_element(ctx, base_uri, dict, node);\n" ],
    ],
    'xps/xpsglyphs.c' => [
        [ 'hook declarations', qr/^#include "ghostxps\.h"\n/m, 'after', $include ],
        [ 'the extent of a run of glyphs',
          qr/^    if \(buf\.count > 0\)\n    \{\n(?=        code = xps_flush_text_buffer\(ctx, font, &buf, is_charpath\);\n)/m,
          'before', "    xps2pdf_note_glyph_run(ctx, originx, originy, x, size);\n\n" ],
    ],
    # Links of paths are made with those of every other element.
    'xps/xpspath.c' => [
        [ 'links made elsewhere', qr/^    navigate_uri_att = xps_att\(root, "FixedPage\.NavigateUri"\);\n/m, 'after',
          "    navigate_uri_att = NULL;\n" ],
    ],
    # An outline entry without a destination was given one to the page after
    # the current one; one that the caller says has no target gets none.
    'devices/vector/gdevpdfm.c' => [
        [ 'hook declarations', qr/^#include "gdevpdfx\.h"\n/m, 'after', $include ],
        [ 'an outline entry without a target',
          qr/^    \} else if \(for_outline && !Action\) \{\n(?=        \/\* Make an implicit destination\. \*\/\n)/m,
          'instead', "    } else if (for_outline && !Action && !xps2pdf_outline_entry_without_target()) {\n" ],
    ],
);
