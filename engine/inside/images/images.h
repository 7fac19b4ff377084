/* Images into the PDF: the compressed data of a JPEG, PNG or TIFF image
 * taken as it is instead of its decoded pixels (jpeg_passthrough.c,
 * jpeg_scans.c, flate_rows.c, png_passthrough.c, tiff_passthrough.c), a
 * JPEG image whose pixels the writer changes written as JPEG again
 * (jpeg_reencoding.c), a palette PNG drawn as its indices
 * (png_palette.c), an image part drawn again placed as the PDF writer's
 * object for it without being decoded again (image_objects.c,
 * image_recall.c), colour images made gray for --gray (gray_images.c), and
 * JPEG images to be downsampled decoded at a fraction of their size
 * (jpeg_reduction.c), both through the JPEG library itself
 * (jpeg_library.c).
 *
 * The files read from the ground up, each calling only those before it:
 * jpeg_library.c, jpeg_scans.c, flate_rows.c, png_passthrough.c,
 * tiff_passthrough.c, jpeg_reencoding.c, image_objects.c, png_palette.c,
 * jpeg_passthrough.c, jpeg_reduction.c, gray_images.c, and last
 * image_recall.c, through which the interpreter decodes an image part.
 * Where the record of a lower file and that of a higher one end at the same
 * moment (the part an image brush names and the reduced image it drew), the
 * inserted lines tell each file on its own.
 *
 * The engine's sources call these from inserted lines (places.pl beside
 * this file). The declarations use struct tags only, so that this header
 * can be included anywhere in the engine without pulling in the device or
 * stream headers.
 */
#ifndef XPS2PDF_IMAGES_H
#define XPS2PDF_IMAGES_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

struct gs_color_space_s;
struct gs_gstate_s;
struct gs_image_enum_s;
struct gs_matrix_s;
struct gx_device_pdf_s;
struct gx_device_s;
struct pdf_resource_s;
struct png_info_def;
struct png_struct_def;
struct xps_context_s;
struct xps_image_s;
struct xps_part_s;

/* Called where the XPS interpreter decodes an image (forget), has decoded a
 * JPEG image (remember), and draws an image: before it starts the image,
 * once it has started it, and before it closes it. */
void xps2pdf_forget_jpeg(void);
void xps2pdf_remember_jpeg(const struct xps_image_s *image, const unsigned char *data, int length);
void xps2pdf_jpeg_before_image(struct gs_gstate_s *pgs, const struct xps_image_s *image, int alpha);
void xps2pdf_jpeg_send(struct gs_gstate_s *pgs);
void xps2pdf_jpeg_after_image(struct gs_gstate_s *pgs);

/* Images left undecoded while their own data can go into the PDF.
 * xps2pdf_pixels_unneeded is called by a decoder that knows the image's
 * size and colours, with the whole file: non-zero when the image's data is
 * sound and holds its samples as they are, so that the decoder stops there
 * and the image has no pixels. Never while xps2pdf_require_pixels(1) is in
 * force. Drawing such an image: once the image has started,
 * xps2pdf_jpeg_data_sent says whether the writer took the data; if it did,
 * xps2pdf_skip_image_rows feeds it the image's count bytes of rows (never
 * read), otherwise the pixels are decoded then.
 * xps2pdf_jpeg_decoding_cannot_fail (jpeg_scans.c): non-zero when decoding
 * the pixels of a JPEG file whose header the interpreter has read can no
 * longer fail. */
enum xps2pdf_image_format { xps2pdf_jpeg_image, xps2pdf_png_image, xps2pdf_tiff_image };
int xps2pdf_pixels_unneeded(const struct xps_image_s *image, const unsigned char *data, int length,
                            enum xps2pdf_image_format format);
void xps2pdf_require_pixels(int required);
int xps2pdf_jpeg_data_sent(void);
int xps2pdf_skip_image_rows(struct gs_image_enum_s *penum, unsigned int count, int height);
int xps2pdf_jpeg_decoding_cannot_fail(const unsigned char *data, int length);

/* One image object per image part (image_objects.c). xps2pdf_image_part
 * names the part an image brush draws and the profile it names (NULL, NULL
 * as the brush ends). xps2pdf_reuse_image is called before the colour
 * (alpha 0) or the alpha of that part is drawn: 1 when the PDF writer's
 * object for it was placed again and the image must not be drawn, 0 when it
 * must be, or a negative error code; xps2pdf_image_drawn once the image is
 * closed. The writer calls xps2pdf_note_image_object with the object it
 * placed for an image, and xps2pdf_forget_image_objects is called as an
 * input starts and as the writer closes its output. */
void xps2pdf_image_part(const char *part_name, const char *profile_name);
/* Non-zero when the image brush being drawn names a colour profile for its
 * image. */
int xps2pdf_drawn_part_names_profile(void);
int xps2pdf_reuse_image(struct gs_gstate_s *pgs, const struct gs_matrix_s *image_matrix,
                        const struct gs_color_space_s *colorspace, int width, int height, int alpha);
void xps2pdf_image_drawn(void);
void xps2pdf_note_image_object(struct gx_device_pdf_s *pdev, struct pdf_resource_s *object);
void xps2pdf_forget_image_objects(void);

/* PNG and TIFF data taken as it is (png_passthrough.c, tiff_passthrough.c).
 * xps2pdf_png_data: 1 when the PNG file buf (len bytes) is sound and its
 * samples can be taken as they are stored, with *data (allocated with
 * malloc, freed by the caller) and *length its zlib stream and the layout of
 * its rows; 0 otherwise. xps2pdf_tiff_data: the same for a TIFF file, whose
 * *data is its one zlib-compressed strip, inside buf (*predictor 1, or 2 for
 * horizontal differencing). xps2pdf_inflates_to (flate_rows.c): non-zero
 * when data is one zlib stream inflating to exactly rows rows of row bytes
 * (with filtered, rows that start with a PNG filter type, *filtered counting
 * those with a filter other than none), checked without holding the rows.
 * xps2pdf_remember_png and xps2pdf_remember_tiff are called where the
 * interpreter has decoded such an image. xps2pdf_mark_passed_stream marks the image the writer dev is taking
 * data for with filter and parms (a PDF dictionary, or NULL): 1 when marked,
 * 0 when dev takes none. */
int xps2pdf_png_data(const unsigned char *buf, int len, unsigned char **data, int *length,
                     int *colors, int *bits, int *columns);
int xps2pdf_tiff_data(const unsigned char *buf, int len, const unsigned char **data, int *length,
                      int *colors, int *columns, int *predictor);
int xps2pdf_inflates_to(const unsigned char *data, unsigned long long length,
                        unsigned long long row, unsigned long long rows,
                        unsigned long long *filtered);
void xps2pdf_remember_png(const struct xps_image_s *image, const unsigned char *data, int length);
void xps2pdf_remember_tiff(const struct xps_image_s *image, const unsigned char *data, int length);
int xps2pdf_mark_passed_stream(struct gx_device_s *dev, const char *filter, const char *parms);
/* Non-zero when the writer dev takes the data of the image it has begun. */
int xps2pdf_takes_passed_data(struct gx_device_s *dev);

/* Palette PNGs drawn as their indices (png_palette.c): keeps
 * says whether the PNG reader is to leave the palette unexpanded; space
 * makes the indexed colour space of the palette (NULL if it cannot). */
int xps2pdf_png_keeps_palette(struct png_struct_def *png, struct png_info_def *info);
struct gs_color_space_s *xps2pdf_png_palette_space(struct xps_context_s *ctx,
                                                   struct png_struct_def *png,
                                                   struct png_info_def *info);

/* Image parts drawn again without decoding them (image_recall.c). What
 * decoding an image part gave, short of its pixels: space is 0, 1 or 2 for
 * the interpreter's own gray, RGB or CMYK space, -1 for any other. */
struct xps2pdf_image_description {
    int width, height, stride, comps, bits, xres, yres, invert_decode, has_alpha, space;
};
/* The interpreter decodes an image part through xps2pdf_decode_image: when
 * the PDF writer holds the objects of the part being drawn, the image gets
 * its size and colour space from them and no pixels (a 1-byte stand-in for
 * its alpha); otherwise decode is called. xps2pdf_decode_recalled decodes
 * such an image after all, when it has to be drawn the usual way.
 * xps2pdf_image_decoded describes the part being drawn (NULL: it cannot be
 * drawn without decoding it); xps2pdf_recall_image gives that description
 * back, non-zero when the writer holds every object of the part. */
int xps2pdf_decode_image(struct xps_context_s *ctx, struct xps_part_s *part,
                         struct xps_image_s *image,
                         int (*decode)(struct xps_context_s *, struct xps_part_s *,
                                       struct xps_image_s *));
int xps2pdf_decode_recalled(struct xps_context_s *ctx, struct xps_image_s *image);
void xps2pdf_image_decoded(const struct xps2pdf_image_description *description);
int xps2pdf_recall_image(struct gs_gstate_s *pgs, struct xps2pdf_image_description *description);

/* The part an image brush's transparency check read is kept for the drawing
 * that follows (image_recall.c): keep takes it over, checked
 * hands it out when the drawing reads the same part, else NULL, and drop
 * frees a part kept and not drawn, as an input ends. */
void xps2pdf_keep_checked_part(struct xps_context_s *ctx, struct xps_part_s *part);
struct xps_part_s *xps2pdf_checked_part(struct xps_context_s *ctx, const char *name);
void xps2pdf_drop_checked_part(struct xps_context_s *ctx);

/* JPEG images the writer has to decode, to downsample them or convert
 * their colours, are written as JPEG again (jpeg_reencoding.c):
 * xps2pdf_choose_image_filter is called before an image starts, with
 * non-zero jpeg for the colours of a JPEG image, and sets the writer dev's
 * filter for it; xps2pdf_restore_image_filter puts the writer's own back as
 * the image closes. */
void xps2pdf_choose_image_filter(struct gx_device_s *dev, int jpeg);
void xps2pdf_restore_image_filter(void);
void xps2pdf_forget_image_filter(void);

/* --gray: a colour image drawn in the interpreter's own RGB (no profile of
 * its own or of the brush) is handed to the writer as gray, so that the
 * writer has no pixel to convert (gray_images.c). xps2pdf_gray_decoded is
 * called once an image part is decoded: eight-bit RGB samples become gray
 * samples, with the weights the writer's conversion uses, and a YCbCr JPEG
 * left undecoded becomes the gray JPEG of its luma (xps2pdf_jpeg_turn_gray,
 * non-zero when done). xps2pdf_gray_like makes the RGB samples decoded
 * gray when the image drawn is their gray version. */
void xps2pdf_gray_decoded(struct xps_context_s *ctx, struct xps_image_s *image);
void xps2pdf_gray_like(const struct xps_image_s *drawn, struct xps_image_s *decoded);
int xps2pdf_jpeg_turn_gray(const struct xps_image_s *image);

/* --image-dpi: a JPEG image left undecoded that the writer would
 * downsample is decoded at the smallest of the JPEG library's scales (in
 * eighths) that keeps it at the resolution asked for or more
 * (jpeg_reduction.c). xps2pdf_reduce_jpeg is called as an image is about to
 * be drawn, and gives such an image the size it will be decoded to;
 * xps2pdf_reduced_image_matrix scales the image's matrix to that size, so
 * that it is drawn where it was; xps2pdf_decode_reduced decodes it before
 * it starts, should it have to be drawn, and gives 1 when that decoding
 * failed and the image got its own size back, to be drawn again from the
 * start and decoded the usual way (0 otherwise); xps2pdf_forget_reduction
 * is called as an image brush starts and ends, and as an engine call
 * starts. In jpeg_passthrough.c, xps2pdf_remembered_jpeg gives the JPEG
 * data left for image (non-zero when there is some); xps2pdf_jpeg_reduced
 * says whether that image now has pixels of its own, which the writer
 * compresses as JPEG, instead of that data (0 again once its reduced
 * decoding failed). */
void xps2pdf_reduce_jpeg(struct xps_context_s *ctx, struct xps_image_s *image, int alpha);
int xps2pdf_decode_reduced(struct xps_context_s *ctx, struct xps_image_s *image);
void xps2pdf_reduced_image_matrix(const struct xps_image_s *image, struct gs_matrix_s *matrix);
void xps2pdf_forget_reduction(void);
int xps2pdf_remembered_jpeg(const struct xps_image_s *image, const unsigned char **data,
                            int *length);
void xps2pdf_jpeg_reduced(const struct xps_image_s *image, int reduced);

/* The JPEG library on its own (jpeg_library.c). xps2pdf_jpeg_luma: the
 * gray JPEG of a YCbCr image's luma, its coefficients unchanged, in *gray
 * (allocated with malloc); 0 when the image is not such an image or its
 * data is damaged. xps2pdf_jpeg_decode_scaled decodes a JPEG of components
 * (1 or 3) components at eighths/8 of its size into pixels that allocate
 * gives (release frees them should decoding fail), with their size; 0 when
 * it cannot; xps2pdf_jpeg_scaled_size gives the size it decodes to. */
int xps2pdf_jpeg_luma(const unsigned char *data, size_t length, unsigned char **gray,
                      size_t *gray_length);
int xps2pdf_jpeg_scaled_size(const unsigned char *data, size_t length, int eighths, int *width,
                             int *height);
int xps2pdf_jpeg_decode_scaled(const unsigned char *data, size_t length, int components,
                               int eighths, void *(*allocate)(void *, size_t),
                               void (*release)(void *, void *), void *owner,
                               unsigned char **pixels, int *width, int *height);

/* Forgets every memo that names the engine's objects by address (image
 * objects, the last image's data, a kept image part) without freeing what
 * they name: called as an engine call starts, since none of those objects
 * outlives the call that made it. */
void xps2pdf_forget_images(void);

#ifdef __cplusplus
}
#endif

#endif
