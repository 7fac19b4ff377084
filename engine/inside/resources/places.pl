# The places where the engine reads remote resource dictionaries through the
# memo of this concern (see resources.h beside this file). Read by
# scripts/insert-engine-hooks.pl: a list of
# FILE => [ [what, pattern, 'before' | 'after' | 'instead', inserted text], ... ].
use strict;
use warnings;

my $include = "#include \"resources/resources.h\"\n";

(
    # A use of a kept dictionary is marked, so that freeing it frees its
    # head alone.
    'xps/ghostxps.h' => [
        [ 'the mark of a dictionary use',
          qr/^    xps_resource_t \*parent; \/\* up to the previous dict in the stack \*\/\n/m, 'after',
          "    int xps2pdf_use; /* a head of a kept remote dictionary (resources.h) */\n" ],
    ],
    'xps/xpsresource.c' => [
        [ 'hook declarations', qr/^#include "ghostxps\.h"\n/m, 'after', $include ],
        [ 'a remote dictionary read before',
          qr/^    xps_absolute_path\(part_name, base_uri, source_att, sizeof part_name\);\n/m, 'after',
          "    if (xps2pdf_recall_dictionary(ctx, part_name, dictp))\n" .
          "        return gs_okay;\n" ],
        [ 'a remote dictionary read', qr/^    \*dictp = dict;\n    return gs_okay;\n\}\n/m, 'before',
          "    xps2pdf_keep_dictionary(ctx, part_name, &dict);\n" ],
        [ 'a new entry', qr/^            entry->parent = NULL;\n/m, 'after',
          "            entry->xps2pdf_use = 0;\n" ],
        [ 'freeing a dictionary', qr/^        next = dict->next;\n/m, 'before',
          "        if (xps2pdf_free_dictionary_use(ctx, dict))\n" .
          "            break;\n" ],
    ],
    'xps/xpsanalyze.c' => [
        [ 'hook declarations', qr/^#include "ghostxps\.h"\n/m, 'after', $include ],
        [ 'the transparency of a remote dictionary known before',
          qr/^    xps_absolute_path\(part_name, base_uri, source_att, sizeof part_name\);\n/m, 'after',
          "    has_transparency = xps2pdf_known_transparency(ctx, part_name);\n" .
          "    if (has_transparency >= 0)\n" .
          "        return has_transparency;\n" ],
        [ 'the transparency of a remote dictionary',
          qr/^    has_transparency = xps_resource_dictionary_has_transparency\(ctx, part_uri, xml\);\n/m,
          'after', "    xps2pdf_note_transparency(ctx, part_name, has_transparency);\n" ],
    ],
    # What an earlier input kept is let go as the next input starts, too, so
    # that no input of a merge finds another package's dictionary.
    'xps/xpszip.c' => [
        [ 'hook declarations', qr/^#include "ghostxps\.h"\n/m, 'after', $include ],
        [ 'dictionaries of an earlier input', qr/^    \/\* If we have a page list, adjust pages now \*\/\n/m,
          'before', "    xps2pdf_forget_dictionaries(ctx);\n\n" ],
    ],
    'xps/xpstop.c' => [
        [ 'hook declarations', qr/^#include "ghostxps\.h"\n/m, 'after', $include ],
        [ 'the end of an input', qr/^    \/\* TODO: free resources too \*\/\n/m, 'before',
          "    xps2pdf_forget_dictionaries(ctx);\n" ],
    ],
);
