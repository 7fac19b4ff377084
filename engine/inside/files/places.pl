# The places where the engine opens the package and the PDF writer opens
# and removes its temporary files (see files.h beside this file). Read by scripts/insert-engine-hooks.pl: a
# list of FILE => [ [what, pattern, 'before' | 'after' | 'instead', inserted text], ... ].
use strict;
use warnings;

my $include = "#include \"files/files.h\"\n";

(
    'xps/xpszip.c' => [
        [ 'hook declarations', qr/^#include "ghostxps\.h"\n/m, 'after', $include ],
        [ 'opening the package', qr/^    ctx->file = xps_fopen\(ctx->memory, filename, "rb"\);\n/m, 'instead',
          "    ctx->file = xps2pdf_open_package(ctx->memory, filename, \"rb\");\n" ],
    ],
    'devices/vector/gdevpdf.c' => [
        [ 'hook declarations', qr/^#include "gdevpdfx\.h"\n/m, 'after', $include ],
        [ 'opening a temporary file',
          qr/^    ptf->file =\tgp_open_scratch_file\(pdev->memory,\n(?=                                     gp_scratch_file_name_prefix,\n                                     ptf->file_name,\n                                     fmode\);\n)/m,
          'instead', "    ptf->file = xps2pdf_open_writer_scratch(pdev->memory,\n" ],
        # A file kept in memory has no name to remove.
        [ 'removing a temporary file',
          qr/^        gp_unlink\(pdev->memory, ptf->file_name\);\n/m, 'instead',
          "        if (ptf->file_name[0] != 0)\n" .
          "            gp_unlink(pdev->memory, ptf->file_name);\n" ],
    ],
);
