/* JPEG images that the PDF writer has to decode are written as JPEG again.
 *
 * A JPEG image reaches the PDF as its own data (jpeg_passthrough.c) unless
 * the writer has to change its pixels: downsampled to the resolution asked
 * for, or converted to gray. The writer would then compress the pixels it
 * made losslessly, into a stream several times the size of the JPEG data it
 * started from; the image was lossy to begin with, so it is encoded as JPEG
 * again, at the quality asked for (or the JPEG encoder's own). Images of
 * other formats, and the alpha of any image, stay lossless.
 *
 * The writer reads its filter for an image from its parameters as the image
 * begins; they are set for that one image and put back as it closes.
 */
#include "images.h"
#include "entry/entry.h"

#include "gdevpdfx.h"
#include "gsparam.h"
#include "string_.h"

static struct {
    gx_device_pdf *pdev; /* the writer whose parameters were changed */
    psdf_image_params color, gray;
    gs_c_param_list *dict;
} changed;

/* The encoder's scale of its quantization tables for quality (1 to 100), as
 * a factor: 1 is the tables as they stand, the JPEG encoder's quality 50. */
static float quantization_factor(int quality)
{
    int percent = quality < 50 ? 5000 / quality : 200 - 2 * quality;

    return (float)percent / 100.0f;
}

/* The JPEG encoder's parameters for the quality asked for, or NULL for its
 * own. */
static gs_c_param_list *quality_parameters(gs_memory_t *mem)
{
    gs_c_param_list *dict;
    float factor;

    if (docinfo_jpeg_quality() == 0)
        return NULL;
    dict = gs_c_param_list_alloc(mem, "xps2pdf JPEG quality");
    if (dict == NULL)
        return NULL;
    gs_c_param_list_write(dict, mem);
    factor = quantization_factor(docinfo_jpeg_quality());
    if (param_write_float((gs_param_list *)dict, "QFactor", &factor) < 0) {
        gs_c_param_list_release(dict);
        gs_free_object(mem, dict, "xps2pdf JPEG quality");
        return NULL;
    }
    gs_c_param_list_read(dict);
    return dict;
}

void xps2pdf_restore_image_filter(void)
{
    gx_device_pdf *pdev = changed.pdev;

    if (pdev == NULL)
        return;
    pdev->params.ColorImage = changed.color;
    pdev->params.GrayImage = changed.gray;
    if (changed.dict != NULL) {
        gs_c_param_list_release(changed.dict);
        gs_free_object(pdev->memory, changed.dict, "xps2pdf JPEG quality");
    }
    memset(&changed, 0, sizeof changed);
}

void xps2pdf_choose_image_filter(struct gx_device_s *dev, int jpeg)
{
    gx_device_pdf *pdev = (gx_device_pdf *)dev;
    psdf_image_params *kinds[2];
    int i;

    xps2pdf_restore_image_filter();
    if (!jpeg || dev == NULL || strcmp(dev->dname, "pdfwrite") != 0)
        return;
    if (docinfo_image_dpi() == 0 && !docinfo_gray() && docinfo_jpeg_quality() == 0)
        return;
    changed.pdev = pdev;
    changed.color = pdev->params.ColorImage;
    changed.gray = pdev->params.GrayImage;
    changed.dict = quality_parameters(pdev->memory);
    kinds[0] = &pdev->params.ColorImage;
    kinds[1] = &pdev->params.GrayImage;
    for (i = 0; i < 2; ++i) {
        kinds[i]->AutoFilter = false;
        kinds[i]->Filter = "DCTEncode";
        kinds[i]->filter_template = &s_DCTE_template;
        kinds[i]->Dict = changed.dict;
    }
}

void xps2pdf_forget_image_filter(void)
{
    memset(&changed, 0, sizeof changed);
}
