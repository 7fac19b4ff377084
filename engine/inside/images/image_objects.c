/* One image object per image part, and image data that the PDF writer takes
 * as it is.
 *
 * An image brush names a part of the package; a document that shows the same
 * part on many pages (a logo, a letterhead) had it decoded, compressed and
 * fingerprinted on every page, only for the writer to find the copy it
 * already held and throw the new one away. The interpreter names the part
 * being drawn (with the profile it is drawn through, and whether the image
 * is the colour or the alpha of the part); the writer's image object for it
 * is remembered, and a later drawing of the same part in the same input and
 * the same output places that object again without touching the pixels.
 *
 * The memo is dropped as every input starts and as the writer closes its
 * output, so an object of one input, or of an earlier output at the same
 * address, is never placed for another.
 */
#include "images.h"

#include "gx.h"
#include "gxdevice.h"
#include "gxpath.h"
#include "gzstate.h"
#include "gdevpdfx.h"
#include "gdevpdfg.h"
#include "gdevpdfo.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

struct remembered_image {
    struct remembered_image *next;
    char *key;
    int width;
    int height;
    pdf_resource_t *object;
    int described; /* the part's decoding is described */
    struct xps2pdf_image_description description;
};

#define IMAGE_MEMO_BUCKETS 1024 /* a power of two */

static struct {
    const gx_device_pdf *output; /* the writer the objects belong to */
    struct remembered_image *buckets[IMAGE_MEMO_BUCKETS];
} memo;

/* The part being drawn (NULL when none) and, once it was decoded, what its
 * decoding gave; and the image that has been started but is not yet placed:
 * its key and size, for the writer to remember. */
static char *drawn_part;
static int drawn_described;
static struct xps2pdf_image_description drawn_description;
static struct {
    char *key;
    const gx_device_pdf *output;
    int width;
    int height;
} pending;

static uint32_t key_hash(const char *key)
{
    uint32_t hash = 2166136261u;

    for (; *key; key++)
        hash = (hash ^ (unsigned char)*key) * 16777619u;
    return hash;
}

static void forget_memo(void)
{
    for (size_t i = 0; i < IMAGE_MEMO_BUCKETS; i++) {
        struct remembered_image *entry = memo.buckets[i];

        while (entry != NULL) {
            struct remembered_image *next = entry->next;

            free(entry->key);
            free(entry);
            entry = next;
        }
        memo.buckets[i] = NULL;
    }
    memo.output = NULL;
}

void xps2pdf_forget_image_objects(void)
{
    forget_memo();
    free(pending.key);
    pending.key = NULL;
    pending.output = NULL;
}

void xps2pdf_image_part(const char *part_name, const char *profile_name)
{
    size_t length;

    free(drawn_part);
    drawn_part = NULL;
    drawn_described = 0;
    if (part_name == NULL)
        return;
    /* The profile a brush names changes the colours the pixels stand for. */
    if (profile_name == NULL)
        profile_name = "";
    length = strlen(part_name) + strlen(profile_name) + 2;
    drawn_part = malloc(length);
    if (drawn_part != NULL)
        snprintf(drawn_part, length, "%s\n%s", part_name, profile_name);
}

int xps2pdf_drawn_part_names_profile(void)
{
    const char *profile = drawn_part != NULL ? strchr(drawn_part, '\n') : NULL;

    return profile != NULL && profile[1] != '\0';
}

/* The key of the colour (alpha 0) or the alpha of the part being drawn, in
 * newly allocated memory, or NULL. */
static char *image_key(int alpha)
{
    size_t length;
    char *key;

    if (drawn_part == NULL)
        return NULL;
    length = strlen(drawn_part) + 3;
    key = malloc(length);
    if (key != NULL)
        snprintf(key, length, "%s\n%c", drawn_part, alpha ? 'a' : 'c');
    return key;
}

static struct remembered_image *find_image(const gx_device_pdf *pdev, const char *key)
{
    struct remembered_image *entry;

    if (memo.output != pdev)
        return NULL;
    for (entry = memo.buckets[key_hash(key) & (IMAGE_MEMO_BUCKETS - 1)]; entry != NULL;
         entry = entry->next) {
        if (strcmp(entry->key, key) == 0)
            return entry;
    }
    return NULL;
}

static gx_device_pdf *pdf_writer(gs_gstate *pgs)
{
    gx_device *dev = gs_currentdevice(pgs);

    if (dev == NULL || strcmp(dev->dname, "pdfwrite") != 0)
        return NULL;
    return (gx_device_pdf *)dev;
}

/* Places the remembered object as the image would have been placed: in the
 * graphics state and clip of pgs, through the matrix that maps the image's
 * unit square onto the page. Returns 1 when placed, 0 when the image must be
 * drawn the usual way, or a negative error code. */
static int place_image(gx_device_pdf *pdev, gs_gstate *pgs, const struct remembered_image *entry,
                       const gs_matrix *image_matrix, const gs_color_space *colorspace)
{
    gx_clip_path *pcpath;
    gs_matrix bitmap, inverse, placement;
    int code;

    code = gx_effective_clip_path(pgs, &pcpath);
    if (code < 0)
        return code;
    pdf_make_bitmap_matrix(&bitmap, 0, 0, entry->width, entry->height, entry->height);
    if (gs_matrix_invert(image_matrix, &inverse) < 0 ||
        gs_matrix_multiply(&bitmap, &inverse, &placement) < 0 ||
        gs_matrix_multiply(&placement, &ctm_only(pgs), &placement) < 0)
        return 0;
    /* A singular placement is left to the usual path, which draws nothing. */
    if (placement.xx * placement.yy == placement.xy * placement.yx)
        return 0;

    code = pdf_check_soft_mask(pdev, pgs);
    if (code < 0)
        return code;
    if (pdf_must_put_clip_path(pdev, pcpath))
        code = pdf_unclip(pdev);
    else
        code = pdf_open_page(pdev, PDF_IN_STREAM);
    if (code < 0)
        return code;
    code = pdf_prepare_image(pdev, pgs);
    if (code < 0)
        return code;
    code = pdf_put_clip_path(pdev, pcpath);
    if (code < 0)
        return code;
    /* The procedure sets the image asks of a reader, as the writer notes
     * them for every image it writes: a form or pattern that differs only
     * by them would not be found the same as an earlier one. */
    pdf_color_space_procsets(pdev, colorspace);
    entry->object->where_used |= pdev->used_mask;
    code = pdf_add_resource(pdev, pdev->substream_Resources, "/XObject", entry->object);
    if (code < 0)
        return code;
    code = pdf_do_image(pdev, entry->object, &placement, true);
    return code < 0 ? code : 1;
}

int xps2pdf_reuse_image(struct gs_gstate_s *pgs, const struct gs_matrix_s *image_matrix,
                        const struct gs_color_space_s *colorspace, int width, int height, int alpha)
{
    gx_device_pdf *pdev = pdf_writer(pgs);
    struct remembered_image *entry;
    char *key;

    free(pending.key);
    pending.key = NULL;
    pending.output = NULL;
    if (pdev == NULL)
        return 0;
    key = image_key(alpha);
    if (key == NULL)
        return 0;
    entry = find_image(pdev, key);
    if (entry != NULL && entry->width == width && entry->height == height) {
        int code = place_image(pdev, pgs, entry, image_matrix, colorspace);

        free(key);
        if (code != 0)
            return code;
        return 0;
    }
    pending.key = key;
    pending.output = pdev;
    pending.width = width;
    pending.height = height;
    return 0;
}

void xps2pdf_image_drawn(void)
{
    free(pending.key);
    pending.key = NULL;
    pending.output = NULL;
}

void xps2pdf_note_image_object(struct gx_device_pdf_s *pdev, struct pdf_resource_s *object)
{
    pdf_x_object_t *pxo = (pdf_x_object_t *)object;
    struct remembered_image *entry;
    uint32_t bucket;

    /* Only the image that was started, placed whole as an object of its own
     * without a mask that the writer added for this drawing alone. */
    if (pending.key == NULL || pending.output != pdev || object == NULL ||
        pdev->image_mask_id != gs_no_id || pxo->width != pending.width ||
        pxo->height != pending.height || pxo->data_height != pxo->height)
        return;
    if (memo.output != pdev) {
        forget_memo();
        memo.output = pdev;
    }
    if (find_image(pdev, pending.key) != NULL)
        return;
    entry = malloc(sizeof *entry);
    if (entry == NULL)
        return;
    entry->key = pending.key;
    entry->width = pending.width;
    entry->height = pending.height;
    entry->object = object;
    entry->described = drawn_described;
    entry->description = drawn_description;
    bucket = key_hash(entry->key) & (IMAGE_MEMO_BUCKETS - 1);
    entry->next = memo.buckets[bucket];
    memo.buckets[bucket] = entry;
    pending.key = NULL;
    pending.output = NULL;
}

void xps2pdf_image_decoded(const struct xps2pdf_image_description *description)
{
    drawn_described = description != NULL;
    if (description != NULL)
        drawn_description = *description;
}

int xps2pdf_recall_image(struct gs_gstate_s *pgs, struct xps2pdf_image_description *description)
{
    gx_device_pdf *pdev = pdf_writer(pgs);
    struct remembered_image *colour;
    char *key;
    int found;

    if (pdev == NULL || (key = image_key(0)) == NULL)
        return 0;
    colour = find_image(pdev, key);
    free(key);
    if (colour == NULL || !colour->described)
        return 0;
    if (colour->description.has_alpha) {
        if ((key = image_key(1)) == NULL)
            return 0;
        found = find_image(pdev, key) != NULL;
        free(key);
        if (!found)
            return 0;
    }
    *description = colour->description;
    return 1;
}

int xps2pdf_takes_passed_data(struct gx_device_s *dev)
{
    gx_device_pdf *pdev = (gx_device_pdf *)dev;

    return dev != NULL && strcmp(dev->dname, "pdfwrite") == 0 && pdev->JPEG_PassThrough &&
           pdev->PassThroughWriter != NULL;
}

int xps2pdf_mark_passed_stream(struct gx_device_s *dev, const char *filter, const char *parms)
{
    gx_device_pdf *pdev = (gx_device_pdf *)dev;
    cos_stream_t *stream;
    cos_dict_t *dict;
    int code;

    if (!xps2pdf_takes_passed_data(dev))
        return 0;
    stream = cos_stream_from_pipeline(pdev->PassThroughWriter);
    if (stream == NULL)
        return 0;
    dict = cos_stream_dict(stream);
    code = cos_dict_put_string_copy(dict, "/Filter", filter);
    if (code >= 0 && parms != NULL)
        code = cos_dict_put_string_copy(dict, "/DecodeParms", parms);
    return code < 0 ? code : 1;
}
