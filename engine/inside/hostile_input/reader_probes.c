/* The readers that hostile documents reach, each run on one input with the
 * interpreter's state of a page being drawn: the fuzzing targets of the
 * colour parser, the gradient builder and the font reader set
 * xps2pdf_page_probe, and from there call these, thousands of times a
 * second, where a whole document takes milliseconds. Each input goes the way
 * a document's markup or font part goes, and leaves the page's state as it
 * found it. Nothing in the program sets the probe. */
#include "hostile_input.h"

#include "entry/entry.h"

#include "ghostxps.h"

#include <stdio.h>
#include <string.h>

void (*xps2pdf_page_probe)(struct xps_context_s *ctx, char *base_uri);

/* Draws the markup text (head, then size bytes of data, then tail) as the
 * content of the page: NULL data is none. Markup that does not parse draws
 * nothing. */
static void draw_markup(xps_context_t *ctx, char *base_uri, const char *head,
                        const unsigned char *data, size_t size, const char *tail)
{
    size_t head_length = strlen(head), tail_length = strlen(tail);
    size_t length = head_length + size + tail_length;
    byte *text;
    xps_item_t *root;

    docfault_reset();
    if (length > 0x7fffffff)
        return;
    text = xps_alloc(ctx, (int)length + 1);
    if (text == NULL)
        return;
    memcpy(text, head, head_length);
    if (size != 0)
        memcpy(text + head_length, data, size);
    memcpy(text + head_length + size, tail, tail_length + 1);
    root = xps_parse_xml(ctx, text, (int)length);
    xps_free(ctx, text);
    if (root == NULL)
        return;
    gs_gsave(ctx->pgs);
    xps_parse_element(ctx, base_uri, NULL, root);
    gs_grestore(ctx->pgs);
    xps_free_item(ctx, root);
}

void xps2pdf_probe_colour(struct xps_context_s *ctx, char *base_uri, const unsigned char *data,
                          size_t size)
{
    gs_color_space *colour_space = NULL;
    float samples[XPS_MAX_COLORS] = { 0 };
    char *text;

    docfault_reset();
    /* A colour comes from an attribute: a C string. */
    if (memchr(data, 0, size) != NULL || size > 0x7ffffffe)
        return;
    text = xps_alloc(ctx, (int)size + 1);
    if (text == NULL)
        return;
    memcpy(text, data, size);
    text[size] = 0;

    /* As a path's fill reads it: parsed, set, and a square filled with it. */
    gs_gsave(ctx->pgs);
    xps_parse_color(ctx, base_uri, text, &colour_space, samples);
    xps_set_color(ctx, colour_space, samples);
    gs_moveto(ctx->pgs, 10, 10);
    gs_lineto(ctx->pgs, 60, 10);
    gs_lineto(ctx->pgs, 60, 60);
    gs_closepath(ctx->pgs);
    xps_fill(ctx);
    gs_grestore(ctx->pgs);
    rc_decrement(colour_space, "xps2pdf_probe_colour");
    xps_free(ctx, text);
}

void xps2pdf_probe_gradient(struct xps_context_s *ctx, char *base_uri, const unsigned char *data,
                            size_t size)
{
    /* Only gradients: other brushes have targets of their own or are
       reached by the whole document's. */
    static const char *const brushes[] = { "<LinearGradientBrush", "<RadialGradientBrush" };
    size_t i;

    for (i = 0; i < sizeof brushes / sizeof brushes[0]; i++) {
        size_t length = strlen(brushes[i]);
        if (size >= length && memcmp(data, brushes[i], length) == 0)
            break;
    }
    if (i == sizeof brushes / sizeof brushes[0])
        return;
    draw_markup(ctx, base_uri,
                "<Path Data=\"M 0,0 L 800,0 800,800 0,800 Z\" Stroke=\"#FF000000\"><Path.Fill>", data,
                size, "</Path.Fill></Path>");
}

static void free_font_key(xps_context_t *ctx, void *key)
{
    xps_free(ctx, key);
}

static void free_font(xps_context_t *ctx, void *font)
{
    xps_free_font(ctx, font);
}

void xps2pdf_probe_font(struct xps_context_s *ctx, char *base_uri, const char *folder)
{
    /* Runs of glyphs that reach the font's character map, its metrics and
       its outlines, by characters and by glyph indices, with the
       simulations, sideways and right to left. */
    static const char markup[] =
        "<Canvas>"
        "<Glyphs FontUri=\"/probe.ttf\" OriginX=\"10\" OriginY=\"40\" FontRenderingEmSize=\"24\" "
        "Fill=\"#FF000000\" UnicodeString=\"Hello, font! 0123 &#xE9;&#x3A9;&#x416;&#x4E2D;&#x1F600;\"/>"
        "<Glyphs FontUri=\"/probe.ttf\" OriginX=\"10\" OriginY=\"80\" FontRenderingEmSize=\"12\" "
        "Fill=\"#FF000000\" Indices=\"0;1;2;3,50;4;5;6;7;8;9;10;20;50;100;200;500;1000;4000;65535\" "
        "UnicodeString=\"abcdefghijklmnopqrs\"/>"
        "<Glyphs FontUri=\"/probe.ttf\" OriginX=\"10\" OriginY=\"120\" FontRenderingEmSize=\"18\" "
        "Fill=\"#FF336699\" StyleSimulations=\"BoldItalicSimulation\" IsSideways=\"true\" "
        "BidiLevel=\"1\" UnicodeString=\"Sideways\"/>"
        "</Canvas>";
    char *saved_directory = ctx->directory;
    xps_hash_table_t *saved_fonts = ctx->font_table;
    xps_hash_table_t *fonts = xps_hash_new(ctx);

    if (fonts == NULL)
        return;
    /* Each input is a font of its own under the same part name. */
    xps2pdf_forget_unusable_fonts();
    /* The font part is read from the folder, as parts of a document
       unpacked into a folder are; fonts are loaded afresh for each input. */
    ctx->directory = (char *)folder;
    ctx->font_table = fonts;
    draw_markup(ctx, base_uri, markup, NULL, 0, "");
    ctx->font_table = saved_fonts;
    ctx->directory = saved_directory;
    xps_hash_free(ctx, fonts, free_font_key, free_font);
}
