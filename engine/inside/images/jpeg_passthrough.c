/* JPEG, PNG and TIFF images of XPS documents reach the PDF as the compressed
 * data they are.
 *
 * The interpreter decodes every image before drawing it, and the PDF writer
 * would compress the decoded pixels again. For a JPEG image whose pixels go
 * into the PDF unchanged (gray or RGB, eight bits, no alpha), the writer is
 * told to take the original JPEG data instead, through its pass-through
 * interface: asked before the image starts, fed the data once it has begun,
 * and told the end before the image is closed. A PNG image goes the same
 * way with its zlib stream (see png_passthrough.c), the writer's image
 * marked as Flate data with PNG predictors, and so does a TIFF image with
 * its strip (see tiff_passthrough.c), marked as Flate data.
 *
 * Such an image is not decoded to its pixels at all: the decoders stop once
 * they know its size and colours, when its data is sound (for JPEG data, see
 * jpeg_scans.c). Its pixels are decoded only if the writer declines the data
 * (for instance for an image small enough to be written inline).
 */
#include "images.h"
#include "entry/entry.h"

#include "ghostxps.h"
#include "gxdevice.h"
#include "gxdevsop.h"

#include <stdio.h>
#include <stdlib.h>

/* The image decoded last, and the data the writer may take for it: a JPEG
 * or TIFF image's data belongs to the image's part, which outlives the
 * drawing of the image; a PNG image's is a copy of its zlib stream (owned is
 * set). For data other than JPEG, the filter the writer's image is marked
 * with, its decoding parameters (or none), and the layout of its rows. */
static struct {
    const xps_image_t *image;
    const byte *data;
    int length;
    byte *owned;
    const char *filter; /* NULL for JPEG data */
    char parms[96];
    int colors;
    int bits;
    int columns;
    const xps_image_t *checked; /* the image whose data was looked at */
    int reduced; /* the image was decoded at a smaller size (jpeg_reduction.c) */
} remembered;

/* The device that takes the current image's data, if any, and whether the
 * data was handed to it. */
static gx_device *passing_to;
static int data_sent;

/* Set while an image is decoded because its pixels are needed. */
static int pixels_required;

void xps2pdf_forget_jpeg(void)
{
    free(remembered.owned);
    remembered.owned = NULL;
    remembered.filter = NULL;
    remembered.parms[0] = 0;
    remembered.colors = 0;
    remembered.image = NULL;
    remembered.data = NULL;
    remembered.length = 0;
    remembered.checked = NULL;
    remembered.reduced = 0;
}

void xps2pdf_remember_jpeg(const xps_image_t *image, const byte *data, int length)
{
    remembered.image = image;
    remembered.data = data;
    remembered.length = length;
}

/* Under --gray, colour data other than JPEG is decoded, to be handed to
 * the writer as gray samples (gray_images.c): its own data is of no use. */
static int colour_turned_gray(const xps_image_t *image)
{
    return docinfo_gray() && image->comps == 3;
}

/* Flate data for image, with the predictor its rows were filtered with (0
 * for none). */
static void remember_flate(const xps_image_t *image, const byte *data, int length, int colors,
                           int bits, int columns, int predictor)
{
    remembered.image = image;
    remembered.data = data;
    remembered.length = length;
    remembered.filter = "/FlateDecode";
    if (predictor != 0)
        snprintf(remembered.parms, sizeof remembered.parms,
                 "<</Predictor %d/Colors %d/BitsPerComponent %d/Columns %d>>", predictor, colors,
                 bits, columns);
    remembered.colors = colors;
    remembered.bits = bits;
    remembered.columns = columns;
}

void xps2pdf_remember_png(const xps_image_t *image, const byte *data, int length)
{
    byte *stream;
    int stream_length, colors, bits, columns;

    if (remembered.checked == image || colour_turned_gray(image))
        return;
    xps2pdf_forget_jpeg();
    remembered.checked = image;
    if (!xps2pdf_png_data(data, length, &stream, &stream_length, &colors, &bits, &columns))
        return;
    remember_flate(image, stream, stream_length, colors, bits, columns, 15);
    remembered.owned = stream;
}

void xps2pdf_remember_tiff(const xps_image_t *image, const byte *data, int length)
{
    const byte *strip;
    int strip_length, colors, columns, predictor;

    if (remembered.checked == image || colour_turned_gray(image))
        return;
    xps2pdf_forget_jpeg();
    remembered.checked = image;
    if (!xps2pdf_tiff_data(data, length, &strip, &strip_length, &colors, &columns, &predictor))
        return;
    remember_flate(image, strip, strip_length, colors, 8, columns, predictor == 2 ? 2 : 0);
}

/* Non-zero when the remembered data holds image's samples as they are. */
static int data_fits(const xps_image_t *image)
{
    if (image != remembered.image || remembered.data == NULL || remembered.reduced)
        return 0;
    if (image->hasalpha || image->alpha != NULL || (image->comps != 1 && image->comps != 3))
        return 0;
    if (remembered.filter == NULL)
        return image->bits == 8;
    return image->bits == remembered.bits && image->comps == remembered.colors &&
           image->width == remembered.columns && !image->invert_decode;
}

int xps2pdf_pixels_unneeded(const xps_image_t *image, const byte *data, int length,
                            enum xps2pdf_image_format format)
{
    if (pixels_required || image->hasalpha || (image->comps != 1 && image->comps != 3))
        return 0;
    if (format != xps2pdf_jpeg_image && colour_turned_gray(image))
        return 0;
    switch (format) {
    case xps2pdf_jpeg_image:
        if (!xps2pdf_jpeg_decoding_cannot_fail(data, length))
            return 0;
        xps2pdf_remember_jpeg(image, data, length);
        /* Gray at a quality asked for: the colour JPEG is decoded, made gray
         * (gray_images.c) and encoded again at that quality, instead of
         * keeping its luma's coefficients as they are. */
        if (colour_turned_gray(image) && docinfo_jpeg_quality() > 0) {
            remembered.reduced = 1;
            return 0;
        }
        break;
    case xps2pdf_png_image:
        xps2pdf_remember_png(image, data, length);
        break;
    case xps2pdf_tiff_image:
        xps2pdf_remember_tiff(image, data, length);
        break;
    }
    return data_fits(image);
}

int xps2pdf_jpeg_turn_gray(const xps_image_t *image)
{
    unsigned char *gray;
    size_t gray_length;

    if (image != remembered.image || remembered.data == NULL || remembered.filter != NULL ||
        remembered.reduced)
        return 0;
    if (!xps2pdf_jpeg_luma(remembered.data, (size_t)remembered.length, &gray, &gray_length))
        return 0;
    if (gray_length > 0x7fffffffu) {
        free(gray);
        return 0;
    }
    free(remembered.owned);
    remembered.owned = gray;
    remembered.data = gray;
    remembered.length = (int)gray_length;
    return 1;
}

int xps2pdf_remembered_jpeg(const xps_image_t *image, const unsigned char **data, int *length)
{
    if (image != remembered.image || remembered.data == NULL || remembered.filter != NULL)
        return 0;
    *data = remembered.data;
    *length = remembered.length;
    return 1;
}

void xps2pdf_jpeg_reduced(const xps_image_t *image, int reduced)
{
    if (image == remembered.image)
        remembered.reduced = reduced;
}

void xps2pdf_require_pixels(int required)
{
    pixels_required = required;
}

static void end_passing(void)
{
    if (passing_to != NULL)
        dev_proc(passing_to, dev_spec_op)(passing_to, gxdso_JPEG_passthrough_end, NULL, 0);
    passing_to = NULL;
    data_sent = 0;
}

void xps2pdf_jpeg_before_image(gs_gstate *pgs, const xps_image_t *image, int alpha)
{
    gx_device *dev = gs_currentdevice(pgs);

    end_passing();
    xps2pdf_choose_image_filter(dev, !alpha && image == remembered.image &&
                                         remembered.data != NULL && remembered.filter == NULL);
    if (alpha || !data_fits(image))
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
    if (!xps2pdf_takes_passed_data(passing_to))
        return;
    if (remembered.filter != NULL &&
        xps2pdf_mark_passed_stream(passing_to, remembered.filter,
                                   remembered.parms[0] ? remembered.parms : NULL) <= 0)
        return;
    if (dev_proc(passing_to, dev_spec_op)(passing_to, gxdso_JPEG_passthrough_data,
                                          (void *)remembered.data, remembered.length) >= 0)
        data_sent = 1;
}

int xps2pdf_jpeg_data_sent(void)
{
    return data_sent;
}

int xps2pdf_skip_image_rows(gs_image_enum *penum, unsigned int count, int height)
{
    unsigned int row, rows, used;
    byte *blank;
    int code = 0, y;

    if (height <= 0 || count % (unsigned int)height != 0)
        return gs_error_rangecheck;
    row = count / (unsigned int)height;
    rows = row == 0 || row >= 65536 ? 1 : 65536 / row;
    if (rows > (unsigned int)height)
        rows = (unsigned int)height;
    blank = calloc(rows, row == 0 ? 1 : row);
    if (blank == NULL)
        return gs_error_VMerror;
    for (y = 0; y < height && code == 0; y += (int)rows) {
        unsigned int now = (unsigned int)(height - y) < rows ? (unsigned int)(height - y) : rows;

        code = gs_image_next(penum, blank, now * row, &used);
    }
    free(blank);
    return code < 0 ? code : 0;
}

void xps2pdf_jpeg_after_image(gs_gstate *pgs)
{
    (void)pgs;
    end_passing();
    xps2pdf_restore_image_filter();
}
