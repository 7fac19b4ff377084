/* Markup read as leniently as other readers read it, where that is safe:
 * blanks or a byte-order mark before the XML declaration are passed over
 * (the XML parser refuses a declaration anywhere but at the very start, and
 * that loses nothing), bytes that are not UTF-8 in UTF-8 markup are replaced
 * by U+FFFD (a repair that changes content, so the document fails with it),
 * and markup that breaks off keeps what came before the break (a fault as
 * well). */
#include "hostile_input.h"

#include "entry/entry.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int is_blank(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

/* The length of the UTF-8 sequence at data (at most left bytes), or 0 when
 * no valid one starts there. */
static size_t utf8_sequence(const unsigned char *data, size_t left)
{
    unsigned char c = data[0];
    size_t length, i;
    unsigned long code;

    if (c < 0x80)
        return 1;
    if (c >= 0xc2 && c <= 0xdf) {
        length = 2;
        code = c & 0x1f;
    } else if (c >= 0xe0 && c <= 0xef) {
        length = 3;
        code = c & 0x0f;
    } else if (c >= 0xf0 && c <= 0xf4) {
        length = 4;
        code = c & 0x07;
    } else {
        return 0;
    }
    if (length > left)
        return 0;
    for (i = 1; i < length; ++i) {
        if ((data[i] & 0xc0) != 0x80)
            return 0;
        code = code << 6 | (data[i] & 0x3f);
    }
    /* Overlong forms, surrogates and values past Unicode. */
    if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) ||
        (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff)
        return 0;
    return length;
}

/* Non-zero when the markup declares itself, or marks itself, as UTF-16. */
static int is_utf16(const unsigned char *data, size_t size)
{
    return size >= 2 && ((data[0] == 0xff && data[1] == 0xfe) || (data[0] == 0xfe && data[1] == 0xff) ||
                         data[0] == 0 || data[1] == 0);
}

const unsigned char *xps2pdf_lenient_markup(const unsigned char *data, size_t *size,
                                            unsigned char **repaired)
{
    static const unsigned char replacement[] = {0xef, 0xbf, 0xbd};
    size_t at = 0, bad = 0, i, length;
    unsigned char *copy;

    *repaired = NULL;
    if (is_utf16(data, *size))
        return data;
    if (*size >= 3 && memcmp(data, "\xef\xbb\xbf", 3) == 0)
        at = 3;
    while (at < *size && is_blank(data[at]))
        ++at;
    if (*size - at >= 5 && memcmp(data + at, "<?xml", 5) == 0) {
        data += at;
        *size -= at;
    }

    for (i = 0; i < *size; i += length) {
        length = utf8_sequence(data + i, *size - i);
        if (length == 0) {
            ++bad;
            length = 1;
        }
    }
    if (bad == 0)
        return data;
    copy = malloc(*size + 2 * bad);
    if (copy == NULL)
        return data;
    for (i = 0, at = 0; i < *size; i += length) {
        length = utf8_sequence(data + i, *size - i);
        if (length == 0) {
            memcpy(copy + at, replacement, sizeof replacement);
            at += sizeof replacement;
            length = 1;
        } else {
            memcpy(copy + at, data + i, length);
            at += length;
        }
    }
    docfault_fail("Markup with bytes that are not UTF-8: replaced");
    *repaired = copy;
    *size = at;
    return copy;
}

void xps2pdf_markup_broken(const char *part_name, const char *why, unsigned long line,
                           unsigned long column)
{
    char reason[240];

    snprintf(reason, sizeof reason,
             "Markup%s%.100s broken off at line %lu, column %lu (%.60s): what came before kept",
             part_name != NULL ? " of " : "", part_name != NULL ? part_name : "", line, column,
             why != NULL ? why : "unreadable");
    docfault_fail(reason);
}
