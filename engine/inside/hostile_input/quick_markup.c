/* Markup read without the XML library when it keeps to the plain form that
 * nearly every page has: an optional XML declaration of version 1.0 in
 * UTF-8, elements whose names and attribute names are plain ASCII names
 * (no prefix but xml:), attribute values without references, tabs or line
 * breaks, a default namespace declared with xmlns, blanks between the
 * elements and comments. Anything else (references, prefixes, processing
 * instructions, CDATA, a document type, text, markup the library would
 * refuse) is left to the library, which then reads the whole markup and
 * reports what it finds: this reader gives up before it calls anything.
 *
 * It reads in two passes. The first only looks, so that nothing is called
 * for markup the library is to read; the second calls open and close as the
 * library (with namespaces, ' ' between a namespace and a name) would:
 * in the same order, with the same names and the same attributes. */
#include "hostile_input.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#define XML_NAMESPACE "http://www.w3.org/XML/1998/namespace"
#define XMLNS_NAMESPACE "http://www.w3.org/2000/xmlns/"

/* Bytes of a comment that need no look of their own: printable ASCII but
 * the quotes, '<', '&' and '-'. And of an attribute value in double quotes
 * and in single quotes: printable ASCII but that quote, '<' and '&'. */
static unsigned char plain_byte[256];
static unsigned char plain_in_double_quotes[256];
static unsigned char plain_in_single_quotes[256];

static void fill_plain_bytes(void)
{
    int c;

    if (plain_byte[0x7f])
        return;  /* the last one filled */
    for (c = 0x20; c < 0x80; c++) {
        int plain = c != '<' && c != '&';

        plain_in_double_quotes[c] = plain && c != '"';
        plain_in_single_quotes[c] = plain && c != '\'';
        plain_byte[c] = plain && c != '"' && c != '\'' && c != '-';
    }
}

static int is_blank(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

static int is_name_start(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

static int is_name_byte(unsigned char c)
{
    return is_name_start(c) || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

static const unsigned char *past_blanks(const unsigned char *p, const unsigned char *end)
{
    while (p < end && is_blank(*p))
        p++;
    return p;
}

/* The length of the plain name at p (no colon), 0 when none starts there. */
static size_t name_length(const unsigned char *p, const unsigned char *end)
{
    const unsigned char *q = p;

    if (q >= end || !is_name_start(*q))
        return 0;
    while (q < end && is_name_byte(*q))
        q++;
    return (size_t)(q - p);
}

/* The length of the character at p when XML allows it, 0 otherwise: a
 * control, a sequence that is not UTF-8, U+FFFE or U+FFFF. */
static size_t character_length(const unsigned char *p, const unsigned char *end)
{
    unsigned long point;
    size_t length;

    if (*p < 0x80)
        return *p >= 0x20 || *p == '\t' || *p == '\r' || *p == '\n';
    length = xps2pdf_utf8_sequence(p, (size_t)(end - p), &point);
    return length == 0 || point == 0xfffe || point == 0xffff ? 0 : length;
}

/* Past the comment whose "<!--" is at p, or NULL. */
static const unsigned char *past_comment(const unsigned char *p, const unsigned char *end)
{
    size_t length;

    for (p += 4; p < end;) {
        if (plain_byte[*p]) {
            p++;
        } else if (*p == '-') {
            if (end - p >= 2 && p[1] == '-')
                return end - p >= 3 && p[2] == '>' ? p + 3 : NULL;
            p++;
        } else if ((length = character_length(p, end)) != 0) {
            p += length;
        } else {
            return NULL;
        }
    }
    return NULL;
}

/* Whether the text at p is word, and p is moved past it. */
static int take(const unsigned char **p, const unsigned char *end, const char *word)
{
    size_t length = strlen(word);

    if ((size_t)(end - *p) < length || memcmp(*p, word, length) != 0)
        return 0;
    *p += length;
    return 1;
}

/* A quoted value of the declaration: one of the two choices given (the
 * second may be NULL), the first compared without regard to case when
 * any_case is set. */
static int take_quoted(const unsigned char **p, const unsigned char *end, const char *first,
                       const char *second, int any_case)
{
    const unsigned char *q = *p;
    unsigned char quote;
    size_t length;

    if (q >= end || (*q != '"' && *q != '\''))
        return 0;
    quote = *q++;
    length = strlen(first);
    if ((size_t)(end - q) > length && q[length] == quote &&
        (any_case ? strncasecmp((const char *)q, first, length) == 0
                  : memcmp(q, first, length) == 0)) {
        *p = q + length + 1;
        return 1;
    }
    if (second != NULL) {
        length = strlen(second);
        if ((size_t)(end - q) > length && q[length] == quote && memcmp(q, second, length) == 0) {
            *p = q + length + 1;
            return 1;
        }
    }
    return 0;
}

/* Blanks, '=' and blanks again. */
static int take_equals(const unsigned char **p, const unsigned char *end)
{
    *p = past_blanks(*p, end);
    if (*p >= end || **p != '=')
        return 0;
    *p = past_blanks(*p + 1, end);
    return 1;
}

/* Past the XML declaration at the start, or NULL when it is not one of
 * version 1.0 in UTF-8. */
static const unsigned char *past_declaration(const unsigned char *p, const unsigned char *end)
{
    const unsigned char *q;

    p += 5;  /* "<?xml" */
    q = past_blanks(p, end);
    if (q == p || !take(&q, end, "version") || !take_equals(&q, end) ||
        !take_quoted(&q, end, "1.0", NULL, 0))
        return NULL;
    p = q;
    q = past_blanks(p, end);
    if (q != p && take(&q, end, "encoding")) {
        if (!take_equals(&q, end) || !take_quoted(&q, end, "utf-8", NULL, 1))
            return NULL;
        p = q;
        q = past_blanks(p, end);
    }
    if (q != p && take(&q, end, "standalone")) {
        if (!take_equals(&q, end) || !take_quoted(&q, end, "yes", "no", 0))
            return NULL;
        q = past_blanks(q, end);
    }
    return take(&q, end, "?>") ? q : NULL;
}

/* Past blanks and comments, or NULL at a comment that is not one. */
static const unsigned char *past_blanks_and_comments(const unsigned char *p, const unsigned char *end)
{
    for (;;) {
        p = past_blanks(p, end);
        if ((size_t)(end - p) < 4 || memcmp(p, "<!--", 4) != 0)
            return p;
        p = past_comment(p, end);
        if (p == NULL)
            return NULL;
    }
}

struct attribute {
    const unsigned char *name, *value;
    size_t name_length, value_length;
};

struct open_element {
    const unsigned char *name;
    size_t name_length;
    /* The default namespace for it and below (empty: none). */
    const unsigned char *space;
    size_t space_length;
};

struct reading {
    const unsigned char *end;
    struct open_element *open;  /* XPS2PDF_MAX_NESTING + 1 of them */
    int depth;
    struct attribute *attributes;
    size_t attribute_room;
    /* Second pass only: the texts handed to open, and their pointers. */
    char *text;
    size_t text_room;
    const char **atts;
    size_t atts_room;
    void *user;
    void (*open_tag)(void *user, const char *name, const char **atts);
    void (*close_tag)(void *user, const char *name);
};

static int make_room(void **buffer, size_t *room, size_t needed, size_t size)
{
    size_t want = *room;
    void *grown;

    if (needed <= *room)
        return 1;
    while (want < needed)
        want = want < 16 ? 16 : want * 2;
    grown = realloc(*buffer, want * size);
    if (grown == NULL)
        return 0;
    *buffer = grown;
    *room = want;
    return 1;
}

/* Whether none of the eight bytes of word needs a look of its own: none is
 * 0x80 or above, a control, the quote (in each byte of quotes), '<' or
 * '&'. With the high bits clear, a byte below n shows as a borrow into its
 * high bit in word - n * ones, and a byte equal to c as one in
 * (word ^ c * ones) - ones. */
static int plain_word(uint64_t word, uint64_t quotes)
{
    const uint64_t ones = UINT64_C(0x0101010101010101), highs = ones * 0x80;
    uint64_t quote = word ^ quotes, less = word ^ (ones * '<'), amp = word ^ (ones * '&');

    if ((word & highs) != 0)
        return 0;
    return (((word - ones * 0x20) & ~word) | ((quote - ones) & ~quote) | ((less - ones) & ~less) |
            ((amp - ones) & ~amp)) & highs ? 0 : 1;
}

/* Past the attribute value whose quote is at p, with its length, or NULL.
 * A value the first pass took is only looked for its end. */
static const unsigned char *past_value(const unsigned char *p, const unsigned char *end,
                                       size_t *length, int taken)
{
    const unsigned char *start = p + 1;
    const unsigned char *plain = *p == '"' ? plain_in_double_quotes : plain_in_single_quotes;
    unsigned char quote = *p;
    uint64_t quotes = UINT64_C(0x0101010101010101) * quote;
    size_t step;

    if (taken) {
        p = memchr(start, quote, (size_t)(end - start));
        if (p == NULL)
            return NULL;
        *length = (size_t)(p - start);
        return p + 1;
    }
    for (p = start; p < end;) {
        uint64_t word;

        while (end - p >= 8 && (memcpy(&word, p, sizeof word), plain_word(word, quotes)))
            p += 8;
        while (p < end && plain[*p])
            p++;
        if (p >= end)
            break;
        if (*p == quote) {
            *length = (size_t)(p - start);
            return p + 1;
        }
        if (*p >= 0x80 && (step = character_length(p, end)) != 0)
            p += step;
        else
            return NULL;  /* a reference, '<', a tab or line break, a control */
    }
    return NULL;
}

/* Copies length bytes to *at, ends them, and returns where they start. */
static const char *put_text(char **at, const void *text, size_t length)
{
    char *start = *at;

    memcpy(start, text, length);
    start[length] = '\0';
    *at += length + 1;
    return start;
}

/* Hands the element just read to open_tag (its name expanded with the
 * namespace), and, when it ends at once, to close_tag. */
static int emit_open(struct reading *r, const struct open_element *e, size_t count, int empty)
{
    size_t needed = e->space_length + e->name_length + 2, i, n = 0;
    char *at;
    const char *name;

    for (i = 0; i < count; i++)
        needed += sizeof XML_NAMESPACE + r->attributes[i].name_length +
                  r->attributes[i].value_length + 2;
    if (!make_room((void **)&r->text, &r->text_room, needed, 1) ||
        !make_room((void **)&r->atts, &r->atts_room, 2 * count + 1, sizeof *r->atts))
        return 0;
    at = r->text;
    if (e->space_length > 0) {
        char *start = at;

        memcpy(at, e->space, e->space_length);
        at[e->space_length] = ' ';
        at += e->space_length + 1;
        put_text(&at, e->name, e->name_length);
        name = start;
    } else {
        name = put_text(&at, e->name, e->name_length);
    }
    for (i = 0; i < count; i++) {
        const struct attribute *a = &r->attributes[i];

        if (a->name_length == 5 && memcmp(a->name, "xmlns", 5) == 0)
            continue;  /* a declaration, not an attribute */
        if (a->name_length > 4 && memcmp(a->name, "xml:", 4) == 0) {
            char *start = at;

            memcpy(at, XML_NAMESPACE " ", sizeof XML_NAMESPACE);
            at += sizeof XML_NAMESPACE;
            put_text(&at, a->name + 4, a->name_length - 4);
            r->atts[n++] = start;
        } else {
            r->atts[n++] = put_text(&at, a->name, a->name_length);
        }
        r->atts[n++] = put_text(&at, a->value, a->value_length);
    }
    r->atts[n] = NULL;
    r->open_tag(r->user, name, r->atts);
    if (empty)
        r->close_tag(r->user, name);
    return 1;
}

/* Reads the start tag whose '<' is at p: past it, or NULL. */
static const unsigned char *read_start_tag(struct reading *r, const unsigned char *p, int emit)
{
    const unsigned char *end = r->end;
    struct open_element *e;
    size_t length, count = 0, i, j;
    int empty;

    if (r->depth >= XPS2PDF_MAX_NESTING)
        return NULL;  /* the library says why */
    e = &r->open[r->depth];
    length = name_length(p + 1, end);
    if (length == 0)
        return NULL;
    e->name = p + 1;
    e->name_length = length;
    if (r->depth > 0) {
        e->space = r->open[r->depth - 1].space;
        e->space_length = r->open[r->depth - 1].space_length;
    } else {
        e->space = NULL;
        e->space_length = 0;
    }
    p += 1 + length;
    for (;;) {
        const unsigned char *blanks_end = past_blanks(p, end);
        struct attribute *a;

        if (blanks_end >= end)
            return NULL;
        if (*blanks_end == '>' || *blanks_end == '/') {
            p = blanks_end;
            break;
        }
        if (blanks_end == p)
            return NULL;  /* attributes need blanks between them */
        p = blanks_end;
        if (!make_room((void **)&r->attributes, &r->attribute_room, count + 1, sizeof *r->attributes))
            return NULL;
        a = &r->attributes[count];
        a->name = p;
        length = name_length(p, end);
        if (length == 0)
            return NULL;
        if (p + length < end && p[length] == ':') {
            if (length != 3 || memcmp(p, "xml", 3) != 0)
                return NULL;  /* a prefix the library binds */
            i = name_length(p + 4, end);
            if (i == 0)
                return NULL;
            length += 1 + i;
        }
        a->name_length = length;
        p += length;
        if (!take_equals(&p, end) || p >= end || (*p != '"' && *p != '\''))
            return NULL;
        a->value = p + 1;
        p = past_value(p, end, &a->value_length, emit);
        if (p == NULL)
            return NULL;
        for (j = 0; j < count; j++) {
            if (r->attributes[j].name_length == a->name_length &&
                memcmp(r->attributes[j].name, a->name, a->name_length) == 0)
                return NULL;  /* the same attribute twice */
        }
        if (a->name_length == 5 && memcmp(a->name, "xmlns", 5) == 0) {
            if ((a->value_length == sizeof XML_NAMESPACE - 1 &&
                 memcmp(a->value, XML_NAMESPACE, a->value_length) == 0) ||
                (a->value_length == sizeof XMLNS_NAMESPACE - 1 &&
                 memcmp(a->value, XMLNS_NAMESPACE, a->value_length) == 0))
                return NULL;  /* a namespace that cannot be the default */
            if (memchr(a->value, ' ', a->value_length) != NULL)
                return NULL;  /* the library refuses its separator in a namespace */
            e->space = a->value;
            e->space_length = a->value_length;
        }
        count++;
    }
    empty = *p == '/';
    if (empty) {
        if (p + 1 >= end || p[1] != '>')
            return NULL;
        p++;
    }
    p++;
    if (emit && !emit_open(r, e, count, empty))
        return NULL;
    if (!empty)
        r->depth++;
    return p;
}

/* Reads the end tag whose "</" is at p: past it, or NULL. */
static const unsigned char *read_end_tag(struct reading *r, const unsigned char *p, int emit)
{
    const unsigned char *end = r->end;
    const struct open_element *e;
    size_t length;

    if (r->depth == 0)
        return NULL;
    e = &r->open[r->depth - 1];
    length = name_length(p + 2, end);
    if (length != e->name_length || memcmp(p + 2, e->name, length) != 0)
        return NULL;
    p = past_blanks(p + 2 + length, end);
    if (p >= end || *p != '>')
        return NULL;
    if (emit) {
        /* The name as open had it; the texts of the open are still there
         * only for an element without children, so it is made again. */
        size_t needed = e->space_length + e->name_length + 2;
        char *at;

        if (!make_room((void **)&r->text, &r->text_room, needed, 1))
            return NULL;
        at = r->text;
        if (e->space_length > 0) {
            memcpy(at, e->space, e->space_length);
            at[e->space_length] = ' ';
            at += e->space_length + 1;
        }
        put_text(&at, e->name, e->name_length);
        r->close_tag(r->user, r->text);
    }
    r->depth--;
    return p + 1;
}

/* One pass over the markup: 1 when it keeps to the plain form, 0 as soon as
 * it does not. With emit, the elements are handed on as they are read. */
static int read_pass(struct reading *r, const unsigned char *data, size_t size, int emit)
{
    const unsigned char *p = data, *end = data + size;

    r->end = end;
    r->depth = 0;
    if (size >= 5 && memcmp(p, "<?xml", 5) == 0) {
        p = past_declaration(p, end);
        if (p == NULL)
            return 0;
    }
    p = past_blanks_and_comments(p, end);
    if (p == NULL || p >= end || *p != '<')
        return 0;
    p = read_start_tag(r, p, emit);
    while (p != NULL && r->depth > 0) {
        p = past_blanks_and_comments(p, end);
        if (p == NULL || end - p < 2 || *p != '<')
            return 0;  /* text, or the end of the markup inside an element */
        if (p[1] == '/')
            p = read_end_tag(r, p, emit);
        else
            p = read_start_tag(r, p, emit);
    }
    if (p == NULL)
        return 0;
    p = past_blanks_and_comments(p, end);
    return p != NULL && p == end;
}

int xps2pdf_read_markup_quickly(const unsigned char *data, size_t size, void *user,
                                void (*open_tag)(void *user, const char *name, const char **atts),
                                void (*close_tag)(void *user, const char *name))
{
    struct reading r;
    int read = 0;

    if (size > 0x7fffffff)
        return 0;  /* the library is given its length as an int */
    fill_plain_bytes();
    memset(&r, 0, sizeof r);
    r.user = user;
    r.open_tag = open_tag;
    r.close_tag = close_tag;
    r.open = malloc((XPS2PDF_MAX_NESTING + 1) * sizeof *r.open);
    if (r.open != NULL && read_pass(&r, data, size, 0))
        read = read_pass(&r, data, size, 1);
    free(r.open);
    free(r.attributes);
    free(r.text);
    free(r.atts);
    return read;
}
