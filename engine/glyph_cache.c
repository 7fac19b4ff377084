/* A memo of the XPS interpreter's character-to-glyph lookups.
 *
 * The interpreter looks each character of a text up in its font's character
 * map, and the PDF writer asks for the same characters again and again while
 * it writes the text; the lookup walks the map's segments one by one. The
 * memo remembers recent answers per font and character. A font's answers
 * are dropped when the font is freed, so a later font at the same address
 * never sees them.
 */
#include "engine_hooks.h"

#include <stddef.h>

#define XPS2PDF_GLYPH_CACHE_SIZE 4096  /* a power of two */

static struct {
    const struct xps_font_s *font;
    int code;
    int glyph;
} cache[XPS2PDF_GLYPH_CACHE_SIZE];

static size_t slot(const struct xps_font_s *font, int code)
{
    size_t hash = ((size_t)font >> 4) * 2654435761u + (size_t)(unsigned)code * 40503u;
    return (hash ^ (hash >> 13)) & (XPS2PDF_GLYPH_CACHE_SIZE - 1);
}

int xps2pdf_cached_glyph(struct xps_font_s *font, int code,
                         int (*lookup)(struct xps_font_s *font, int code))
{
    size_t i = slot(font, code);

    if (cache[i].font == font && cache[i].code == code)
        return cache[i].glyph;
    cache[i].glyph = lookup(font, code);
    cache[i].font = font;
    cache[i].code = code;
    return cache[i].glyph;
}

void xps2pdf_forget_font(const struct xps_font_s *font)
{
    size_t i;

    for (i = 0; i < XPS2PDF_GLYPH_CACHE_SIZE; i++) {
        if (cache[i].font == font)
            cache[i].font = NULL;
    }
}
