/* Colour images handed to the PDF writer as gray under --gray.
 *
 * Told to write everything in gray, the writer converts a colour image one
 * pixel at a time through its colour machinery, which costs many times what
 * drawing the image does. Gray samples it passes as they are. So an image
 * in the interpreter's own RGB is made gray here, once, as it is decoded:
 * eight-bit samples with the luminance weights of the writer's own
 * conversion (30, 59 and 11 hundredths), and a YCbCr JPEG left undecoded
 * for the writer to take as it is by keeping only its luma, which gives
 * the same gray to within the rounding of the two weightings.
 *
 * Images drawn through a colour profile (their own or the brush's) are left
 * to the writer, whose conversion follows the profile.
 */
#include "images.h"
#include "entry/entry.h"

#include "ghostxps.h"

static void gray_samples(xps_image_t *image)
{
    for (int y = 0; y < image->height; y++) {
        const byte *rgb = image->samples + (size_t)y * image->stride;
        byte *gray = image->samples + (size_t)y * image->width;

        /* gray never runs ahead of rgb: the rows shrink in place. */
        for (int x = 0; x < image->width; x++, rgb += 3)
            gray[x] = (byte)((30u * rgb[0] + 59u * rgb[1] + 11u * rgb[2] + 50u) / 100u);
    }
    image->comps = 1;
    image->stride = image->width;
}

void xps2pdf_gray_decoded(xps_context_t *ctx, xps_image_t *image)
{
    if (!docinfo_gray() || image->colorspace != ctx->srgb || image->comps != 3 ||
        image->bits != 8 || image->hasalpha || xps2pdf_drawn_part_names_profile())
        return;
    if (image->samples != NULL) {
        gray_samples(image);
    } else if (xps2pdf_jpeg_turn_gray(image)) {
        image->comps = 1;
        image->stride = image->width;
    } else {
        return;
    }
    rc_decrement(image->colorspace, "xps2pdf_gray_decoded");
    rc_increment(ctx->gray);
    image->colorspace = ctx->gray;
}

void xps2pdf_gray_like(const xps_image_t *drawn, xps_image_t *decoded)
{
    if (drawn->comps == 1 && decoded->comps == 3 && decoded->bits == 8 && !decoded->hasalpha &&
        decoded->samples != NULL && docinfo_gray())
        gray_samples(decoded);
}
