/* JPEG images decoded at a fraction of their size under --image-dpi.
 *
 * The writer downsamples an image drawn at more pixels per inch than asked
 * for, after the whole image was decoded. A JPEG image can be decoded at
 * one to seven eighths of its size for a fraction of the cost of decoding
 * it whole, so one that the writer would downsample is decoded at the
 * smallest such scale that still leaves it at the resolution asked for or
 * more; the writer then has little or nothing left to downsample. The
 * drawn resolution is measured as the writer measures it (the lower of the
 * image's two directions through the current transformation, at the
 * device's resolution), and an image the writer would leave alone is left
 * alone, its data going into the PDF as it is.
 *
 * The reduced decoding is strict (see jpeg_library.c), and it is done
 * before the image starts, once the writer has no object for it at the
 * reduced size yet. Should it fail (data the library warns about), the
 * image gets its own size back and is drawn again from the start: it is
 * decoded the usual way, as without --image-dpi, and the writer
 * downsamples it.
 */
#include "images.h"
#include "entry/entry.h"

#include "ghostxps.h"
#include "gxdevice.h"

#include <math.h>
#include <string.h>

/* The image drawn at a reduced size, the scale it is decoded at, the
 * scale of its matrix and its own size; declined once its reduced decoding
 * failed and it is drawn at its own size. */
static struct {
    const xps_image_t *image;
    int eighths;
    double x, y;
    int width, height, stride;
    int declined;
} reduced;

static void *allocate_samples(void *owner, size_t size)
{
    xps_context_t *ctx = owner;

    return xps_alloc(ctx, size);
}

static void release_samples(void *owner, void *samples)
{
    xps_context_t *ctx = owner;

    xps_free(ctx, samples);
}

/* Pixels per inch on the device of one step along the image's (dx, dy). */
static double resolution_along(const gs_matrix *ctm, const gx_device *dev, double dx, double dy)
{
    gs_point step;

    if (gs_distance_transform(dx, dy, ctm, &step) < 0)
        return 0;
    return 1.0 / hypot(step.x / dev->HWResolution[0], step.y / dev->HWResolution[1]);
}

void xps2pdf_reduce_jpeg(xps_context_t *ctx, xps_image_t *image, int alpha)
{
    gx_device *dev = gs_currentdevice(ctx->pgs);
    const unsigned char *data;
    int dpi = docinfo_image_dpi(), length, eighths, width, height;
    double resolution, other;
    gs_matrix ctm;

    if (dpi == 0 || alpha || image == reduced.image || image->samples != NULL ||
        image->alpha != NULL || image->bits != 8 || (image->comps != 1 && image->comps != 3) ||
        image->invert_decode || image->xres <= 0 || image->yres <= 0 || image->width <= 0 ||
        image->height <= 0)
        return;
    if (dev == NULL || strcmp(dev->dname, "pdfwrite") != 0 ||
        !xps2pdf_remembered_jpeg(image, &data, &length))
        return;
    gs_currentmatrix(ctx->pgs, &ctm);
    /* An image pixel is 96 / resolution of the image units across. */
    resolution = resolution_along(&ctm, dev, 96.0 / image->xres, 0);
    other = resolution_along(&ctm, dev, 0, 96.0 / image->yres);
    if (other < resolution)
        resolution = other;
    if (!(resolution > dpi * XPS2PDF_DOWNSAMPLE_THRESHOLD) || !isfinite(resolution))
        return;
    eighths = (int)ceil(8.0 * dpi / resolution);
    if (eighths >= 8)
        return;
    if (eighths < 1)
        eighths = 1;
    if (!xps2pdf_jpeg_scaled_size(data, (size_t)length, eighths, &width, &height))
        return;
    reduced.image = image;
    reduced.eighths = eighths;
    reduced.x = (double)width / image->width;
    reduced.y = (double)height / image->height;
    reduced.width = image->width;
    reduced.height = image->height;
    reduced.stride = image->stride;
    reduced.declined = 0;
    image->width = width;
    image->height = height;
    image->stride = width * image->comps;
    xps2pdf_jpeg_reduced(image, 1);
    /* What the part's decoding gave no longer describes the image drawn:
     * a later drawing of the part decodes its header again, and, reduced
     * to the same size, places the object the writer made of this one
     * without decoding the pixels at all. */
    xps2pdf_image_decoded(NULL);
}

int xps2pdf_decode_reduced(xps_context_t *ctx, xps_image_t *image)
{
    const unsigned char *data;
    unsigned char *pixels;
    int length, width, height;

    if (image != reduced.image || reduced.declined || image->samples != NULL)
        return 0;
    if (xps2pdf_remembered_jpeg(image, &data, &length) &&
        xps2pdf_jpeg_decode_scaled(data, (size_t)length, image->comps, reduced.eighths,
                                   allocate_samples, release_samples, ctx, &pixels, &width,
                                   &height)) {
        if (width == image->width && height == image->height) {
            image->samples = pixels;
            return 0;
        }
        xps_free(ctx, pixels);
    }
    reduced.declined = 1;
    image->width = reduced.width;
    image->height = reduced.height;
    image->stride = reduced.stride;
    xps2pdf_jpeg_reduced(image, 0);
    return 1;
}

void xps2pdf_reduced_image_matrix(const xps_image_t *image, gs_matrix *matrix)
{
    if (image == NULL || image != reduced.image || reduced.declined)
        return;
    /* The matrix maps user space onto the image's pixels: their columns
     * scale by x, their rows by y. */
    matrix->xx *= reduced.x;
    matrix->yx *= reduced.x;
    matrix->tx *= reduced.x;
    matrix->xy *= reduced.y;
    matrix->yy *= reduced.y;
    matrix->ty *= reduced.y;
}

void xps2pdf_forget_reduction(void)
{
    reduced.image = NULL;
}
