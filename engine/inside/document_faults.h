/* What went wrong with the document of one engine call, beyond what the
 * interpreter itself reports: content that could not be used, or input that
 * our limits refused. Any fault fails the call; the pages that were written
 * may still be kept. Notices say what was left out on purpose and fail
 * nothing.
 *
 * Plain C, so that the engine's own sources and our C++ entry can both use
 * it; the texts live for one engine call. */
#ifndef XPS2PDF_DOCUMENT_FAULTS_H
#define XPS2PDF_DOCUMENT_FAULTS_H

#ifdef __cplusplus
extern "C" {
#endif

void docfault_reset(void);

/* Notes a fault; the reason is one line without its newline. The same reason
 * is kept once. */
void docfault_fail(const char *reason);

/* Notes something left out on purpose (counted, kept once per reason). */
void docfault_notice(const char *reason);

int docfault_count(void);

/* The reasons noted since the reset, one a line, faults first; notices carry
 * their count when it is above one. Empty when there were none. */
const char *docfault_text(void);

#ifdef __cplusplus
}
#endif

#endif
