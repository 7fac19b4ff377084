/* The structure of an XPS document carried into the PDF: its outline
 * (DocumentStructure) as bookmarks, hyperlinks (NavigateUri on paths, glyph
 * runs and canvases) as link annotations, and its core properties as
 * document information.
 *
 * Everything here reads hostile markup: texts are cut to a bounded length,
 * counts are limited, and every text that goes into a pdfmark is escaped.
 *
 * An input's outline and links are written as pdfmarks when the input ends,
 * once every named element has been seen: they can point forward. Link
 * rectangles are the bounds of what the element draws, in PDF points of the
 * unrotated page, which is also the space the page's /Rotate turns.
 *
 * Targets are noted by the page of the input's own order they lie on, and
 * turned into pages of the output only when they are written: a page list
 * reorders the pages, repeats them (a target goes to the first place of its
 * page) or leaves them out (a target there has no destination). */
#include "structure.h"
#include "structure_parts.h"
#include "document_properties.h"
#include "entry/entry.h"
#include "hostile_input/hostile_input.h"
#include "layout/layout.h"

#include "gsparam.h"
#include "gxdevsop.h"
#include "gxpath.h"

#include <stdlib.h>
#include <string.h>

/* Limits on what one engine call takes from its documents. */
#define MAX_OUTLINE_ENTRIES 10000
#define MAX_LINKS 10000
#define MAX_NAMES 100000
#define MAX_OUTLINE_DEPTH 32
#define MAX_NAME_BYTES 400 /* of an element name or a link target */

typedef struct {
    double x0, y0, x1, y1; /* PDF points; empty when x0 > x1 */
} Box;

/* Pages of the input are counted from 1 in the input's own order (the
 * package's, before a page list chose among them); pages of the output from 1
 * over the whole call. */

typedef struct {
    char *name;
    int page;    /* of the input */
    double x, y; /* the top left of the element, in points */
    int placed;  /* the position is known (not only the page) */
} Place;

typedef struct {
    int page; /* of the output: the page the link is on */
    Box box;
    char *uri;       /* an external address made live, or NULL */
    char *target;    /* an element name inside the document, or NULL */
    int target_page; /* a page of the input named by its part, or 0 */
} Link;

typedef struct {
    char *title; /* PDF string syntax */
    int level;
    char *target;
    int target_page; /* of the input, or 0 */
} Entry;

static struct {
    int active;     /* the device takes pdfmarks and an input is open */
    int entry_without_target; /* the outline entry being put has none */
    int pages_done; /* pages shown in this engine call */
    int page_base;  /* pages shown before the current input */
    int current_page;        /* of the output */
    int current_input_page;  /* the same page, of the input */
    /* The input's pages as a page list chose them: the page of the input
     * at each place of the output (from the input's first), and for each
     * page of the input its first place, 0 when left out. Both NULL without
     * a page list. */
    long *chosen_sources;
    long chosen_count;
    long *first_places;
    long input_pages;
    int pages_chosen;   /* the engine's list of pages is the chosen one */
    int pages_left_out; /* the page list left some of the input's pages out */
    double page_height; /* in points */
    int page_contents;  /* PageContent entries read for this input */
    double resolution[2];
    int properties_taken[DOCINFO_TEXT_COUNT];
    int links_total, entries_total;

    Place *places; /* an open-addressing table of names */
    size_t place_capacity, place_count;
    Link *links;
    size_t link_count, link_capacity;
    Entry *entries;
    size_t entry_count, entry_capacity;
    Box *frames; /* bounds of the marked elements being drawn */
    size_t frame_count, frame_capacity;
} Structure;

/* ---- small helpers ------------------------------------------------------ */

static char *copy_bounded(const char *text, size_t limit)
{
    size_t n = strnlen(text, limit);
    char *copy = malloc(n + 1);
    if (copy != NULL) {
        memcpy(copy, text, n);
        copy[n] = '\0';
    }
    return copy;
}

static int grow(void **items, size_t *capacity, size_t count, size_t size)
{
    size_t wanted;
    void *grown;

    if (count < *capacity)
        return 0;
    wanted = *capacity ? *capacity * 2 : 16;
    grown = realloc(*items, wanted * size);
    if (grown == NULL)
        return -1;
    *items = grown;
    *capacity = wanted;
    return 0;
}

static void box_empty(Box *b)
{
    b->x0 = b->y0 = 1;
    b->x1 = b->y1 = 0;
}

static int box_is_empty(const Box *b)
{
    return b->x0 > b->x1 || b->y0 > b->y1;
}

static void box_add(Box *into, const Box *b)
{
    if (box_is_empty(b))
        return;
    if (box_is_empty(into)) {
        *into = *b;
        return;
    }
    if (b->x0 < into->x0)
        into->x0 = b->x0;
    if (b->y0 < into->y0)
        into->y0 = b->y0;
    if (b->x1 > into->x1)
        into->x1 = b->x1;
    if (b->y1 > into->y1)
        into->y1 = b->y1;
}

/* A box in device space as PDF points. */
static Box box_from_device(const gs_rect *r)
{
    Box b;
    b.x0 = r->p.x * 72.0 / Structure.resolution[0];
    b.y0 = r->p.y * 72.0 / Structure.resolution[1];
    b.x1 = r->q.x * 72.0 / Structure.resolution[0];
    b.y1 = r->q.y * 72.0 / Structure.resolution[1];
    return b;
}

/* ---- named places ------------------------------------------------------- */

static size_t hash_name(const char *name)
{
    size_t h = 2166136261u;
    while (*name)
        h = (h ^ (unsigned char)*name++) * 16777619u;
    return h;
}

static Place *find_place(const char *name)
{
    size_t i;
    if (Structure.place_capacity == 0)
        return NULL;
    for (i = hash_name(name) & (Structure.place_capacity - 1); Structure.places[i].name != NULL;
         i = (i + 1) & (Structure.place_capacity - 1)) {
        if (strcmp(Structure.places[i].name, name) == 0)
            return &Structure.places[i];
    }
    return NULL;
}

static Place *insert_slot(Place *table, size_t capacity, const char *name)
{
    size_t i = hash_name(name) & (capacity - 1);
    while (table[i].name != NULL)
        i = (i + 1) & (capacity - 1);
    return &table[i];
}

/* Notes where a name is. A position found while drawing refines a page that
 * was only known from the document's list of link targets; otherwise the
 * first place of a name counts. */
static void note_place(const char *name, int page, double x, double y, int placed)
{
    Place *place;

    if (name == NULL || *name == '\0' || strlen(name) > MAX_NAME_BYTES)
        return;
    place = find_place(name);
    if (place != NULL) {
        if (!place->placed && placed && place->page == page) {
            place->x = x;
            place->y = y;
            place->placed = 1;
        }
        return;
    }
    if (Structure.place_count >= MAX_NAMES)
        return;
    if (2 * (Structure.place_count + 1) > Structure.place_capacity) {
        size_t capacity = Structure.place_capacity ? 2 * Structure.place_capacity : 256, i;
        Place *table = calloc(capacity, sizeof *table);
        if (table == NULL)
            return;
        for (i = 0; i < Structure.place_capacity; ++i) {
            if (Structure.places[i].name != NULL)
                *insert_slot(table, capacity, Structure.places[i].name) = Structure.places[i];
        }
        free(Structure.places);
        Structure.places = table;
        Structure.place_capacity = capacity;
    }
    place = insert_slot(Structure.places, Structure.place_capacity, name);
    place->name = copy_bounded(name, MAX_NAME_BYTES);
    if (place->name == NULL)
        return;
    place->page = page;
    place->x = x;
    place->y = y;
    place->placed = placed;
    ++Structure.place_count;
}

/* ---- per input and per call state ---------------------------------------- */

static void forget_input(void)
{
    size_t i;

    for (i = 0; i < Structure.place_capacity; ++i)
        free(Structure.places[i].name);
    free(Structure.places);
    Structure.places = NULL;
    Structure.place_capacity = Structure.place_count = 0;
    for (i = 0; i < Structure.link_count; ++i) {
        free(Structure.links[i].uri);
        free(Structure.links[i].target);
    }
    free(Structure.links);
    Structure.links = NULL;
    Structure.link_count = Structure.link_capacity = 0;
    for (i = 0; i < Structure.entry_count; ++i) {
        free(Structure.entries[i].title);
        free(Structure.entries[i].target);
    }
    free(Structure.entries);
    Structure.entries = NULL;
    Structure.entry_count = Structure.entry_capacity = 0;
    free(Structure.frames);
    Structure.frames = NULL;
    Structure.frame_count = Structure.frame_capacity = 0;
    free(Structure.chosen_sources);
    free(Structure.first_places);
    Structure.chosen_sources = Structure.first_places = NULL;
    Structure.chosen_count = Structure.input_pages = 0;
    Structure.pages_chosen = Structure.pages_left_out = 0;
    Structure.active = 0;
    Structure.page_contents = 0;
}

void xps2pdf_structure_reset(void)
{
    forget_input();
    memset(Structure.properties_taken, 0, sizeof Structure.properties_taken);
    Structure.pages_done = 0;
    Structure.page_base = 0;
    Structure.current_page = 0;
    Structure.links_total = 0;
    Structure.entries_total = 0;
}

/* ---- pdfmarks ----------------------------------------------------------- */

static int device_takes_pdfmarks(xps_context_t *ctx)
{
    gx_device *dev = ctx->pgs->device;
    gs_c_param_list list;
    dev_param_req_t request;
    char param[] = "pdfmark";
    int code;

    gs_c_param_list_write(&list, dev->memory);
    request.Param = param;
    request.list = &list;
    code = dev_proc(dev, dev_spec_op)(dev, gxdso_get_dev_param, &request, sizeof request);
    gs_c_param_list_release(&list);
    return code >= 0;
}

int xps2pdf_put_pdfmark(xps_context_t *ctx, const char *const *items, const size_t *lengths,
                        int count)
{
    gs_param_string *strings;
    gs_param_string_array array;
    gs_c_param_list list;
    char matrix[96];
    int i, code;

    if (count < 1)
        return -1;
    strings = (gs_param_string *)gs_alloc_bytes(ctx->memory, (count + 1) * sizeof *strings,
                                                "xps2pdf_put_pdfmark");
    if (strings == NULL)
        return gs_error_VMerror;
    gs_snprintf(matrix, sizeof matrix, "[%g 0 0 %g 0 0]", Structure.resolution[0] / 72.0,
                Structure.resolution[1] / 72.0);
    for (i = 0; i < count; ++i) {
        /* The matrix stands between the operands and the mark's name. */
        gs_param_string *string = &strings[i < count - 1 ? i : count];
        string->data = (const byte *)items[i];
        string->size = (uint)(lengths != NULL ? lengths[i] : strlen(items[i]));
        string->persistent = false;
    }
    strings[count - 1].data = (const byte *)matrix;
    strings[count - 1].size = (uint)strlen(matrix);
    strings[count - 1].persistent = false;
    array.data = strings;
    array.size = (uint)count + 1;
    array.persistent = false;

    gs_c_param_list_write(&list, ctx->memory);
    gs_param_list_set_persistent_keys((gs_param_list *)&list, false);
    gs_c_param_list_write_more(&list);
    code = param_write_string_array((gs_param_list *)&list, "pdfmark", &array);
    if (code >= 0) {
        gs_c_param_list_read(&list);
        code = gs_putdeviceparams(ctx->pgs->device, (gs_param_list *)&list);
    }
    gs_c_param_list_release(&list);
    gs_free_object(ctx->memory, strings, "xps2pdf_put_pdfmark");
    return code;
}

static int put_pdfmark(xps_context_t *ctx, const char **items, int count)
{
    return xps2pdf_put_pdfmark(ctx, items, NULL, count);
}

/* ---- link targets ---------------------------------------------------------- */

/* Splits a link address into an element name (after '#') and a page of the
 * input named by its part; returns 0 when the address is not inside this
 * package. Writers
 * put the outline where its addresses' part ("../FixedDocument.fdoc#Title")
 * names no part of the package; an address with a name is then taken by its
 * name alone, which the document's names may still hold. */
static int internal_target(xps_context_t *ctx, const char *base_uri, const char *uri, char **name,
                           int *page)
{
    const char *hash = strchr(uri, '#');
    size_t part_length = hash ? (size_t)(hash - uri) : strlen(uri);
    size_t i;

    *name = NULL;
    *page = 0;
    /* An address with a scheme ("http:", "file:") leaves the package. */
    for (i = 0; i < part_length && uri[i] != '/' && uri[i] != '?'; ++i) {
        if (uri[i] == ':')
            return 0;
    }
    if (hash == NULL && part_length == 0)
        return 0;
    if (part_length > 0 && part_length < 1000 && base_uri != NULL && strlen(base_uri) < 1000) {
        char part[1000], path[2048];
        xps_page_t *p;
        int index = 1;

        memcpy(part, uri, part_length);
        part[part_length] = '\0';
        xps_absolute_path(path, (char *)base_uri, part, sizeof path);
        /* The pages are the input's own until a page list chose among
         * them, and then the chosen ones. */
        for (p = ctx->first_page; p != NULL; p = p->next, ++index) {
            if (xps_strcasecmp(p->name, path) == 0) {
                *page = index;
                if (Structure.pages_chosen)
                    *page = index <= Structure.chosen_count
                                ? (int)Structure.chosen_sources[index - 1] : 0;
                break;
            }
        }
        if (*page == 0 && !structure_part_exists(ctx, path) && (hash == NULL || hash[1] == '\0'))
            return 0;
    }
    if (hash != NULL && hash[1] != '\0')
        *name = copy_bounded(hash + 1, MAX_NAME_BYTES);
    return 1;
}

/* ---- core properties and the outline --------------------------------------- */

/* The core properties fill the document information that no switch and no
 * earlier input of the call set. */
static void take_core_properties(xps_context_t *ctx)
{
    static const char *const keys[CORE_PROPERTY_COUNT] = {"/Title", "/Author", "/Subject",
                                                          "/Keywords"};
    static const DocumentInfoField fields[CORE_PROPERTY_COUNT] = {
        DOCINFO_TITLE, DOCINFO_AUTHOR, DOCINFO_SUBJECT, DOCINFO_KEYWORDS};
    CorePropertyTexts *texts = structure_read_core_properties(ctx);
    int i;

    if (texts == NULL)
        return;
    for (i = 0; i < CORE_PROPERTY_COUNT; ++i) {
        size_t set_length;
        char *string;

        docinfo_text(fields[i], &set_length);
        if (texts->text[i][0] == '\0' || set_length > 0 || Structure.properties_taken[fields[i]])
            continue;
        string = xps2pdf_pdf_text(texts->text[i]);
        if (string == NULL)
            continue;
        if (xps2pdf_put_document_property(ctx->pgs->device, keys[i], string) >= 0)
            Structure.properties_taken[fields[i]] = 1;
        free(string);
    }
    free(texts);
}

static void outline_entry_found(void *data, const char *base, const char *level, const char *target,
                                const char *description)
{
    xps_context_t *ctx = data;
    Entry *entry;

    if (Structure.entries_total >= MAX_OUTLINE_ENTRIES) {
        docfault_notice("Bookmarks left out: the outline has too many entries");
        return;
    }
    if (grow((void **)&Structure.entries, &Structure.entry_capacity, Structure.entry_count,
             sizeof *Structure.entries) < 0)
        return;
    entry = &Structure.entries[Structure.entry_count];
    memset(entry, 0, sizeof *entry);
    entry->level = 1;
    if (level != NULL) {
        long value = strtol(level, NULL, 10);
        entry->level = value < 1 ? 1 : value > 1000000 ? 1000000 : (int)value;
    }
    entry->title = xps2pdf_pdf_text(description ? description : "");
    if (entry->title == NULL)
        return;
    if (target != NULL && strlen(target) < 2000)
        internal_target(ctx, base, target, &entry->target, &entry->target_page);
    ++Structure.entry_count;
    ++Structure.entries_total;
}

/* ---- hooks: an input's start and end, pages ------------------------------ */

/* Notes which of the input's pages the page list keeps, and where (the layout
 * concern chooses them just after, from the same list). -1 when memory ran
 * out: the input then gets no outline and no links. */
static int follow_page_list(xps_context_t *ctx)
{
    const char *list = docinfo_page_list();
    const xps_page_t *page;
    long count = 0, chosen, i;

    if (list == NULL)
        return 0;
    for (page = ctx->first_page; page != NULL; page = page->next)
        ++count;
    chosen = xps2pdf_page_list_choose(list, count, NULL, 0);
    if (chosen <= 0)
        return 0; /* the input fails as the pages are chosen */
    Structure.chosen_sources = calloc((size_t)chosen, sizeof *Structure.chosen_sources);
    Structure.first_places = calloc((size_t)count + 1, sizeof *Structure.first_places);
    if (Structure.chosen_sources == NULL || Structure.first_places == NULL) {
        free(Structure.chosen_sources);
        free(Structure.first_places);
        Structure.chosen_sources = Structure.first_places = NULL;
        return -1;
    }
    xps2pdf_page_list_choose(list, count, Structure.chosen_sources, chosen);
    Structure.chosen_count = chosen;
    Structure.input_pages = count;
    for (i = chosen; i-- > 0;)
        Structure.first_places[Structure.chosen_sources[i]] = i + 1;
    for (i = 1; i <= count; ++i)
        Structure.pages_left_out |= Structure.first_places[i] == 0;
    return 0;
}

/* The page of the output that a page of the input went to first, or 0 when
 * it went nowhere. */
static int output_page(int input_page)
{
    long place;

    if (input_page < 1)
        return 0;
    if (Structure.first_places == NULL)
        place = input_page;
    else if (input_page > Structure.input_pages)
        return 0;
    else
        place = Structure.first_places[input_page];
    return place > 0 ? Structure.page_base + (int)place : 0;
}

void xps2pdf_structure_begin(xps_context_t *ctx)
{
    xps_document_t *doc;

    /* The link targets of the document's pages were noted as its parts were
     * read, just before. */
    Structure.page_base = Structure.pages_done;
    if (!device_takes_pdfmarks(ctx))
        return;
    if (follow_page_list(ctx) < 0)
        return;
    Structure.active = 1;
    Structure.resolution[0] = ctx->pgs->device->HWResolution[0];
    Structure.resolution[1] = ctx->pgs->device->HWResolution[1];
    if (Structure.resolution[0] <= 0 || Structure.resolution[1] <= 0)
        Structure.resolution[0] = Structure.resolution[1] = 72;
    take_core_properties(ctx);
    for (doc = ctx->first_fixdoc; doc != NULL; doc = doc->next)
        structure_read_outline(ctx, doc->name, outline_entry_found, ctx);
    /* The pages are chosen next. */
    Structure.pages_chosen = Structure.chosen_sources != NULL;
}

void xps2pdf_structure_metadata(xps_context_t *ctx, const char *name, char **atts)
{
    int i;

    (void)ctx;
    if (!strcmp(name, "PageContent")) {
        ++Structure.page_contents;
        return;
    }
    if (strcmp(name, "LinkTarget") != 0)
        return;
    for (i = 0; atts[i] != NULL; i += 2) {
        if (strcmp(atts[i], "Name") == 0)
            note_place(atts[i + 1], Structure.page_contents, 0, 0, 0);
    }
}

void xps2pdf_structure_page_begin(xps_context_t *ctx, xps_item_t *page)
{
    const char *height = xps_att(page, "Height");
    const char *name = xps_att(page, "Name");

    long place;

    (void)ctx;
    Structure.current_page = Structure.pages_done + 1;
    place = Structure.current_page - Structure.page_base;
    Structure.current_input_page = (int)place;
    if (Structure.chosen_sources != NULL)
        Structure.current_input_page =
            place <= Structure.chosen_count ? (int)Structure.chosen_sources[place - 1] : 0;
    Structure.page_height = height ? (double)strtol(height, NULL, 10) * 72.0 / 96.0 : 0;
    Structure.frame_count = 0;
    if (Structure.active && name != NULL)
        note_place(name, Structure.current_input_page, 0, Structure.page_height, 1);
}

void xps2pdf_structure_page_end(void)
{
    ++Structure.pages_done;
    Structure.frame_count = 0;
}

/* ---- hooks: marked elements ---------------------------------------------- */

static const char *navigate_uri(xps_item_t *node)
{
    const char *uri = xps_att(node, "FixedPage.NavigateUri");
    return uri ? uri : xps_att(node, "NavigateUri");
}

int xps2pdf_structure_marks(xps_item_t *node)
{
    const char *tag;

    if (!Structure.active)
        return 0;
    tag = xps_tag(node);
    if (strcmp(tag, tag[0] == 'G' ? "Glyphs" : tag[0] == 'P' ? "Path" : "Canvas") != 0)
        return 0;
    if (Structure.frame_count > 0 && tag[0] == 'P')
        return 1;
    return navigate_uri(node) != NULL || xps_att(node, "Name") != NULL;
}

/* The bounds of a path's geometry on the page, after its transform and the
 * clips in force, without drawing it. */
static void path_bounds(xps_context_t *ctx, xps_resource_t *dict, xps_item_t *node, Box *box)
{
    char *transform_att = xps_att(node, "RenderTransform");
    char *clip_att = xps_att(node, "Clip");
    char *data_att = xps_att(node, "Data");
    xps_item_t *transform_tag = NULL, *clip_tag = NULL, *data_tag = NULL, *child;
    gs_matrix transform;
    gs_rect r;
    int stroking;

    for (child = xps_down(node); child; child = xps_next(child)) {
        if (!strcmp(xps_tag(child), "Path.RenderTransform"))
            transform_tag = xps_down(child);
        if (!strcmp(xps_tag(child), "Path.Clip"))
            clip_tag = xps_down(child);
        if (!strcmp(xps_tag(child), "Path.Data"))
            data_tag = xps_down(child);
    }
    xps_resolve_resource_reference(ctx, dict, &transform_att, &transform_tag, NULL);
    xps_resolve_resource_reference(ctx, dict, &clip_att, &clip_tag, NULL);
    xps_resolve_resource_reference(ctx, dict, &data_att, &data_tag, NULL);
    if (!data_att && !data_tag)
        return;

    gs_gsave(ctx->pgs);
    gs_make_identity(&transform);
    if (transform_att)
        xps_parse_render_transform(ctx, transform_att, &transform);
    if (transform_tag)
        xps_parse_matrix_transform(ctx, transform_tag, &transform);
    gs_concat(ctx->pgs, &transform);
    if (clip_att || clip_tag) {
        if (clip_att)
            xps_parse_abbreviated_geometry(ctx, clip_att);
        if (clip_tag)
            xps_parse_path_geometry(ctx, dict, clip_tag, 0);
        xps_clip(ctx);
    }
    /* The figures that are filled, then those that are stroked (a figure can
     * be either alone). */
    for (stroking = 0; stroking < 2; ++stroking) {
        gs_newpath(ctx->pgs);
        if (data_tag)
            xps_parse_path_geometry(ctx, dict, data_tag, stroking);
        else if (stroking == 0)
            xps_parse_abbreviated_geometry(ctx, data_att);
        else
            break;
        if (!gx_path_is_void(ctx->pgs->path) && gx_curr_bbox(ctx->pgs, &r, PATH_FILL) >= 0 &&
            r.p.x <= r.q.x && r.p.y <= r.q.y) {
            Box drawn = box_from_device(&r);
            box_add(box, &drawn);
        }
    }
    gs_newpath(ctx->pgs);
    gs_grestore(ctx->pgs);
}

void xps2pdf_note_glyph_run(xps_context_t *ctx, double x0, double y0, double x1, double size)
{
    gs_rect user, device;
    gx_clip_path *clip;
    Box box;

    if (Structure.frame_count == 0)
        return;
    /* The run from its origin to its end, from the ascent to the descent of
     * a usual font: 0.8 and 0.2 of the em (y grows downwards here). */
    user.p.x = x0 < x1 ? x0 : x1;
    user.q.x = x0 < x1 ? x1 : x0;
    user.p.y = y0 - 0.8 * size;
    user.q.y = y0 + 0.2 * size;
    if (gs_bbox_transform(&user, &ctm_only(ctx->pgs), &device) < 0)
        return;
    if (gx_effective_clip_path(ctx->pgs, &clip) >= 0 && clip != NULL) {
        double cx0 = fixed2float(clip->outer_box.p.x), cy0 = fixed2float(clip->outer_box.p.y);
        double cx1 = fixed2float(clip->outer_box.q.x), cy1 = fixed2float(clip->outer_box.q.y);
        if (device.p.x < cx0)
            device.p.x = cx0;
        if (device.p.y < cy0)
            device.p.y = cy0;
        if (device.q.x > cx1)
            device.q.x = cx1;
        if (device.q.y > cy1)
            device.q.y = cy1;
        if (device.p.x > device.q.x || device.p.y > device.q.y)
            return;
    }
    box = box_from_device(&device);
    box_add(&Structure.frames[Structure.frame_count - 1], &box);
}

static void note_link(xps_context_t *ctx, const char *base_uri, const char *uri, const Box *box)
{
    Link link;

    memset(&link, 0, sizeof link);
    link.page = Structure.current_page;
    link.box = *box;
    if (!internal_target(ctx, base_uri, uri, &link.target, &link.target_page)) {
        const char *live = xps2pdf_live_link(uri);
        if (live == NULL)
            return;
        link.uri = copy_bounded(live, 1000);
        if (link.uri == NULL)
            return;
    } else if (link.target == NULL && link.target_page == 0) {
        return;
    }
    if (Structure.links_total >= MAX_LINKS ||
        grow((void **)&Structure.links, &Structure.link_capacity, Structure.link_count,
             sizeof *Structure.links) < 0) {
        if (Structure.links_total >= MAX_LINKS)
            docfault_notice("Links left out: the document has too many");
        free(link.uri);
        free(link.target);
        return;
    }
    Structure.links[Structure.link_count++] = link;
    ++Structure.links_total;
}

int xps2pdf_parse_marked_element(xps_context_t *ctx, char *base_uri, xps_resource_t *dict,
                                 xps_item_t *node)
{
    const char *tag = xps_tag(node);
    const char *uri = navigate_uri(node);
    const char *name = xps_att(node, "Name");
    Box box;
    int code;

    if (grow((void **)&Structure.frames, &Structure.frame_capacity, Structure.frame_count,
             sizeof *Structure.frames) < 0)
        return gs_throw(gs_error_VMerror, "out of memory for link bounds");
    box_empty(&Structure.frames[Structure.frame_count]);
    ++Structure.frame_count;
    if (tag[0] == 'P')
        path_bounds(ctx, dict, node, &Structure.frames[Structure.frame_count - 1]);

    if (tag[0] == 'P')
        code = xps_parse_path(ctx, base_uri, dict, node);
    else if (tag[0] == 'G')
        code = xps_parse_glyphs(ctx, base_uri, dict, node);
    else
        code = xps_parse_canvas(ctx, base_uri, dict, node);

    if (Structure.frame_count == 0) /* the page ended underneath; nothing to note */
        return code;
    box = Structure.frames[--Structure.frame_count];
    if (Structure.frame_count > 0)
        box_add(&Structure.frames[Structure.frame_count - 1], &box);
    if (box_is_empty(&box)) {
        /* Nothing drawn: a name still marks its page. */
        if (name != NULL)
            note_place(name, Structure.current_input_page, 0, 0, 0);
        return code;
    }
    if (name != NULL)
        note_place(name, Structure.current_input_page, box.x0, box.y1, 1);
    if (uri != NULL)
        note_link(ctx, base_uri, uri, &box);
    return code;
}

/* ---- an input's end: the outline and the links as pdfmarks ---------------- */

/* The destination of a target as pdfmark operands: 1 when it has one, 0 when
 * its target is unknown, -1 when its page is not in the output (the page
 * list left it out, or the input failed before it was written). */
static int destination(const char *target, int target_page, char *page, size_t page_size,
                       char *view, size_t view_size)
{
    const Place *place = target ? find_place(target) : NULL;
    int output;

    if (place != NULL) {
        output = output_page(place->page);
        if (output < 1 || output > Structure.pages_done)
            return -1;
        gs_snprintf(page, page_size, "%d", output);
        if (place->placed)
            gs_snprintf(view, view_size, "[/XYZ %.2f %.2f null]", place->x, place->y);
        else
            gs_snprintf(view, view_size, "[/XYZ null null null]");
        return 1;
    }
    if (target_page > 0) {
        output = output_page(target_page);
        if (output < 1 || output > Structure.pages_done)
            return -1;
        gs_snprintf(page, page_size, "%d", output);
        gs_snprintf(view, view_size, "[/XYZ null null null]");
        return 1;
    }
    /* A name found only by drawing its page is unknown when the page list
     * left that page out. */
    return Structure.pages_left_out ? -1 : 0;
}

static void write_outline(xps_context_t *ctx)
{
    size_t i;
    size_t *parents, *children, *depths;

    if (Structure.entry_count == 0)
        return;
    parents = calloc(Structure.entry_count, sizeof *parents);
    children = calloc(Structure.entry_count, sizeof *children);
    depths = calloc(Structure.entry_count, sizeof *depths);
    if (parents == NULL || children == NULL || depths == NULL)
        goto done;
    /* An entry nests under the nearest earlier entry of a lower level (so a
     * skipped level nests under its predecessor); nesting stops at a depth
     * limit, where deeper entries become siblings. */
    for (i = 0; i < Structure.entry_count; ++i) {
        size_t j = i;
        parents[i] = (size_t)-1;
        while (j-- > 0) {
            if (Structure.entries[j].level < Structure.entries[i].level) {
                parents[i] = j;
                break;
            }
        }
        while (parents[i] != (size_t)-1 && depths[parents[i]] + 1 >= MAX_OUTLINE_DEPTH)
            parents[i] = parents[parents[i]];
        depths[i] = parents[i] == (size_t)-1 ? 0 : depths[parents[i]] + 1;
        if (parents[i] != (size_t)-1)
            ++children[parents[i]];
    }
    for (i = 0; i < Structure.entry_count; ++i) {
        const Entry *entry = &Structure.entries[i];
        char count[32], page[32], view[96];
        const char *items[10];
        int n = 0;

        items[n++] = "/Title";
        items[n++] = entry->title;
        if (children[i] > 0) {
            gs_snprintf(count, sizeof count, "%d", (int)children[i]);
            items[n++] = "/Count";
            items[n++] = count;
        }
        if (destination(entry->target, entry->target_page, page, sizeof page, view, sizeof view) >
            0) {
            items[n++] = "/Page";
            items[n++] = page;
            items[n++] = "/View";
            items[n++] = view;
        } else if (docinfo_pdfa_part() == 0) {
            /* Without a destination the writer would make one to the page
             * after the current one; a null destination is none. PDF/A
             * allows no null destination: there the writer is told to make
             * none (xps2pdf_outline_entry_without_target). */
            items[n++] = "/Dest";
            items[n++] = "null";
        } else {
            Structure.entry_without_target = 1;
        }
        items[n++] = "OUT";
        put_pdfmark(ctx, items, n);
        Structure.entry_without_target = 0;
    }
done:
    free(parents);
    free(children);
    free(depths);
}

static void write_links(xps_context_t *ctx)
{
    size_t i;

    for (i = 0; i < Structure.link_count; ++i) {
        const Link *link = &Structure.links[i];
        char rect[160], source[32], page[32], view[96], action[1100];
        const char *items[16];
        int n = 0;

        if (link->page < 1 || link->page > Structure.pages_done)
            continue;
        gs_snprintf(rect, sizeof rect, "[%.2f %.2f %.2f %.2f]", link->box.x0, link->box.y0,
                    link->box.x1, link->box.y1);
        gs_snprintf(source, sizeof source, "%d", link->page);
        items[n++] = "/Rect";
        items[n++] = rect;
        items[n++] = "/Border";
        items[n++] = "[0 0 0]";
        if (docinfo_pdfa_part() > 0) {
            /* PDF/A keeps only annotations that print. */
            items[n++] = "/F";
            items[n++] = "4";
        }
        items[n++] = "/SrcPg";
        items[n++] = source;
        if (link->uri != NULL) {
            /* The address was percent-encoded: it cannot end the string. */
            gs_snprintf(action, sizeof action, "<</S/URI/URI(%s)>>", link->uri);
            items[n++] = "/A";
            items[n++] = action;
        } else {
            int found = destination(link->target, link->target_page, page, sizeof page, view,
                                    sizeof view);
            if (found <= 0) {
                if (found == 0)
                    docfault_notice("Link not made live: its target is not in the document");
                continue;
            }
            items[n++] = "/Page";
            items[n++] = page;
            items[n++] = "/View";
            items[n++] = view;
        }
        items[n++] = "LNK";
        put_pdfmark(ctx, items, n);
    }
}

int xps2pdf_outline_entry_without_target(void)
{
    return Structure.entry_without_target;
}

void xps2pdf_structure_end(xps_context_t *ctx)
{
    if (Structure.active) {
        write_outline(ctx);
        write_links(ctx);
    }
    forget_input();
}
