/* DocumentInfoValues: the engine-side store of the document information and
 * the page rotation that "-w" switches set for one engine call. */
#ifndef XPS2PDF_DOCUMENT_INFO_H
#define XPS2PDF_DOCUMENT_INFO_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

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
 * "Title=(Report)". Returns 0 when taken or ignored (unknown key), -1 when
 * the text holds no "=", -2 when memory ran out. */
int docinfo_take_switch(const char *text);

/* The stored text of a field (never NULL; empty when unset). */
const char *docinfo_text(DocumentInfoField field, size_t *length);
int docinfo_rotation(void);

/* Per-call records kept beside the store: the pages the writer completed,
 * and the inputs the interpreter gave up on. */
void docinfo_set_complete_pages(long pages);
long docinfo_complete_pages(void);
void docinfo_count_interpreter_error(void);
long docinfo_interpreter_errors(void);

#ifdef __cplusplus
}
#endif

#endif
