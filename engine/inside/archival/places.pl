# The places where the engine calls the archival concern (see archival.h
# beside this file): each input of a PDF/A call, and each page.
# Read by scripts/insert-engine-hooks.pl: a list of
# FILE => [ [what, pattern, 'before' | 'after' | 'instead', inserted text], ... ].
use strict;
use warnings;

my $include = "#include \"archival/archival.h\"\n";

(
    'xps/xpszip.c' => [
        [ 'hook declarations', qr/^#include "ghostxps\.h"\n/m, 'after', $include ],
        [ 'the pages of an input about to be drawn', qr/^    \/\* If we have a page list, adjust pages now \*\/\n/m,
          'before', "    xps2pdf_archival_input_begin(ctx, filename);\n\n" ],
    ],
    'xps/xpspage.c' => [
        [ 'hook declarations', qr/^#include "ghostxps\.h"\n/m, 'after', $include ],
        [ 'a page about to be drawn', qr/^(?=    \/\* Draw contents \*\/\n)/m, 'before',
          "    xps2pdf_archival_page(ctx);\n" ],
    ],
);
