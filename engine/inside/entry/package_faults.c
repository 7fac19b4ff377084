/* Why the interpreter gave up on a document, as a fault of its own (see
 * entry.h): the package that could not be opened, the part that is missing
 * or whose markup cannot be parsed, with what the engine knew at the place
 * it happened. The engine passes an error up as a chain of throws, each
 * level adding its context; the first throw of a chain is its cause, and
 * the places that know more (a part not in the package, expat's error)
 * give it a structured cause just before they throw. */
#include "entry.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef enum { CAUSE_NONE, CAUSE_PART_MISSING, CAUSE_XML } CauseKind;

typedef struct {
    CauseKind kind;
    char *part;    /* the part concerned, or NULL */
    char *reason;  /* expat's reason */
    long line, column;
} Cause;

/* The cause given for the next throw, the one the latest chain carries, and
 * the message of that chain's first throw. */
static Cause pending;
static Cause chain;
static char *first_message;
/* The part read last: markup errors are in it. */
static char *part_read;
/* The faults noted when the current input started. */
static int faults_at_input;

static void forget_cause(Cause *cause)
{
    free(cause->part);
    free(cause->reason);
    memset(cause, 0, sizeof *cause);
}

static char *copy_of(const char *text)
{
    return text != NULL ? strdup(text) : NULL;
}

/* The engine's messages end some lines with a newline of their own. */
static char *trimmed_copy(const char *text)
{
    char *copy = copy_of(text);
    size_t length;

    if (copy == NULL)
        return NULL;
    length = strlen(copy);
    while (length > 0 && (copy[length - 1] == '\n' || copy[length - 1] == ' ' ||
                          copy[length - 1] == '.'))
        copy[--length] = '\0';
    return copy;
}

void xps2pdf_reset_throws(void)
{
    forget_cause(&pending);
    forget_cause(&chain);
    free(first_message);
    first_message = NULL;
    free(part_read);
    part_read = NULL;
    faults_at_input = 0;
}

void xps2pdf_note_input_faults(void)
{
    faults_at_input = docfault_count();
}

void xps2pdf_note_part_read(const char *part_name)
{
    free(part_read);
    part_read = copy_of(part_name);
}

const char *xps2pdf_part_read_last(void)
{
    return part_read;
}

/* op as the engine numbers it: 0 a throw, 1 a rethrow, 2 a catch, 3 a
 * warning. */
void xps2pdf_note_throw(int op, const char *message)
{
    if (op == 0) {
        forget_cause(&chain);
        chain = pending;
        memset(&pending, 0, sizeof pending);
        free(first_message);
        first_message = trimmed_copy(message);
    } else if (op == 2) {
        /* The error was handled; its chain ends here. */
        forget_cause(&chain);
        free(first_message);
        first_message = NULL;
    }
}

void xps2pdf_note_part_missing(const char *part_name)
{
    forget_cause(&pending);
    pending.kind = CAUSE_PART_MISSING;
    pending.part = copy_of(part_name);
}

void xps2pdf_note_xml_error(const char *part_name, const char *reason, long line, long column)
{
    forget_cause(&pending);
    pending.kind = CAUSE_XML;
    pending.part = copy_of(part_name != NULL ? part_name : part_read);
    pending.reason = copy_of(reason != NULL ? reason : "not well-formed");
    pending.line = line;
    pending.column = column;
}

/* Notes the fault the latest chain tells; what names the part concerned,
 * such as "FixedPage part /Documents/1/Pages/1.fpage". */
static void fail_with_chain(const char *what)
{
    const char *part = chain.part != NULL ? chain.part : "";
    size_t size = strlen(what) + strlen(part) + 200 +
                  (chain.reason != NULL ? strlen(chain.reason) : 0) +
                  (first_message != NULL ? strlen(first_message) : 0);
    char *reason = malloc(size);

    if (reason == NULL) {
        docfault_fail("The document could not be read (out of memory)");
        return;
    }
    if (chain.kind == CAUSE_XML)
        snprintf(reason, size, "Part %s cannot be parsed: %s (line %ld, column %ld)",
                 part[0] != '\0' ? part : what, chain.reason, chain.line, chain.column);
    else if (chain.kind == CAUSE_PART_MISSING)
        snprintf(reason, size, "Part %s is missing from the package", part);
    else if (first_message != NULL && first_message[0] != '\0')
        snprintf(reason, size, "%s could not be read: %s", what, first_message);
    else
        snprintf(reason, size, "%s could not be read", what);
    docfault_fail(reason);
    free(reason);
}

void xps2pdf_part_failed(const char *kind, const char *name)
{
    size_t size = strlen(kind) + (name != NULL ? strlen(name) : 0) + 8;
    char *what = malloc(size);

    if (what == NULL) {
        fail_with_chain(kind);
        return;
    }
    if (name != NULL && name[0] != '\0')
        snprintf(what, size, "%s part %s", kind, name);
    else
        snprintf(what, size, "%s part", kind);
    fail_with_chain(what);
    free(what);
}

void xps2pdf_no_sequence(void)
{
    docfault_fail("The package names no FixedDocumentSequence (in /_rels/.rels)");
}

void xps2pdf_package_unreadable(const unsigned char *start, int got)
{
    char *reason;
    size_t size;

    if (got == 0) {
        docfault_fail("The file is empty: not an XPS package");
        return;
    }
    if (got > 0 && (got < 4 || start[0] != 'P' || start[1] != 'K')) {
        docfault_fail("The file is not an XPS package: it is not a ZIP archive");
        return;
    }
    size = 120 + (first_message != NULL ? strlen(first_message) : 0);
    reason = malloc(size);
    if (reason == NULL) {
        docfault_fail("The ZIP package is cut short or damaged");
        return;
    }
    snprintf(reason, size, "The ZIP package is cut short or damaged: %s",
             first_message != NULL ? first_message : "its central directory cannot be read");
    docfault_fail(reason);
    free(reason);
}

void xps2pdf_fault_from_throws(void)
{
    if (docfault_count() > faults_at_input)
        return;
    fail_with_chain("The document");
}
