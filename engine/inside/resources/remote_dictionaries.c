/* Remote resource dictionaries read once per input (see resources.h). */
#include "resources.h"

#include "ghostxps.h"

#include <string.h>

/* What is kept of one dictionary part. */
typedef struct {
    int read;              /* the dictionary was read (dict may be NULL: no entries) */
    xps_resource_t *dict;  /* owns its markup */
    int transparency;      /* 0 or 1; -1 while not known */
} kept_part_t;

static xps_hash_table_t *kept_parts;
static xps_context_t *kept_context;

/* The part's record, made when missing and make is set; NULL when there is
 * none (or memory ran out). */
static kept_part_t *part_record(xps_context_t *ctx, const char *part_name, int make)
{
    kept_part_t *kept;
    char *key;

    if (kept_parts != NULL && kept_context != ctx)
        return NULL; /* another context's: left alone */
    if (kept_parts == NULL) {
        if (!make)
            return NULL;
        kept_parts = xps_hash_new(ctx);
        if (kept_parts == NULL)
            return NULL;
        kept_context = ctx;
    }
    kept = xps_hash_lookup(kept_parts, (char *)part_name);
    if (kept != NULL || !make)
        return kept;
    kept = xps_alloc(ctx, sizeof *kept);
    key = xps_strdup(ctx, part_name);
    if (kept == NULL || key == NULL || xps_hash_insert(ctx, kept_parts, key, kept) < 0) {
        xps_free(ctx, kept);
        xps_free(ctx, key);
        return NULL;
    }
    kept->read = 0;
    kept->dict = NULL;
    kept->transparency = -1;
    return kept;
}

/* A head of its own in front of the kept entries: the first entry again,
 * with the base URI and a place in the stack of its own. */
static xps_resource_t *new_use(xps_context_t *ctx, const xps_resource_t *kept)
{
    xps_resource_t *use = xps_alloc(ctx, sizeof *use);

    if (use == NULL)
        return NULL;
    *use = *kept;
    use->base_uri = kept->base_uri != NULL ? xps_strdup(ctx, kept->base_uri) : NULL;
    if (kept->base_uri != NULL && use->base_uri == NULL) {
        xps_free(ctx, use);
        return NULL;
    }
    use->base_xml = NULL;
    use->parent = NULL;
    use->xps2pdf_use = 1;
    return use;
}

int xps2pdf_recall_dictionary(xps_context_t *ctx, const char *part_name, xps_resource_t **dictp)
{
    kept_part_t *kept = part_record(ctx, part_name, 0);

    if (kept == NULL || !kept->read)
        return 0;
    if (kept->dict == NULL) {
        *dictp = NULL;
        return 1;
    }
    *dictp = new_use(ctx, kept->dict);
    return *dictp != NULL;
}

void xps2pdf_keep_dictionary(xps_context_t *ctx, const char *part_name, xps_resource_t **dictp)
{
    kept_part_t *kept = part_record(ctx, part_name, 1);
    xps_resource_t *use;

    if (kept == NULL || kept->read)
        return;
    if (*dictp == NULL) {
        kept->read = 1;
        return;
    }
    use = new_use(ctx, *dictp);
    if (use == NULL)
        return;
    kept->read = 1;
    kept->dict = *dictp;
    *dictp = use;
}

int xps2pdf_free_dictionary_use(xps_context_t *ctx, xps_resource_t *dict)
{
    if (!dict->xps2pdf_use)
        return 0;
    xps_free(ctx, dict->base_uri);
    xps_free(ctx, dict);
    return 1;
}

int xps2pdf_known_transparency(xps_context_t *ctx, const char *part_name)
{
    kept_part_t *kept = part_record(ctx, part_name, 0);

    return kept != NULL ? kept->transparency : -1;
}

void xps2pdf_note_transparency(xps_context_t *ctx, const char *part_name, int transparency)
{
    kept_part_t *kept;

    if (transparency != 0 && transparency != 1)
        return;
    kept = part_record(ctx, part_name, 1);
    if (kept != NULL)
        kept->transparency = transparency;
}

static void free_key(xps_context_t *ctx, void *key)
{
    xps_free(ctx, key);
}

static void free_kept_part(xps_context_t *ctx, void *value)
{
    kept_part_t *kept = value;

    xps_free_resource_dictionary(ctx, kept->dict);
    xps_free(ctx, kept);
}

void xps2pdf_forget_dictionaries(xps_context_t *ctx)
{
    if (kept_parts == NULL || kept_context != ctx)
        return;
    xps_hash_free(ctx, kept_parts, free_key, free_kept_part);
    kept_parts = NULL;
    kept_context = NULL;
}
