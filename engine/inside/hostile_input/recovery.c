/* What a damaged document loses is the smallest part that can be cut out:
 * an element that cannot be drawn is left out and its page goes on; a page
 * that cannot be read or drawn is written blank at its size, so that the
 * pages after it keep their numbers, links and bookmarks, and the document
 * goes on. Each loss is a fault of the document, counted in its reason.
 *
 * The interpreter's own way was to give up on the whole input at the first
 * error, which cost every page after it (and, in a one-page document, the
 * only one) for a single number out of range. */
#include "hostile_input.h"

#include "entry/entry.h"

#include "ghostxps.h"
#include "gxfont42.h"

#include <stdio.h>
#include <string.h>

/* Set when drawing went deeper than the nesting limit: the page being drawn
 * is given up on instead of going on with the elements beside the one too
 * deep, which a brush drawing itself twice would make take for ever. */
static int page_abandoned;

void xps2pdf_page_begins(void)
{
    page_abandoned = 0;
}

void xps2pdf_abandon_page(void)
{
    page_abandoned = 1;
}

int xps2pdf_drawing_state(struct xps_context_s *ctx)
{
    return ctx->pgs->level;
}

int xps2pdf_element_lost(struct xps_context_s *ctx, struct xps_item_s *node, int level, int code)
{
    char reason[160];

    if (page_abandoned)
        return code;
    /* The element's own error paths may not have restored what they saved. */
    while (ctx->pgs->level > level) {
        if (gs_grestore(ctx->pgs) < 0)
            return code;
    }
    snprintf(reason, sizeof reason, "Element %.60s that could not be drawn left out", xps_tag(node));
    docfault_fail(reason);
    return 0;
}

/* The size of the page entry named, from its PageContent, or from the
 * nearest page before it that gives one; Letter when none does. */
static void page_size(const xps_context_t *ctx, const char *name, int *width, int *height)
{
    const xps_page_t *page;

    *width = 816;
    *height = 1056;
    for (page = ctx->first_page; page != NULL; page = page->next) {
        if (page->width > 0 && page->height > 0) {
            *width = page->width;
            *height = page->height;
        }
        if (strcmp(page->name, name) == 0)
            return;
    }
}

int xps2pdf_page_lost(struct xps_context_s *ctx, const char *name, int code)
{
    char reason[160];
    char markup[160];
    int width, height, length, blank;
    xps_part_t *part;

    page_size(ctx, name, &width, &height);
    length = snprintf(markup, sizeof markup,
                      "<FixedPage xmlns=\"http://schemas.microsoft.com/xps/2005/06\" Width=\"%d\" "
                      "Height=\"%d\"/>",
                      width, height);
    part = xps_new_part(ctx, name, length);
    if (part == NULL)
        return code;
    memcpy(part->data, markup, length);
    blank = xps_parse_fixed_page(ctx, part);
    xps_free_part(ctx, part);
    if (blank != 0)
        return code;
    snprintf(reason, sizeof reason, "Page %.100s could not be read: written blank", name);
    docfault_fail(reason);
    return 0;
}

int xps2pdf_glyphs_invisible(const struct gs_gstate_s *pgs, double em_size)
{
    gs_matrix ctm;

    gs_currentmatrix(pgs, &ctm);
    return em_size == 0 || ctm.xx * ctm.yy - ctm.xy * ctm.yx == 0;
}

int xps2pdf_glyph_in_font(const struct xps_font_s *font, int glyph)
{
    const gs_font_type42 *truetype;

    if (font->font == NULL || font->font->FontType != ft_TrueType)
        return glyph;
    truetype = (const gs_font_type42 *)font->font;
    if (glyph >= 0 && (truetype->data.trueNumGlyphs == 0 || (unsigned)glyph < truetype->data.trueNumGlyphs))
        return glyph;
    docfault_notice("Glyphs that their font does not hold drawn as its missing glyph");
    return 0;
}
