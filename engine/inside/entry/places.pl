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
    # Why the interpreter gave up on a document: every throw passes through
    # one function, which keeps the chain's cause (and formats the message
    # even where the engine prints none); the places that know more give the
    # cause before they throw, and the places that give up on a part or on
    # the package name it.
    'base/gsmisc.c' => [
        [ 'hook declarations', qr/^#include "gserrors\.h"\n/m, 'after',
          "#ifdef XPS2PDF_INSIDE_ENGINE\n" .
          $include .
          "#else\n" .
          "#define xps2pdf_note_throw(op, message) ((void)0)\n" .
          "#endif\n" ],
        [ 'a throw formatted before the engine decides to print it',
          qr/^    if \(mem == NULL\)\n        return code;\n\n    va_start\(ap, fmt\);\n    count = vsnprintf\(msg, sizeof\(msg\), fmt, ap\);\n    msg\[sizeof\(msg\) - 1\] = 0;\n    va_end\(ap\);\n/m,
          'instead',
          "    va_start(ap, fmt);\n" .
          "    count = vsnprintf(msg, sizeof(msg), fmt, ap);\n" .
          "    msg[sizeof(msg) - 1] = 0;\n" .
          "    va_end(ap);\n" .
          "    xps2pdf_note_throw(op, msg);\n" .
          "    if (mem == NULL)\n" .
          "        return code;\n" ],
    ],
    'xps/xpsxml.c' => [
        [ 'hook declarations', qr/^#include "ghostxps\.h"\n/m, 'after', $include ],
        [ 'markup that cannot be parsed',
          qr/^(?=        XML_ParserFree\(xp\);\n        gs_throw1\(-1, "parser error: %s", parser\.error\);\n)/m,
          'before',
          "        xps2pdf_note_xml_error(NULL, parser.error != NULL ? parser.error :\n" .
          "                               XML_ErrorString(XML_GetErrorCode(xp)),\n" .
          "                               (long)XML_GetCurrentLineNumber(xp),\n" .
          "                               (long)XML_GetCurrentColumnNumber(xp) + 1);\n" ],
    ],
    'xps/xpsdoc.c' => [
        [ 'hook declarations', qr/^#include "ghostxps\.h"\n/m, 'after', $include ],
        [ 'metadata markup that cannot be parsed',
          qr/^(?=    XML_ParserFree\(xp\);\n\n    ctx->base_uri = NULL;\n)/m, 'before',
          "    if (code == 0)\n" .
          "        xps2pdf_note_xml_error(part->name, XML_ErrorString(XML_GetErrorCode(xp)),\n" .
          "                               (long)XML_GetCurrentLineNumber(xp),\n" .
          "                               (long)XML_GetCurrentColumnNumber(xp) + 1);\n" ],
    ],
    'xps/xpszip.c' => [
        [ 'hook declarations', qr/^#include "ghostxps\.h"\n/m, 'after', $include ],
        [ 'a part read', qr/^xps_read_part\(xps_context_t \*ctx, const char \*partname\)\n\{\n/m, 'after',
          "    xps2pdf_note_part_read(partname);\n" ],
        [ 'a part not in the package',
          qr/^(?=        gs_throw1\(-1, "cannot find all pieces for part '%s'", partname\);\n)/m, 'before',
          "        xps2pdf_note_part_missing(partname);\n" ],
        [ 'a package whose directory cannot be read',
          qr/^            code = gs_rethrow\(code, "cannot read zip central directory"\);\n/m, 'after',
          "            {\n" .
          "                unsigned char start[4];\n" .
          "                int got = xps_fseek(ctx->file, 0, 0) == 0 ?\n" .
          "                          (int)xps_fread(start, 1, sizeof start, ctx->file) : -1;\n\n" .
          "                xps2pdf_package_unreadable(start, got);\n" .
          "            }\n" ],
        [ 'the root relationships given up',
          qr/^        code = gs_rethrow\(code, "cannot process root relationship part"\);\n/m, 'after',
          "        xps2pdf_part_failed(\"Relationship\", \"/_rels/.rels\");\n" ],
        [ 'no sequence',
          qr/^        code = gs_rethrow\(-1, "cannot find fixed document sequence start part"\);\n/m, 'after',
          "        xps2pdf_no_sequence();\n" ],
        [ 'the sequence given up',
          qr/^        code = gs_rethrow\(code, "cannot process FixedDocumentSequence part"\);\n/m, 'after',
          "        xps2pdf_part_failed(\"FixedDocumentSequence\", ctx->start_part);\n" ],
        [ 'a document given up',
          qr/^            code = gs_rethrow\(code, "cannot process FixedDocument part"\);\n/m, 'after',
          "            xps2pdf_part_failed(\"FixedDocument\", doc->name);\n" ],
        [ 'a page given up',
          qr/^            code = gs_rethrow\(code, "cannot process FixedPage part"\);\n/m, 'after',
          "            xps2pdf_part_failed(\"FixedPage\", page->name);\n" ],
    ],
    'devices/vector/gdevpdf.c' => [
        [ 'hook declarations', qr/^#include "gdevpdfx\.h"\n/m, 'after', $include ],
        [ 'opening the output', qr/^(?=    if \(pdev->ComputeDocumentDigest\) \{\n)/m, 'before',
          "    xps2pdf_pdf_opening(pdev);\n" ],
        [ 'the document information', qr/^    if \(!pdev->OmitInfoDate\)\n/m, 'before',
          "    xps2pdf_fill_document_info(pdev);\n" ],
        [ 'the count of complete pages', qr/^    if \(pdev->next_page == 0\) \{\n(?=        file_per_page = )/m, 'before',
          "    xps2pdf_note_complete_pages(pdev->next_page);\n" .
          "    xps2pdf_mark_failed_document(pdev);\n" ],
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
