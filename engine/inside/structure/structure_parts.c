/* The parts of an XPS package that describe the document rather than draw
 * it (see structure_parts.h). They come from hostile packages: parts are
 * looked up before they are read, their size is limited, texts are cut, and
 * no external entity is ever read. */
#include "structure_parts.h"
#include "structure.h"
#include "hostile_input/hostile_input.h"

#include <expat.h>
#include <stdlib.h>
#include <string.h>

/* 67108864 bytes, which fits the int length that XML_Parse takes in parse_part. */
#define STRUCTURE_PART_BYTES (64 * 1024 * 1024)

#define CORE_PROPERTIES_TYPE_END "/metadata/core-properties"
#define DOC_STRUCTURE_XPS "http://schemas.microsoft.com/xps/2005/06/documentstructure"
/* The two namespace names are pasted to a space and a local name in property_field, giving the
   form in which the namespace-aware parser reports elements. */
#define NS_DC "http://purl.org/dc/elements/1.1/"
#define NS_CORE "http://schemas.openxmlformats.org/package/2006/metadata/core-properties"

/* Appends one byte at out[*n] and advances *n by one, two or four. There is no bounds check here,
   so the caller must have room for four bytes per input byte. */
static void put_escaped(char *out, size_t *n, unsigned char byte)
{
    if (byte == '(' || byte == ')' || byte == '\\') {
        out[(*n)++] = '\\';
        out[(*n)++] = (char)byte;
    } else if (byte >= 32 && byte < 127) {
        out[(*n)++] = (char)byte;
    } else {
        /* Three octal digits are written even for small values, so that a digit following in the
           text is not read as part of the escape. Byte 0xE9 becomes \351 and byte 0 becomes \000. */
        out[(*n)++] = '\\';
        out[(*n)++] = (char)('0' + ((byte >> 6) & 7));
        out[(*n)++] = (char)('0' + ((byte >> 3) & 7));
        out[(*n)++] = (char)('0' + (byte & 7));
    }
}

/* High byte first, to agree with the byte-order mark. Each half is escaped by itself, since either
   may happen to be a parenthesis or backslash: U+0128 is written as \001\( . */
static void put_unit(char *out, size_t *n, unsigned int unit)
{
    put_escaped(out, n, (unsigned char)(unit >> 8));
    put_escaped(out, n, (unsigned char)(unit & 0xff));
}

/* length bytes as a PDF literal string, from malloc. */
static char *escaped_literal(const char *bytes, size_t length)
{
    size_t i, n = 0;
    /* Four bytes for each input byte at worst, then two parentheses and the closing NUL. */
    char *out = malloc(4 * length + 3);

    if (out == NULL)
        return NULL;
    out[n++] = '(';
    for (i = 0; i < length; ++i)
        put_escaped(out, &n, (unsigned char)bytes[i]);
    out[n++] = ')';
    out[n] = '\0';
    return out;
}

char *xps2pdf_pdf_bytes(const char *bytes)
{
    return escaped_literal(bytes, strlen(bytes));
}

char *xps2pdf_pdf_text(const char *utf8)
{
    size_t length = strnlen(utf8, STRUCTURE_TEXT_BYTES), i, n = 0;
    int ascii = 1;
    char *out;

    for (i = 0; i < length; ++i)
        ascii = ascii && (unsigned char)utf8[i] < 128;
    /* Plain ASCII needs no byte-order mark and stays readable in the PDF. A single byte of 128 or
       more sends the whole text down the UTF-16 way below. */
    if (ascii)
        return escaped_literal(utf8, length);
    /* At most two UTF-16 units of four escaped bytes each per input byte. */
    out = malloc(16 * length + 16 + 3);
    if (out == NULL)
        return NULL;
    out[n++] = '(';
    put_unit(out, &n, 0xfeff);
    i = 0;
    while (i < length) {
        unsigned long point;
        /* The remaining length is handed over so that a sequence is judged only by bytes before
           the cut, and used tells how far to advance. Zero has to be replaced by 1 below, or the
           loop would never end. */
        size_t used = xps2pdf_utf8_sequence((const unsigned char *)utf8 + i, length - i, &point);
        if (used == 0) {
            /* A byte that is no part of a UTF-8 sequence is read as the
             * Latin-1 character of its value, so that a name in that
             * encoding reads as it was meant. */
            point = (unsigned char)utf8[i];
            used = 1;
        }
        i += used;
        /* Points beyond 16 bits need a surrogate pair. For U+1F600 the rest is 0xF600: its upper
           bits 0x3D give 0xD83D, its lower ten bits 0x200 give 0xDE00. */
        if (point >= 0x10000) {
            point -= 0x10000;
            put_unit(out, &n, (unsigned int)(0xd800 | (point >> 10)));
            put_unit(out, &n, (unsigned int)(0xdc00 | (point & 0x3ff)));
        } else {
            put_unit(out, &n, (unsigned int)point);
        }
    }
    out[n++] = ')';
    out[n] = '\0';
    return out;
}

/* ---- parts and relationships ------------------------------------------- */

/* True when the package's zip directory (sorted by name) holds name. */
static int zip_holds(xps_context_t *ctx, const char *name)
{
    int l, r;

    /* Binary search, so the table's order must agree with the case-insensitive comparison used
       here. With an empty table r starts at -1 and the answer is 0. */
    for (l = 0, r = ctx->zip_count - 1; l <= r;) {
        int m = (l + r) / 2;
        int c = xps_strcasecmp((char *)name, ctx->zip_table[m].name);
        if (c == 0)
            return 1;
        if (c < 0)
            r = m - 1;
        else
            l = m + 1;
    }
    return 0;
}

int structure_part_exists(xps_context_t *ctx, const char *name)
{
    char pieces[1100];

    /* For a package unpacked into a directory there is no table to search, so every name is let
       through and the read itself has to find out. */
    if (ctx->directory != NULL)
        return 1;
    /* Part names start with a slash, while the names in the zip table are looked up without one. */
    if (name[0] == '/')
        ++name;
    /* A part may be stored interleaved, as a series of pieces under its name. The first piece is
       enough to show that it is there. */
    gs_snprintf(pieces, sizeof pieces, "%s/[0].piece", name);
    return zip_holds(ctx, name) || zip_holds(ctx, pieces);
}

/* Returns a part the caller must release with xps_free_part, or NULL when the name is too long,
   the part is absent or its size is out of range. The limit of 1000 on the name leaves room for
   the piece suffix in structure_part_exists. */
static xps_part_t *read_optional_part(xps_context_t *ctx, const char *name)
{
    xps_part_t *part;

    if (strlen(name) > 1000 || !structure_part_exists(ctx, name))
        return NULL;
    part = xps_read_part(ctx, name);
    if (part != NULL && (part->size < 0 || part->size > STRUCTURE_PART_BYTES)) {
        xps_free_part(ctx, part);
        return NULL;
    }
    return part;
}

/* The part a relationship of the given type points to, as an absolute part
 * name in target (of target_size bytes); source is the part the
 * relationships belong to ("/" for the package). */
typedef struct {
    xps_context_t *ctx;
    const char *base;       /* the source part's folder */
    const char *type_end;   /* the type ends with this text ... */
    const char *type_other; /* ... or equals this one */
    char *target;
    size_t target_size;
    int found;
} RelationshipSearch;

/* The parser joins namespace and name with a space, so the local name is what follows the last
   one. A name without a namespace comes back unchanged. The result points into the argument. */
static const char *local_name(const char *name)
{
    const char *space = strrchr(name, ' ');
    return space ? space + 1 : name;
}

static int type_matches(const RelationshipSearch *search, const char *type)
{
    size_t n = strlen(type), e = strlen(search->type_end);
    /* The length test comes first because type + n - e would otherwise point before the start of a
       short type. */
    if (n >= e && strcmp(type + n - e, search->type_end) == 0)
        return 1;
    return search->type_other != NULL && strcmp(type, search->type_other) == 0;
}

static void XMLCALL relationship_start(void *data, const XML_Char *name, const XML_Char **atts)
{
    RelationshipSearch *search = data;
    const char *type = NULL, *target = NULL;
    int i;

    /* The first match wins: once found is set, later relationships leave the target alone. */
    if (search->found || strcmp(local_name(name), "Relationship") != 0)
        return;
    /* Expat passes names and values alternately, ended by NULL. Both values are collected before
       any test, as the attributes may come in either order. */
    for (i = 0; atts[i] != NULL; i += 2) {
        if (strcmp(atts[i], "Type") == 0)
            type = atts[i + 1];
        else if (strcmp(atts[i], "Target") == 0)
            target = atts[i + 1];
    }
    if (type == NULL || target == NULL || strlen(target) > 1000 || !type_matches(search, type))
        return;
    xps_absolute_path(search->target, (char *)search->base, (char *)target,
                      (int)search->target_size);
    search->found = 1;
}

/* Parses the whole part in one call and returns 0 if the parser can't be made or the XML is
   malformed. Handlers have already run for everything before an error, so what they gathered up to
   there remains with the caller. */
static int parse_part(xps_part_t *part, void *data, XML_StartElementHandler start,
                      XML_EndElementHandler end, XML_CharacterDataHandler text)
{
    XML_Parser parser = XML_ParserCreateNS(NULL, ' ');
    int ok;

    if (parser == NULL)
        return 0;
    XML_SetUserData(parser, data);
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetElementHandler(parser, start, end);
    if (text != NULL)
        XML_SetCharacterDataHandler(parser, text);
    ok = XML_Parse(parser, (const char *)part->data, part->size, 1) != XML_STATUS_ERROR;
    XML_ParserFree(parser);
    return ok;
}

static int find_relationship(xps_context_t *ctx, const char *source, const char *type_end,
                             const char *type_other, char *target, size_t target_size)
{
    char rels[1100], base[1100];
    const char *slash = strrchr(source, '/');
    size_t folder = slash ? (size_t)(slash - source) : 0;
    RelationshipSearch search;
    xps_part_t *part;

    if (strlen(source) > 1000)
        return 0;
    memcpy(base, source, folder);
    base[folder] = '\0';
    /* Relationships lie in a _rels folder beside their source. "/Documents/1/a.fdoc" gives
       "/Documents/1/_rels/a.fdoc.rels"; the package's "/" has an empty folder and name and gives
       "/_rels/.rels". */
    gs_snprintf(rels, sizeof rels, "%s/_rels/%s.rels", base, slash ? slash + 1 : source);
    part = read_optional_part(ctx, rels);
    if (part == NULL)
        return 0;
    search.ctx = ctx;
    search.base = base;
    search.type_end = type_end;
    search.type_other = type_other;
    search.target = target;
    search.target_size = target_size;
    search.found = 0;
    parse_part(part, &search, relationship_start, NULL, NULL);
    xps_free_part(ctx, part);
    /* The target buffer is filled only when this is 1. */
    return search.found;
}

/* ---- core properties ----------------------------------------------------- */

typedef struct {
    int depth;
    int field; /* the property being read, or -1 */
    CorePropertyTexts *texts;
    size_t length[CORE_PROPERTY_COUNT];
} CoreReader;

/* The numbers index both the texts and the lengths, so they must stay below CORE_PROPERTY_COUNT
   and keep the order that users of CorePropertyTexts expect. The namespace is compared too, so a
   title from another vocabulary is ignored. */
static int property_field(const char *name)
{
    if (strcmp(name, NS_DC " title") == 0)
        return 0;
    if (strcmp(name, NS_DC " creator") == 0)
        return 1;
    if (strcmp(name, NS_DC " subject") == 0)
        return 2;
    if (strcmp(name, NS_CORE " keywords") == 0)
        return 3;
    return -1;
}

static void XMLCALL property_start(void *data, const XML_Char *name, const XML_Char **atts)
{
    CoreReader *props = data;
    (void)atts;
    /* Only direct children of the root, at depth 2, are properties. A deeper element switches
       reading off, and property_end does not switch it on again: of "A<b>B</b>C" inside a title
       only "A" is kept. */
    props->field = ++props->depth == 2 ? property_field(name) : -1;
}

static void XMLCALL property_end(void *data, const XML_Char *name)
{
    CoreReader *props = data;
    (void)name;
    --props->depth;
    props->field = -1;
}

/* Expat may deliver one text in several runs, so each is appended where the last ended. A property
   that occurs twice is likewise joined to its first text. */
static void XMLCALL property_text(void *data, const XML_Char *text, int length)
{
    CoreReader *props = data;
    size_t room, take;

    if (props->field < 0 || length <= 0)
        return;
    /* The stored length never exceeds the limit, so this can't wrap. With 990 of 1000 bytes held,
       a run of 25 adds 10, and later runs add nothing. The NUL needs one byte beyond the limit. */
    room = STRUCTURE_TEXT_BYTES - props->length[props->field];
    take = (size_t)length < room ? (size_t)length : room;
    memcpy(props->texts->text[props->field] + props->length[props->field], text, take);
    props->length[props->field] += take;
    props->texts->text[props->field][props->length[props->field]] = '\0';
}

/* Trims blanks and line breaks from both ends, in place. */
static char *trim(char *text)
{
    char *end = text + strlen(text);
    while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n')
        ++text;
    while (end > text && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r' || end[-1] == '\n'))
        *--end = '\0';
    return text;
}

/* Returns texts from calloc that the caller owns, or NULL without a readable part or memory. A
   property the part lacks is an empty string. */
CorePropertyTexts *structure_read_core_properties(xps_context_t *ctx)
{
    char target[1100];
    CoreReader reader;
    xps_part_t *part;
    int field;

    if (!find_relationship(ctx, "/", CORE_PROPERTIES_TYPE_END, NULL, target, sizeof target))
        return NULL;
    part = read_optional_part(ctx, target);
    if (part == NULL)
        return NULL;
    memset(&reader, 0, sizeof reader);
    reader.field = -1;
    reader.texts = calloc(1, sizeof *reader.texts);
    if (reader.texts != NULL) {
        parse_part(part, &reader, property_start, property_end, property_text);
        for (field = 0; field < CORE_PROPERTY_COUNT; ++field) {
            char *trimmed = trim(reader.texts->text[field]);
            /* Moves the text back to the start of its array, terminator included; memmove because
               the two ranges may overlap. */
            memmove(reader.texts->text[field], trimmed, strlen(trimmed) + 1);
        }
    }
    xps_free_part(ctx, part);
    return reader.texts;
}

/* ---- the outline --------------------------------------------------------- */

typedef struct {
    const char *base;
    OutlineEntryFound found;
    void *data;
} OutlineReader;

/* Reports each entry as it is met, in document order. Attributes that are missing are passed as
   NULL and the level as unparsed text. The strings belong to the parser, so the callback must copy
   what it wants to keep. */
static void XMLCALL outline_start(void *data, const XML_Char *name, const XML_Char **atts)
{
    OutlineReader *reader = data;
    const char *level = NULL, *target = NULL, *description = NULL;
    int i;

    if (strcmp(local_name(name), "OutlineEntry") != 0)
        return;
    for (i = 0; atts[i] != NULL; i += 2) {
        const char *att = local_name(atts[i]);
        if (strcmp(att, "OutlineLevel") == 0)
            level = atts[i + 1];
        else if (strcmp(att, "OutlineTarget") == 0)
            target = atts[i + 1];
        else if (strcmp(att, "Description") == 0)
            description = atts[i + 1];
    }
    reader->found(reader->data, reader->base, level, target, description);
}

/* Calls found during the parse and simply returns when the document has no structure part. The
   base passed along is a local buffer, valid only until this returns. */
void structure_read_outline(xps_context_t *ctx, const char *document, OutlineEntryFound found,
                            void *data)
{
    char target[1100], base[1100];
    const char *slash;
    OutlineReader reader;
    xps_part_t *part;

    if (!find_relationship(ctx, document, "/documentstructure", DOC_STRUCTURE_XPS, target,
                           sizeof target))
        return;
    part = read_optional_part(ctx, target);
    if (part == NULL)
        return;
    /* Outline targets are relative to the structure part. */
    slash = strrchr(target, '/');
    /* "/Documents/1/Structure/a.struct" leaves "/Documents/1/Structure"; a target without a slash
       leaves an empty base. */
    memcpy(base, target, slash ? (size_t)(slash - target) : 0);
    base[slash ? slash - target : 0] = '\0';
    reader.base = base;
    reader.found = found;
    reader.data = data;
    parse_part(part, &reader, outline_start, NULL, NULL);
    xps_free_part(ctx, part);
}
