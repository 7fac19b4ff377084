/* The document's structure carried into the PDF: its outline as bookmarks,
 * its hyperlinks and named places as link annotations and destinations
 * (document_structure.c, written through the PDF writer's pdfmarks), and its
 * core properties as document information (document_properties.c), read
 * from the parts that describe the document rather than draw it
 * (structure_parts.c).
 *
 * The engine's sources call these from inserted lines (places.pl beside
 * this file). Struct tags only, so that this header can be included
 * anywhere in the engine.
 */
#ifndef XPS2PDF_STRUCTURE_H
#define XPS2PDF_STRUCTURE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

struct xps_context_s;
struct xps_item_s;
struct xps_resource_s;

/* xps2pdf_structure_reset is called as an engine call starts. For each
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

/* Non-zero while an outline entry without a target is put into a PDF/A
 * writer: the writer then gives it no destination of its own making. */
int xps2pdf_outline_entry_without_target(void);

/* Texts in PDF string syntax, from malloc (NULL when memory ran out):
 * xps2pdf_pdf_text: the text as a PDF literal string, parentheses included,
 * the way the document information texts are written: ASCII as it is, with
 * backslashes and parentheses escaped and control bytes as octal escapes;
 * anything else read as UTF-8 (a byte that is no part of a well-formed
 * UTF-8 sequence read as the Latin-1 character of its value) and written as
 * UTF-16BE with a byte-order mark, every byte outside printable ASCII as an
 * octal escape. At most its first 1000 bytes are taken.
 * xps2pdf_pdf_bytes: the bytes as a literal string, escaped the same way. */
char *xps2pdf_pdf_text(const char *utf8);
char *xps2pdf_pdf_bytes(const char *bytes);

/* Puts one pdfmark into the PDF writer: count items, the operands and then
 * the mark's name (such as "OBJ" or ".PUTSTREAM"), each of lengths[i] bytes
 * (of strlen bytes when lengths is NULL); the page matrix is added before
 * the name. The writer's code, or -1 without items. */
int xps2pdf_put_pdfmark(struct xps_context_s *ctx, const char *const *items,
                        const size_t *lengths, int count);

#ifdef __cplusplus
}
#endif

#endif
