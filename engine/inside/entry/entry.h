/* One engine call as the PDF writer and the language front end see it: the
 * "-w" switches and the document information and page rotation they set,
 * how the writer is set up for our PDFs, the pages it completed, and why the
 * call's document failed.
 *
 * Plain C with struct tags only, so that the engine's own sources and our
 * C++ entry can both include it; the texts live for one engine call. */
#ifndef XPS2PDF_ENTRY_H
#define XPS2PDF_ENTRY_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

struct gs_memory_s;
struct gx_device_pdf_s;
struct stream_s;

/* DocumentInfoValues: the store of the document information and the page
 * rotation that "-w" switches set for one engine call (document_info.c). */
typedef enum {
    DOCINFO_TITLE,
    DOCINFO_AUTHOR,
    DOCINFO_SUBJECT,
    DOCINFO_KEYWORDS,
    DOCINFO_CREATOR,
    DOCINFO_PRODUCER,
    DOCINFO_TEXT_COUNT
} DocumentInfoField;

/* The PDF key written for a text field, such as "/Title". */
const char *docinfo_pdf_key(DocumentInfoField field);

/* Empties every text, sets the rotation to 0 and clears the per-call
 * records (complete pages, interpreter errors). */
void docinfo_reset(void);

/* Applies one "-w" switch; text is what follows "-w", for example
 * "Title=(Report)", "PDFA=2b" or "ImageDPI=150". Returns 0 when taken or
 * ignored (unknown key), -1 when the text holds no "=", -2 when memory ran
 * out, -3 for a PDF/A level other than 1b, 2b and 3b, -4 for an ImageDPI
 * other than 10 to 10000, -5 for a JPEGQuality other than 1 to 100, -6 for
 * a value of "Document", "Paper" or "Fit" that is not one (see below), -7
 * for a MaxPixels that is not a whole number from 1, -8 for a MaxPathSize
 * or MaxPartSize that is not a whole number from 1 to
 * XPS2PDF_MOST_SIZE_BUDGET_MIB. */
int docinfo_take_switch(const char *text);
/* The usage message (one line with its newline) for a code below -2 of
 * docinfo_take_switch, or NULL. */
const char *docinfo_switch_usage(int code);

/* The stored text of a field (never NULL; empty when unset). */
const char *docinfo_text(DocumentInfoField field, size_t *length);
int docinfo_rotation(void);
/* The part of PDF/A the call writes (1, 2 or 3, conformance level B), or 0
 * for plain PDF. */
int docinfo_pdfa_part(void);
/* What the writer makes of colours and images: every colour as gray
 * (set by the entry from its "-wGray" switch), images drawn at more pixels
 * per inch than ImageDPI downsampled to it (0: none), the quality of the
 * images it writes as JPEG (1 to 100; 0: the writer's own). */
void docinfo_set_gray(int gray);
int docinfo_gray(void);
int docinfo_image_dpi(void);
int docinfo_jpeg_quality(void);
/* The most image pixels one document may decode in all ("MaxPixels=N"),
 * by default XPS2PDF_DEFAULT_MAX_PIXELS. */
#define XPS2PDF_DEFAULT_MAX_PIXELS 2000000000LL
#define XPS2PDF_MOST_MAX_PIXELS 1000000000000000LL
long long docinfo_max_pixels(void);
/* The most bytes of one path's data ("MaxPathSize=MIB", by default
 * XPS2PDF_DEFAULT_MAX_PATH_MIB) and of one part of the package unpacked
 * ("MaxPartSize=MIB", by default XPS2PDF_DEFAULT_MAX_PART_MIB), each given
 * in MiB from 1 to XPS2PDF_MOST_SIZE_BUDGET_MIB: the interpreter keeps a
 * part's size in an int. */
#define XPS2PDF_DEFAULT_MAX_PATH_MIB 16
#define XPS2PDF_DEFAULT_MAX_PART_MIB 512
#define XPS2PDF_MOST_SIZE_BUDGET_MIB 2047
long long docinfo_max_path_bytes(void);
long long docinfo_max_part_bytes(void);
/* How many times ImageDPI an image's resolution must be for the writer to
 * downsample it: one within one percent of it is left as it is (and its
 * data passed through), so that rounding in its drawn size cannot make it
 * lose its own data. */
#define XPS2PDF_DOWNSAMPLE_THRESHOLD 1.01

/* Which pages go on what paper:
 * "Pages=LIST": the page list of each input (read by the layout concern);
 * NULL when every page is kept.
 * "Document=N" (or "all"): the document of each package's sequence kept,
 * from 1; 0 for all.
 * "Paper=WIDTH,HEIGHT" in points: the paper every page goes on; false when
 * each page keeps its own size.
 * "Fit=shrink|expand|none": a page larger than the paper is shrunk to fit
 * (shrink, the default), every page is scaled to fit (expand), or pages
 * only centred (none). */
typedef enum { DOCINFO_FIT_SHRINK, DOCINFO_FIT_EXPAND, DOCINFO_FIT_NONE } DocumentFit;
const char *docinfo_page_list(void);
long docinfo_document(void);
int docinfo_paper(double *width, double *height);
DocumentFit docinfo_fit(void);

/* Per-call records kept beside the store: the pages the writer completed,
 * the inputs the interpreter gave up on, and the first write of the engine's
 * that failed (its errno; 0 when none did). */
void docinfo_set_complete_pages(long pages);
long docinfo_complete_pages(void);
void docinfo_count_interpreter_error(void);
long docinfo_interpreter_errors(void);
void docinfo_note_write_failure(int error);
int docinfo_write_failure(void);
/* The input being run, and the first input during which the call failed (a
 * fault, an interpreter error, an input that could not be opened): empty
 * when none did. An input goes by the name that a switch
 * "-wInputName=<input>=<name>" gives it, where one does (the front end gives
 * the engine an open file, whose own name tells nothing), else by its
 * argument. */
void docinfo_set_current_input(const char *name);
const char *docinfo_current_input(void);
void docinfo_note_failed_input(void);
const char *docinfo_failed_input(void);

/* What went wrong with the document of one engine call (document_faults.c):
 * the package that could not be opened, a part missing or not parsable,
 * content that could not be used, input that our limits refused. Any fault
 * fails the call; the pages that were written may still be kept. Notices say
 * what was left out on purpose and fail nothing.
 *
 * How to report one, from any concern: call docfault_fail with one sentence
 * that names what was lost and why, starting with a capital and without a
 * full stop or newline, for example "Font /Resources/f.ttf could not be
 * used" or "Image of 16000 x 16000 pixels, more than the limit of
 * 268435456 pixels". Name the part, the element or the limit (and the
 * switch that raises it, where there is one), never the engine's function.
 * The same sentence noted again is counted, not repeated. The first fault
 * noted in a call is its document's reason (docfault_reason), so note a
 * fault where the content is lost, not where the loss is later noticed. */
void docfault_reset(void);

/* Notes a fault (see above). */
void docfault_fail(const char *reason);

/* Notes something left out on purpose (counted, kept once per reason). */
void docfault_notice(const char *reason);

/* How many faults were noted (each time counted). */
int docfault_count(void);

/* The document's reason: the first fault noted, with " (N times)" when it
 * was noted more than once and " (and N more)" for the other faults
 * (distinct sentences); empty when there was no fault. */
const char *docfault_reason(void);

/* The reasons noted since the reset, one a line, faults first; notices carry
 * their count when it is above one. Empty when there were none. */
const char *docfault_text(void);

/* Where the interpreter gives up, the fault that tells why, from what the
 * engine itself knew (package_faults.c). The engine throws an error with a
 * message and passes it up, adding context at each level; the first throw
 * of a chain is its cause. */
void xps2pdf_note_throw(int op, const char *message);
/* Called just before the engine throws the error of a part that is not in
 * the package, or of a markup error (expat's reason, its line and column
 * from 1), so that the throw carries the structured cause. */
void xps2pdf_note_part_missing(const char *part_name);
/* part_name NULL: the part read last (xps2pdf_note_part_read). */
void xps2pdf_note_xml_error(const char *part_name, const char *reason, long line, long column);
void xps2pdf_note_part_read(const char *part_name);
/* The part read last, or NULL. */
const char *xps2pdf_part_read_last(void);
/* Called where a package's central directory could not be read, with the
 * first bytes of its file (got of them, -1 when they could not be read):
 * names the file empty, not a ZIP, or a ZIP cut short or damaged, with the
 * reader's reason. */
void xps2pdf_package_unreadable(const unsigned char *start, int got);
/* Called where the interpreter gave up on a part of the document
 * ("FixedPage", "FixedDocument", ...; name may be NULL): the fault names
 * the part and the cause the chain of throws carries. */
void xps2pdf_part_failed(const char *kind, const char *name);
/* Called where the package names no FixedDocumentSequence. */
void xps2pdf_no_sequence(void);
/* Called where an input ended with an interpreter error: a fault from the
 * latest chain of throws, when none was noted for this input. */
void xps2pdf_fault_from_throws(void);
/* Called as each input starts: the faults noted before it are not its own. */
void xps2pdf_note_input_faults(void);
/* Forgets the chain and the pending cause (at the start of each call). */
void xps2pdf_reset_throws(void);

/* The places in the engine that call in (engine_call.c). */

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

/* The mark of a PDF kept from a failed conversion: this key of its document
 * information, true. Later runs read it to convert the document again
 * instead of taking the PDF for finished; other readers ignore it. Put as
 * the writer closes the document, when the call noted a fault or an
 * interpreter error, or completed no page. */
#define XPS2PDF_FAILED_MARK_KEY "/XPS2PDFFailed"
/* Where XMP metadata is written (PDF/A), the same mark as the property
 * Failed, True, of this namespace (prefix xps2pdf), with its PDF/A
 * extension schema. */
#define XPS2PDF_FAILED_MARK_NAMESPACE "http://ns.xps2pdf.invalid/conversion/1.0/"
void xps2pdf_mark_failed_document(struct gx_device_pdf_s *pdev);

/* Called where the language front end starts to run an input file, where it
 * reports that an interpreter gave up on one, and where one could not be
 * opened. */
void xps2pdf_note_input(const char *name);
void xps2pdf_note_interpreter_error(int code);
void xps2pdf_note_input_unopened(void);

/* Called where a write, flush or close of one of the engine's files (its
 * output, its scratch files) failed, with errno: the document is not whole,
 * and the call fails. */
void xps2pdf_note_write_failure(int error);

#ifdef __cplusplus
}
#endif

#endif
