/* PDF/A output (archival.h): the output intent, the sources attached to a
 * PDF/A-3 file, and the pages PDF/A-1 has flattened. All of it reaches the
 * PDF writer as pdfmarks, the way a PostScript job sets PDF/A up. */
#include "archival.h"
#include "entry/entry.h"
#include "structure/structure.h"

#include "ghostxps.h"
#include "gscms.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

/* An attached file reaches the writer in pieces of this many bytes. */
#define ATTACHMENT_PIECE (1 << 20)

static struct {
    int intent_written;
    int attachments;
    char **names; /* the names the attachments are listed under */
} Archival;

void xps2pdf_archival_reset(void)
{
    int i;

    for (i = 0; i < Archival.attachments; i++)
        free(Archival.names[i]);
    free(Archival.names);
    memset(&Archival, 0, sizeof Archival);
}

/* Puts a pdfmark of NULL-terminated items. */
static int put(xps_context_t *ctx, const char *const *items)
{
    int count = 0;

    while (items[count] != NULL)
        count++;
    return xps2pdf_put_pdfmark(ctx, items, NULL, count);
}

/* The output intent: the writer's own sRGB profile (ICC version 2, which
 * every part of PDF/A accepts), which it converts every colour to. */
static void write_output_intent(xps_context_t *ctx)
{
    const cmm_profile_t *profile =
        ctx->pgs->icc_manager != NULL ? ctx->pgs->icc_manager->default_rgb : NULL;
    const char *object[] = { "/_objdef", "{xps2pdf_output_profile}", "/type", "/stream", "OBJ", NULL };
    const char *dict[] = { "{xps2pdf_output_profile}", "/N", "3", ".PUTDICT", NULL };
    const char *data[] = { "{xps2pdf_output_profile}", NULL, ".PUTSTREAM" };
    const char *close[] = { "{xps2pdf_output_profile}", "CLOSE", NULL };
    const char *intent_object[] = { "/_objdef", "{xps2pdf_output_intent}", "/type", "/dict", "OBJ", NULL };
    const char *intent[] = { "{xps2pdf_output_intent}", "/Type", "/OutputIntent", "/S", "/GTS_PDFA1",
                             "/DestOutputProfile", "{xps2pdf_output_profile}",
                             "/OutputConditionIdentifier", "(sRGB IEC61966-2.1)",
                             "/Info", "(sRGB IEC61966-2.1)", ".PUTDICT", NULL };
    const char *catalog[] = { "{Catalog}", "/OutputIntents", "[{xps2pdf_output_intent}]", ".PUTDICT", NULL };
    size_t lengths[3];

    if (profile == NULL || profile->buffer == NULL || profile->buffer_size <= 0) {
        docfault_fail("No sRGB colour profile for the PDF/A output intent");
        return;
    }
    data[1] = (const char *)profile->buffer;
    lengths[0] = strlen(data[0]);
    lengths[1] = (size_t)profile->buffer_size;
    lengths[2] = strlen(data[2]);
    if (put(ctx, object) < 0 || put(ctx, dict) < 0 ||
        xps2pdf_put_pdfmark(ctx, data, lengths, 3) < 0 || put(ctx, close) < 0 ||
        put(ctx, intent_object) < 0 || put(ctx, intent) < 0 || put(ctx, catalog) < 0)
        docfault_fail("The PDF/A output intent could not be written");
}

/* text as a PDF literal string, from malloc. */
static char *literal_string(const char *text)
{
    size_t length = strlen(text), i, n = 0;
    char *quoted = malloc(4 * length + 3);

    if (quoted == NULL)
        return NULL;
    quoted[n++] = '(';
    for (i = 0; i < length; i++) {
        unsigned char c = (unsigned char)text[i];
        if (c == '(' || c == ')' || c == '\\') {
            quoted[n++] = '\\';
            quoted[n++] = (char)c;
        } else if (c < 0x20 || c >= 0x7f) {
            n += (size_t)snprintf(quoted + n, 5, "\\%03o", c);
        } else {
            quoted[n++] = (char)c;
        }
    }
    quoted[n++] = ')';
    quoted[n] = '\0';
    return quoted;
}

/* Appends the bytes of a UTF-16BE code unit to a literal string, each
 * as an octal escape. */
static size_t put_unit(char *out, size_t size, unsigned long unit)
{
    return (size_t)snprintf(out, size, "\\%03lo\\%03lo", (unit >> 8) & 0xff, unit & 0xff);
}

/* text (UTF-8; a byte that is not UTF-8 stands for itself) as a PDF text
 * string in UTF-16BE with its byte order mark: a literal string of octal
 * escapes, from malloc. */
static char *text_string(const char *text)
{
    const unsigned char *at = (const unsigned char *)text;
    size_t size = 16 * strlen(text) + 16, n = 0;
    char *literal = malloc(size);

    if (literal == NULL)
        return NULL;
    literal[n++] = '(';
    n += put_unit(literal + n, size - n, 0xfeff);
    while (*at != '\0') {
        unsigned long c = *at++;
        int more = c >= 0xf0 ? 3 : c >= 0xe0 ? 2 : c >= 0xc0 ? 1 : 0;
        int i;

        if (more > 0) {
            unsigned long decoded = c & (0x3f >> more);
            for (i = 0; i < more && (at[i] & 0xc0) == 0x80; i++)
                decoded = decoded << 6 | (at[i] & 0x3f);
            if (i == more && decoded <= 0x10ffff) {
                c = decoded;
                at += more;
            }
        }
        if (c >= 0x10000) {
            c -= 0x10000;
            n += put_unit(literal + n, size - n, 0xd800 | (c >> 10));
            n += put_unit(literal + n, size - n, 0xdc00 | (c & 0x3ff));
        } else {
            n += put_unit(literal + n, size - n, c);
        }
    }
    snprintf(literal + n, size - n, ")");
    return literal;
}

/* The name an attachment is listed under: the file's name, numbered when
 * an earlier input of the call had the same. From malloc. */
static char *attachment_name(const char *path)
{
    const char *slash = strrchr(path, '/');
    const char *base = slash != NULL ? slash + 1 : path;
    size_t base_length = strlen(base), length = base_length + 16;
    char *name = malloc(length);
    int same = 0, i;

    if (name == NULL)
        return NULL;
    for (i = 0; i < Archival.attachments; i++) {
        const char *earlier = Archival.names[i];
        if (earlier != NULL && strncmp(earlier, base, base_length) == 0 &&
            (earlier[base_length] == '\0' || strncmp(earlier + base_length, " (", 2) == 0))
            same++;
    }
    if (same == 0)
        snprintf(name, length, "%s", base);
    else
        snprintf(name, length, "%s (%d)", base, same + 1);
    return name;
}

/* Puts the bytes of the file into the stream object, piece by piece. */
static int put_file_data(xps_context_t *ctx, const char *object, gp_file *file)
{
    char *piece = malloc(ATTACHMENT_PIECE);
    const char *items[3] = { object, NULL, ".PUTSTREAM" };
    size_t lengths[3] = { strlen(object), 0, strlen(".PUTSTREAM") };
    int code = 0;

    if (piece == NULL)
        return -1;
    while (code >= 0 && (lengths[1] = gp_fread(piece, 1, ATTACHMENT_PIECE, file)) > 0) {
        items[1] = piece;
        code = xps2pdf_put_pdfmark(ctx, items, lengths, 3);
    }
    if (gp_ferror(file))
        code = -1;
    free(piece);
    return code;
}

/* Attaches the input's file as the source of the PDF: an embedded file
 * listed in the document's attachments and associated with the document
 * (its /AF), as PDF/A-3 asks. */
static void attach_source(xps_context_t *ctx, const char *path)
{
    char object[64], params[160];
    const char *extension = strrchr(path, '.');
    const char *subtype = extension != NULL && strcmp(extension, ".oxps") == 0
                              ? "/application#2Foxps"
                              : "/application#2Fvnd.ms-xpsdocument";
    char *name = attachment_name(path);
    char *literal = name != NULL ? literal_string(name) : NULL;
    char *unicode = name != NULL ? text_string(name) : NULL;
    char *spec = NULL;
    char **names = realloc(Archival.names, (Archival.attachments + 1) * sizeof *names);
    gp_file *file = gp_fopen(ctx->memory, path, "rb");
    struct stat status;
    struct tm modified;
    int n = Archival.attachments + 1;
    int code = -1;

    if (names != NULL)
        Archival.names = names;
    if (literal != NULL && unicode != NULL) {
        static const char format[] =
            "<</Type/Filespec/F%s/UF%s/EF<</F %s/UF %s>>/AFRelationship/Source"
            "/Desc(The XPS document this PDF was made from)>>";
        size_t size = sizeof format + strlen(literal) + strlen(unicode) + 2 * sizeof object;

        snprintf(object, sizeof object, "{xps2pdf_source_%d}", n);
        spec = malloc(size);
        if (spec != NULL)
            snprintf(spec, size, format, literal, unicode, object, object);
    }
    if (file != NULL && names != NULL && spec != NULL && stat(path, &status) == 0 &&
        gmtime_r(&status.st_mtime, &modified) != NULL) {
        const char *stream_object[] = { "/_objdef", object, "/type", "/stream", "OBJ", NULL };
        const char *stream_dict[] = { object, "/Type", "/EmbeddedFile", "/Subtype", subtype,
                                      "/Params", params, ".PUTDICT", NULL };
        const char *close[] = { object, "CLOSE", NULL };
        /* The writer lists the file specification among the attachments
           and, for PDF/A-3, among the document's associated files. */
        const char *embed[] = { "/Name", unicode, "/FS", spec, "EMBED", NULL };

        snprintf(params, sizeof params,
                 "<</Size %lld/ModDate(D:%04d%02d%02d%02d%02d%02dZ)>>", (long long)status.st_size,
                 modified.tm_year + 1900, modified.tm_mon + 1, modified.tm_mday, modified.tm_hour,
                 modified.tm_min, modified.tm_sec);
        if (put(ctx, stream_object) >= 0 && put(ctx, stream_dict) >= 0 &&
            put_file_data(ctx, object, file) >= 0 && put(ctx, close) >= 0 && put(ctx, embed) >= 0)
            code = 0;
    }
    if (file != NULL)
        gp_fclose(file);
    if (names != NULL) {
        Archival.names[Archival.attachments++] = name;
        name = NULL;
    }
    free(name);
    free(literal);
    free(unicode);
    free(spec);
    if (code < 0)
        docfault_fail("The source document could not be attached to the PDF/A-3 file");
}

void xps2pdf_archival_input_begin(xps_context_t *ctx, const char *path)
{
    int part = docinfo_pdfa_part();

    if (part == 0)
        return;
    if (!Archival.intent_written) {
        Archival.intent_written = 1;
        write_output_intent(ctx);
    }
    if (part == 3)
        attach_source(ctx, path);
}

void xps2pdf_archival_page(xps_context_t *ctx)
{
    if (docinfo_pdfa_part() == 1 && ctx->use_transparency && ctx->has_transparency)
        docfault_notice(XPS2PDF_FLATTENED_PAGE_NOTE);
}
