# The places where the engine calls the entry concern (see entry.h beside
# this file): the "-w" switches and the front end's reports, and the PDF
# writer's document information, rotation and count of complete pages.
# Read by scripts/insert-engine-hooks.pl: a list of
# FILE => [ [what, pattern, 'before' | 'after' | 'instead', inserted text], ... ].
use strict;
use warnings;

my $include = "#include \"entry/entry.h\"\n";

(
    'pcl/pl/plmain.c' => [
        [ 'hook declarations', qr/^#include "plmain\.h"\n/m, 'after', $include ],
        [ 'the -w switch', qr/^            case 'c':\n(?=                code = handle_dash_c\(pmi, pal, &collected_commands, &arg\);\n)/m,
          'before',
          "            case 'w':\n" .
          "                code = xps2pdf_take_w_switch(pmi->memory, arg);\n" .
          "                break;\n" ],
        [ 'an input starts', qr/^(?=    if \(is_stdin\) \{\n        code = gs_get_callout_stdin\(&s, mem\);\n)/m,
          'before', "    xps2pdf_note_input(filename);\n\n" ],
        [ 'interpreter error while streaming an input',
          qr/^\s*dmprintf1\(mem,\n\s*"Warning interpreter exited with error code %d\\n",\n/m,
          'before', "            xps2pdf_note_interpreter_error(code);\n" ],
        [ 'interpreter error while running an input file',
          qr/^\s*errprintf\(mem, "Warning interpreter exited with error code %d\\n",\n/m,
          'before', "            xps2pdf_note_interpreter_error(code);\n" ],
        # An input that cannot be opened is named in one plain sentence, and
        # no error prints the usage listing (only a call without arguments).
        [ 'an input that cannot be opened',
          qr/^                if \(code == gs_error_undefinedfilename\)\n(?=                    errprintf\(pmi->memory, "Failed to open file '%s'\\n", arg\);\n)/m,
          'before',
          "                if (code == gs_error_undefinedfilename) {\n" .
          "                    xps2pdf_note_input_unopened();\n" .
          "                    errprintf(pmi->memory, \"Unable to open %s for reading.\\n\", arg);\n" .
          "                    code = gs_error_ioerror;\n" .
          "                }\n" ],
        [ 'no usage listing for an error',
          qr/^            gs_lib_device_list\(\(const gx_device \* const \*\*\)&dev_list,\n\s*NULL\);\n/m, 'after',
          "        if (argc > 1 && code < 0)\n" .
          "            return gs_error_Fatal;\n" ],
    ],
    'devices/vector/gdevpdf.c' => [
        [ 'hook declarations', qr/^#include "gdevpdfx\.h"\n/m, 'after', $include ],
        [ 'opening the output', qr/^(?=    if \(pdev->ComputeDocumentDigest\) \{\n)/m, 'before',
          "    xps2pdf_pdf_opening(pdev);\n" ],
        [ 'the document information', qr/^    if \(!pdev->OmitInfoDate\)\n/m, 'before',
          "    xps2pdf_fill_document_info(pdev);\n" ],
        [ 'the count of complete pages', qr/^    if \(pdev->next_page == 0\) \{\n(?=        file_per_page = )/m, 'before',
          "    xps2pdf_note_complete_pages(pdev->next_page);\n" ],
        [ 'the page rotation', qr/^    pprint\w+\(s, "\/Parent %[^\n]*, pdev->Pages->id\);\n/m, 'before',
          "    xps2pdf_write_page_rotation(s);\n" ],
    ],
    # A write, flush or close of the engine's files that fails (a full disk,
    # a quota, an I/O error) leaves a document that is not whole; the writer
    # itself goes on as if nothing happened. The engine's build tools are
    # made from this file too, without our code.
    'base/gpmisc.c' => [
        [ 'hook declarations', qr/^#include "gpmisc\.h"\n/m, 'after',
          "#ifdef XPS2PDF_INSIDE_ENGINE\n" .
          $include .
          "#else\n" .
          "#define xps2pdf_note_write_failure(error) ((void)0)\n" .
          "#endif\n" ],
        [ 'a file closed', qr/^    return \(file->close\)\(file->file\);\n/m, 'before',
          "    {\n" .
          "        int closed = (file->close)(file->file);\n\n" .
          "        if (closed != 0)\n" .
          "            xps2pdf_note_write_failure(errno);\n" .
          "        return closed;\n" .
          "    }\n" ],
        [ 'a character written', qr/^    return fputc\(c, file->file\);\n/m, 'before',
          "    {\n" .
          "        int put = fputc(c, file->file);\n\n" .
          "        if (put == EOF)\n" .
          "            xps2pdf_note_write_failure(errno);\n" .
          "        return put;\n" .
          "    }\n" ],
        [ 'bytes written', qr/^    return fwrite\(buf, size, count, file->file\);\n/m, 'before',
          "    {\n" .
          "        size_t written = fwrite(buf, size, count, file->file);\n\n" .
          "        if (size > 0 && written < count)\n" .
          "            xps2pdf_note_write_failure(errno);\n" .
          "        return written;\n" .
          "    }\n" ],
        [ 'a file flushed', qr/^    fflush\(file->file\);\n/m, 'before',
          "    if (fflush(file->file) != 0)\n" .
          "        xps2pdf_note_write_failure(errno);\n" ],
    ],
);
