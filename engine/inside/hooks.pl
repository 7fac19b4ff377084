# The places where the engine's own sources call our additions (see
# README.md beside this file). Read by scripts/insert-engine-hooks.pl: a list
# of FILE => [ [what, pattern, 'before' | 'after', inserted text], ... ].
use strict;
use warnings;

my $include = "#include \"engine_hooks.h\"\n";
my $number_checks = "#include \"checked_numbers.h\"\n";

# Buffers of the PDF writer's files, in place of its 512 bytes.
my $large_buffers = "#undef sbuf_size\n#define sbuf_size 65536\n";

# A remote resource dictionary may not name another one; refusing it also
# ends dictionaries that name themselves or each other.
my $chained_dictionary =
    "    if (xps_att(xml, \"Source\") && xps2pdf_refuse_chained_dictionary(part_name))\n" .
    "    {\n" .
    "        xps_free_item(ctx, xml);\n" .
    "        xps_free_part(ctx, part);\n" .
    "        return gs_throw1(-1, \"remote resource dictionary '%s' names another\", part_name);\n" .
    "    }\n\n";

(
    'pcl/pl/plmain.c' => [
        [ 'hook declarations', qr/^#include "plmain\.h"\n/m, 'after', $include ],
        [ 'the -w switch', qr/^            case 'c':\n(?=                code = handle_dash_c\(pmi, pal, &collected_commands, &arg\);\n)/m,
          'before',
          "            case 'w':\n" .
          "                code = xps2pdf_take_w_switch(pmi->memory, arg);\n" .
          "                break;\n" ],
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
          "                    errprintf(pmi->memory, \"Unable to open %s for reading.\\n\", arg);\n" .
          "                    code = gs_error_ioerror;\n" .
          "                }\n" ],
        [ 'no usage listing for an error',
          qr/^            gs_lib_device_list\(\(const gx_device \* const \*\*\)&dev_list,\n\s*NULL\);\n/m, 'after',
          "        if (argc > 1 && code < 0)\n" .
          "            return gs_error_Fatal;\n" ],
    ],
    # The PDF writer ties a soft mask to the graphics state it was made in;
    # the interpreter restores an older state right after making an opacity
    # mask, and the mask was lost from the PDF.
    'xps/xpsopacity.c' => [
        [ 'hook declarations', qr/^#include "ghostxps\.h"\n/m, 'after', $include . $number_checks ],
        [ 'keeping the opacity mask',
          qr/^        gs_end_transparency_mask\(ctx->pgs, TRANSPARENCY_CHANNEL_Opacity\);\n(?=        gs_grestore\(ctx->pgs\);\n        gs_push_transparency_state\(ctx->pgs\);\n)/m,
          'after', "        xps2pdf_keep_soft_mask(ctx->pgs);\n" ],
        [ 'restoring the opacity mask', qr/^        gs_push_transparency_state\(ctx->pgs\);\n/m,
          'before', "        xps2pdf_restore_soft_mask(ctx->pgs);\n" ],
    ],
    # JPEG images go into the PDF as their JPEG data.
    'xps/xpsimage.c' => [
        [ 'hook declarations', qr/^#include "ghostxps\.h"\n/m, 'after', $include ],
        [ 'forgetting the last JPEG',
          qr/^    if \(len < 8\)\n(?=        return gs_throw\(-1, "unknown image file format"\);\n)/m,
          'before', "    xps2pdf_forget_jpeg();\n" ],
        [ 'remembering a decoded JPEG',
          qr/^            return gs_rethrow\(error, "could not decode jpeg image"\);\n/m,
          'after', "        xps2pdf_remember_jpeg(image, buf, len);\n" ],
        [ 'before an image starts',
          qr/^    if \(\(code = gs_image_init\(penum, &gsimage, false, false, ctx->pgs\)\) < 0\)\n/m,
          'before', "    xps2pdf_jpeg_before_image(ctx->pgs, image, alpha);\n" ],
        [ 'once an image has started',
          qr/^    if \(\(code = gs_image_next\(penum, samples, count, &used\)\) < 0\)\n/m,
          'before', "    xps2pdf_jpeg_send(ctx->pgs);\n" ],
        [ 'before an image closes',
          qr/^    gs_image_cleanup_and_free_enum\(penum, ctx->pgs\);\n/m,
          'before', "    xps2pdf_jpeg_after_image(ctx->pgs);\n" ],
    ],
    # The blocks of the built-in files are inflated by libdeflate, by zlib
    # only if that fails.
    'base/gsiorom.c' => [
        [ 'hook declarations', qr/^#include "gsiorom\.h"\n/m, 'after', $include ],
        [ 'inflating a block', qr/^(?=        code = uncompress \(dest, &buflen, block_data, block_length\);\n)/m,
          'before',
          "        if (xps2pdf_uncompress(dest, &buflen, block_data, block_length))\n" .
          "            code = Z_OK;\n" .
          "        else\n" ],
    ],
    # Flate compression is done by our libdeflate encoder.
    'base/szlibe.c' => [
        [ 'hook declarations', qr/^#include "szlibxx\.h"\n/m, 'after', $include ],
        [ 'starting a stream',
          qr/^    int code = s_zlib_alloc_dynamic_state\(ss\);\n\n    if \(code < 0\)\n        return ERRC;[^\n]*\n/m,
          'after',
          "    if (xps2pdf_flate_begin(st, ss->level, ss->no_wrapper, &ss->dynamic->zstate))\n" .
          "        return 0;\n" ],
        [ 'restarting a stream', qr/^    if \(deflateReset\(&ss->dynamic->zstate\) != Z_OK\)\n/m, 'before',
          "    if (xps2pdf_flate_reset(st))\n" .
          "        return 0;\n" ],
        [ 'processing data',
          qr/^    \/\* Detect no input or full output so that we don't get \*\/\n(?=    \/\* a Z_BUF_ERROR return\. \*\/\n    if \(pw->ptr == pw->limit\)\n)/m,
          'before',
          "    if (xps2pdf_flate_owns(st))\n" .
          "        return xps2pdf_flate_process(st, pr, pw, last);\n" ],
        [ 'ending a stream', qr/^    deflateEnd\(&ss->dynamic->zstate\);\n/m, 'before',
          "    xps2pdf_flate_end(st);\n" ],
    ],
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
          "        return 0;\n" ],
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
    # Limits on hostile documents (hostile_input.c).
    'xps/xpsxml.c' => [
        [ 'hook declarations', qr/^#include "ghostxps\.h"\n/m, 'after', $include ],
        [ 'the depth of the markup', qr/^    char \*base; \/\* base of relative URIs \*\/\n/m, 'after',
          "    int xps2pdf_depth; /* elements open */\n" ],
        [ 'starting at the top', qr/^    parser\.error = NULL;\n/m, 'after',
          "    parser.xps2pdf_depth = 0;\n" ],
        [ 'opening an element', qr/^    \/\* check namespace \*\/\n/m, 'before',
          "    if (xps2pdf_markup_too_deep(++parser->xps2pdf_depth))\n" .
          "    {\n" .
          "        parser->error = \"elements nested too deeply\";\n" .
          "        return;\n" .
          "    }\n\n" ],
        [ 'closing an element', qr/^    if \(parser->head\)\n        parser->head = parser->head->up;\n/m,
          'before', "    parser->xps2pdf_depth--;\n" ],
    ],
    'xps/xpscommon.c' => [
        [ 'checked numbers', qr/^#include "ghostxps\.h"\n/m, 'after', $number_checks ],
        [ 'an image that could not be used',
          qr/^        if \(code\)\n            gs_catch\(code, "ignoring error in image brush"\);\n/m, 'after',
          "        if (code)\n" .
          "            xps2pdf_image_unusable(xps_att(node, \"ImageSource\"));\n" ],
        [ 'the depth of drawing',
          qr/^int\nxps_parse_element\(xps_context_t \*ctx, char \*base_uri, xps_resource_t \*dict, xps_item_t \*node\)\n/m,
          'before',
          "static int xps_parse_element_unguarded(xps_context_t *ctx, char *base_uri, xps_resource_t *dict, xps_item_t *node);\n\n" .
          "int\n" .
          "xps_parse_element(xps_context_t *ctx, char *base_uri, xps_resource_t *dict, xps_item_t *node)\n" .
          "{\n" .
          "    int code;\n\n" .
          "    if (!xps2pdf_enter_element())\n" .
          "        return gs_throw(gs_error_limitcheck, \"elements nested too deeply\");\n" .
          "    code = xps_parse_element_unguarded(ctx, base_uri, dict, node);\n" .
          "    xps2pdf_leave_element();\n" .
          "    return code;\n" .
          "}\n\n" .
          "#define xps_parse_element xps_parse_element_unguarded\n" ],
    ],
    'xps/xpstile.c' => [
        [ 'hook declarations', qr/^#include "ghostxps\.h"\n/m, 'after', $include ],
        [ 'checking the tile geometry', qr/^    \/\* some sanity checks on the viewport\/viewbox size \*\/\n/m,
          'before',
          "    if (xps2pdf_check_tile(&transform, &viewbox, &viewport) < 0)\n" .
          "        return gs_throw(gs_error_rangecheck, \"tiling brush geometry out of range\");\n\n" ],
        [ 'the result of making the pattern',
          qr/(?<=^        )gs_makepattern\(&gscolor, &gspat, &transform, ctx->pgs, NULL\);\n/m, 'before',
          "code = " ],
        [ 'a pattern that could not be made',
          qr/^        code = gs_makepattern\(&gscolor, &gspat, &transform, ctx->pgs, NULL\);\n/m, 'after',
          "        if (code < 0)\n" .
          "        {\n" .
          "            gs_setstrokeadjust(ctx->pgs, sa);\n" .
          "            gsicc_adjust_profile_rc(cs->cmm_icc_profile_data, -1, \"xps_parse_tiling_brush\");\n" .
          "            xps_end_opacity(ctx, base_uri, dict, opacity_att, NULL);\n" .
          "            gs_grestore(ctx->pgs);\n" .
          "            return gs_rethrow(code, \"cannot make the tiling pattern\");\n" .
          "        }\n" ],
    ],
    'xps/xpsresource.c' => [
        [ 'hook declarations', qr/^#include "ghostxps\.h"\n/m, 'after', $include ],
        [ 'a remote dictionary naming another', qr/^    gs_strlcpy\(part_uri, part_name, sizeof part_uri\);\n/m,
          'before', $chained_dictionary ],
    ],
    'xps/xpsanalyze.c' => [
        [ 'hook declarations', qr/^#include "ghostxps\.h"\n/m, 'after', $include ],
        [ 'a remote dictionary naming another', qr/^    gs_strlcpy\(part_uri, part_name, sizeof part_uri\);\n/m,
          'before', $chained_dictionary ],
    ],
    'xps/xpsjpeg.c' => [
        [ 'hook declarations', qr/^#include "ghostxps\.h"\n/m, 'after', $include ],
        [ 'the size of a JPEG image', qr/^    wlen = image->stride \* image->height;\n/m, 'before',
          "    if (xps2pdf_image_too_large(image->width, image->height, image->comps, image->bits))\n" .
          "    {\n" .
          "        code = gs_throw(gs_error_limitcheck, \"image too large\");\n" .
          "        goto error;\n" .
          "    }\n" .
          "    if (xps2pdf_pixels_unneeded(image, rbuf, rlen, xps2pdf_jpeg_image))\n" .
          "    {\n" .
          "        code = gs_okay;\n" .
          "        goto error;\n" .
          "    }\n" ],
    ],
    'xps/xpspng.c' => [
        [ 'hook declarations', qr/^#include "ghostxps\.h"\n/m, 'after', $include ],
        # Eight-bit palette images keep their indices (png_palette.c).
        [ 'a palette kept', qr/^(?=        png_set_palette_to_rgb\(png\);\n)/m, 'before',
          "        if (!xps2pdf_png_keeps_palette(png, info))\n" ],
        [ 'the colours of a palette',
          qr/^(?=    default:\n        return gs_throw\(-1, "cannot handle this png color type"\);\n)/m, 'before',
          "    case PNG_COLOR_TYPE_PALETTE:\n" .
          "        image->colorspace = xps2pdf_png_palette_space(ctx, png, info);\n" .
          "        if (!image->colorspace)\n" .
          "        {\n" .
          "            png_destroy_read_struct(&png, &info, NULL);\n" .
          "            return gs_throw(-1, \"cannot make the png palette's color space\");\n" .
          "        }\n" .
          "        image->hasalpha = 0;\n" .
          "        break;\n\n" ],
        [ 'the size of a PNG image',
          qr/^    image->samples = xps_alloc\(ctx, \(size_t\)image->stride \* image->height\);\n/m, 'before',
          "    if (xps2pdf_image_too_large(image->width, image->height, image->comps, image->bits))\n" .
          "    {\n" .
          "        png_destroy_read_struct(&png, &info, NULL);\n" .
          "        return gs_throw(gs_error_limitcheck, \"image too large\");\n" .
          "    }\n" .
          "    if (xps2pdf_pixels_unneeded(image, rbuf, rlen, xps2pdf_png_image))\n" .
          "    {\n" .
          "        png_destroy_read_struct(&png, &info, NULL);\n" .
          "        return gs_okay;\n" .
          "    }\n" ],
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
        [ 'the size of a TIFF image',
          qr/^    image->samples = xps_alloc\(ctx, \(size_t\)image->stride \* image->height\);\n(?=    if \(!image->samples\)\n        return gs_throw\(gs_error_VMerror, "could not allocate image samples"\);\n)/m,
          'before',
          "    if (xps2pdf_image_too_large(image->width, image->height, image->comps, image->bits))\n" .
          "        return gs_throw(gs_error_limitcheck, \"image too large\");\n" .
          "    if (xps2pdf_pixels_unneeded(image, tiff->bp, (int)(tiff->ep - tiff->bp), xps2pdf_tiff_image))\n" .
          "        return gs_okay;\n" ],
    ],
    'xps/xpspath.c' => [
        [ 'checked numbers', qr/^#include "ghostxps\.h"\n/m, 'after', $number_checks ],
        [ 'arcs drawn as curves',
          qr/^xps_draw_arc_segment\(xps_context_t \*ctx, gs_matrix \*mtx, float th0, float th1, int iscw\)\n\{\n    float t, d;\n    gs_point p;\n\n/m,
          'after',
          "    xps2pdf_draw_arc(ctx->pgs, mtx, th0, th1, iscw);\n" .
          "    return;\n\n" ],
    ],
    'xps/xpsglyphs.c' => [
        [ 'checked numbers', qr/^#include "ghostxps\.h"\n/m, 'after', $number_checks ],
        # A font that cannot be used fails the document with its name.
        [ 'a font part that is missing',
          qr/(?<=            return )(?=gs_throw1\(-1, "cannot find font resource part '%s'", partname\);)/, 'after',
          "xps2pdf_font_unusable(partname), " ],
        [ 'a font that cannot be loaded',
          qr/(?<=            return )(?=gs_rethrow1\(-1, "cannot load font resource '%s'", partname\);)/, 'after',
          "xps2pdf_font_unusable(partname), " ],
    ],
    'xps/xpsgradient.c' => [
        [ 'checked numbers', qr/^#include "ghostxps\.h"\n/m, 'after', $number_checks ],
        # A stop given in sRGB needs no conversion to sRGB; asking for the
        # link built a colour transform of some 60 M instructions that an
        # identical pair of profiles never uses.
        [ 'stops already in sRGB', qr/^(?=                icclink = gsicc_get_link\(ctx->pgs, NULL, colorspace,\n)/m,
          'before', "                if (colorspace != ctx->srgb)\n" ],
    ],
    'xps/xpszip.c' => [
        [ 'hook declarations', qr/^#include "ghostxps\.h"\n/m, 'after', $include ],
        # Entries are inflated by libdeflate; zlib's reading below runs only
        # when that fails, and gives the usual answer for damaged data.
        [ 'inflating an entry', qr/^(?=        memset\(&stream, 0, sizeof\(z_stream\)\);\n)/m, 'before',
          "        code = xps2pdf_inflate_zip_entry(inbuf, ent->csize, outbuf, ent->usize);\n" .
          "        if (code >= 0)\n" .
          "        {\n" .
          "            stream.next_out = outbuf + code;\n" .
          "            stream.avail_out = ent->usize - code;\n" .
          "            goto inflated;\n" .
          "        }\n\n" ],
        [ 'an entry that does not inflate',
          qr/(?<=            return )(?=gs_throw1\(-1, "zlib inflate error: %s", stream\.msg\);)/, 'after',
          "xps2pdf_zip_entry_damaged(ent->name), " ],
        [ 'an entry inflated',
          qr/^(?=        xps_free\(ctx, inbuf\);\n\n        \/\* If the stream has less data than advertised)/m,
          'before', "    inflated:\n" ],
        [ 'the claimed size of a part',
          qr/^        part = xps_new_part\(ctx, partname, ent->usize\);\n/m, 'before',
          "        if (xps2pdf_zip_entry_impossible(ent->name, ent->csize, ent->usize))\n" .
          "        {\n" .
          "            gs_throw1(-1, \"zip entry '%s' is damaged\", name);\n" .
          "            return NULL;\n" .
          "        }\n" ],
        [ 'the claimed size of a piece', qr/^        last_size = size;\n/m, 'before',
          "        if (xps2pdf_zip_entry_impossible(ent->name, ent->csize, ent->usize))\n" .
          "        {\n" .
          "            gs_throw1(-1, \"zip entry '%s' is damaged\", buf);\n" .
          "            return NULL;\n" .
          "        }\n" ],
    ],
    # The document's structure carried into the PDF (document_structure.c):
    # outline, links and named places, and the core properties.
    'xps/xpsdoc.c' => [
        [ 'hook declarations', qr/^#include "ghostxps\.h"\n/m, 'after', $include ],
        [ 'the link targets of the document',
          qr/^    if \(!strcmp\(name, "PageContent"\)\)\n/m, 'before',
          "    xps2pdf_structure_metadata(ctx, name, atts);\n\n" ],
    ],
    'xps/xpszip.c' => [
        [ 'the structure of an input', qr/^    \/\* If we have a page list, adjust pages now \*\/\n/m, 'before',
          "    xps2pdf_structure_begin(ctx);\n\n" ],
        # As an input ends, its structure is written and an image part kept
        # from a transparency check (image_recall.c) is let go.
        [ 'the end of an input', qr/^        xps_fclose\(ctx->file\);\n(?=    return code;\n\}\n)/m, 'after',
          "    xps2pdf_structure_end(ctx);\n" .
          "    xps2pdf_drop_checked_part(ctx);\n" ],
    ],
    'xps/xpspage.c' => [
        [ 'hook declarations', qr/^#include "ghostxps\.h"\n/m, 'after', $include ],
        [ 'a page starts', qr/^    \/\* save the state with the original device before we push \*\/\n/m, 'before',
          "    xps2pdf_structure_page_begin(ctx, root);\n\n" ],
        [ 'a page was shown', qr/^    \/\* restore the original device, discarding the pdf14 compositor \*\/\n/m, 'before',
          "    xps2pdf_structure_page_end();\n\n" ],
    ],
    'xps/xpscommon.c' => [
        [ 'elements with a link or a name',
          qr/^    if \(!strcmp\(xps_tag\(node\), "Path"\)\)\n(?=        return xps_parse_path\(ctx, base_uri, dict, node\);\n)/m,
          'before',
          "    if (xps2pdf_structure_marks(node))\n" .
          "        return xps2pdf_parse_marked_element(ctx, base_uri, dict, node);\n" ],
    ],
    'xps/xpsglyphs.c' => [
        [ 'the extent of a run of glyphs',
          qr/^    if \(buf\.count > 0\)\n    \{\n(?=        code = xps_flush_text_buffer\(ctx, font, &buf, is_charpath\);\n)/m,
          'before', "    xps2pdf_note_glyph_run(ctx, originx, originy, x, size);\n\n" ],
    ],
    # Links of paths are made with those of every other element.
    'xps/xpspath.c' => [
        [ 'links made elsewhere', qr/^    navigate_uri_att = xps_att\(root, "FixedPage\.NavigateUri"\);\n/m, 'after',
          "    navigate_uri_att = NULL;\n" ],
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
    'devices/vector/gdevpdte.c' => [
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
    'devices/vector/gdevpdf.c' => [
        [ 'the fonts of a PDF are freed', qr/^    dev->is_open = false;\n/m, 'after',
          "    xps2pdf_forget_font_answers();\n" ],
    ],
    # Numbers in the PDF (pdf_numbers.c).
    'base/spprint.c' => [
        [ 'hook declarations', qr/^#include "spprint\.h"\n/m, 'after', $include ],
        [ 'printing a number', qr/^(?=    gs_snprintf\(str, sizeof\(str\), "%f", 1\.5\);\n)/m, 'before',
          "    if (xps2pdf_format_number(str, sizeof(str), v)) {\n" .
          "        pputs_short(s, str);\n" .
          "        return pprintf_scan(s, fp + 2);\n" .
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
    # One image object per image part, decoded once (image_objects.c,
    # image_recall.c), and PNG and TIFF data taken as it is
    # (png_passthrough.c, tiff_passthrough.c).
    'xps/xpsimage.c' => [
        [ 'remembering a decoded PNG',
          qr/^            return gs_rethrow\(error, "could not decode png image"\);\n/m,
          'after', "        xps2pdf_remember_png(image, buf, len);\n" ],
        [ 'remembering a decoded TIFF',
          qr/^            return gs_rethrow\(error, "could not decode tiff image"\);\n/m,
          'after', "        xps2pdf_remember_tiff(image, buf, len);\n" ],
        # Indices of a palette (png_palette.c) run over the whole table.
        [ 'the range of palette indices', qr/^    gsimage\.BitsPerComponent = image->bits;\n/m, 'after',
          "    if (gs_color_space_get_index(colorspace) == gs_color_space_index_Indexed)\n" .
          "        gsimage.Decode[1] = (float)((1 << image->bits) - 1);\n" ],
        [ 'the part a transparency check read',
          qr/^(?=    xps_free_part\(ctx, imagepart\);\n\n    return has_alpha;\n)/m, 'before',
          "    xps2pdf_keep_checked_part(ctx, imagepart);\n" .
          "    return has_alpha;\n\n" ],
        [ 'reading the part an image brush draws',
          qr/^(?=    part = xps_read_part\(ctx, partname\);\n    if \(!part\)\n        return gs_rethrow1\(-1, "cannot find image resource part)/m,
          'before',
          "    part = xps2pdf_checked_part(ctx, partname);\n" .
          "    if (part == NULL)\n" ],
        [ 'the part an image brush draws',
          qr/^        return gs_rethrow\(code, "cannot find image source"\);\n/m, 'after',
          "\n    xps2pdf_image_part(part->name, profilename);\n" ],
        [ 'the end of an image brush',
          qr/^    xps_free_image\(ctx, image\);\n    xps_free_part\(ctx, part\);\n/m, 'before',
          "    xps2pdf_image_part(NULL, NULL);\n" ],
        [ 'placing an image drawn before', qr/^    \/\* FIXME: leak enum in case of error \*\/\n/m, 'before',
          "    code = xps2pdf_reuse_image(ctx->pgs, &gsimage.ImageMatrix, colorspace,\n" .
          "                               image->width, image->height, alpha);\n" .
          "    if (code != 0)\n" .
          "        return code < 0 ? gs_throw(code, \"cannot place image\") : 0;\n\n" ],
        [ 'decoding only parts the writer does not hold',
          qr/^(?=int\nxps_parse_image_brush\(xps_context_t \*ctx, char \*base_uri, xps_resource_t \*dict, xps_item_t \*root\)\n)/m,
          'before',
          "#define xps_decode_image(ctx, part, image) \\\n" .
          "    xps2pdf_decode_image((ctx), (part), (image), xps_decode_image)\n\n" ],
        [ 'an image placed', qr/^    gs_image_cleanup_and_free_enum\(penum, ctx->pgs\);\n/m, 'after',
          "    xps2pdf_image_drawn();\n" ],
        # After the JPEG pass-through's own line at this place: the image has
        # started, and the writer has taken its data or declined it.
        [ 'an image without pixels', qr/^    if \(\(code = gs_image_next\(penum, samples, count, &used\)\) < 0\)\n/m,
          'before',
          "    if (image->samples == NULL && xps2pdf_jpeg_data_sent())\n" .
          "    {\n" .
          "        code = xps2pdf_skip_image_rows(penum, count, image->height);\n" .
          "        if (code < 0)\n" .
          "            return gs_throw(code, \"cannot pass image rows\");\n" .
          "        xps2pdf_jpeg_after_image(ctx->pgs);\n" .
          "        gs_image_cleanup_and_free_enum(penum, ctx->pgs);\n" .
          "        xps2pdf_image_drawn();\n" .
          "        return 0;\n" .
          "    }\n" .
          "    if (image->samples == NULL)\n" .
          "    {\n" .
          "        code = xps2pdf_decode_recalled(ctx, image);\n" .
          "        if (code < 0)\n" .
          "            return gs_rethrow(code, \"cannot decode image\");\n" .
          "        samples = alpha ? image->alpha : image->samples;\n" .
          "    }\n\n" ],
    ],
    'devices/vector/gdevpdfi.c' => [
        [ 'hook declarations', qr/^#include "gdevpdfx\.h"\n/m, 'after', $include ],
        [ 'an image object placed', qr/^                code = pdf_do_image\(pdev, pres, mat, true\);\n/m, 'after',
          "            if (code >= 0)\n" .
          "                xps2pdf_note_image_object(pdev, pres);\n" ],
    ],
    'devices/vector/gdevpdf.c' => [
        [ 'forgetting the image objects',
          qr/^    code1 = pdf_free_resource_objects\(pdev, resourceXObject\);\n/m, 'before',
          "    xps2pdf_forget_image_objects();\n" ],
    ],
    # The PDF writer moves its temporary files through 512-byte buffers and
    # flushes a stream object's data, or a copy within its own temporary file,
    # after every buffer: a write call for each 512 bytes of every image.
    'devices/vector/gdevpdf.c' => [
        [ 'the buffer of the temporary files', qr/^#define sbuf_size 512\n/m, 'after', $large_buffers ],
    ],
    'devices/vector/gdevpdfu.c' => [
        [ 'the buffer for copying temporary files', qr/^#define sbuf_size 512\n/m, 'after', $large_buffers ],
    ],
    'devices/vector/gdevpdfo.c' => [
        [ 'the buffer of a stream object being written', qr/^#define CWS_BUF_SIZE 512\t\/\* arbitrary \*\/\n/m, 'after',
          "#undef CWS_BUF_SIZE\n#define CWS_BUF_SIZE 65536\n" ],
    ],
    # The interpreter saves the graphics state around nearly every element;
    # a saved copy is overwritten whole right after it is allocated, so only
    # a state made afresh needs clearing. The initial colours are remapped
    # when something is first drawn with them, as any colour set later is:
    # remapping them at once made a colour transform from gray, which few
    # documents use, at a cost of some milliseconds for every document.
    'base/gsstate.c' => [
        [ 'the initial colours remapped when drawn with', qr/^(?=int\ngs_initgraphics\(gs_gstate \* pgs\)\n)/m,
          'before',
          "#undef gx_set_dev_color\n" .
          "#define gx_set_dev_color(pgs) (gx_unset_dev_color(pgs), 0)\n\n" ],
        [ 'clearing only a new graphics state', qr/^    memset\(pgs, 0x00, sizeof\(gs_gstate\)\);\n/m,
          'before', "    if (pfrom == NULL)\n" ],
    ],
    # An element's attributes are looked up by name many times over; names
    # that differ in their first letter are passed without a call.
    'xps/xpsxml.c' => [
        [ 'comparing attribute names', qr/^        if \(!strcmp\(item->atts\[i\], att\)\)\n/m, 'before',
          "        if (item->atts[i][0] == att[0])\n" ],
    ],
    'xps/xpszip.c' => [
        [ 'image objects of an earlier input',
          qr/^    \/\* If we have a page list, adjust pages now \*\/\n/m, 'before',
          "    xps2pdf_forget_image_objects();\n\n" ],
    ],
);
