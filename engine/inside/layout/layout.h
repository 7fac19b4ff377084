/* Which pages reach the PDF, and on what paper: the pages a page list
 * chooses (in its order), the one document of a package's sequence that a
 * call asks for, and paper of one size on which every page is shrunk to fit
 * (or enlarged, or only centred) and centred. The "-w" switches that ask for
 * them are kept by the entry concern.
 *
 * The page list is read here for the front end too (a page list it refuses
 * never reaches the engine): items separated by commas, each a page number,
 * a range of two ("3-7", or "7-3" backwards), or the word "odd" or "even";
 * "N" stands for the last page. Pages past the document's end are left
 * out. */
#ifndef XPS2PDF_LAYOUT_H
#define XPS2PDF_LAYOUT_H

#ifdef __cplusplus
extern "C" {
#endif

struct xps_context_s;
struct gs_gstate_s;

/* 0 when list is a page list, else -1. */
int xps2pdf_page_list_check(const char *list);

/* The pages (from 1) that list chooses from a document of count pages, in
 * its order: writes up to capacity of them into pages (which may be NULL)
 * and returns how many it chooses, or -1 when list is no page list. */
long xps2pdf_page_list_choose(const char *list, long count, long *pages, long capacity);

/* Called once the package's documents are known: keeps only the one asked
 * for. Returns 0, or an error code (the reason noted) when there is no such
 * document. */
int xps2pdf_choose_document(struct xps_context_s *ctx);

/* Called once the pages of an input are known: keeps the pages the list
 * chooses, in its order. Returns 0, or an error code (the reason noted) when
 * it chooses none. */
int xps2pdf_choose_pages(struct xps_context_s *ctx);

/* Called as a page's media size (in points) is set: puts the paper's size
 * there instead, turned to the page's orientation, and keeps where the page
 * goes on it. */
void xps2pdf_paper_media(float size[2]);

/* Called right after the page's transformation is reset: places the page on
 * the paper (scaled and centred). */
int xps2pdf_paper_place(struct gs_gstate_s *pgs);

/* Called once the page's own units are set up (width and height in them):
 * clips to the page, so that what lies beyond its edge stays off the
 * paper. */
int xps2pdf_paper_clip(struct gs_gstate_s *pgs, double width, double height);

#ifdef __cplusplus
}
#endif

#endif
