# The places where the engine opens the package and makes its scratch
# files, and the PDF writer opens and removes its temporary files (see
# files.h beside this file). Read by scripts/insert-engine-hooks.pl: a
# list of FILE => [ [what, pattern, 'before' | 'after' | 'instead', inserted text], ... ].
use strict;
use warnings;

my $include = "#include \"files/files.h\"\n";

(
    # Every scratch file of the engine is made here. The engine's build
    # tools are made from this file too, without our code.
    'base/gp_unifs.c' => [
        [ 'hook declarations', qr/^#include "gpmisc\.h"\n/m, 'after',
          "#ifdef XPS2PDF_INSIDE_ENGINE\n" .
          $include .
          "#else\n" .
          "#define xps2pdf_scratch_file_coming() ((void)0)\n" .
          "#endif\n" ],
        [ 'a scratch file about to be made',
          qr/^(?=    if \(gp_file_name_is_absolute\(prefix, prefix_length\)\)\n        \*fname = 0;\n    else if \(gp_gettmpdir\(fname, &len\) != 0\)\n)/m,
          'before', "    xps2pdf_scratch_file_coming();\n" ],
    ],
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
