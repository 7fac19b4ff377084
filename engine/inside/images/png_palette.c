/* PNG images of palette colours drawn as the palette's indices.
 *
 * The interpreter expands a palette image to RGB samples, three bytes a
 * pixel for the PDF writer to compress again. A palette image without
 * transparency, without a colour profile of its own and drawn by a brush
 * that names none keeps its indices instead, in an indexed colour space over
 * the interpreter's sRGB: the same colours, a third of the samples or fewer,
 * and a zlib stream that can go into the PDF as it is (see
 * png_passthrough.c).
 *
 * The colour table has an entry for every index the image's bits can name.
 * The PNG library reads a palette into a table of 256 zeroed entries, so an
 * index beyond the file's palette was black; so it stays.
 */
#include "images.h"

#include "ghostxps.h"
#include "gscindex.h"
#include "png_.h"

int xps2pdf_png_keeps_palette(png_structp png, png_infop info)
{
    png_colorp palette;
    int count = 0;

    int depth = png_get_bit_depth(png, info);

    return (depth == 1 || depth == 2 || depth == 4 || depth == 8) &&
           !png_get_valid(png, info, PNG_INFO_tRNS) &&
           !png_get_valid(png, info, PNG_INFO_iCCP) && !xps2pdf_drawn_part_names_profile() &&
           png_get_PLTE(png, info, &palette, &count) == PNG_INFO_PLTE && count >= 1 &&
           count <= 256;
}

gs_color_space *xps2pdf_png_palette_space(xps_context_t *ctx, png_structp png, png_infop info)
{
    png_colorp palette;
    int count = 0, i;
    int size = 1 << png_get_bit_depth(png, info); /* entries the indices can name */
    gs_const_string table;
    byte *entries;
    gs_color_space *space = NULL;

    if (png_get_PLTE(png, info, &palette, &count) != PNG_INFO_PLTE || count < 1 || size > 256)
        return NULL;
    if (count > size)
        count = size;
    entries = gs_alloc_string(ctx->memory, 3 * size, "xps2pdf_png_palette_space");
    if (entries == NULL)
        return NULL;
    memset(entries, 0, 3 * size);
    for (i = 0; i < count; i++) {
        entries[3 * i] = palette[i].red;
        entries[3 * i + 1] = palette[i].green;
        entries[3 * i + 2] = palette[i].blue;
    }
    table.data = entries;
    table.size = 3 * size;
    if (gs_cspace_build_Indexed(&space, ctx->srgb, size, &table, ctx->memory) < 0) {
        gs_free_string(ctx->memory, entries, 3 * size, "xps2pdf_png_palette_space");
        return NULL;
    }
    return space;
}
