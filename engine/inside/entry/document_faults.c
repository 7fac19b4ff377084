/* The faults and notices of one engine call (see entry.h). */
#include "entry.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* A hostile document can fail in a new way on every element; past this many
 * distinct reasons only the count grows. */
#define MAX_REASONS 32

/* Collects the reasons reported during one engine call, merges repeats into counted entries and
   renders them on request as one text. Faults and notices share one table and one recording path,
   but only faults raise the failure count and mark the current input as failed. The rendered text
   is cached until the next note or reset frees it, so a caller must not hold the pointer across
   either. */
typedef struct {
    char *reason;
    int count;
    int fault;
} Entry;

static Entry entries[MAX_REASONS];
static int entry_count;
static int faults;
static int unlisted;
static char *text;

static void drop_text(void)
{
    free(text);
    text = NULL;
}

void docfault_reset(void)
{
    int i;

    for (i = 0; i < entry_count; ++i)
        free(entries[i].reason);
    entry_count = 0;
    faults = 0;
    unlisted = 0;
    drop_text();
}

static void note(const char *reason, int fault)
{
    int i;

    drop_text();
    if (fault)
        ++faults;
    for (i = 0; i < entry_count; ++i) {
        /* The kind must match too, so a reason noted both as a fault and as a notice keeps two
           entries. */
        if (entries[i].fault == fault && strcmp(entries[i].reason, reason) == 0) {
            ++entries[i].count;
            return;
        }
    }
    if (entry_count == MAX_REASONS) {
        /* Counts occurrences, not reasons: an unlisted reason noted three times adds 3. */
        ++unlisted;
        return;
    }
    entries[entry_count].reason = strdup(reason);
    if (entries[entry_count].reason == NULL) {
        ++unlisted;
        return;
    }
    entries[entry_count].count = 1;
    entries[entry_count].fault = fault;
    /* Advanced only once the copy exists, so every entry below entry_count has a reason strcmp can
       read. */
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

/* Appends one line to the text; returns the new length, or -1. */
static int append_line(size_t *length, const char *line, int count)
{
    char number[32] = "";
    size_t add;
    char *grown;

    if (count > 1)
        snprintf(number, sizeof number, " (%d times)", count);
    /* "Bad" noted three times gets the suffix " (3 times)", so add is 3 + 10 + 1 = 14, the newline
       included and the terminator not. */
    add = strlen(line) + strlen(number) + 1;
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
