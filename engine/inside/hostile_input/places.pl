# The places where the engine calls the limits on damaged and hostile
# documents (see hostile_input.h beside this file). Read by
# scripts/insert-engine-hooks.pl: a list of
# FILE => [ [what, pattern, 'before' | 'after' | 'instead', inserted text], ... ].
use strict;
use warnings;

my $include = "#include \"hostile_input/hostile_input.h\"\n";
my $number_checks = "#include \"hostile_input/checked_numbers.h\"\n";

# A remote resource dictionary may not name another one; refusing it also
# ends dictionaries that name themselves or each other.
my $chained_dictionary =
    "    if (xps_att(xml, \"Source\") && xps2pdf_refuse_chained_dictionary(part_name))\n" .
    "    {\n" .
    "        xps_free_item(ctx, xml);\n" .
    "        xps_free_part(ctx, part);\n" .
    "        return gs_throw1(-1, \"remote resource dictionary '%s' names another\", part_name);\n" .
    "    }\n\n";

# The points of a segment are path data too: a segment with more of them
# than one path may hold is left out.
my $points_too_long =
    "\n" .
    "    if (xps2pdf_path_data_too_long(points_att))\n" .
    "        return;\n";

# A run of glyphs whose font (what names it: part or font) is missing or
# cannot be loaded is skipped.
my $font_unusable = sub {
    my ($missing) = @_;
    return "        if (!$missing)\n" .
           "        {\n" .
           "            xps2pdf_font_unusable(partname);\n" .
           "            return 0;\n" .
           "        }\n";
};

# An image larger than any page needs is refused where its decoder knows
# its size and has not yet allocated its samples; give_up is what the
# decoder does to fail there. Its pixels are counted to the document's
# budget only after that place, where the decoder goes on to decode them
# (an image whose data goes into the PDF as it is stops there), and where
# they would take the document past its budget, the decoder gives up too
# (after what it had allocated is freed: freed).
my $samples_allocated =
    qr/^    image->samples = xps_alloc\(ctx, \(size_t\)image->stride \* image->height\);\n/m;
sub refused_when_too_large {
    my ($file, $place, $give_up, $freed) = @_;
    return $file => [
        [ 'hook declarations', qr/^#include "ghostxps\.h"\n/m, 'after', $include ],
        [ 'the size of an image', $place, 'before',
          "    if (xps2pdf_image_too_large(image->width, image->height, image->comps, image->bits))\n" .
          $give_up ],
        [ 'the pixels decoded', $place, 'after',
          "    if (xps2pdf_pixels_over_budget(image->width, image->height))\n" .
          "    {\n" . $freed . $give_up . "    }\n" ],
    ];
}
my $samples_freed =
    "        xps_free(ctx, image->samples);\n" .
    "        image->samples = NULL;\n";

(
    'xps/xpsopacity.c' => [
        [ 'checked numbers', qr/^#include "ghostxps\.h"\n/m, 'after', $number_checks ],
    ],
    'xps/xpsxml.c' => [
        [ 'hook declarations', qr/^#include "ghostxps\.h"\n/m, 'after', $include ],
        [ 'the depth of the markup', qr/^    char \*base; \/\* base of relative URIs \*\/\n/m, 'after',
          "    int xps2pdf_depth; /* elements open */\n" ],
        [ 'starting at the top', qr/^    parser\.error = NULL;\n/m, 'after',
          "    parser.xps2pdf_depth = 0;\n" ],
        [ 'opening an element', qr/^    \/\* check namespace \*\/\n/m, 'before',
          "    if (!xps2pdf_element_opens(parser))\n" .
          "        return;\n\n" ],
        # An attribute that holds numbers, one of them unusable, is taken
        # out as it is first looked up: the element is drawn with the
        # attribute's default, where reading the number as 0 made it
        # invisible, unstroked or flattened.
        [ 'the text of an attribute', qr/^            return item->atts\[i \+ 1\];\n/m, 'instead',
          "            return xps2pdf_attribute_text(item->name, item->atts, i);\n" ],
        [ 'closing an element', qr/^    if \(parser->head\)\n        parser->head = parser->head->up;\n/m,
          'before', "    parser->xps2pdf_depth--;\n" ],
        # The elements the quick reader hands on are made straight from its
        # texts, as on_open_tag makes those the library hands on: the same
        # name, attributes and place in the tree. An element of a namespace
        # on_open_tag does not know is handed to it, named as the library
        # names it.
        [ 'one place in the tree for every element',
          qr/^    \/\* link item into tree \*\/\n.*?(?=^\}\n\nstatic void\non_close_tag)/ms, 'instead',
          "    xps2pdf_link_item(parser, item);\n" ],
        [ 'no tail of its own', qr/(?<=^    xps_item_t \*item;\n)    xps_item_t \*tail;\n/m, 'instead', "" ],
        [ 'putting an element into the tree', qr/^(?=static void\non_open_tag\()/m, 'before',
          "/* Counts an element opening, whichever reader found it: 0, with the\n" .
          " * parser's error set, where it is nested too deeply. */\n" .
          "static int\n" .
          "xps2pdf_element_opens(xps_parser_t *parser)\n" .
          "{\n" .
          "    if (xps2pdf_markup_too_deep(++parser->xps2pdf_depth))\n" .
          "    {\n" .
          "        parser->error = \"elements nested too deeply\";\n" .
          "        return 0;\n" .
          "    }\n" .
          "    return 1;\n" .
          "}\n\n" .
          "/* Puts item into the tree after the children of the element open. */\n" .
          "static void\n" .
          "xps2pdf_link_item(xps_parser_t *parser, xps_item_t *item)\n" .
          "{\n" .
          "    item->up = parser->head;\n" .
          "    item->down = NULL;\n" .
          "    item->next = NULL;\n" .
          "\n" .
          "    if (!parser->head)\n" .
          "    {\n" .
          "        parser->root = item;\n" .
          "        parser->head = item;\n" .
          "        return;\n" .
          "    }\n" .
          "\n" .
          "    if (!parser->head->down)\n" .
          "        parser->head->down = item;\n" .
          "    else\n" .
          "        parser->head->tail->next = item;\n" .
          "    parser->head->tail = item;\n" .
          "    parser->head = item;\n" .
          "}\n\n" ],
        [ 'the elements the quick reader hands on', qr/^(?=static inline int\nis_xml_space\(int c\)\n)/m, 'before',
          "#define XPS2PDF_IN_NAMESPACE(element, ns) \\\n" .
          "    ((element)->space_length >= sizeof ns - 1 && !memcmp((element)->space, ns, sizeof ns - 1))\n" .
          "\n" .
          "static void\n" .
          "xps2pdf_quick_open(void *zp, const struct xps2pdf_markup_name *element,\n" .
          "                   const struct xps2pdf_markup_attribute *atts, size_t count)\n" .
          "{\n" .
          "    xps_parser_t *parser = zp;\n" .
          "    xps_context_t *ctx = parser->ctx;\n" .
          "    xps_item_t *item;\n" .
          "    size_t size, i;\n" .
          "    char *p;\n" .
          "\n" .
          "    if (!XPS2PDF_IN_NAMESPACE(element, NS_XPS) && !XPS2PDF_IN_NAMESPACE(element, NS_MC) &&\n" .
          "        !XPS2PDF_IN_NAMESPACE(element, NS_OXPS))\n" .
          "    {\n" .
          "        if (!xps2pdf_open_as_library(zp, element, atts, count, on_open_tag) && !parser->error)\n" .
          "            parser->error = \"out of memory\";\n" .
          "        return;\n" .
          "    }\n" .
          "\n" .
          "    if (parser->error)\n" .
          "        return;\n" .
          "\n" .
          "    if (!xps2pdf_element_opens(parser))\n" .
          "        return;\n" .
          "\n" .
          "    size = sizeof(xps_item_t) + (2 * count + 1) * sizeof(char*) + element->name_length + 1;\n" .
          "    for (i = 0; i < count; i++)\n" .
          "        size += atts[i].name_length + atts[i].value_length + 2;\n" .
          "\n" .
          "    item = xps_alloc(ctx, size);\n" .
          "    if (!item) {\n" .
          "        parser->error = \"out of memory\";\n" .
          "        gs_throw(gs_error_VMerror, \"out of memory.\\n\");\n" .
          "        return;\n" .
          "    }\n" .
          "\n" .
          "    item->atts = (char**) (((char*)item) + sizeof(xps_item_t));\n" .
          "    item->name = (char*) (item->atts + 2 * count + 1);\n" .
          "    item->xps2pdf_names = 0;\n" .
          "    memcpy(item->name, element->name, element->name_length);\n" .
          "    item->name[element->name_length] = 0;\n" .
          "    p = item->name + element->name_length + 1;\n" .
          "    for (i = 0; i < count; i++)\n" .
          "    {\n" .
          "        const struct xps2pdf_markup_attribute *a = &atts[i];\n" .
          "\n" .
          "        item->atts[2 * i] = p;\n" .
          "        memcpy(p, a->name, a->name_length);\n" .
          "        p[a->name_length] = 0;\n" .
          "        p += a->name_length + 1;\n" .
          "        item->xps2pdf_names |= xps2pdf_name_bit(a->name, a->name_length);\n" .
          "        item->atts[2 * i + 1] = p;\n" .
          "        memcpy(p, a->value, a->value_length);\n" .
          "        p[a->value_length] = 0;\n" .
          "        p += a->value_length + 1;\n" .
          "    }\n" .
          "    item->atts[2 * count] = NULL;\n" .
          "\n" .
          "    xps2pdf_link_item(parser, item);\n" .
          "}\n" .
          "\n" .
          "static void\n" .
          "xps2pdf_quick_close(void *zp, const struct xps2pdf_markup_name *element)\n" .
          "{\n" .
          "    (void)element;\n" .
          "    on_close_tag(zp, NULL);\n" .
          "}\n" .
          "\n" ],
        # Markup is read leniently where that is safe, and markup that breaks
        # off keeps the elements read before the break. Markup of the plain
        # form nearly every page has is read without the library, in a
        # fifth of its time; the library reads all else, from the start.
        [ 'the markup given to the parser', qr/^    code = XML_Parse\(xp, \(char\*\)buf, len, 1\);\n/m, 'instead',
          "    {\n" .
          "        size_t xps2pdf_size = len > 0 ? (size_t)len : 0;\n" .
          "        unsigned char *xps2pdf_repaired;\n" .
          "        const unsigned char *xps2pdf_markup = xps2pdf_lenient_markup(buf, &xps2pdf_size, &xps2pdf_repaired);\n\n" .
          "        if (xps2pdf_read_markup_quickly(xps2pdf_markup, xps2pdf_size, &parser, xps2pdf_quick_open,\n" .
          "                                        xps2pdf_quick_close) &&\n" .
          "            parser.error == NULL)\n" .
          "            code = 1;\n" .
          "        else\n" .
          "        {\n" .
          "            if (parser.root)\n" .
          "                xps_free_item(ctx, parser.root);\n" .
          "            parser.root = NULL;\n" .
          "            parser.head = NULL;\n" .
          "            parser.error = NULL;\n" .
          "            parser.xps2pdf_depth = 0;\n" .
          "            code = XML_Parse(xp, (const char *)xps2pdf_markup, (int)xps2pdf_size, 1);\n" .
          "        }\n" .
          "        free(xps2pdf_repaired);\n" .
          "    }\n" ],
        [ 'markup that breaks off', qr/^(?=        if \(parser\.root\)\n            xps_free_item\(ctx, parser\.root\);\n)/m, 'before',
          "        if (parser.root)\n" .
          "        {\n" .
          "            xps2pdf_markup_broken(NULL, parser.error ? parser.error : XML_ErrorString(XML_GetErrorCode(xp)),\n" .
          "                                  XML_GetCurrentLineNumber(xp), XML_GetCurrentColumnNumber(xp));\n" .
          "            XML_ParserFree(xp);\n" .
          "            return parser.root;\n" .
          "        }\n" ],
    ],
    # The relationships, the sequence and the documents are read as their
    # elements arrive: where their markup is damaged, reading goes on at the
    # next tag.
    'xps/xpsdoc.c' => [
        [ 'hook declarations', qr/^#include "ghostxps\.h"\n/m, 'after', $include ],
        [ 'the markup of a metadata part', qr/^    code = XML_Parse\(xp, \(char\*\)part->data, part->size, 1\);\n/m, 'instead',
          "    xps2pdf_parse_flat_markup(part->name, part->data, part->size > 0 ? (size_t)part->size : 0, ctx,\n" .
          "                              xps_parse_metadata_imp);\n" .
          "    code = 1;\n" ],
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
          "    int code, level;\n\n" .
          "    if (!xps2pdf_enter_element())\n" .
          "        return gs_throw(gs_error_limitcheck, \"elements nested too deeply\");\n" .
          "    level = xps2pdf_drawing_state(ctx);\n" .
          "    code = xps_parse_element_unguarded(ctx, base_uri, dict, node);\n" .
          "    xps2pdf_leave_element();\n" .
          "    if (code < 0)\n" .
          "        code = xps2pdf_element_lost(ctx, node, level, code);\n" .
          "    return code;\n" .
          "}\n\n" .
          "#define xps_parse_element xps_parse_element_unguarded\n" ],
    ],
    'xps/xpstile.c' => [
        [ 'hook declarations', qr/^#include "ghostxps\.h"\n/m, 'after', $include ],
        # A tiling brush out of range paints nothing, as one of no size does.
        [ 'checking the tile geometry', qr/^    \/\* some sanity checks on the viewport\/viewbox size \*\/\n/m,
          'before',
          "    if (xps2pdf_check_tile(&transform, &viewbox, &viewport) < 0)\n" .
          "        return 0;\n\n" ],
        [ 'the result of making the pattern',
          qr/(?<=^        )gs_makepattern\(&gscolor, &gspat, &transform, ctx->pgs, NULL\);\n/m, 'before',
          "code = " ],
        [ 'a pattern that could not be made',
          qr/^        gs_makepattern\(&gscolor, &gspat, &transform, ctx->pgs, NULL\);\n/m, 'after',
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
    refused_when_too_large('xps/xpsjpeg.c', qr/^    wlen = image->stride \* image->height;\n/m,
        "    {\n" .
        "        code = gs_throw(gs_error_limitcheck, \"image too large\");\n" .
        "        goto error;\n" .
        "    }\n", ""),
    refused_when_too_large('xps/xpspng.c', $samples_allocated,
        "    {\n" .
        "        png_destroy_read_struct(&png, &info, NULL);\n" .
        "        return gs_throw(gs_error_limitcheck, \"image too large\");\n" .
        "    }\n", $samples_freed),
    refused_when_too_large('xps/xpstiff.c', $samples_allocated,
        "        return gs_throw(gs_error_limitcheck, \"image too large\");\n", $samples_freed),
    'xps/xpspath.c' => [
        [ 'checked numbers', qr/^#include "ghostxps\.h"\n/m, 'after', $number_checks ],
        # A stroke cut into more dashes than any page shows is drawn solid
        # (the dashes were made one by one), and one wider than its outline
        # can be built is drawn as wide as it can be.
        [ 'a dashed stroke in a colour',
          qr/^(?=        gs_stroke\(ctx->pgs\);\n    \}\n\n    if \(stroke_tag\)\n)/m, 'before',
          "        xps2pdf_limit_stroke(ctx->pgs);\n" ],
        [ 'a dashed stroke for a brush', qr/^(?=        gs_strokepath2\(ctx->pgs\);\n)/m, 'before',
          "        xps2pdf_limit_stroke(ctx->pgs);\n" ],
        [ 'path data too long',
          qr/^    args = xps_alloc\(ctx, sizeof\(char\*\) \* \(strlen\(geom\) \+ 1\)\);\n/m, 'before',
          "    if (xps2pdf_path_data_too_long(geom))\n" .
          "    {\n" .
          "        gs_newpath(ctx->pgs);\n" .
          "        return;\n" .
          "    }\n\n" ],
        [ 'the points of a quadratic Bezier segment too long',
          qr/^        gs_warn\("PolyQuadraticBezierSegment element has no points"\);\n        return;\n    \}\n/m,
          'after', $points_too_long ],
        [ 'the points of a Bezier segment too long',
          qr/^        gs_warn\("PolyBezierSegment element has no points"\);\n        return;\n    \}\n/m,
          'after', $points_too_long ],
        [ 'the points of a line segment too long',
          qr/^        gs_warn\("PolyLineSegment element has no points"\);\n        return;\n    \}\n/m,
          'after', $points_too_long ],
        [ 'arcs drawn as curves',
          qr/^xps_draw_arc_segment\(xps_context_t \*ctx, gs_matrix \*mtx, float th0, float th1, int iscw\)\n\{\n    float t, d;\n    gs_point p;\n\n/m,
          'after',
          "    xps2pdf_draw_arc(ctx->pgs, mtx, th0, th1, iscw);\n" .
          "    return;\n\n" ],
    ],
    'xps/xpsglyphs.c' => [
        [ 'checked numbers', qr/^#include "ghostxps\.h"\n/m, 'after', $number_checks ],
        # Glyphs drawn as outlines (for a brush, or bold by simulation) at a
        # size whose outlines the graphics library cannot hold are left out.
        # Runs of digits (glyph indices, cluster sizes) stop growing at the
        # largest int instead of overflowing.
        [ 'digits past the largest int', qr/^        \*digit = \*digit \* 10 \+ \(\*s - '0'\);\n/m, 'instead',
          "        *digit = *digit > (0x7fffffff - 9) / 10 ? 0x7fffffff : *digit * 10 + (*s - '0');\n" ],
        # A cluster takes no more characters and glyphs than the text and
        # Indices have left: a cluster of two billion glyphs drew one glyph
        # two billion times. One of a single character and glyph, nearly
        # every glyph, is within them.
        [ 'the size of a cluster',
          qr/(?<=\n            is = xps_parse_cluster_mapping\(is, &code_count, &glyph_count\);\n)/, 'after',
          "            if (code_count > 1 || glyph_count > 1)\n" .
          "                xps2pdf_limit_cluster(is, un, &code_count, &glyph_count);\n" ],
        [ 'glyph outlines too large',
          qr/^    int code;\n\n(?=    buf\.count = 0;\n\n    if \(!unicode && !indices\)\n)/m, 'after',
          "    if (is_charpath && xps2pdf_glyph_outlines_too_large(ctx->pgs, size))\n" .
          "        return 0;\n\n" ],
        # A font that cannot be used fails the document with its name; its
        # glyphs are left out and the rest of the document is drawn, as with
        # an image that cannot be used.
        # An entry of Indices that does not end where it should is passed
        # over; the interpreter did not move past it and drew for ever.
        [ 'an entry of Indices that cannot be read',
          qr/^                is = xps_parse_glyph_metrics\(is, &advance, &u_offset, &v_offset, bidi_level\);\n/m,
          'after',
          "                if (*is != ';' && *is != '\\0')\n" .
          "                    is = xps2pdf_skip_unread_indices(is);\n" ],
        [ 'a font part that is missing',
          qr/^(?=        if \(!part\)\n            return gs_throw1\(-1, "cannot find font resource part '%s'", partname\);\n)/m,
          'before', $font_unusable->('part') ],
        # Once loaded or not, a font that could not be used before is not
        # tried again: each run of a font whose glyphs the writer refused
        # added a font of its own, which every later run was compared with.
        [ 'a font that could not be used before',
          qr/^    font = xps_hash_lookup\(ctx->font_table, partname\);\n/m, 'after',
          "    if (xps2pdf_font_known_unusable(partname))\n" .
          "    {\n" .
          "        xps2pdf_font_unusable(partname);\n" .
          "        return 0;\n" .
          "    }\n" ],
        # A run of glyphs that would be drawn at no size at all is left out:
        # it shows nothing, and the writer refuses its text. Drawing any
        # other run then fails only for its font.
        # A glyph the font does not hold is drawn as its missing glyph (and
        # measured as before):
        # copying such glyphs into the PDF's fonts failed for each run, and
        # each run then took a font of its own, which every later run was
        # compared with.
        [ 'a glyph the font does not hold', qr/^            buf\.g\[buf\.count\] = glyph_index;\n/m, 'instead',
          "            buf.g[buf.count] = xps2pdf_glyph_in_font(font, glyph_index);\n" ],
        [ 'a run of glyphs of no size',
          qr/^    font_size = atof\(font_size_att\);\n/m, 'after',
          "    if (xps2pdf_glyphs_invisible(ctx->pgs, font_size))\n" .
          "    {\n" .
          "        gs_grestore(ctx->pgs);\n" .
          "        return 0;\n" .
          "    }\n" ],
        [ 'a font whose glyphs could not be drawn',
          qr/(?<=indices_att, unicode_att, sim_bold && !ctx->preserve_tr_mode, sim_bold\);\n        if \(code\)\n        \{\n)/,
          'after', "            xps2pdf_font_unusable(partname);\n" ],
        [ 'a font whose glyph outlines could not be drawn',
          qr/(?<=is_sideways, bidi_level, indices_att, unicode_att, 1, sim_bold\);\n        if \(code\)\n        \{\n)/,
          'after', "            xps2pdf_font_unusable(partname);\n" ],
        [ 'a font that cannot be loaded',
          qr/^(?=        if \(!font\)\n            return gs_rethrow1\(-1, "cannot load font resource '%s'", partname\);\n)/m,
          'before', $font_unusable->('font') ],
    ],
    # A gradient repeated finer than a device pixel (or in more bands than
    # any page has pixels across) is drawn as its average colour: band by
    # band, a vector of 0.0001 units took millions of bands.
    # A font whose table directory or tables reach past its data is not
    # loaded: its readers take the tables' offsets as they stand.
    'xps/xpsfont.c' => [
        [ 'hook declarations', qr/^#include "ghostxps\.h"\n/m, 'after', $include ],
        [ 'a font whose tables reach past its data',
          qr/^(?=    if \(memcmp\(font->data, "OTTO", 4\) == 0\)\n)/m, 'before',
          "    if (!xps2pdf_font_tables_inside(font->data, font->length, index))\n" .
          "    {\n" .
          "        xps_free_font(ctx, font);\n" .
          "        gs_throw(-1, \"font tables reach past the font data\");\n" .
          "        return NULL;\n" .
          "    }\n\n" ],
    ],
    'xps/xpsgradient.c' => [
        [ 'checked numbers', qr/^#include "ghostxps\.h"\n/m, 'after', $number_checks ],
        [ 'the average colour of a gradient',
          qr/^(?=static int\nxps_draw_radial_gradient\(xps_context_t \*ctx, xps_item_t \*root, int spread, gs_function_t \*func\)\n)/m,
          'before',
          "static int\n" .
          "xps2pdf_fill_average(xps_context_t *ctx, gs_function_t *func)\n" .
          "{\n" .
          "    gs_rect bbox;\n" .
          "    float in[1];\n" .
          "    float out[4];\n" .
          "    float average[4] = { 0, 0, 0, 0 };\n" .
          "    int first = ctx->opacity_only ? 0 : 1;\n" .
          "    int count = ctx->opacity_only ? 1 : 3;\n" .
          "    int i, k;\n\n" .
          "    if (!ctx->opacity_only)\n" .
          "        average[0] = 1.0;\n" .
          "    for (i = 0; i < 64; i++)\n" .
          "    {\n" .
          "        in[0] = (i + 0.5f) / 64;\n" .
          "        gs_function_evaluate(func, in, out);\n" .
          "        for (k = 0; k < count; k++)\n" .
          "            average[first + k] += out[k] / 64;\n" .
          "    }\n" .
          "    xps_set_color(ctx, ctx->opacity_only ? ctx->gray_lin : ctx->srgb, average);\n" .
          "    xps_bounds_in_user_space(ctx, &bbox);\n" .
          "    gs_moveto(ctx->pgs, bbox.p.x, bbox.p.y);\n" .
          "    gs_lineto(ctx->pgs, bbox.q.x, bbox.p.y);\n" .
          "    gs_lineto(ctx->pgs, bbox.q.x, bbox.q.y);\n" .
          "    gs_lineto(ctx->pgs, bbox.p.x, bbox.q.y);\n" .
          "    gs_closepath(ctx->pgs);\n" .
          "    return gs_fill(ctx->pgs);\n" .
          "}\n\n" ],
        [ 'a radial gradient repeated too finely',
          qr/^(?=        for \(i = 0; i < 100; i\+\+\)\n        \{\n            \/\* Draw current circle \*\/\n)/m, 'before',
          "        if (xps2pdf_gradient_too_fine(ctx->pgs, xrad, 0, 0))\n" .
          "        {\n" .
          "            code = xps2pdf_fill_average(ctx, func);\n" .
          "            gs_grestore(ctx->pgs);\n" .
          "            return code;\n" .
          "        }\n" ],
        [ 'a linear gradient repeated too finely', qr/^(?=        i0 = \(int\)floor\(d0 \/ len\);\n)/m, 'before',
          "        if (xps2pdf_gradient_too_fine(ctx->pgs, dx, dy, d1 - d0))\n" .
          "            return xps2pdf_fill_average(ctx, func);\n\n" ],
    ],
    # A colour that cannot be read is opaque black in sRGB, wherever it is
    # read; the engine left some without a colour space, which crashed.
    'xps/xpscolor.c' => [
        [ 'hook declarations', qr/^#include "ghostxps\.h"\n/m, 'after', $include ],
        [ 'a colour that cannot be read',
          qr/(?<=\n    if \(csp\)\n        \*csp = NULL;\n)\n(?=    if \(string\[0\] == '#'\)\n)/, 'after',
          "    if (!xps2pdf_colour_readable(string, XPS_MAX_COLORS))\n" .
          "    {\n" .
          "        if (csp)\n" .
          "        {\n" .
          "            *csp = ctx->srgb;\n" .
          "            rc_increment(ctx->srgb);\n" .
          "        }\n" .
          "        return;\n" .
          "    }\n\n" ],
    ],
    'xps/xpszip.c' => [
        [ 'hook declarations', qr/^#include "ghostxps\.h"\n/m, 'after', $include ],
        [ 'an input starts', qr/^    \/\* If we have a page list, adjust pages now \*\/\n/m, 'before',
          "    xps2pdf_input_starts();\n\n" ],
        # A page that cannot be read or drawn is written blank, and the input
        # goes on.
        [ 'a page part that cannot be read',
          qr/(?<=^xps_read_and_process_page_part\(xps_context_t \*ctx, char \*name\)\n\{\n    xps_part_t \*part;\n    int code;\n\n    part = xps_read_part\(ctx, name\);\n)    if \(!part\)\n        return gs_rethrow1\(-1, "cannot read zip part '%s'", name\);\n/m,
          'instead',
          "    if (!part)\n" .
          "        return xps2pdf_page_lost(ctx, name, gs_rethrow1(-1, \"cannot read zip part '%s'\", name));\n" ],
        [ 'a page that cannot be drawn', qr/^    code = xps_parse_fixed_page\(ctx, part\);\n/m, 'after',
          "    if (code < 0)\n" .
          "        code = xps2pdf_page_lost(ctx, name, code);\n" ],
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
    # A path point far beyond the page (while the interpreter draws, which
    # asks for clamping) is clamped short of the edge of the graphics
    # library's coordinates, whose arithmetic overflowed there.
    'base/gspath.c' => [
        [ 'hook declarations', qr/^#include "gspath\.h"[^\n]*\n/m, 'after', $include ],
        [ 'a point far beyond the page',
          qr/^(?=    if \(!f_fits_in_bits\(x, fixed_int_bits\) \|\| !f_fits_in_bits\(y, fixed_int_bits\)\) \{\n        if \(!clamp_coordinates\)\n)/m,
          'before',
          "    if (clamp_coordinates &&\n" .
          "        !(x <= XPS2PDF_DEVICE_COORDINATE_LIMIT && x >= -XPS2PDF_DEVICE_COORDINATE_LIMIT &&\n" .
          "          y <= XPS2PDF_DEVICE_COORDINATE_LIMIT && y >= -XPS2PDF_DEVICE_COORDINATE_LIMIT)) {\n" .
          "        xps2pdf_clamp_device_point(&x, &y);\n" .
          "        ppt->x = float2fixed(x);\n" .
          "        ppt->y = float2fixed(y);\n" .
          "        return 0;\n" .
          "    }\n" ],
    ],
    # The fuzzing targets of single readers take over as a page is drawn.
    'xps/xpspage.c' => [
        [ 'hook declarations', qr/^#include "ghostxps\.h"\n/m, 'after', $include ],
        [ 'a page about to be drawn', qr/^(?=    \/\* Draw contents \*\/\n)/m, 'before',
          "    gs_setlimitclamp(ctx->pgs, true);\n" .
          "    xps2pdf_page_begins();\n" .
          "    if (xps2pdf_page_probe)\n" .
          "        xps2pdf_page_probe(ctx, base_uri);\n\n" ],
    ],
);
