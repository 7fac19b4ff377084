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
 * It reads the markup once, only looking, and notes where each element's
 * name and attributes are and how many end tags follow it. Only when all
 * of the markup keeps to the plain form are the notes handed on: open and
 * close are called for the elements the library (with namespaces) would
 * hand on, in the same order, with the same names and the same
 * attributes, each name given with its namespace and every text with its
 * length, pointing into the markup. */
#include "hostile_input.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#define XML_NAMESPACE "http://www.w3.org/XML/1998/namespace"
#define XMLNS_NAMESPACE "http://www.w3.org/2000/xmlns/"

/* What a byte can be in markup: a blank, the start of a plain name, a byte
 * of one. */
enum { BLANK = 1, NAME_START = 2, NAME_BYTE = 4 };
static unsigned char byte_kind[256];

/* Bytes of a comment that need no look of their own: printable ASCII but
 * the quotes, '<', '&' and '-'. And of an attribute value in double quotes
 * and in single quotes: printable ASCII but that quote, '<' and '&'. */
static unsigned char plain_byte[256];
static unsigned char plain_in_double_quotes[256];
static unsigned char plain_in_single_quotes[256];

static void fill_tables(void)
{
    int c;

    if (plain_byte[0x7f])
        return;  /* the last one filled */
    byte_kind[' '] = byte_kind['\t'] = byte_kind['\r'] = byte_kind['\n'] = BLANK;
    for (c = 0; c < 0x80; c++) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_')
            byte_kind[c] = NAME_START | NAME_BYTE;
        else if ((c >= '0' && c <= '9') || c == '.' || c == '-')
            byte_kind[c] = NAME_BYTE;
    }
    for (c = 0x20; c < 0x80; c++) {
        int plain = c != '<' && c != '&';

        plain_in_double_quotes[c] = plain && c != '"';
        plain_in_single_quotes[c] = plain && c != '\'';
        plain_byte[c] = plain && c != '"' && c != '\'' && c != '-';
    }
}

static const unsigned char *past_blanks(const unsigned char *p, const unsigned char *end)
{
    while (p < end && (byte_kind[*p] & BLANK))
        p++;
    return p;
}

/* The length of the plain name at p (no colon), 0 when none starts there. */
static size_t name_length(const unsigned char *p, const unsigned char *end)
{
    const unsigned char *q = p;

    if (q >= end || !(byte_kind[*q] & NAME_START))
        return 0;
    q++;
#if defined(__SSE2__)
    {
        /* Sixteen bytes at a time: a letter made small, or a digit, moved
         * to the lowest signed bytes, is less than their count above them. */
        const __m128i small = _mm_set1_epi8(0x20), to_letters = _mm_set1_epi8((char)(0x80 - 'a')),
                      letters = _mm_set1_epi8((char)(-128 + 26)),
                      to_digits = _mm_set1_epi8((char)(0x80 - '0')),
                      digits = _mm_set1_epi8((char)(-128 + 10)), underscores = _mm_set1_epi8('_'),
                      dots = _mm_set1_epi8('.'), dashes = _mm_set1_epi8('-');

        while (end - q >= 16) {
            __m128i bytes = _mm_loadu_si128((const __m128i *)(const void *)q);
            __m128i letter = _mm_cmplt_epi8(_mm_add_epi8(_mm_or_si128(bytes, small), to_letters), letters);
            __m128i digit = _mm_cmplt_epi8(_mm_add_epi8(bytes, to_digits), digits);
            __m128i other = _mm_or_si128(_mm_cmpeq_epi8(bytes, underscores),
                                         _mm_or_si128(_mm_cmpeq_epi8(bytes, dots), _mm_cmpeq_epi8(bytes, dashes)));
            unsigned stops = ~(unsigned)_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(letter, digit), other)) & 0xffff;

            if (stops != 0)
                return (size_t)(q + __builtin_ctz(stops) - p);
            q += 16;
        }
    }
#endif
    while (q < end && (byte_kind[*q] & NAME_BYTE))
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

/* Where an attribute's name and value are, counted from the start of the
 * markup (which is shorter than 2 GiB). */
struct attribute {
    uint32_t name, name_length, value, value_length;
};

/* A start tag read: where its name is, how many attributes it has (they
 * follow those of the elements before it), whether it is empty, and how
 * many end tags follow it before the next start tag. */
struct element {
    uint32_t name, name_length, attribute_count, end_tags;
    unsigned char empty;
    unsigned char declares;  /* an attribute is xmlns or of xml: */
};

struct open_element {
    const unsigned char *name;
    size_t name_length;
};

struct reading {
    const unsigned char *data, *end;
    struct open_element *open;  /* XPS2PDF_MAX_NESTING + 1 of them */
    /* As they are handed on, with the default namespace of each (empty:
     * none), as many. */
    struct xps2pdf_markup_name *names;
    int depth;
    struct element *elements;
    size_t element_count, element_room;
    struct attribute *attributes;
    size_t attribute_count, attribute_room;
    /* The attributes handed to open. */
    struct xps2pdf_markup_attribute *handed;
    size_t handed_room;
    void *user;
    void (*open_tag)(void *user, const struct xps2pdf_markup_name *element,
                     const struct xps2pdf_markup_attribute *atts, size_t count);
    void (*close_tag)(void *user, const struct xps2pdf_markup_name *element);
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

/* The first byte from p on that an attribute value in quote needs to look
 * at on its own (the quote, '<', '&', a control or a byte of 0x80 or
 * above), or end. */
static const unsigned char *plain_value_end(const unsigned char *p, const unsigned char *end,
                                            unsigned char quote)
{
    const unsigned char *plain = quote == '"' ? plain_in_double_quotes : plain_in_single_quotes;
#if defined(__SSE2__)
    /* Sixteen bytes at a time: compared as signed bytes, those below 0x20
     * and those of 0x80 and above are all less than 0x20. */
    const __m128i quotes = _mm_set1_epi8((char)quote), less = _mm_set1_epi8('<'),
                  amps = _mm_set1_epi8('&'), spaces = _mm_set1_epi8(0x20);

    while (end - p >= 16) {
        __m128i bytes = _mm_loadu_si128((const __m128i *)(const void *)p);
        __m128i stops = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, quotes), _mm_cmpeq_epi8(bytes, less)),
            _mm_or_si128(_mm_cmpeq_epi8(bytes, amps), _mm_cmpgt_epi8(spaces, bytes)));
        int mask = _mm_movemask_epi8(stops);

        if (mask != 0)
            return p + __builtin_ctz((unsigned)mask);
        p += 16;
    }
#endif
    while (p < end && plain[*p])
        p++;
    return p;
}

/* Past the attribute value whose quote is at p, with its length, or NULL. */
static const unsigned char *past_value(const unsigned char *p, const unsigned char *end,
                                       size_t *length)
{
    const unsigned char *start = p + 1;
    unsigned char quote = *p;
    size_t step;

    for (p = start; p < end;) {
        p = plain_value_end(p, end, quote);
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

/* A bit for an attribute name of an element, from its first and last
 * bytes and its length: a name whose bit is not yet set is not there twice. */
static uint64_t name_bit(const unsigned char *name, size_t length)
{
    return UINT64_C(1) << ((name[0] * 3 + name[length - 1] * 5 + length) & 63);
}

/* Whether the name of attribute a is that of one noted before it from
 * first on. */
static int named_before(const struct reading *r, size_t first, const struct attribute *a)
{
    const unsigned char *name = r->data + a->name;
    size_t j;

    for (j = first; j < r->attribute_count; j++) {
        const struct attribute *b = &r->attributes[j];

        if (b->name_length == a->name_length && memcmp(r->data + b->name, name, a->name_length) == 0)
            return 1;
    }
    return 0;
}

/* Reads the start tag whose '<' is at p and notes it: past it, or NULL. */
static const unsigned char *read_start_tag(struct reading *r, const unsigned char *p)
{
    const unsigned char *end = r->end;
    struct element *element;
    size_t length, first = r->attribute_count;
    uint64_t names = 0;
    int empty, declares = 0;

    if (r->depth >= XPS2PDF_MAX_NESTING)
        return NULL;  /* the library says why */
    length = name_length(p + 1, end);
    if (length == 0)
        return NULL;
    if (!make_room((void **)&r->elements, &r->element_room, r->element_count + 1,
                   sizeof *r->elements))
        return NULL;
    element = &r->elements[r->element_count];
    element->name = (uint32_t)(p + 1 - r->data);
    element->name_length = (uint32_t)length;
    r->open[r->depth].name = p + 1;
    r->open[r->depth].name_length = length;
    p += 1 + length;
    for (;;) {
        const unsigned char *blanks_end = past_blanks(p, end);
        const unsigned char *name;
        struct attribute *a;
        size_t value_length;
        uint64_t bit;

        if (blanks_end >= end)
            return NULL;
        if (*blanks_end == '>' || *blanks_end == '/') {
            p = blanks_end;
            break;
        }
        if (blanks_end == p)
            return NULL;  /* attributes need blanks between them */
        p = name = blanks_end;
        length = name_length(p, end);
        if (length == 0)
            return NULL;
        if (p + length < end && p[length] == ':') {
            size_t local;

            if (length != 3 || memcmp(p, "xml", 3) != 0)
                return NULL;  /* a prefix the library binds */
            local = name_length(p + 4, end);
            if (local == 0)
                return NULL;
            length += 1 + local;
            declares = 1;
        }
        p += length;
        if (end - p >= 2 && p[0] == '=' && (p[1] == '"' || p[1] == '\''))
            p++;  /* the usual way, with no blanks around '=' */
        else if (!take_equals(&p, end) || p >= end || (*p != '"' && *p != '\''))
            return NULL;
        if (!make_room((void **)&r->attributes, &r->attribute_room, r->attribute_count + 1,
                       sizeof *r->attributes))
            return NULL;
        a = &r->attributes[r->attribute_count];
        a->name = (uint32_t)(name - r->data);
        a->name_length = (uint32_t)length;
        a->value = (uint32_t)(p + 1 - r->data);
        p = past_value(p, end, &value_length);
        if (p == NULL)
            return NULL;
        a->value_length = (uint32_t)value_length;
        bit = name_bit(name, length);
        if ((names & bit) != 0 && named_before(r, first, a))
            return NULL;  /* the same attribute twice */
        names |= bit;
        if (length == 5 && memcmp(name, "xmlns", 5) == 0) {
            const unsigned char *value = r->data + a->value;

            declares = 1;
            if ((value_length == sizeof XML_NAMESPACE - 1 &&
                 memcmp(value, XML_NAMESPACE, value_length) == 0) ||
                (value_length == sizeof XMLNS_NAMESPACE - 1 &&
                 memcmp(value, XMLNS_NAMESPACE, value_length) == 0))
                return NULL;  /* a namespace that cannot be the default */
            if (memchr(value, ' ', value_length) != NULL)
                return NULL;  /* the library refuses its separator in a namespace */
        }
        r->attribute_count++;
    }
    empty = *p == '/';
    if (empty) {
        if (p + 1 >= end || p[1] != '>')
            return NULL;
        p++;
    }
    element->attribute_count = (uint32_t)(r->attribute_count - first);
    element->end_tags = 0;
    element->empty = (unsigned char)empty;
    element->declares = (unsigned char)declares;
    r->element_count++;
    if (!empty)
        r->depth++;
    return p + 1;
}

/* Reads the end tag whose "</" is at p and notes it: past it, or NULL. */
static const unsigned char *read_end_tag(struct reading *r, const unsigned char *p)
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
    r->elements[r->element_count - 1].end_tags++;
    r->depth--;
    return p + 1;
}

/* Reads all of the markup and notes its elements: 1 when it keeps to the
 * plain form, 0 as soon as it does not. */
static int read_markup(struct reading *r, const unsigned char *data, size_t size)
{
    const unsigned char *p = data, *end = data + size;

    r->data = data;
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
    p = read_start_tag(r, p);
    while (p != NULL && r->depth > 0) {
        p = past_blanks_and_comments(p, end);
        if (p == NULL || end - p < 2 || *p != '<')
            return 0;  /* text, or the end of the markup inside an element */
        if (p[1] == '/')
            p = read_end_tag(r, p);
        else
            p = read_start_tag(r, p);
    }
    if (p == NULL)
        return 0;
    p = past_blanks_and_comments(p, end);
    return p != NULL && p == end;
}

/* Hands the element e, noted with its count attributes from a, to open
 * (but its namespace declaration), and, when it ends at once, to close. */
static int emit_open(struct reading *r, const struct xps2pdf_markup_name *e, const struct attribute *a,
                     const struct element *element)
{
    size_t count = element->attribute_count, i, n = 0;

    if (!make_room((void **)&r->handed, &r->handed_room, count, sizeof *r->handed))
        return 0;
    for (i = 0; i < count; i++) {
        struct xps2pdf_markup_attribute *h = &r->handed[n];
        const char *name = (const char *)r->data + a[i].name;
        size_t length = a[i].name_length;

        h->xml = 0;
        if (element->declares) {
            if (length == 5 && memcmp(name, "xmlns", 5) == 0)
                continue;  /* a declaration, not an attribute */
            h->xml = length > 4 && memcmp(name, "xml:", 4) == 0;
        }
        h->name = h->xml ? name + 4 : name;
        h->name_length = h->xml ? length - 4 : length;
        h->value = (const char *)r->data + a[i].value;
        h->value_length = a[i].value_length;
        n++;
    }
    r->open_tag(r->user, e, r->handed, n);
    if (element->empty)
        r->close_tag(r->user, e);
    return 1;
}

/* Hands on the elements noted, in the order they were read. */
static int emit_elements(struct reading *r)
{
    const struct attribute *a = r->attributes;
    size_t i, k;

    r->depth = 0;
    for (i = 0; i < r->element_count; i++) {
        const struct element *element = &r->elements[i];
        struct xps2pdf_markup_name *e = &r->names[r->depth];

        e->name = (const char *)r->data + element->name;
        e->name_length = element->name_length;
        if (r->depth > 0) {
            e->space = r->names[r->depth - 1].space;
            e->space_length = r->names[r->depth - 1].space_length;
        } else {
            e->space = NULL;
            e->space_length = 0;
        }
        for (k = 0; element->declares && k < element->attribute_count; k++) {
            if (a[k].name_length == 5 && memcmp(r->data + a[k].name, "xmlns", 5) == 0) {
                e->space = (const char *)r->data + a[k].value;
                e->space_length = a[k].value_length;
            }
        }
        if (!emit_open(r, e, a, element))
            return 0;
        a += element->attribute_count;
        if (!element->empty)
            r->depth++;
        for (k = 0; k < element->end_tags; k++) {
            r->depth--;
            r->close_tag(r->user, &r->names[r->depth]);
        }
    }
    return 1;
}

int xps2pdf_read_markup_quickly(const unsigned char *data, size_t size, void *user,
                                void (*open_tag)(void *user, const struct xps2pdf_markup_name *element,
                                                 const struct xps2pdf_markup_attribute *atts,
                                                 size_t count),
                                void (*close_tag)(void *user, const struct xps2pdf_markup_name *element))
{
    struct reading r;
    int read = 0;

    if (size > 0x7fffffff)
        return 0;  /* the library is given its length as an int */
    fill_tables();
    memset(&r, 0, sizeof r);
    r.user = user;
    r.open_tag = open_tag;
    r.close_tag = close_tag;
    r.open = malloc((XPS2PDF_MAX_NESTING + 1) * sizeof *r.open);
    r.names = malloc((XPS2PDF_MAX_NESTING + 1) * sizeof *r.names);
    /* Room for as many elements and attributes as a page of this size
     * usually has, so that they are seldom moved as they grow (where there
     * is none, it is made as they grow). */
    (void)make_room((void **)&r.elements, &r.element_room, size / 128, sizeof *r.elements);
    (void)make_room((void **)&r.attributes, &r.attribute_room, size / 32, sizeof *r.attributes);
    if (r.open != NULL && r.names != NULL && read_markup(&r, data, size))
        read = emit_elements(&r);
    free(r.open);
    free(r.names);
    free(r.elements);
    free(r.attributes);
    free(r.handed);
    return read;
}

/* Copies length bytes to *at, ends them, and returns where they start. */
static const char *put_text(char **at, const char *text, size_t length)
{
    char *start = *at;

    memcpy(start, text, length);
    start[length] = '\0';
    *at += length + 1;
    return start;
}

/* Puts the name of e, after its namespace and ' ' when it has one, at *at. */
static const char *put_name(char **at, const char *space, size_t space_length, const char *name,
                            size_t name_length)
{
    char *start = *at;

    if (space_length > 0) {
        memcpy(start, space, space_length);
        start[space_length] = ' ';
        *at += space_length + 1;
    }
    put_text(at, name, name_length);
    return start;
}

int xps2pdf_open_as_library(void *user, const struct xps2pdf_markup_name *element,
                            const struct xps2pdf_markup_attribute *atts, size_t count,
                            void (*open_tag)(void *user, const char *name, const char **atts))
{
    size_t needed = element->space_length + element->name_length + 2, i;
    const char **texts = malloc((2 * count + 1) * sizeof *texts);
    char *text, *at;
    const char *name;

    for (i = 0; i < count; i++)
        needed += sizeof XML_NAMESPACE + atts[i].name_length + atts[i].value_length + 2;
    text = malloc(needed);
    if (texts == NULL || text == NULL) {
        free(texts);
        free(text);
        return 0;
    }
    at = text;
    name = put_name(&at, element->space, element->space_length, element->name, element->name_length);
    for (i = 0; i < count; i++) {
        const struct xps2pdf_markup_attribute *a = &atts[i];

        texts[2 * i] = a->xml ? put_name(&at, XML_NAMESPACE, sizeof XML_NAMESPACE - 1, a->name,
                                         a->name_length)
                              : put_text(&at, a->name, a->name_length);
        texts[2 * i + 1] = put_text(&at, a->value, a->value_length);
    }
    texts[2 * count] = NULL;
    open_tag(user, name, texts);
    free(texts);
    free(text);
    return 1;
}
