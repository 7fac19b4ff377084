/* Entry points of our additions to the GhostPDL engine.
 *
 * The engine's own sources call these from a few inserted lines (see
 * scripts/insert-engine-hooks.pl). The declarations use struct tags only, so
 * that this header can be included anywhere in the engine without pulling in
 * the device or stream headers.
 */
#ifndef XPS2PDF_ENGINE_HOOKS_H
#define XPS2PDF_ENGINE_HOOKS_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

struct gs_font_base_s;
struct gs_font_s;
struct gs_gstate_s;
struct gs_memory_s;
struct stream_cursor_read_s;
struct stream_cursor_write_s;
struct stream_state_s;
struct xps_font_s;
struct xps_image_s;
struct z_stream_s;
struct gx_device_pdf_s;
struct stream_s;
struct gs_matrix_s;
struct gs_rect_s;
struct xps_context_s;
struct xps_item_s;
struct xps_resource_s;
struct gx_device_s;

/* Reads one "-w" switch; text is what follows "-w". Returns 0, or a negative
 * engine error code (after a usage message) when the switch has no "=". */
int xps2pdf_take_w_switch(const struct gs_memory_s *mem, const char *text);

/* Called where the PDF writer has created its document information
 * dictionary: puts our entries (and drops the writer's own producer). */
void xps2pdf_fill_document_info(struct gx_device_pdf_s *pdev);
/* Called as the PDF writer opens its output. */
void xps2pdf_pdf_opening(struct gx_device_pdf_s *pdev);

/* Called while a page dictionary is written, just before its /Parent entry. */
void xps2pdf_write_page_rotation(struct stream_s *s);

/* Called as the PDF writer closes the document, with the number of pages that
 * were completed (before it adds a blank page to a document without any). */
void xps2pdf_note_complete_pages(long pages);

/* Called around the graphics-state restore that follows the making of an XPS
 * opacity mask: carries the PDF writer's soft mask over to the restored
 * state, which the following transparency group is drawn in. */
void xps2pdf_keep_soft_mask(const struct gs_gstate_s *pgs);
void xps2pdf_restore_soft_mask(struct gs_gstate_s *pgs);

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
struct gs_image_enum_s;
int xps2pdf_pixels_unneeded(const struct xps_image_s *image, const unsigned char *data, int length,
                            enum xps2pdf_image_format format);
void xps2pdf_require_pixels(int required);
int xps2pdf_jpeg_data_sent(void);
int xps2pdf_skip_image_rows(struct gs_image_enum_s *penum, unsigned int count, int height);
int xps2pdf_jpeg_decoding_cannot_fail(const unsigned char *data, int length);

/* TIFF LZW strips decoded in one pass (lzw_decoder.c): non-zero when the
 * strip was decoded exactly as the engine's LZW filter decodes it; zero when
 * it was declined, and the filter must decode it from its start.
 * xps2pdf_filter_lzw_decode runs that filter over a strip, for the tests. */
int xps2pdf_lzw_decode_strip(const unsigned char *in, size_t in_length, unsigned char *out,
                             size_t out_length);
int xps2pdf_filter_lzw_decode(const unsigned char *in, size_t in_length, unsigned char *out,
                              size_t out_length);

/* Inflation of a whole buffer by libdeflate (flate_decoder.c).
 * xps2pdf_inflate: non-zero when the raw (or, zlib_wrapped, zlib) stream in
 * inflated completely within out_length, with the input bytes it used and
 * the bytes it produced.
 * xps2pdf_inflate_zip_entry: the bytes a raw Deflate stream inflated to, or
 * -1 when it did not inflate completely within out_length.
 * xps2pdf_uncompress: non-zero (with *out_length set) when a zlib stream
 * inflated completely within *out_length. */
int xps2pdf_inflate(int zlib_wrapped, const unsigned char *in, size_t in_length,
                    unsigned char *out, size_t out_length, size_t *used, size_t *produced);
int xps2pdf_inflate_zip_entry(const unsigned char *in, int in_length, unsigned char *out,
                              int out_length);
int xps2pdf_uncompress(unsigned char *out, unsigned long *out_length, const unsigned char *in,
                       unsigned long in_length);
/* The zlib stream in inflated to exactly size bytes, every byte of in used,
 * from malloc; NULL otherwise. */
unsigned char *xps2pdf_inflate_exactly(const unsigned char *in, size_t in_length, size_t size);

/* Called by the engine's zlib encoding filter as it starts (a non-zero
 * return: the stream is compressed by us), restarts, processes data (when we
 * own the stream) and ends. */
int xps2pdf_flate_begin(const struct stream_state_s *st, int level, int raw, struct z_stream_s *zs);
int xps2pdf_flate_reset(const struct stream_state_s *st);
int xps2pdf_flate_owns(const struct stream_state_s *st);
int xps2pdf_flate_process(const struct stream_state_s *st, struct stream_cursor_read_s *pr,
                          struct stream_cursor_write_s *pw, int last);
void xps2pdf_flate_end(const struct stream_state_s *st);

/* The rows of a PNG file that the PNG library would hand out as stored (no
 * interlacing, palette or transparency chunk), inflated and unfiltered into
 * samples: height rows of stride bytes (png_rows.c). Non-zero when done; on
 * 0 the library reads the rows. */
int xps2pdf_png_rows(const unsigned char *buf, int len, unsigned char *samples, size_t stride,
                     size_t height);

/* A buffer compressed in one go by libdeflate (flate_encoder.c): the raw (or
 * zlib-wrapped) Deflate stream, from malloc, with its length; NULL when
 * compressing failed. */
unsigned char *xps2pdf_deflate_whole(const unsigned char *in, size_t length, int level, int raw,
                                     size_t *out_length);

/* Compression of a large buffer in two parts on two threads (flate_split.c).
 * xps2pdf_deflate_split: the raw (or zlib-wrapped) Deflate stream, from
 * malloc, with its length; NULL when the buffer is too short to be cut or
 * compressing failed.
 * xps2pdf_deflate_final_block: non-zero when the Deflate stream in data has a
 * final block, with the bit offset of its final-block flag and the bits read
 * up to the end of that block. */
unsigned char *xps2pdf_deflate_split(const unsigned char *in, size_t length, int level, int raw,
                                     size_t *out_length);
int xps2pdf_deflate_final_block(const unsigned char *data, size_t length, size_t *final_start,
                                size_t *end);

/* The XPS interpreter's lookups of glyphs for characters go through
 * xps2pdf_cached_glyph, which asks lookup only for answers it does not
 * remember; so do its lookups of a font's tables by name, through
 * xps2pdf_cached_sfnt_table. The PDF writer asks xps2pdf_encode_glyph for the first code
 * (0 to 254) of a font that maps to a glyph: non-zero, with *code set, when
 * there is one. xps2pdf_forget_font is called as the interpreter frees a
 * font (gsfont is its engine font, or NULL). */
int xps2pdf_cached_glyph(struct xps_font_s *font, int code,
                         int (*lookup)(struct xps_font_s *font, int code));
int xps2pdf_cached_sfnt_table(struct xps_font_s *font, const char *name, int *lengthp,
                              int (*find)(struct xps_font_s *font, const char *name,
                                          int *lengthp));
int xps2pdf_encode_glyph(struct gs_font_base_s *bfont, unsigned long glyph, unsigned char *code);
void xps2pdf_forget_font(const struct xps_font_s *font, const struct gs_font_s *gsfont);
/* Drops every font's answers (text_caches.c, font_copy_memos.c); called as
 * an engine call starts. */
void xps2pdf_forget_all_fonts(void);
/* Forgets every memo that names the engine's objects by address (fonts,
 * image objects, image data, a kept image part): called as an engine call
 * starts, since none of those objects outlives the call that made it. */
void xps2pdf_forget_memos(void);

/* Called where the language front end reports that an interpreter gave up on
 * an input. */
void xps2pdf_note_interpreter_error(int code);

/* Limits on hostile input (hostile_input.c). Each check that refuses
 * something notes why, which fails the document.
 *
 * xps2pdf_markup_too_deep: non-zero when an element opened at this depth of
 * the markup is too deep. xps2pdf_enter_element and xps2pdf_leave_element
 * bracket the drawing of every element: enter returns 0 when drawing is
 * nested too deeply (resources can refer back to what is being drawn).
 * xps2pdf_reset_limits is called as an engine call starts. */
int xps2pdf_markup_too_deep(int depth);
int xps2pdf_enter_element(void);
void xps2pdf_leave_element(void);
void xps2pdf_reset_limits(void);

/* Reads a number from markup like strtod; a number that is not finite, or
 * too large for a float, is a fault and reads as 0. */
double xps2pdf_read_number(const char *text, char **end);

/* Returns -1 when a tiling brush's geometry is not finite or out of range. */
int xps2pdf_check_tile(const struct gs_matrix_s *transform, const struct gs_rect_s *viewbox,
                       const struct gs_rect_s *viewport);

/* Non-zero when an image of these dimensions is larger than any page needs. */
int xps2pdf_image_too_large(int width, int height, int comps, int bits);

/* Non-zero when a package entry claims more bytes than its compressed data
 * can expand to. */
int xps2pdf_zip_entry_impossible(const char *name, int compressed, int size);
/* A package entry whose data does not inflate to the size the package states:
 * notes why the document fails. */
void xps2pdf_zip_entry_damaged(const char *name);

/* Called when a remote resource dictionary names another one; returns
 * non-zero (it is refused). */
int xps2pdf_refuse_chained_dictionary(const char *part_name);

/* Draws the arc of the unit circle from angle th0 to th1 (radians; the
 * direction as the interpreter's arc code has it), mapped through
 * unit_circle, as cubic curves: four at most, where a polyline of one-degree
 * steps took up to 360 segments, which paths of many arcs could not afford.
 * The current point is at th0. */
void xps2pdf_draw_arc(struct gs_gstate_s *pgs, const struct gs_matrix_s *unit_circle, double th0,
                      double th1, int clockwise);

/* Called when an image brush could not be drawn: its image (source is the
 * brush's ImageSource) was missing, damaged or refused. */
void xps2pdf_image_unusable(const char *source);

/* Called when the font part of a run of glyphs is missing or cannot be
 * loaded. */
void xps2pdf_font_unusable(const char *part_name);

/* The address a hyperlink may be made live with (percent-encoded where the
 * PDF string needs it), or NULL when it is not made live: only http, https
 * and mailto addresses are. The result lives until the next call. */
const char *xps2pdf_live_link(const char *uri);

/* The document's structure carried into the PDF (document_structure.c).
 * xps2pdf_structure_reset is called as an engine call starts. For each
 * input: xps2pdf_structure_metadata sees every element of the parts that
 * list documents and pages; xps2pdf_structure_begin is called once the
 * pages are known (core properties, outline) and xps2pdf_structure_end as
 * the input ends, whether it failed or not (the outline and links are
 * written then). Pages are bracketed by xps2pdf_structure_page_begin and
 * xps2pdf_structure_page_end (after the page was shown). An element for
 * which xps2pdf_structure_marks is non-zero is drawn through
 * xps2pdf_parse_marked_element, which notes its bounds (for its link and
 * name); xps2pdf_note_glyph_run reports the extent of a run of glyphs,
 * in the user space it is drawn in. */
void xps2pdf_structure_reset(void);
void xps2pdf_structure_metadata(struct xps_context_s *ctx, const char *name, char **atts);
void xps2pdf_structure_begin(struct xps_context_s *ctx);
void xps2pdf_structure_end(struct xps_context_s *ctx);
void xps2pdf_structure_page_begin(struct xps_context_s *ctx, struct xps_item_s *page);
void xps2pdf_structure_page_end(void);
int xps2pdf_structure_marks(struct xps_item_s *node);
int xps2pdf_parse_marked_element(struct xps_context_s *ctx, char *base_uri,
                                 struct xps_resource_s *dict, struct xps_item_s *node);
void xps2pdf_note_glyph_run(struct xps_context_s *ctx, double x0, double y0, double x1,
                            double size);

/* Puts text (a PDF string) as the key ("/Title") of the PDF writer's
 * document information, keeping the entries in the order the writer's own
 * are written. Returns a negative value when dev is not the PDF writer or
 * the text could not be put. */
int xps2pdf_put_document_property(struct gx_device_s *dev, const char *key, const char *text);

/* Memos of the PDF writer's font checks (font_copy_memos.c).
 * xps2pdf_same_hinting answers compare(copy, font) once per pair of fonts;
 * xps2pdf_same_glyph_known tells whether a glyph of font was already found
 * the same in its copy (xps2pdf_remember_same_glyph notes it);
 * xps2pdf_recall_glyph_slot gives the place of a glyph in a copy's name table
 * (-1: not there) when xps2pdf_remember_glyph_slot noted it.
 * xps2pdf_glyph_names_changed is called whenever a copy's name table
 * changes, xps2pdf_forget_font_answers when a document's font or a copy is
 * freed and when the PDF is closed. */
struct gs_font_type42_s;
int xps2pdf_same_hinting(struct gs_font_type42_s *copy, struct gs_font_type42_s *font,
                         int (*compare)(struct gs_font_type42_s *, struct gs_font_type42_s *));
int xps2pdf_same_glyph_known(const struct gs_font_s *copy, const struct gs_font_s *font,
                             unsigned long glyph);
void xps2pdf_remember_same_glyph(const struct gs_font_s *copy, const struct gs_font_s *font,
                                 unsigned long glyph);
int xps2pdf_recall_glyph_slot(const void *names, unsigned long glyph, long *slot);
void xps2pdf_remember_glyph_slot(const void *names, unsigned long glyph, long slot);
void xps2pdf_glyph_names_changed(void);
void xps2pdf_forget_font_answers(void);
/* A glyph's widths asked of a font without a matrix: recall gives the
 * answer (and the call's code) when known. */
struct gs_glyph_info_s;
int xps2pdf_recall_glyph_info(const struct gs_font_s *font, unsigned long glyph, int members,
                              struct gs_glyph_info_s *info, int *code);
void xps2pdf_remember_glyph_info(const struct gs_font_s *font, unsigned long glyph, int members,
                                 const struct gs_glyph_info_s *info, int code);

/* The name of a TrueType font's glyph through a memo (text_caches.c); find
 * is the interpreter's own lookup. */
struct gs_const_string_s;
int xps2pdf_cached_glyph_name(struct gs_font_s *gsfont, unsigned long glyph,
                              struct gs_const_string_s *name,
                              int (*find)(struct gs_font_s *, unsigned long,
                                          struct gs_const_string_s *));

/* A glyph's metrics (advance, vertical advance, vertical origin) through a
 * memo per font (text_caches.c): recall gives them when known. */
int xps2pdf_recall_glyph_metrics(const struct xps_font_s *font, int glyph, float metrics[3]);
void xps2pdf_remember_glyph_metrics(const struct xps_font_s *font, int glyph,
                                    const float metrics[3]);

/* Prints a number for the PDF as the writer's "%g" does, into out (size
 * bytes); returns non-zero (pdf_numbers.c). */
int xps2pdf_format_number(char *out, unsigned long size, double value);

/* One image object per image part (image_objects.c). xps2pdf_image_part
 * names the part an image brush draws and the profile it names (NULL, NULL
 * as the brush ends). xps2pdf_reuse_image is called before the colour
 * (alpha 0) or the alpha of that part is drawn: 1 when the PDF writer's
 * object for it was placed again and the image must not be drawn, 0 when it
 * must be, or a negative error code; xps2pdf_image_drawn once the image is
 * closed. The writer calls xps2pdf_note_image_object with the object it
 * placed for an image, and xps2pdf_forget_image_objects is called as an
 * input starts and as the writer closes its output. */
struct pdf_resource_s;
struct gs_color_space_s;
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
 * horizontal differencing). xps2pdf_inflates_to: non-zero when
 * data is one zlib stream inflating to exactly rows rows of row bytes (with
 * filtered, rows that start with a PNG filter type, *filtered counting those
 * with a filter other than none). xps2pdf_remember_png and
 * xps2pdf_remember_tiff are called where the interpreter has decoded such an
 * image. xps2pdf_mark_passed_stream marks the image the writer dev is taking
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
struct png_struct_def;
struct png_info_def;
struct gs_color_space_s;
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
struct xps_part_s;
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
/* Forgets a kept part without freeing it: an engine call starts, and the
 * memory of the call that kept it is gone. */
void xps2pdf_forget_checked_part(void);

#ifdef __cplusplus
}
#endif

#endif
