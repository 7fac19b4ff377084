/* PDF/A output: what the PDF writer's own PDF/A mode needs from a caller and
 * cannot get here otherwise (archival.c). The writer checks and writes the
 * rest (XMP metadata, embedded fonts, no encryption); the part (1, 2 or 3)
 * comes from the -wPDFA= switch (entry.h).
 *
 * xps2pdf_archival_reset is called as an engine call starts.
 * xps2pdf_archival_input_begin is called as each input's pages are about to
 * be drawn, with the input's file: the first writes the output intent (the
 * sRGB profile that every colour of the PDF is converted to), and for
 * PDF/A-3 each input's file is attached to the PDF as its source.
 * xps2pdf_archival_page is called as each page's content is about to be
 * drawn: for PDF/A-1, which allows no transparency, a page that uses it is
 * drawn as one image at the output resolution, and this notes so.
 *
 * Struct tags only, so that this header can be included anywhere in the
 * engine. */
#ifndef XPS2PDF_ARCHIVAL_H
#define XPS2PDF_ARCHIVAL_H

#ifdef __cplusplus
extern "C" {
#endif

struct xps_context_s;

/* The engine's note for each PDF/A-1 page drawn as one image; among the
 * call's messages it stands on a line of its own, followed by " (N times)"
 * when there was more than one. */
#define XPS2PDF_FLATTENED_PAGE_NOTE \
    "Page with transparency drawn as one image, as PDF/A-1 allows no transparency"

void xps2pdf_archival_reset(void);
void xps2pdf_archival_input_begin(struct xps_context_s *ctx, const char *path);
void xps2pdf_archival_page(struct xps_context_s *ctx);

#ifdef __cplusplus
}
#endif

#endif
