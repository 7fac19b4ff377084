/* Image parts drawn again without decoding them.
 *
 * Once the PDF writer holds the image objects of a part (see
 * image_objects.c), drawing the part again only needs what decoding gave
 * besides the pixels: the image's size, resolution and colour space. The
 * interpreter's decoding of such a part is skipped, the image it draws has
 * no pixels, and the writer's objects are placed instead. Should the image
 * have to be drawn the usual way after all (a device that does not hold the
 * objects), it is decoded then.
 *
 * An image that a decoder left without pixels for the writer to take its
 * data (see jpeg_passthrough.c) is decoded the same way, should the writer
 * decline the data.
 *
 * Only parts whose colour space is one of the interpreter's own are
 * recalled; an image with an embedded colour profile has a colour space of
 * its own each time it is decoded, and is decoded every time.
 */
#include "images.h"

#include "ghostxps.h"

/* The part of the image brush being drawn, while its image stands without
 * pixels. */
static struct {
    xps_image_t *image;
    xps_part_t *part;
    int (*decode)(xps_context_t *, xps_part_t *, xps_image_t *);
} recalled;

static int space_of(xps_context_t *ctx, const gs_color_space *space)
{
    if (space == ctx->gray)
        return 0;
    if (space == ctx->srgb)
        return 1;
    if (space == ctx->cmyk)
        return 2;
    return -1;
}

static gs_color_space *space_numbered(xps_context_t *ctx, int number)
{
    switch (number) {
    case 0:
        return ctx->gray;
    case 1:
        return ctx->srgb;
    case 2:
        return ctx->cmyk;
    }
    return NULL;
}

int xps2pdf_decode_image(xps_context_t *ctx, xps_part_t *part, xps_image_t *image,
                         int (*decode)(xps_context_t *, xps_part_t *, xps_image_t *))
{
    struct xps2pdf_image_description d;
    gs_color_space *space;
    int code;

    recalled.image = NULL;
    if (xps2pdf_recall_image(ctx->pgs, &d) && (space = space_numbered(ctx, d.space)) != NULL) {
        memset(image, 0, sizeof *image);
        image->width = d.width;
        image->height = d.height;
        image->stride = d.stride;
        image->comps = d.comps;
        image->bits = d.bits;
        image->xres = d.xres;
        image->yres = d.yres;
        image->invert_decode = d.invert_decode;
        rc_increment(space);
        image->colorspace = space;
        if (d.has_alpha) {
            image->alpha = xps_alloc(ctx, 1);
            if (image->alpha == NULL)
                return gs_throw(gs_error_VMerror, "out of memory: image->alpha");
        }
        /* Nothing decoded: no data of an earlier image may be taken for it. */
        xps2pdf_forget_jpeg();
        recalled.image = image;
        recalled.part = part;
        recalled.decode = decode;
        return 0;
    }

    code = decode(ctx, part, image);
    if (code < 0)
        return code;
    xps2pdf_gray_decoded(ctx, image);
    if (image->samples == NULL) {
        /* Left undecoded for the writer to take its data (see
         * jpeg_passthrough.c). */
        recalled.image = image;
        recalled.part = part;
        recalled.decode = decode;
    }
    d.width = image->width;
    d.height = image->height;
    d.stride = image->stride;
    d.comps = image->comps;
    d.bits = image->bits;
    d.xres = image->xres;
    d.yres = image->yres;
    d.invert_decode = image->invert_decode;
    d.has_alpha = image->alpha != NULL;
    d.space = space_of(ctx, image->colorspace);
    xps2pdf_image_decoded(image->hasalpha || d.space < 0 ? NULL : &d);
    return 0;
}

int xps2pdf_decode_recalled(xps_context_t *ctx, xps_image_t *image)
{
    xps_image_t decoded;
    int code;

    if (image != recalled.image || recalled.part == NULL)
        return gs_throw(gs_error_unregistered, "image without pixels");
    recalled.image = NULL;
    memset(&decoded, 0, sizeof decoded);
    xps2pdf_require_pixels(1);
    code = recalled.decode(ctx, recalled.part, &decoded);
    xps2pdf_require_pixels(0);
    if (code < 0) {
        rc_decrement(decoded.colorspace, "xps2pdf_decode_recalled");
        if (decoded.samples)
            xps_free(ctx, decoded.samples);
        if (decoded.alpha)
            xps_free(ctx, decoded.alpha);
        if (decoded.profile)
            xps_free(ctx, decoded.profile);
        return gs_rethrow(code, "cannot decode image");
    }
    /* The pixels are taken; the colour space stays the one the brush drew
     * with (a profile the brush names replaced the decoded one). */
    rc_decrement(decoded.colorspace, "xps2pdf_decode_recalled");
    if (decoded.profile)
        xps_free(ctx, decoded.profile);
    xps2pdf_gray_like(image, &decoded);
    if (decoded.samples == NULL || decoded.width != image->width || decoded.height != image->height ||
        decoded.stride != image->stride || decoded.bits != image->bits ||
        (decoded.alpha != NULL) != (image->alpha != NULL)) {
        if (decoded.samples)
            xps_free(ctx, decoded.samples);
        if (decoded.alpha)
            xps_free(ctx, decoded.alpha);
        return gs_throw(gs_error_unregistered, "image changed between decodings");
    }
    if (image->alpha)
        xps_free(ctx, image->alpha);
    image->samples = decoded.samples;
    image->alpha = decoded.alpha;
    return 0;
}

/* The part an image brush's transparency check read, kept for the drawing
 * of the brush that follows, so that the part is read and inflated once. */
static struct {
    xps_context_t *ctx;
    xps_part_t *part;
} checked;

void xps2pdf_drop_checked_part(xps_context_t *ctx)
{
    if (checked.part != NULL && checked.ctx == ctx)
        xps_free_part(ctx, checked.part);
    checked.part = NULL;
    checked.ctx = NULL;
}

void xps2pdf_keep_checked_part(xps_context_t *ctx, xps_part_t *part)
{
    xps2pdf_drop_checked_part(checked.ctx);
    checked.ctx = ctx;
    checked.part = part;
}

xps_part_t *xps2pdf_checked_part(xps_context_t *ctx, const char *name)
{
    xps_part_t *part = checked.part;

    if (part == NULL || checked.ctx != ctx || strcmp(part->name, name) != 0)
        return NULL;
    checked.part = NULL;
    checked.ctx = NULL;
    return part;
}

void xps2pdf_forget_images(void)
{
    xps2pdf_forget_image_objects();
    xps2pdf_forget_jpeg();
    xps2pdf_forget_image_filter();
    xps2pdf_forget_reduction();
    /* The memory of the call that kept the part is gone with it. */
    checked.part = NULL;
    checked.ctx = NULL;
}
