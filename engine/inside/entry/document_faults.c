/* The faults and notices of one engine call (see entry.h). */
#include "entry.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* A hostile document can fail in a new way on every element; past this many
 * distinct reasons only the count grows. */
#define MAX_REASONS 32

/* Gathers the faults and notices of one engine call in a fixed table, merging repeats, and renders
   them on request as one line or as a full list. Both renderings are built once and cached; a new
   note or a reset frees them, so a returned pointer must not be kept across either. The table owns
   its copies of the reasons. Everything is static and unlocked, so calls must not overlap. */
typedef struct {
    char *reason;
    int count;
    int fault;
} Entry;

static Entry entries[MAX_REASONS];
static int entry_count;
static int faults;
/* Notes that got no entry, because the table was full or the copy failed; unlisted_faults counts
   the faults among them. */
static int unlisted;
static int unlisted_faults;
static char *text;
static char *reason_text;

static void drop_text(void)
{
    free(text);
    text = NULL;
    free(reason_text);
    reason_text = NULL;
}

void docfault_reset(void)
{
    int i;

    for (i = 0; i < entry_count; ++i)
        free(entries[i].reason);
    entry_count = 0;
    faults = 0;
    unlisted = 0;
    unlisted_faults = 0;
    drop_text();
    xps2pdf_reset_throws();
}

static void note(const char *reason, int fault)
{
    int i;

    /* The cached texts no longer match once anything is noted. */
    drop_text();
    /* Counted before the table is searched, so a fault without an entry still shows in
       docfault_count. */
    if (fault)
        ++faults;
    for (i = 0; i < entry_count; ++i) {
        if (entries[i].fault == fault && strcmp(entries[i].reason, reason) == 0) {
            ++entries[i].count;
            return;
        }
    }
    /* The full-table test must come first: it keeps the strdup result from being written past the
       last entry. */
    if (entry_count == MAX_REASONS ||
        (entries[entry_count].reason = strdup(reason)) == NULL) {
        ++unlisted;
        unlisted_faults += fault;
        return;
    }
    entries[entry_count].count = 1;
    entries[entry_count].fault = fault;
    ++entry_count;
}

void docfault_fail(const char *reason)
{
    note(reason, 1);
    docinfo_note_failed_input();
}

void docfault_notice(const char *reason)
{
    note(reason, 0);
}

int docfault_count(void)
{
    return faults;
}

const char *docfault_reason(void)
{
    const Entry *first = NULL;
    /* Counts distinct further faults, not repeats: a fault noted 3 times, one other listed fault
       and 2 unlisted ones give "reason (3 times) (and 3 more)". */
    int others = unlisted_faults, i;
    char counts[64] = "";
    size_t length;

    if (reason_text != NULL)
        return reason_text;
    for (i = 0; i < entry_count; ++i) {
        if (!entries[i].fault)
            continue;
        if (first == NULL)
            first = &entries[i];
        else
            ++others;
    }
    if (first == NULL)
        return "";
    if (first->count > 1)
        snprintf(counts, sizeof counts, " (%d times)", first->count);
    if (others > 0)
        snprintf(counts + strlen(counts), sizeof counts - strlen(counts), " (and %d more)",
                 others);
    length = strlen(first->reason) + strlen(counts) + 1;
    reason_text = malloc(length);
    if (reason_text == NULL)
        return first->reason;
    snprintf(reason_text, length, "%s%s", first->reason, counts);
    return reason_text;
}

/* Appends one line to the text; returns the new length, or -1. */
static int append_line(size_t *length, const char *line, int count)
{
    char number[32] = "";
    size_t add;
    char *grown;

    if (count > 1)
        snprintf(number, sizeof number, " (%d times)", count);
    add = strlen(line) + strlen(number) + 1;
    /* The extra byte is the terminator; add already includes the newline. A failed realloc leaves
       the old text intact. */
    grown = realloc(text, *length + add + 1);
    if (grown == NULL)
        return -1;
    text = grown;
    snprintf(text + *length, add + 1, "%s%s\n", line, number);
    *length += add;
    return 0;
}

const char *docfault_text(void)
{
    size_t length = 0;
    int pass, i;

    if (text != NULL)
        return text;
    text = calloc(1, 1);
    if (text == NULL)
        return "";
    /* The pass number is the fault flag looked for: faults first, then notices. */
    for (pass = 1; pass >= 0; --pass) {
        for (i = 0; i < entry_count; ++i) {
            if (entries[i].fault == pass &&
                append_line(&length, entries[i].reason, entries[i].count) < 0)
                return text;
        }
    }
    if (unlisted > 0) {
        char line[64];
        snprintf(line, sizeof line, "%d more problems of other kinds", unlisted);
        append_line(&length, line, 1);
    }
    return text;
}
