/* Markup read as leniently as other readers read it, where that is safe:
 * blanks or a byte-order mark before the XML declaration are passed over
 * (the XML parser refuses a declaration anywhere but at the very start, and
 * that loses nothing), bytes that are not UTF-8 in UTF-8 markup are replaced
 * by U+FFFD (a repair that changes content, so the document fails with it),
 * and markup that breaks off keeps what came before the break (a fault as
 * well). The flat parts that name other parts (relationships, the sequence,
 * the documents) are read on past the damage too: one damaged tag loses only
 * itself. */
#include "hostile_input.h"

#include "entry/entry.h"

#include <expat.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

static int is_blank(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

size_t xps2pdf_utf8_sequence(const unsigned char *data, size_t left, unsigned long *point)
{
    unsigned char c = data[0];
    size_t length, i;
    unsigned long code;

    if (c < 0x80) {
        length = 1;
        code = c;
    } else if (c >= 0xc2 && c <= 0xdf) {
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
    if (point != NULL)
        *point = code;
    return length;
}

/* The place of the first byte of 0x80 or above from i on, or size: markup is
 * mostly ASCII, which is looked at 32 bytes at a time where the processor
 * has the instructions for it, and eight bytes at a time. */
static size_t next_non_ascii(const unsigned char *data, size_t size, size_t i)
{
    uint64_t word;

#if defined(__SSE2__)
    while (size - i >= 32) {
        __m128i first = _mm_loadu_si128((const __m128i *)(const void *)(data + i));
        __m128i second = _mm_loadu_si128((const __m128i *)(const void *)(data + i + 16));

        if (_mm_movemask_epi8(_mm_or_si128(first, second)) != 0)
            break;
        i += 32;
    }
#endif
    while (size - i >= sizeof word) {
        memcpy(&word, data + i, sizeof word);
        if ((word & UINT64_C(0x8080808080808080)) != 0)
            break;
        i += sizeof word;
    }
    while (i < size && data[i] < 0x80)
        ++i;
    return i;
}

/* Non-zero when the markup declares itself, or marks itself, as UTF-16. */
static int is_utf16(const unsigned char *data, size_t size)
{
    return size >= 2 && ((data[0] == 0xff && data[1] == 0xfe) || (data[0] == 0xfe && data[1] == 0xff) ||
                         data[0] == 0 || data[1] == 0);
}

/* Non-zero when the XML declaration at the start of data names an encoding
 * other than UTF-8: its bytes are not to be read as UTF-8. */
static int declares_other_encoding(const unsigned char *data, size_t size)
{
    const unsigned char *end, *name;
    size_t length;

    if (size < 5 || memcmp(data, "<?xml", 5) != 0)
        return 0;
    end = memchr(data, '>', size);
    if (end == NULL)
        return 0;
    for (name = data; name + 9 < end; ++name) {
        if (memcmp(name, "encoding", 8) != 0)
            continue;
        name += 8;
        while (name < end && (is_blank(*name) || *name == '='))
            ++name;
        if (name >= end || (*name != '"' && *name != '\''))
            return 0;
        ++name;
        for (length = 0; name + length < end && name[length] != '"' && name[length] != '\''; ++length)
            ;
        return !(length == 5 && strncasecmp((const char *)name, "utf-8", 5) == 0) &&
               !(length == 4 && strncasecmp((const char *)name, "utf8", 4) == 0);
    }
    return 0;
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
    if (declares_other_encoding(data, *size))
        return data;

    for (i = next_non_ascii(data, *size, 0); i < *size; i = next_non_ascii(data, *size, i + length)) {
        length = xps2pdf_utf8_sequence(data + i, *size - i, NULL);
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
        length = xps2pdf_utf8_sequence(data + i, *size - i, NULL);
        if (length == 0) {
            memcpy(copy + at, replacement, sizeof replacement);
            at += sizeof replacement;
            length = 1;
        } else {
            memcpy(copy + at, data + i, length);
            at += length;
        }
    }
    {
        /* The markup is parsed just after its part was read. */
        const char *part_name = xps2pdf_part_read_last();
        char reason[200];

        snprintf(reason, sizeof reason, "Markup%s%.100s with bytes that are not UTF-8: replaced",
                 part_name != NULL ? " of " : "", part_name != NULL ? part_name : "");
        docfault_fail(reason);
    }
    *repaired = copy;
    *size = at;
    return copy;
}

static void note_broken(const char *part_name, const char *why, unsigned long line,
                        unsigned long column, const char *what_is_kept)
{
    char reason[260];

    /* A page's markup is parsed just after it was read. */
    if (part_name == NULL)
        part_name = xps2pdf_part_read_last();
    snprintf(reason, sizeof reason, "Markup%s%.100s broken at line %lu, column %lu (%.60s): %s",
             part_name != NULL ? " of " : "", part_name != NULL ? part_name : "", line, column,
             why != NULL ? why : "unreadable", what_is_kept);
    docfault_fail(reason);
}

void xps2pdf_markup_broken(const char *part_name, const char *why, unsigned long line,
                           unsigned long column)
{
    note_broken(part_name, why, line, column, "what came before kept");
}

/* Where reading goes on after markup broke at byte at: the next tag that
 * starts after from. */
static size_t next_tag(const unsigned char *data, size_t size, size_t from)
{
    const unsigned char *tag = from < size ? memchr(data + from, '<', size - from) : NULL;

    return tag != NULL ? (size_t)(tag - data) : size;
}

/* Past this many breaks in one part, the rest of it is given up on. */
#define MAX_RESUMPTIONS 1000

void xps2pdf_parse_flat_markup(const char *part_name, const unsigned char *data, size_t size,
                               void *user_data, void (*start)(void *, char *, char **))
{
    static const char root[] = "<xps2pdf-resumed>";
    unsigned char *repaired;
    const unsigned char *markup = xps2pdf_lenient_markup(data, &size, &repaired);
    size_t at = 0, broken_at;
    int resumptions;

    for (resumptions = 0; resumptions <= MAX_RESUMPTIONS && at < size; ++resumptions) {
        XML_Parser parser = XML_ParserCreate(NULL);
        long index;
        int ok;

        if (parser == NULL)
            break;
        XML_SetUserData(parser, user_data);
        XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
        XML_SetStartElementHandler(parser, (XML_StartElementHandler)start);
        /* Read on after a break, the tags that follow are given a root of
         * their own; the callers pass over elements they do not know. */
        ok = at == 0 || XML_Parse(parser, root, (int)sizeof root - 1, 0) != XML_STATUS_ERROR;
        if (ok)
            ok = XML_Parse(parser, (const char *)markup + at, (int)(size - at), 1) != XML_STATUS_ERROR;
        if (ok) {
            XML_ParserFree(parser);
            break;
        }
        index = XML_GetCurrentByteIndex(parser);
        if (at > 0)
            index -= (long)sizeof root - 1;
        broken_at = index > 0 ? at + (size_t)index : at;
        if (resumptions == 0)
            note_broken(part_name, XML_ErrorString(XML_GetErrorCode(parser)),
                        XML_GetCurrentLineNumber(parser), XML_GetCurrentColumnNumber(parser),
                        "read on after the damage");
        XML_ParserFree(parser);
        at = next_tag(markup, size, broken_at > at ? broken_at : at + 1);
    }
    free(repaired);
}
