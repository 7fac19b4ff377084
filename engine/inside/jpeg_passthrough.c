/* JPEG and PNG images of XPS documents reach the PDF as the compressed data
 * they are.
 *
 * The interpreter decodes every image before drawing it, and the PDF writer
 * would compress the decoded pixels again. For a JPEG image whose pixels go
 * into the PDF unchanged (gray or RGB, eight bits, no alpha), the writer is
 * told to take the original JPEG data instead, through its pass-through
 * interface: asked before the image starts, fed the data once it has begun,
 * and told the end before the image is closed. A PNG image goes the same
 * way with its zlib stream (see png_passthrough.c), the writer's image
 * marked as Flate data with PNG predictors. The decoded pixels are still
 * handed over, and used, whenever the writer declines (for instance for an
 * image small enough to be written inline).
 */
#include "engine_hooks.h"

#include "ghostxps.h"
#include "gxdevice.h"
#include "gxdevsop.h"

#include <stdlib.h>

/* The image decoded last, and the data the writer may take for it: a JPEG
 * image's data belongs to the image's part, which outlives the drawing of the
 * image; a PNG image's is a copy of its zlib stream (owned is set), with the
 * layout of its rows (colors is 0 for a JPEG image). */
static struct {
    const xps_image_t *image;
    const byte *data;
    int length;
    byte *owned;
    int colors;
    int bits;
    int columns;
} remembered;

/* The device that takes the current image's data, if any. */
static gx_device *passing_to;

void xps2pdf_forget_jpeg(void)
{
    free(remembered.owned);
    remembered.owned = NULL;
    remembered.colors = 0;
    remembered.image = NULL;
    remembered.data = NULL;
    remembered.length = 0;
}

void xps2pdf_remember_jpeg(const xps_image_t *image, const byte *data, int length)
{
    remembered.image = image;
    remembered.data = data;
    remembered.length = length;
}

void xps2pdf_remember_png(const xps_image_t *image, const byte *data, int length)
{
    byte *stream;
    int stream_length, colors, bits, columns;

    xps2pdf_forget_jpeg();
    if (!xps2pdf_png_data(data, length, &stream, &stream_length, &colors, &bits, &columns))
        return;
    remembered.image = image;
    remembered.data = stream;
    remembered.length = stream_length;
    remembered.owned = stream;
    remembered.colors = colors;
    remembered.bits = bits;
    remembered.columns = columns;
}

static void end_passing(void)
{
    if (passing_to != NULL)
        dev_proc(passing_to, dev_spec_op)(passing_to, gxdso_JPEG_passthrough_end, NULL, 0);
    passing_to = NULL;
}

void xps2pdf_jpeg_before_image(gs_gstate *pgs, const xps_image_t *image, int alpha)
{
    gx_device *dev = gs_currentdevice(pgs);

    end_passing();
    if (alpha || image != remembered.image || remembered.data == NULL)
        return;
    if (image->hasalpha || image->alpha != NULL || (image->comps != 1 && image->comps != 3))
        return;
    if (remembered.colors == 0 ? image->bits != 8
                               : (image->bits != remembered.bits || image->comps != remembered.colors ||
                                  image->width != remembered.columns || image->invert_decode))
        return;
    if (dev_proc(dev, dev_spec_op)(dev, gxdso_JPEG_passthrough_query, NULL, 0) > 0)
        passing_to = dev;
}

void xps2pdf_jpeg_send(gs_gstate *pgs)
{
    (void)pgs;
    if (passing_to == NULL)
        return;
    dev_proc(passing_to, dev_spec_op)(passing_to, gxdso_JPEG_passthrough_begin, NULL, 0);
    if (remembered.colors != 0 &&
        xps2pdf_png_stream(passing_to, remembered.colors, remembered.bits, remembered.columns) <= 0)
        return;
    dev_proc(passing_to, dev_spec_op)(passing_to, gxdso_JPEG_passthrough_data,
                                      (void *)remembered.data, remembered.length);
}

void xps2pdf_jpeg_after_image(gs_gstate *pgs)
{
    (void)pgs;
    end_passing();
}
