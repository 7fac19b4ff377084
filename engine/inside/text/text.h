/* Text, fast: memos of the interpreter's glyph lookups, font tables, glyph
 * names and metrics (text_caches.c), of the PDF writer's checks of the
 * fonts it copies (font_copy_memos.c), and the writer's numbers printed
 * without its general formatter where the digits are certain, its text
 * adjustments in whole thousandths where no glyph moves visibly
 * (pdf_numbers.c), and a loop of the writer's own for runs of XPS text
 * (glyphs whose codes and widths are known straight into the text array),
 * the codes of runs whose glyphs the font resource already encodes and
 * the writer's text arrays written in one go (text_runs.c).
 *
 * The engine's sources call these from inserted lines (places.pl beside
 * this file). Struct tags only, so that this header can be included
 * anywhere in the engine.
 */
#ifndef XPS2PDF_TEXT_H
#define XPS2PDF_TEXT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct gs_const_string_s;
struct gs_string_s;
struct pdf_char_glyph_pairs_s;
struct gs_font_base_s;
struct gs_point_s;
struct gs_rect_s;
struct gx_device_pdf_s;
struct pdf_font_resource_s;
struct pdf_glyph_widths_s;
struct pdf_text_enum_s;
struct pdf_text_process_state_s;
struct gs_font_s;
struct gs_font_type42_s;
struct gs_glyph_info_s;
struct xps_font_s;

/* The XPS interpreter's lookups of glyphs for characters go through
 * xps2pdf_cached_glyph, which asks lookup only for answers it does not
 * remember; so do its lookups of a font's tables by name, through
 * xps2pdf_cached_sfnt_table. The PDF writer asks xps2pdf_encode_glyph for the first code
 * (0 to 254) of a font that maps to a glyph: non-zero, with *code set, when
 * there is one, 0 when none does. xps2pdf_forget_font is called as the interpreter frees a
 * font (gsfont is its engine font, or NULL). */
int xps2pdf_cached_glyph(struct xps_font_s *font, int code,
                         int (*lookup)(struct xps_font_s *font, int code));
int xps2pdf_cached_sfnt_table(struct xps_font_s *font, const char *name, int *lengthp,
                              int (*find)(struct xps_font_s *font, const char *name,
                                          int *lengthp));
int xps2pdf_encode_glyph(struct gs_font_base_s *bfont, unsigned long glyph, unsigned char *code);
void xps2pdf_forget_font(const struct xps_font_s *font, const struct gs_font_s *gsfont);
/* Drops every font's answers (text_caches.c, font_copy_memos.c); called as
 * an engine call starts, since no font outlives the call that made it. */
void xps2pdf_forget_all_fonts(void);

/* Memos of the PDF writer's font checks (font_copy_memos.c).
 * xps2pdf_same_hinting answers compare(copy, font) once per pair of fonts;
 * xps2pdf_same_glyph_known tells whether a glyph of font was already found
 * the same in its copy (xps2pdf_remember_same_glyph notes it);
 * xps2pdf_recall_glyph_slot gives the place of a glyph in a copy's name table
 * (-1: not there) when xps2pdf_remember_glyph_slot noted it.
 * xps2pdf_glyph_names_changed is called whenever a copy's name table
 * changes, xps2pdf_forget_font_answers when a document's font or a copy is
 * freed and when the PDF is closed. */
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
int xps2pdf_recall_glyph_info(const struct gs_font_s *font, unsigned long glyph, int members,
                              struct gs_glyph_info_s *info, int *code);
void xps2pdf_remember_glyph_info(const struct gs_font_s *font, unsigned long glyph, int members,
                                 const struct gs_glyph_info_s *info, int code);

/* The codes of a font (0 to 255) for which the writer's estimate of a
 * text's extent found a glyph and its members: a set of 256 bits, which
 * the caller reads and adds to, valid until the next call. */
uint32_t *xps2pdf_measured_codes(const struct gs_font_s *font, int members);

/* The name of a TrueType font's glyph through a memo (text_caches.c); find
 * is the interpreter's own lookup. */
int xps2pdf_cached_glyph_name(struct gs_font_s *gsfont, unsigned long glyph,
                              struct gs_const_string_s *name,
                              int (*find)(struct gs_font_s *, unsigned long,
                                          struct gs_const_string_s *));

/* The standard glyph (the engine's number for a name of the standard
 * encodings, or GS_NO_GLYPH) of a font's glyph, through a memo per font; and
 * a standard glyph's code in one of the known encodings, through a memo of
 * decode, the engine's own lookup (text_caches.c). */
int xps2pdf_standard_glyph(struct gs_font_s *font, unsigned long glyph, unsigned long *standard);
unsigned long xps2pdf_cached_decode(unsigned long glyph, int encoding,
                                    unsigned long (*decode)(unsigned long glyph, int encoding));

/* A glyph's metrics (advance, vertical advance, vertical origin) through a
 * memo per font (text_caches.c): recall gives them when known. */
int xps2pdf_recall_glyph_metrics(const struct xps_font_s *font, int glyph, float metrics[3]);
void xps2pdf_remember_glyph_metrics(const struct xps_font_s *font, int glyph,
                                    const float metrics[3]);

/* Prints a number for the PDF as the writer's "%g" does, into out (size
 * bytes); returns the length of the text, never 0 (pdf_numbers.c). */
int xps2pdf_format_number(char *out, unsigned long size, double value);
/* The adjustment a text array is given for a move of amount thousandths of
 * the em, whose size is em_pixels device pixels: amount rounded to whole
 * thousandths, or tenths or hundredths of one, as coarse as keeps a glyph
 * within 1/20 of a pixel once the writer carries the remainder on
 * (pdf_numbers.c). */
double xps2pdf_text_adjustment(double amount, double em_pixels);
/* The two halves of that: the step for an em of em_pixels device pixels (0:
 * none, the amount is written as it is), and amount rounded to it. */
double xps2pdf_text_adjustment_step(double em_pixels);
double xps2pdf_round_text_adjustment(double amount, double step);

/* The PDF writer's process_text_modify_width hands runs of XPS text (a
 * TrueType font in horizontal writing, a width given for every glyph, no
 * character or word spacing) to xps2pdf_modify_width_plain, a loop of their
 * own (text_runs.c): 0 for a run of another kind, which the writer's loop
 * then does; otherwise 1, with *pcode, *ptotal and the enumerator's index as
 * the writer's loop leaves them. The writer's static helpers it needs are
 * reached through the xps2pdf_writer_ wrappers inserted in gdevpdte.c. */
int xps2pdf_modify_width_plain(struct pdf_text_enum_s *pte, struct gs_font_s *font,
                               struct pdf_text_process_state_s *ppts,
                               const struct gs_const_string_s *pstr, const uint64_t *gdata,
                               const struct gs_point_s *pstart, struct gs_point_s *ptotal,
                               int *pcode);
/* The writer's estimate of the extent of a run of a TrueType font in
 * device space (process_text_estimate_bbox) where the advances come with
 * the text and each glyph's extent is the font's box, whose corners the
 * writer has put at the run's origin: the writer's answer in *text_bbox
 * and *pdpt, or its error, without asking the font again for codes it
 * already found (text_runs.c). members are the glyph information the
 * writer asks for, xy_index the run's first advance, corners four points. */
int xps2pdf_estimate_text_extent(struct pdf_text_enum_s *pte, struct gs_font_base_s *font,
                                 const struct gs_const_string_s *pstr, int members,
                                 unsigned int xy_index, const struct gs_point_s *corners,
                                 struct gs_rect_s *text_bbox, struct gs_point_s *pdpt);
/* The codes of a run of glyphs of a font without standard glyph names
 * (gdata, pstr->size of them), when the font resource pdfont already
 * encodes every one: non-zero, with the codes in pstr->data and the run's
 * table of new glyphs (cgp) left empty, as the writer's own search leaves
 * them; 0, with pstr->data overwritten, when some glyph needs a code of its
 * own (text_runs.c). */
int xps2pdf_encode_known_glyphs(const struct pdf_font_resource_s *pdfont,
                                struct pdf_char_glyph_pairs_s *cgp,
                                const struct gs_string_s *pstr, const uint64_t *gdata);
/* The writer's text array (its buffer's codes and adjustments, after T*
 * where it moves by the leading) written to the content stream in one go
 * (text_runs.c): 1 when written, 0 where the writer's own way has to
 * write it (strings not in binary). */
int xps2pdf_write_text_array(struct gx_device_pdf_s *pdev);
int xps2pdf_writer_encode_element(struct gx_device_pdf_s *pdev, struct gs_font_s *font,
                                  struct pdf_font_resource_s *pdfont, uint64_t ch,
                                  const uint64_t *gdata);
int xps2pdf_writer_char_widths(struct gx_device_pdf_s *pdev, struct pdf_font_resource_s *pdfont,
                               int ch, struct gs_font_base_s *font,
                               struct pdf_glyph_widths_s *pwidths);
void xps2pdf_writer_widths_to_text_space(struct pdf_glyph_widths_s *pwidths);

#ifdef __cplusplus
}
#endif

#endif
