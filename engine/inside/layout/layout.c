/* The document and pages a call keeps, and the paper they go on: see
 * layout.h. */
#include "layout.h"

#include "entry/entry.h"

#include "ghostxps.h"
#include "gscoord.h"
#include "gspath.h"
#include "gspath2.h"

#include <stdio.h>
#include <string.h>

/* Where the current page goes on the paper: scaled, then moved (points). */
static struct {
    int on_paper;
    double scale, x, y;
} Placement;

/* Numbers the documents from 1 in one walk and frees each node but the wanted one as it passes; a
   wanted number of 0 keeps the whole sequence. */
int xps2pdf_choose_document(xps_context_t *ctx)
{
    xps_document_t *doc, *next, *kept = NULL;
    long index = 0;
    char reason[160];

    long wanted = docinfo_document();

    if (wanted == 0)
        return 0;
    for (doc = ctx->first_fixdoc; doc != NULL; doc = next) {
        next = doc->next;
        if (++index == wanted) {
            kept = doc;
            kept->next = NULL;
            continue;
        }
        xps_free(ctx, doc->name);
        xps_free(ctx, doc);
    }
    /* Without a match both ends become NULL, as the nodes of the list have all been freed by now. */
    ctx->first_fixdoc = ctx->last_fixdoc = kept;
    if (kept != NULL)
        return 0;
    snprintf(reason, sizeof reason, "no document %ld: the package holds %ld", wanted, index);
    docfault_fail(reason);
    return gs_throw(gs_error_rangecheck, "no such document in the sequence");
}

/* Builds the new list from copies and puts it in place of the old one only when it is complete, so
   a failed allocation leaves the context's pages as they were. The page list is read twice: once
   to count, once to fill an array of that size. */
int xps2pdf_choose_pages(xps_context_t *ctx)
{
    const char *list = docinfo_page_list();
    xps_page_t *page, **all = NULL, *first = NULL, **tail = &first;
    long count = 0, chosen, i;
    long *numbers = NULL;
    int code = 0;

    if (list == NULL)
        return 0;
    for (page = ctx->first_page; page != NULL; page = page->next)
        ++count;
    chosen = xps2pdf_page_list_choose(list, count, NULL, 0);
    if (chosen <= 0) {
        char reason[160];
        if (chosen < 0)
            snprintf(reason, sizeof reason, "the page list cannot be read");
        else
            snprintf(reason, sizeof reason,
                     "the page list chooses none of the document's %ld pages", count);
        docfault_fail(reason);
        return gs_throw(gs_error_rangecheck, "no page chosen");
    }
    all = (xps_page_t **)xps_alloc(ctx, sizeof *all * (size_t)count);
    numbers = (long *)xps_alloc(ctx, sizeof *numbers * (size_t)chosen);
    if (all == NULL || numbers == NULL) {
        code = gs_throw(gs_error_VMerror, "out of memory: page list");
        goto done;
    }
    for (i = 0, page = ctx->first_page; page != NULL; page = page->next)
        all[i++] = page;
    xps2pdf_page_list_choose(list, count, numbers, chosen);
    /* A page chosen twice is there twice: each a node of its own. */
    for (i = 0; i < chosen; ++i) {
        const xps_page_t *source = all[numbers[i] - 1];
        xps_page_t *copy = (xps_page_t *)xps_alloc(ctx, sizeof *copy);
        char *name = copy != NULL ? xps_strdup(ctx, source->name) : NULL;
        /* A missing name stands for either failed allocation, so a half-made node never joins the
           list. */
        if (name == NULL) {
            if (copy != NULL)
                xps_free(ctx, copy);
            code = gs_throw(gs_error_VMerror, "out of memory: page list");
            break;
        }
        copy->name = name;
        copy->width = source->width;
        copy->height = source->height;
        copy->next = NULL;
        *tail = copy;
        tail = &copy->next;
    }
    if (code == 0) {
        /* At least one page was chosen and copied by now, so there is a last node to find. */
        xps_page_t *last = first;
        while (last->next != NULL)
            last = last->next;
        /* The old pages go last: the copies were made from them and hold names of their own. */
        xps_free_fixed_pages(ctx);
        ctx->first_page = first;
        ctx->last_page = last;
    } else {
        while (first != NULL) {
            xps_page_t *next = first->next;
            xps_free(ctx, first->name);
            xps_free(ctx, first);
            first = next;
        }
    }
done:
    if (all != NULL)
        xps_free(ctx, all);
    if (numbers != NULL)
        xps_free(ctx, numbers);
    return code;
}

/* With fitting on, a page of 612 by 792 points on paper of 595 by 842 gets the smaller ratio, 595
   / 612 = 0.972, as its scale. It is then 595 by 770, which leaves offsets of 0 and 36. */
void xps2pdf_paper_media(float size[2])
{
    double width, height, scale = 1;
    DocumentFit fit = docinfo_fit();

    /* Cleared first, so that after an early return neither placing nor clipping uses an earlier
       page's values. */
    Placement.on_paper = 0;
    if (!docinfo_paper(&width, &height) || size[0] <= 0 || size[1] <= 0)
        return;
    /* The paper turned as the page is: a landscape page on landscape paper. */
    if ((size[0] > size[1]) != (width > height)) {
        /* A square page counts as upright: paper of 842 by 595 is turned to 595 by 842 for it. */
        double swap = width;
        width = height;
        height = swap;
    }
    if (fit != DOCINFO_FIT_NONE) {
        double most = width / size[0] < height / size[1] ? width / size[0] : height / size[1];
        if (most < 1 || fit == DOCINFO_FIT_EXPAND)
            scale = most;
    }
    Placement.on_paper = 1;
    Placement.scale = scale;
    /* Worked out while size still holds the page's own measures. An unscaled page larger than the
       paper gets negative offsets and overhangs equally on opposite sides. */
    Placement.x = (width - size[0] * scale) / 2;
    Placement.y = (height - size[1] * scale) / 2;
    size[0] = (float)width;
    size[1] = (float)height;
}

int xps2pdf_paper_place(gs_gstate *pgs)
{
    int code;

    if (!Placement.on_paper)
        return 0;
    /* Moved before it is scaled, since the offsets are in unscaled points: the other way round, 36
       would become 35 at a scale of 0.972. */
    code = gs_translate(pgs, Placement.x, Placement.y);
    if (code >= 0)
        code = gs_scale(pgs, Placement.scale, Placement.scale);
    return code;
}

int xps2pdf_paper_clip(gs_gstate *pgs, double width, double height)
{
    gs_rect page;

    if (!Placement.on_paper)
        return 0;
    page.p.x = 0;
    page.p.y = 0;
    page.q.x = width;
    page.q.y = height;
    return gs_rectclip(pgs, &page, 1);
}
