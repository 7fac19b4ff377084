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
 * (its /AF), as PDF/A-3 asks. The file is read at path; its name and type
 * are those of the name the input goes by (an open file given as
 * /proc/PID/fd/N has no name of its own). */
static void attach_source(xps_context_t *ctx, const char *path)
{
    char object[64], params[160];
    const char *named = docinfo_current_input()[0] != '\0' ? docinfo_current_input() : path;
    const char *slash = strrchr(named, '/');
    const char *extension = strrchr(slash != NULL ? slash : named, '.');
    const char *subtype = extension != NULL && strcmp(extension, ".oxps") == 0
                              ? "/application#2Foxps"
                              : "/application#2Fvnd.ms-xpsdocument";
    char *name = attachment_name(named);
    char *literal = name != NULL ? xps2pdf_pdf_bytes(name) : NULL;
    char *unicode = name != NULL ? xps2pdf_pdf_text(name) : NULL;
    char *file_entry = NULL;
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
        file_entry = malloc(size);
        if (file_entry != NULL)
            snprintf(file_entry, size, format, literal, unicode, object, object);
    }
    if (file != NULL && names != NULL && file_entry != NULL && stat(path, &status) == 0 &&
        gmtime_r(&status.st_mtime, &modified) != NULL) {
        const char *stream_object[] = { "/_objdef", object, "/type", "/stream", "OBJ", NULL };
        const char *stream_dict[] = { object, "/Type", "/EmbeddedFile", "/Subtype", subtype,
                                      "/Params", params, ".PUTDICT", NULL };
        const char *close[] = { object, "CLOSE", NULL };
        /* The writer lists the attached file among the attachments
           and, for PDF/A-3, among the document's associated files. */
        const char *embed[] = { "/Name", unicode, "/FS", file_entry, "EMBED", NULL };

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
    free(file_entry);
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
