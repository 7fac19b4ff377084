# The places where the engine's text calls our memos and number printing
# (see text.h beside this file). Read by scripts/insert-engine-hooks.pl: a
# list of FILE => [ [what, pattern, 'before' | 'after' | 'instead', inserted text], ... ].
use strict;
use warnings;

my $include = "#include \"text/text.h\"\n";

(
    # Character-to-glyph lookups are remembered.
    'xps/xpsfont.c' => [
        [ 'hook declarations', qr/^#include "ghostxps\.h"\n/m, 'after', $include ],
        [ 'forgetting a freed font',
          qr/^xps_free_font\(xps_context_t \*ctx, xps_font_t \*font\)\n\{\n    if \(font == NULL\)\n        return;\n/m,
          'after', "    xps2pdf_forget_font(font, font->font);\n" ],
        [ 'finding font tables through the memo',
          qr/^(?=\/\*\n \* Get the windows truetype font file name - position 4 in the name table\.\n)/m,
          'before',
          "#define xps_find_sfnt_table(font, name, lengthp) \\\n" .
          "    xps2pdf_cached_sfnt_table((font), (name), (lengthp), xps_find_sfnt_table)\n" ],
        [ 'looking glyphs up through the memo',
          qr/^int\nxps_encode_font_char\(xps_font_t \*font, int code\)\n/m,
          'before',
          "#define xps_encode_font_char_imp(font, code) \\\n" .
          "    xps2pdf_cached_glyph((font), (code), xps_encode_font_char_imp)\n" ],
    ],
    # The writer finds character codes for glyphs through a memo.
    'devices/vector/gdevpdte.c' => [
        [ 'hook declarations', qr/^#include "gdevpdfx\.h"\n/m, 'after', $include ],
        [ 'finding the code of a glyph',
          qr/^    \*char_code_length = 1;\n    if \(\*char_code_length > buf_size\)\n        return_error\(gs_error_rangecheck\);[^\n]*\n(?=    for \(c = 0; c < 255; c\+\+\) \{\n)/m,
          'after',
          "    if (xps2pdf_encode_glyph(bfont, glyph0, buf))\n" .
          "        return 0;\n" .
          "    return_error(gs_error_rangecheck); /* the memo holds every code, 0 to 254 */\n" ],
        [ 'the extent of a text whose advances come with it',
          qr/^(?=    for \(i = 0; i < pstr->size; \+\+i\) \{\n        byte c = pstr->data\[i\];\n        gs_rect bbox;\n        gs_point wanted, tpt;\n)/m,
          'before',
          "    if (!(info_flags & GLYPH_INFO_BBOX) && (pte->text.operation & TEXT_REPLACE_WIDTHS) &&\n" .
          "        font->FontType == ft_TrueType) {\n" .
          "        const gs_point corners[4] = {p0, p1, p2, p3};\n\n" .
          "        return xps2pdf_estimate_text_extent(pte, font, pstr, info_flags, xy_index, corners,\n" .
          "                                            text_bbox, pdpt);\n" .
          "    }\n" ],
        [ 'widths for the extent of the text through the memo',
          qr/^(?=        memset\(&info, 0x00, sizeof\(gs_glyph_info_t\)\);\n        code = font->procs\.glyph_info\(\(gs_font \*\)font, glyph, NULL,\n\s*info_flags,\n\s*&info\);\n)/m,
          'before',
          "        if (!xps2pdf_recall_glyph_info((gs_font *)font, glyph, info_flags, &info, &code)) {\n" ],
        [ 'widths for the extent of the text kept',
          qr/^        memset\(&info, 0x00, sizeof\(gs_glyph_info_t\)\);\n        code = font->procs\.glyph_info\(\(gs_font \*\)font, glyph, NULL,\n\s*info_flags,\n\s*&info\);\n/m,
          'after',
          "            xps2pdf_remember_glyph_info((gs_font *)font, glyph, info_flags, &info, code);\n" .
          "        }\n" ],
    ],
    # The runs of XPS text through a loop of their own (see the comment of
    # the inserted function).
    'devices/vector/gdevpdte.c' => [
        [ "the writer's helpers for the loop of XPS text runs",
          qr/^(?=\/\*\n \* Emulate TEXT_ADD_TO_ALL_WIDTHS and\/or TEXT_ADD_TO_SPACE_WIDTH,\n)/m, 'before',
          "int xps2pdf_writer_encode_element(gx_device_pdf *pdev, gs_font *font,\n" .
          "                                  pdf_font_resource_t *pdfont, uint64_t ch, const uint64_t *gdata)\n" .
          "{\n    return pdf_encode_string_element(pdev, font, pdfont, ch, gdata);\n}\n\n" .
          "int xps2pdf_writer_char_widths(gx_device_pdf *pdev, pdf_font_resource_t *pdfont, int ch,\n" .
          "                               gs_font_base *font, pdf_glyph_widths_t *pwidths)\n" .
          "{\n    return pdf_char_widths(pdev, pdfont, ch, font, pwidths);\n}\n\n" .
          "void xps2pdf_writer_widths_to_text_space(pdf_glyph_widths_t *pwidths)\n" .
          "{\n    pdf_char_widths_to_uts(NULL, pwidths);\n}\n\n" ],
        [ 'taking the loop for runs of XPS text',
          qr/^    total\.x = total\.y = 0;\t\/\* user space \*\/\n/m, 'after',
          "    if (!composite && xps2pdf_modify_width_plain(pte, font, ppts, pstr, gdata, &start, pdpt, &code))\n" .
          "        return code;\n" ],
    ],
    # Memos of the PDF writer's font checks (font_copy_memos.c).
    'devices/gxfcopy.c' => [
        [ 'hook declarations', qr/^#include "gxfcopy\.h"\n/m, 'after', $include ],
        [ 'glyph names through the memo',
          qr/^(?=\/\*\n \* Add glyph data to the glyph table\.)/m, 'before',
          "static int\n" .
          "xps2pdf_named_glyph_slot(gs_copied_font_data_t *cfdata, gs_glyph glyph,\n" .
          "                         gs_copied_glyph_t **pslot)\n" .
          "{\n" .
          "    long slot;\n" .
          "    int code;\n\n" .
          "    if (cfdata->names == NULL)\n" .
          "        return named_glyph_slot_linear(cfdata, glyph, pslot);\n" .
          "    if (xps2pdf_recall_glyph_slot(cfdata->names, glyph, &slot)) {\n" .
          "        if (slot < 0)\n" .
          "            return_error(gs_error_rangecheck);\n" .
          "        *pslot = &cfdata->glyphs[slot];\n" .
          "        return 0;\n" .
          "    }\n" .
          "    code = named_glyph_slot_linear(cfdata, glyph, pslot);\n" .
          "    if (code == 0)\n" .
          "        xps2pdf_remember_glyph_slot(cfdata->names, glyph, (long)(*pslot - cfdata->glyphs));\n" .
          "    else if (code == gs_error_rangecheck)\n" .
          "        xps2pdf_remember_glyph_slot(cfdata->names, glyph, -1);\n" .
          "    return code;\n" .
          "}\n" .
          "#define named_glyph_slot_linear xps2pdf_named_glyph_slot\n\n" ],
        [ 'a glyph name changes', qr/^(?=    pcgn->glyph = glyph;\n    pcgn->str = str;\n)/m, 'before',
          "    xps2pdf_glyph_names_changed();\n" ],
        [ 'a descendant font copy is freed',
          qr/(?<=            gs_free_object\(mem, cfdata->Encoding, "gs_free_copied_font\(Encoding\)"\);\n)(?=        gs_free_object\(mem, cfdata->names, "gs_free_copied_font\(names\)"\);\n)/,
          'before', "        xps2pdf_forget_font_answers();\n" ],
        [ 'a font copy is freed',
          qr/(?<=        gs_free_object\(mem, cfdata->glyphs, "gs_free_copied_font\(glyphs\)"\);\n)(?=        gs_free_object\(mem, cfdata->names, "gs_free_copied_font\(names\)"\);\n)/,
          'before', "        xps2pdf_forget_font_answers();\n" ],
        [ 'a glyph already found the same',
          qr/^        int code0, code1, code2, code;\n\n/m, 'after',
          "        if (xps2pdf_same_glyph_known(cfont, ofont, glyph))\n" .
          "            continue;\n" ],
        [ 'a glyph found the same',
          qr/^(?=    \}\n    return 1;\n\}\n\n\/\* -+ Individual FontTypes -+ \*\/\n)/m, 'before',
          "        xps2pdf_remember_same_glyph(cfont, ofont, glyph);\n" ],
        [ 'hinting compared through the memo',
          qr/^(?=static int\nsame_cid2_hinting\(const gs_font_cid2 \*cfont, const gs_font_cid2 \*ofont\)\n)/m,
          'before',
          "#define same_type42_hinting(font0, font1) \\\n" .
          "    xps2pdf_same_hinting((font0), (font1), same_type42_hinting)\n\n" ],
    ],
    'devices/vector/gdevpdf.c' => [
        [ 'hook declarations', qr/^#include "gdevpdfx\.h"\n/m, 'after', $include ],
        [ 'the fonts of a PDF are freed', qr/^    dev->is_open = false;\n/m, 'after',
          "    xps2pdf_forget_font_answers();\n" ],
    ],
    # Numbers in the PDF (pdf_numbers.c), printed straight into the stream's
    # buffer when it has room for the longest.
    'base/spprint.c' => [
        [ 'hook declarations', qr/^#include "spprint\.h"\n/m, 'after', $include ],
        [ 'printing a number', qr/^(?=    gs_snprintf\(str, sizeof\(str\), "%f", 1\.5\);\n)/m, 'before',
          "    if (s->cursor.w.limit - s->cursor.w.ptr > (long)sizeof(str)) {\n" .
          "        s->cursor.w.ptr += xps2pdf_format_number((char *)s->cursor.w.ptr + 1, sizeof(str), v);\n" .
          "        return pprintf_scan(s, fp + 2);\n" .
          "    }\n" .
          "    if (xps2pdf_format_number(str, sizeof(str), v)) {\n" .
          "        pputs_short(s, str);\n" .
          "        return pprintf_scan(s, fp + 2);\n" .
          "    }\n" ],
    ],
    # Glyphs that no code of their font reaches are placed by their standard
    # names: the name of each glyph and its code in an encoding through memos.
    # A run of glyphs without standard names whose codes the font resource
    # already holds takes them without the writer's search (text_runs.c);
    # the names of the glyphs after the first without one are never used.
    'devices/vector/gdevpdtt.c' => [
        [ 'hook declarations', qr/^#include "gzpath\.h"\n/m, 'after', $include ],
        [ 'decoding standard names through the memo',
          qr/^(?=\/\* Build the glyph set of the glyphshow text, and re_encode the text\. \*\/\n)/m, 'before',
          "#define gs_c_decode(glyph, ei) xps2pdf_cached_decode((glyph), (ei), gs_c_decode)\n\n" ],
        [ 'standard names through the memo',
          qr/^        int code = font->procs\.glyph_name\(font, gdata\[i\], &gname\);\n\n        if \(code < 0\)\n            return code;\n        gid\[i\] = gs_c_name_glyph\(gname\.data, gname\.size\);\n/m,
          'instead',
          "        int code = xps2pdf_standard_glyph(font, gdata[i], &gid[i]);\n\n" .
          "        if (code < 0)\n" .
          "            return code;\n" ],
        [ 'no more names asked for once a glyph has none',
          qr/^            gid\[i\] = gdata\[i\];\n            unknown = true;\n/m, 'after',
          "            break; /* the run is then encoded by its glyphs alone */\n" ],
        [ 'runs whose glyphs all have their codes',
          qr/^do_unknown:\n    if \(unknown\) \{\n        int last_reserved_char = -1;\n[^\n]*\n/m, 'after',
          "        if (xps2pdf_encode_known_glyphs(pdfont, cgp, pstr, gdata))\n" .
          "            return 0;\n" ],
        [ 'the name no longer asked for here',
          qr/^    gs_const_string gname;\n(?=    gs_glyph \*gid = \(gs_glyph \*\)pstr->data;)/m, 'instead', "" ],
    ],
    # A text array's adjustments rounded (xps2pdf_text_adjustment), the
    # remainder carried into the position the next adjustment starts from;
    # the array written in one go (text_runs.c).
    'devices/vector/gdevpdts.c' => [
        [ 'hook declarations', qr/^#include "gdevpdts\.h"\n/m, 'after', $include ],
        [ 'a text array written in one go',
          qr/^(?=    if \(pts->buffer\.count_moves > 0\) \{\n        int i, cur = 0;\n)/m, 'before',
          "    if (pts->buffer.count_moves > 0 && xps2pdf_write_text_array(pdev))\n" .
          "        ; /* written */\n" .
          "    else\n" ],
        [ 'the remainder of a rounded adjustment',
          qr/^add_text_delta_move\(gx_device_pdf \*pdev, const gs_matrix \*pmat\)\n\{\n    pdf_text_state_t \*const pts = pdev->text->text_state;\n/m,
          'after', "    double remainder = 0; /* text space, in the writing direction */\n" ],
        [ 'the adjustment as written',
          qr/^        double dw, dnotw, tdw;\n/m, 'after', "        double written;\n" ],
        [ 'rounding the adjustment',
          qr/^        tdw = dw \* -1000\.0 \/ pts->in\.size;\n/m, 'after',
          "        written = xps2pdf_text_adjustment(tdw, pts->in.size *\n" .
          "                      (pts->wmode ? sqrt(pmat->yx * pmat->yx + pmat->yy * pmat->yy)\n" .
          "                                   : sqrt(pmat->xx * pmat->xx + pmat->xy * pmat->xy)));\n" .
          "        remainder = (tdw - written) * -pts->in.size / 1000.0;\n" ],
        [ 'writing the rounded adjustment',
          qr/^                code = append_text_move\(pdev, pts, tdw\);\n/m, 'instead',
          "                code = append_text_move(pdev, pts, written);\n" ],
        [ 'carrying the remainder',
          qr/^ finish:\n    pts->in\.matrix = \*pmat;\n/m, 'after',
          "    if (remainder != 0) {\n" .
          "        gs_point shift;\n\n" .
          "        if (pts->wmode)\n" .
          "            gs_distance_transform(0, remainder, pmat, &shift);\n" .
          "        else\n" .
          "            gs_distance_transform(remainder, 0, pmat, &shift);\n" .
          "        pts->in.matrix.tx -= shift.x;\n" .
          "        pts->in.matrix.ty -= shift.y;\n" .
          "    }\n" ],
    ],
    # The interpreter's glyph names find the font's tables through the memo.
    'xps/xpsttf.c' => [
        [ 'hook declarations', qr/^#include "ghostxps\.h"\n/m, 'after', $include ],
        [ 'finding font tables through the memo',
          qr/^(?=static int\nxps_true_callback_glyph_name\()/m, 'before',
          "#define xps_find_sfnt_table(font, name, lengthp) \\\n" .
          "    xps2pdf_cached_sfnt_table((font), (name), (lengthp), xps_find_sfnt_table)\n\n" ],
        [ 'glyph names through the memo',
          qr/^(?=static int\nxps_true_callback_build_char\()/m, 'before',
          "static int\n" .
          "xps2pdf_true_glyph_name(gs_font *pfont, gs_glyph glyph, gs_const_string *pstr)\n" .
          "{\n" .
          "    return xps2pdf_cached_glyph_name(pfont, glyph, pstr, xps_true_callback_glyph_name);\n" .
          "}\n" .
          "#define xps_true_callback_glyph_name xps2pdf_true_glyph_name\n\n" ],
    ],
    # Glyph metrics through the memo; a glyph whose tables cannot be read
    # leaves the metrics as they were, so it is measured every time.
    'xps/xpsglyphs.c' => [
        [ 'hook declarations', qr/^#include "ghostxps\.h"\n/m, 'after', $include ],
        # The writer gives the glyphs of a run without glyph names codes of
        # one simple font, 256 at most, and fails a run of more different
        # glyphs than that; the interpreter hands over a line in runs of no
        # more glyphs than one such font holds.
        [ 'runs of text no longer than a simple font holds',
          qr/^#define XPS_TEXT_BUFFER_SIZE 300\n/m, 'instead',
          "#define XPS_TEXT_BUFFER_SIZE 255\n" ],
        # A glyph whose advance comes with it in Indices (as a number, in
        # horizontal writing from left to right) is measured only for the
        # metrics the next glyph starts from if that one's tables cannot be
        # read (which leaves them as they were): the advance measured would
        # be replaced at once.
        [ 'a glyph not measured yet',
          qr/^    xps_glyph_metrics_t mtx;\n/m, 'after',
          "    int unmeasured = 0, unmeasured_glyph = 0; /* the last glyph, where it was not measured */\n" ],
        [ 'measuring a glyph whose advance comes with it only when needed',
          qr/^            xps_measure_font_glyph\(ctx, font, glyph_index, &mtx\);\n/m, 'instead',
          "            if (!is_sideways && !(bidi_level & 1) && is && is[0] == ',' &&\n" .
          "                is[1] >= '0' && is[1] <= '9')\n" .
          "            {\n" .
          "                unmeasured = 1;\n" .
          "                unmeasured_glyph = glyph_index;\n" .
          "            } else {\n" .
          "                if (unmeasured)\n" .
          "                    xps_measure_font_glyph(ctx, font, unmeasured_glyph, &mtx);\n" .
          "                unmeasured = 0;\n" .
          "                xps_measure_font_glyph(ctx, font, glyph_index, &mtx);\n" .
          "            }\n" ],
        [ 'measuring glyphs through the memo',
          qr/^(?=\/\*\n \* Parse unicode and indices strings and encode glyphs\.\n)/m, 'before',
          "static void\n" .
          "xps2pdf_measure_glyph(xps_context_t *ctx, xps_font_t *font, int gid, xps_glyph_metrics_t *mtx)\n" .
          "{\n" .
          "    float metrics[3];\n" .
          "    xps_glyph_metrics_t before = *mtx;\n" .
          "    union { float value; unsigned int bits; } unmeasured, after;\n\n" .
          "    if (xps2pdf_recall_glyph_metrics(font, gid, metrics)) {\n" .
          "        mtx->hadv = metrics[0];\n" .
          "        mtx->vadv = metrics[1];\n" .
          "        mtx->vorg = metrics[2];\n" .
          "        return;\n" .
          "    }\n" .
          "    unmeasured.bits = 0x7fe5a5a5u; /* a NaN no arithmetic makes */\n" .
          "    mtx->hadv = unmeasured.value;\n" .
          "    xps_measure_font_glyph(ctx, font, gid, mtx);\n" .
          "    after.value = mtx->hadv;\n" .
          "    if (after.bits == unmeasured.bits) {\n" .
          "        *mtx = before;\n" .
          "        return;\n" .
          "    }\n" .
          "    metrics[0] = mtx->hadv;\n" .
          "    metrics[1] = mtx->vadv;\n" .
          "    metrics[2] = mtx->vorg;\n" .
          "    xps2pdf_remember_glyph_metrics(font, gid, metrics);\n" .
          "}\n" .
          "#define xps_measure_font_glyph xps2pdf_measure_glyph\n\n" ],
    ],
);
