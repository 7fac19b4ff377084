/* Limits on damaged and hostile documents (hostile_input.c): checks that
 * keep a document from crashing the engine, running it forever or making it
 * take memory that it does not hold, and the reasons a document's content
 * could not be used. Each check that refuses something notes why, which
 * fails the document; the interpreter goes on with harmless values.
 *
 * The engine's sources call these from inserted lines (places.pl beside
 * this file); checked_numbers.h makes every number read from markup go
 * through xps2pdf_read_checked_number (plain_decimals.h), which reads as
 * xps2pdf_read_number does. Struct tags only, so that this header can be
 * included anywhere in the engine.
 */
#ifndef XPS2PDF_HOSTILE_INPUT_H
#define XPS2PDF_HOSTILE_INPUT_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

struct gs_gstate_s;
struct gs_matrix_s;
struct gs_rect_s;
struct xps_context_s;
struct xps_font_s;
struct xps_item_s;

/* xps2pdf_markup_too_deep: non-zero when an element opened at this depth of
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

/* The text of attribute i (its name at atts[i]) of an element named
 * element, as the interpreter looks it up. An attribute that holds numbers
 * (an opacity, a transform, a point, a rectangle, a stroke's width) and one
 * of them not finite or too large for a float is a fault: it is taken out
 * of atts, so that the element is drawn as without it, with its default
 * (or left out, where it means nothing without it), and NULL is returned.
 * The numbers of geometry are read one by one as above. */
char *xps2pdf_attribute_text(const char *element, char **atts, int i);

/* Returns -1 when a tiling brush's geometry is not finite or out of range. */
int xps2pdf_check_tile(const struct gs_matrix_s *transform, const struct gs_rect_s *viewbox,
                       const struct gs_rect_s *viewport);

/* Non-zero (a fault of the document) when the text of a path's abbreviated
 * geometry, or the points of one of its segments, is longer than one path
 * may be (docinfo_max_path_bytes); the path (or the segment) is then left
 * out. Reading it takes a pointer for every byte of it, and each of its
 * segments its share of the path, so that a few hundred megabytes of
 * "L 1,1" took gigabytes. */
int xps2pdf_path_data_too_long(const char *data);

/* Called by each image decoder once it knows the image's size: non-zero
 * when an image of these dimensions is larger than any page needs.
 * xps2pdf_pixels_over_budget, called when the decoder goes on to decode the
 * pixels: non-zero when they would take the document past its budget of
 * decoded pixels (docinfo_max_pixels); otherwise they are counted to it.
 * xps2pdf_input_starts begins the count of the next document. */
int xps2pdf_image_too_large(int width, int height, int comps, int bits);
int xps2pdf_pixels_over_budget(int width, int height);
void xps2pdf_input_starts(void);

/* Non-zero when a package entry claims more bytes than its compressed data
 * can expand to. */
int xps2pdf_zip_entry_impossible(const char *name, long long compressed, long long size);
/* A package entry whose data does not inflate to the size the package states:
 * notes why the document fails. */
void xps2pdf_zip_entry_damaged(const char *name);

/* The package's directory mended (each notes why the document fails):
 * xps2pdf_zip_entry_mended, an entry whose directory record's sizes do not
 * fit its data, read with the sizes of its local header (or the room its
 * data has); xps2pdf_zip_entry_repeated, a name the directory lists times
 * times, read once; xps2pdf_zip_directory_mended, a directory that did not
 * hold what its end record says (read records of it, or -1 when none could
 * be found), with recovered entries added from their local headers. */
void xps2pdf_zip_entry_mended(const char *name);
void xps2pdf_zip_entry_repeated(const char *name, long times);
void xps2pdf_zip_directory_mended(long read, long recovered);

/* The most bytes one part of the package may unpack to
 * (docinfo_max_part_bytes), and the fault of an entry that unpacks to more. */
long long xps2pdf_part_budget(void);
void xps2pdf_part_too_large(const char *name);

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

/* Non-zero when a gradient repeated (Repeat or Reflect) with a period of
 * (dx, dy) user units over span user units along it is too fine to draw
 * band by band: a period shorter than a device pixel, or more bands than
 * MAX_GRADIENT_BANDS (10 000). It is then drawn as its average colour, and
 * this notes so. */
int xps2pdf_gradient_too_fine(const struct gs_gstate_s *pgs, double dx, double dy, double span);

/* Where drawing puts a device point beyond XPS2PDF_DEVICE_COORDINATE_LIMIT
 * (half a million device pixels) either way: clamped to it (NaN to 0).
 * Paths of the document beyond that are drawn at that edge, far off any
 * page, instead of failing the document or overflowing the graphics
 * library's arithmetic. */
#define XPS2PDF_DEVICE_COORDINATE_LIMIT 524288.0
void xps2pdf_clamp_device_point(double *x, double *y);

/* Shortens a cluster of Indices ("(codes:glyphs)") to the characters of
 * the text left (at most text_left, its bytes) and the glyph entries left
 * in indices (what follows the cluster's mapping), noting so: the
 * interpreter takes the counts as they stand. */
void xps2pdf_limit_cluster(const char *indices, int text_left, int *code_count, int *glyph_count);

/* Non-zero when glyphs of em_size user units would have outlines too
 * large for the graphics library's device coordinates (an em of more than
 * 131 072 device pixels); the run of glyphs is then left out where it
 * would be drawn as outlines, and this notes so.
 * xps2pdf_limit_stroke, called before the current path is stroked: when
 * the current dash pattern would cut it into more than 100 000 periods, the
 * pattern is dropped and the line drawn solid; a line wider than 131 072
 * device pixels is drawn that wide (both far beyond any page); either is
 * noted. */
int xps2pdf_glyph_outlines_too_large(const struct gs_gstate_s *pgs, double em_size);
void xps2pdf_limit_stroke(struct gs_gstate_s *pgs);

/* Non-zero when text is a colour as XPS writes one: "#RRGGBB" or
 * "#AARRGGBB" in hexadecimal digits, "sc#" with three or four numbers
 * (alpha first), or "ContextColor PROFILE" with one to max_components
 * numbers. Otherwise notes that the colour is drawn as opaque black. */
int xps2pdf_colour_readable(const char *text, int max_components);

/* Called when an image brush could not be drawn: its image (source is the
 * brush's ImageSource) was missing, damaged or refused. */
void xps2pdf_image_unusable(const char *source);

/* Non-zero when the OpenType font in data (length bytes; subfont of a
 * collection) has a whole table directory and every table of it lies inside
 * the data (the font's readers take the tables' offsets as they stand) and
 * its maxp table does not say it holds no glyphs. */
int xps2pdf_font_tables_inside(const unsigned char *data, int length, int subfont);

/* Called where a glyph's entry in Indices does not end at a ';' or at the
 * end: notes it and returns where the next entry starts after the ';' (or
 * the end). The interpreter's reading stops at what it cannot read without
 * moving on, and drew that glyph again for ever. */
char *xps2pdf_skip_unread_indices(char *text);

/* Called when the font part of a run of glyphs is missing or cannot be
 * loaded. xps2pdf_font_known_unusable: non-zero for a part that was so
 * earlier in the input; its runs of glyphs are left out without reading it
 * again. xps2pdf_forget_unusable_fonts is called as each input starts (part
 * names are the input's own). */
void xps2pdf_font_unusable(const char *part_name);
int xps2pdf_font_known_unusable(const char *part_name);
void xps2pdf_forget_unusable_fonts(void);

/* The address a hyperlink may be made live with (percent-encoded where the
 * PDF string needs it), or NULL when it is not made live: only http, https
 * and mailto addresses are. The result lives until the next call. */
const char *xps2pdf_live_link(const char *uri);

/* Recovery (recovery.c): what cannot be drawn is cut out as small as it can
 * be. xps2pdf_drawing_state is taken before an element is drawn;
 * xps2pdf_element_lost, called with it when drawing the element failed with
 * code, restores the graphics state, notes the loss and returns 0 (the page
 * goes on), or returns code when the page was abandoned
 * (xps2pdf_abandon_page: drawing went too deep). xps2pdf_page_begins is
 * called as each page starts. xps2pdf_page_lost, called when the page part
 * name could not be read or drawn (with its error code), writes a blank page
 * at the page's size instead and returns 0, or code when even that failed. */
int xps2pdf_drawing_state(struct xps_context_s *ctx);
int xps2pdf_element_lost(struct xps_context_s *ctx, struct xps_item_s *node, int level, int code);
void xps2pdf_page_begins(void);
void xps2pdf_abandon_page(void);
int xps2pdf_page_lost(struct xps_context_s *ctx, const char *name, int code);
/* Non-zero when glyphs of em_size user units would be drawn at no size at
 * all (a size of 0, or drawing squeezed flat): they show nothing. */
int xps2pdf_glyphs_invisible(const struct gs_gstate_s *pgs, double em_size);
/* The glyph of a run of glyphs as drawn: glyph itself when its TrueType
 * font holds it, otherwise the font's missing glyph (0), noting so. */
int xps2pdf_glyph_in_font(const struct xps_font_s *font, int glyph);

/* The length of the well-formed UTF-8 sequence at data (at most left
 * bytes), its character in *point (when point is not NULL); 0 when none
 * starts there: a stray byte, a sequence cut short, an overlong form, a
 * surrogate or a value past Unicode. */
size_t xps2pdf_utf8_sequence(const unsigned char *data, size_t left, unsigned long *point);

/* Lenient markup (lenient_markup.c). xps2pdf_lenient_markup: the bytes of
 * markup data (size bytes, updated) to give the XML parser: past blanks or
 * a byte-order mark before the XML declaration, and, when UTF-8 markup holds
 * bytes that are not UTF-8, a copy with each replaced by U+FFFD (noted as a
 * fault), which the caller frees (*repaired; NULL when there is none).
 * xps2pdf_markup_broken: the parser stopped at line and column for why (the
 * part's name, when known, or NULL); what it read before is kept.
 * xps2pdf_parse_flat_markup reads the markup of a part whose elements are
 * taken one by one as they start (relationships, the sequence, the
 * documents: start is called with user_data, each element's name and its
 * attributes), leniently, and where the markup is damaged goes on at the
 * next tag, noting so. */
const unsigned char *xps2pdf_lenient_markup(const unsigned char *data, size_t *size,
                                            unsigned char **repaired);
void xps2pdf_markup_broken(const char *part_name, const char *why, unsigned long line,
                           unsigned long column);
void xps2pdf_parse_flat_markup(const char *part_name, const unsigned char *data, size_t size,
                               void *user_data, void (*start)(void *, char *, char **));

/* Markup read without the XML library (quick_markup.c) when it keeps to
 * the plain form nearly every page has (see there). Each element is handed
 * to open with user as it starts, and to close as it ends (at once for an
 * empty one): the same elements, in the same order, with the same names and
 * attributes as the library, reading with namespaces, hands its handlers.
 * An element comes with its namespace (space_length 0: none) and its name,
 * an attribute with its name (without the prefix xml: where it has one,
 * and xml set) and its value; the texts point into the markup and are not
 * ended. Returns 0 for any other markup, having called neither (but where
 * memory ran out while calling them), and the library is to read it. */
struct xps2pdf_markup_name {
    const char *space, *name;
    size_t space_length, name_length;
};
struct xps2pdf_markup_attribute {
    const char *name, *value;
    size_t name_length, value_length;
    int xml;
};
int xps2pdf_read_markup_quickly(const unsigned char *data, size_t size, void *user,
                                void (*open)(void *user, const struct xps2pdf_markup_name *element,
                                             const struct xps2pdf_markup_attribute *atts,
                                             size_t count),
                                void (*close)(void *user, const struct xps2pdf_markup_name *element));
/* Hands such an element to open_tag with user as the library hands it its
 * handler: its name after its namespace and ' ' where it has one, its
 * attributes' names (after the XML namespace and ' ' for those of xml:)
 * and values, each ended. 0 when memory ran out. */
int xps2pdf_open_as_library(void *user, const struct xps2pdf_markup_name *element,
                            const struct xps2pdf_markup_attribute *atts, size_t count,
                            void (*open_tag)(void *user, const char *name, const char **atts));

/* The most elements open at once in markup, and being drawn at once: far
 * deeper than any real document, and far from the stack's end, also in the
 * sanitized build. */
#define XPS2PDF_MAX_NESTING 1000

/* The readers run one input at a time (reader_probes.c), for fuzzing.
 * xps2pdf_page_probe, when set, is called as each page's content is about
 * to be drawn, with the interpreter's state of that page and the page's
 * base address.
 * xps2pdf_probe_colour: data read as a colour attribute and a square
 * filled with it. xps2pdf_probe_gradient: data, when it is the markup of a
 * linear or radial gradient brush, as the fill of a page-sized path.
 * xps2pdf_probe_font: the font in the file probe.ttf of folder drawn in
 * runs of glyphs, loaded afresh. */
extern void (*xps2pdf_page_probe)(struct xps_context_s *ctx, char *base_uri);
void xps2pdf_probe_colour(struct xps_context_s *ctx, char *base_uri, const unsigned char *data,
                          size_t size);
void xps2pdf_probe_gradient(struct xps_context_s *ctx, char *base_uri, const unsigned char *data,
                            size_t size);
void xps2pdf_probe_font(struct xps_context_s *ctx, char *base_uri, const char *folder);

#ifdef __cplusplus
}
#endif

#endif
