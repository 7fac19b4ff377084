/* The PDF writer's loop for the runs of XPS text: see text.h. Compiled with
 * the writer's headers; the writer's own helpers that it needs are static
 * in gdevpdte.c and reached through the wrappers inserted there. */
#include "text.h"

#include "math_.h"
#include "gx.h"
#include "gserrors.h"
#include "gdevpdfx.h"
#include "gdevpdtf.h"
#include "gdevpdts.h"
#include "gdevpdtt.h"
#include "gdevpdtx.h"
#include "gsfcmap.h"
#include "gxfont.h"
#include "gxtext.h"
#include "gzstate.h"

/* ---------------- Glyphs straight into the text array ---------------- */

/* Once the writer's text state is the run's (the same font resource, size,
 * spacing and rendering, an upright matrix in horizontal writing, a text
 * array open in string context), only the text position changes from glyph
 * to glyph. A glyph whose code the resource already holds, with its
 * ToUnicode entry and a measured width, is then its code appended to the
 * array, and, where XPS places the next glyph elsewhere than the width
 * takes it, an adjustment of the array, rounded as
 * xps2pdf_text_adjustment_step says, the rest carried on to the next one.
 * The writer's pdf_append_chars and pdf_set_text_state_values do the same
 * but move a device-space position through its matrix at each glyph: four
 * divisions in a row that each glyph waits for. Here the move still to be
 * made is kept in thousandths of the em, and the device position is set
 * once, when the glyphs leave this loop. */
typedef struct {
    double size;            /* the font size */
    float xx;               /* the text matrix's horizontal scale */
    double to_thousandths;  /* device distance to thousandths of the em */
    double step;            /* of the adjustments; 0: not rounded */
} text_array_scale_t;

static bool text_state_is_the_runs(const gx_device_pdf *pdev, const pdf_text_state_t *pts,
                                   const pdf_text_state_values_t *values)
{
    const gs_matrix *m = &values->matrix;

    return pts->wmode == 0 && pts->can_use_TJ && pts->buffer.count_chars > 0 &&
           pdev->context == PDF_IN_STRING &&
           pts->in.pdfont == values->pdfont && pts->in.size == values->size && values->size > 0 &&
           pts->in.character_spacing == values->character_spacing &&
           pts->in.render_mode == values->render_mode &&
           pts->in.word_spacing == values->word_spacing && m->xy == 0 && m->yx == 0 &&
           m->xx != 0 && m->yy != 0 && pts->in.matrix.xx == m->xx && pts->in.matrix.xy == m->xy &&
           pts->in.matrix.yx == m->yx && pts->in.matrix.yy == m->yy;
}

/* Adjustments larger than an em are left to the writer's own steps. */
#define XPS2PDF_LARGEST_CARRIED_MOVE 1000.0

/* The glyphs of the run from first on, as far as they can go straight into
 * the text array: how many did, with *total, the enumerator and the
 * writer's text state as the writer's loop leaves them after those glyphs.
 * 0 when the next glyph needs the writer's own steps (its code not yet
 * given, its width not measured, a text state other than the run's, the
 * array full, a move off the line or larger than an em). */
static uint glyphs_into_text_array(pdf_text_enum_t *pte, gx_device_pdf *pdev,
                                   pdf_text_process_state_t *ppts, const gs_point *start,
                                   const gs_const_string *pstr, const gs_glyph *gdata, uint first,
                                   const double *real_widths, gs_point *total)
{
    pdf_text_state_t *const pts = pdev->text->text_state;
    pdf_text_state_values_t *const values = &ppts->values;
    const pdf_font_resource_t *pdfont = values->pdfont;
    const gs_matrix *ctm = &ctm_only(pte->pgs);
    text_array_scale_t scale;
    float line_y, target_x = 0;
    double pending;  /* thousandths of the em from the position to where XPS puts it */
    bool moved = false;
    uint i;

    if (!text_state_is_the_runs(pdev, pts, values))
        return 0;
    scale.size = pts->in.size;
    scale.xx = values->matrix.xx;
    scale.to_thousandths = 1000.0 / (scale.size * scale.xx);
    scale.step = xps2pdf_text_adjustment_step(scale.size * sqrt(values->matrix.xx * values->matrix.xx +
                                                                 values->matrix.xy * values->matrix.xy));
    line_y = start->y + total->y;
    if (fabs((line_y - pts->in.matrix.ty) / values->matrix.yy) >= 0.0005)
        return 0;
    pending = ((start->x + total->x) - pts->in.matrix.tx) * scale.to_thousandths;
    if (!(fabs(pending) < XPS2PDF_LARGEST_CARRIED_MOVE))
        return 0;
    for (i = first; i < pstr->size; i++) {
        const byte chr = pstr->data[i];
        pdf_text_buffer_t *const buffer = &pts->buffer;
        double width, after, amount = 0;
        gs_point did, wanted, dpt;

        if (pdfont->u.simple.Encoding[chr].glyph != gdata[i] || real_widths[chr] == 0 ||
            pdfont->u.simple.v[chr].x != 0 || pdfont->u.simple.v[chr].y != 0 ||
            buffer->count_chars >= MAX_TEXT_BUFFER_CHARS || buffer->count_moves >= MAX_TEXT_BUFFER_MOVES ||
            pdfont->cmap_ToUnicode == NULL || !gs_cmap_ToUnicode_check_pair(pdfont->cmap_ToUnicode, chr) ||
            gs_text_replaced_width(&pte->text, pte->xy_index, &dpt) < 0)
            break;
        width = floor(pdfont->Widths[chr] + 0.5);
        if (width != floor(real_widths[chr] + 0.5))
            break;  /* the writer then ends the text array */
        did.x = width / 1000.0 * scale.size * scale.xx;
        did.y = 0;
        gs_distance_transform(dpt.x, dpt.y, ctm, &wanted);
        if (wanted.y != 0)
            break;
        after = pending;
        if (wanted.x != did.x) {
            after += (wanted.x - did.x) * scale.to_thousandths;
            if (!(fabs(after) < XPS2PDF_LARGEST_CARRIED_MOVE) ||
                (pdev->PDFA == 1 && fabs(after) * scale.size >= MAX_USER_COORD))
                break;  /* PDF/A-1 limits the numbers of a text array */
            amount = xps2pdf_round_text_adjustment(-after, scale.step);
        }
        buffer->chars[buffer->count_chars++] = chr;
        if (amount != 0) {
            buffer->moves[buffer->count_moves].index = buffer->count_chars;
            buffer->moves[buffer->count_moves].amount = amount;
            buffer->count_moves++;
        }
        pending = after + amount;
        pts->out_pos.x += did.x;
        total->x += wanted.x;
        if (wanted.x != did.x) {
            target_x = start->x + total->x;
            moved = true;
        }
        pte->xy_index++;
    }
    if (i == first)
        return 0;
    /* The writer's state as its own steps leave it: the position where the
     * array has taken the text, and XPS's at the last move. */
    pts->in.matrix.tx = (start->x + total->x) - pending / scale.to_thousandths;
    if (moved) {
        pts->in.matrix.ty = line_y;
        values->matrix.tx = target_x;
        values->matrix.ty = line_y;
    }
    pte->index = i;
    pdev->charproc_just_accumulated = false;
    return i - first;
}

/* The runs that XPS text makes: a TrueType font in horizontal writing, a
 * width given for every glyph, drawn without character or word spacing.
 * The loop of the writer's process_text_modify_width does for each glyph what is
 * done here, but first copies the whole text enumerator, asks the font's
 * procedure for the next code, and goes through the steps of every other
 * kind of text. Returns 0 for a run of another kind; otherwise 1 with
 * *pcode, *ptotal and pte->index as that loop leaves them. */
int xps2pdf_modify_width_plain(pdf_text_enum_t *pte, gs_font *font,
                               pdf_text_process_state_t *ppts, const gs_const_string *pstr,
                               const gs_glyph *gdata, const gs_point *pstart, gs_point *ptotal,
                               int *pcode)
{
    const gs_point start = *pstart;
    gx_device_pdf *const pdev = (gx_device_pdf *)pte->dev;
    pdf_font_resource_t *pdfont = ppts->values.pdfont, *attached;
    const uint drawn = TEXT_REPLACE_WIDTHS | TEXT_DO_DRAW;
    byte *glyph_usage;
    double *real_widths;
    int char_cache_size, width_cache_size;
    gs_point total;
    uint i, done;

    if (font->FontType != ft_TrueType || font->WMode != 0 || pdfont == NULL ||
        pte->orig_font->procs.next_char_glyph != gs_default_next_char_glyph ||
        pte->outer_CID != GS_NO_GLYPH || pte->index != 0 ||
        (pte->text.operation & (drawn | TEXT_ADD_TO_ALL_WIDTHS | TEXT_ADD_TO_SPACE_WIDTH)) != drawn ||
        ppts->values.character_spacing != 0)
        return 0;
    /* The widths of the codes measured before, as the writer's pdf_char_widths finds them. */
    if (pdf_attached_font_resource(pdev, font, &attached, &glyph_usage, &real_widths,
                                   &char_cache_size, &width_cache_size) < 0 ||
        attached != pdfont || real_widths == NULL || width_cache_size < 256)
        return 0;
    total.x = total.y = 0;
    *pcode = 0;
    for (i = 0; i < pstr->size; i++) {
        byte chr = pstr->data[i];
        pdf_glyph_widths_t cw;
        gs_point did, wanted, dpt, v;
        int code;

        if (gdata != NULL && (done = glyphs_into_text_array(pte, pdev, ppts, &start, pstr, gdata, i,
                                                            real_widths, &total)) != 0) {
            i += done - 1;
            continue;
        }
        code = xps2pdf_writer_encode_element(pdev, font, pdfont, chr, gdata != NULL ? gdata + i : NULL);
        if (code >= 0 && real_widths[chr] != 0) {
            cw.Width.xy.x = pdfont->Widths[chr];
            cw.Width.xy.y = 0;
            cw.real_width.xy.x = real_widths[chr];
            cw.real_width.xy.y = 0;
        } else if (code >= 0)
            code = xps2pdf_writer_char_widths(pdev, pdfont, chr, (gs_font_base *)font, &cw);
        if (code < 0) {
            if (i == 0)
                *pcode = code;
            break;
        }
        pte->index = i + 1;
        /* TrueType widths to whole units, as the loop below has them. */
        cw.Width.xy.x = floor(cw.Width.xy.x + 0.5);
        cw.Width.xy.y = floor(cw.Width.xy.y + 0.5);
        cw.real_width.xy.x = floor(cw.real_width.xy.x + 0.5);
        cw.real_width.xy.y = floor(cw.real_width.xy.y + 0.5);
        v = pdfont->u.simple.v[chr];
        if (v.x != 0 || v.y != 0) {
            gs_point shift;

            gs_distance_transform(v.x * (float)0.001, v.y * (float)0.001, &font->FontMatrix, &shift);
            gs_distance_transform(shift.x, shift.y, &ctm_only(pte->pgs), &shift);
            if (shift.x != 0 || shift.y != 0) {
                ppts->values.matrix.tx = start.x + total.x + shift.x;
                ppts->values.matrix.ty = start.y + total.y + shift.y;
                if (pdf_set_text_state_values(pdev, &ppts->values) < 0)
                    break;
            }
        }
        xps2pdf_writer_widths_to_text_space(&cw);
        gs_distance_transform(cw.Width.xy.x * ppts->values.size, cw.Width.xy.y * ppts->values.size,
                              &ppts->values.matrix, &did);
        if (pdf_append_chars(pdev, pstr->data + i, 1, did.x, did.y, false) < 0)
            break;
        if (cw.Width.xy.x != cw.real_width.xy.x || cw.Width.xy.y != cw.real_width.xy.y)
            pdev->text->text_state->can_use_TJ = false;
        if (gs_text_replaced_width(&pte->text, pte->xy_index++, &dpt) < 0) {
            *pcode = gs_note_error(gs_error_unregistered);
            return 1;
        }
        gs_distance_transform(dpt.x, dpt.y, &ctm_only(pte->pgs), &wanted);
        total.x += wanted.x;
        total.y += wanted.y;
        if (wanted.x != did.x || wanted.y != did.y) {
            ppts->values.matrix.tx = start.x + total.x;
            ppts->values.matrix.ty = start.y + total.y;
            if (pdf_set_text_state_values(pdev, &ppts->values) < 0)
                break;
        }
        pdev->charproc_just_accumulated = false;
    }
    *ptotal = total;
    return 1;
}

/* ---------------- Runs of glyphs the font resource already encodes ---------------- */

/* A glyph of a font without standard glyph names gets a code of the
 * writer's own: for every run the writer first looks for another resource
 * that could take the run, then looks each glyph up among the codes given
 * in the run so far and among the resource's 256 codes, and reserves a code
 * for a glyph found nowhere. Once a font's glyphs have their codes, which
 * is after the first few runs of a document, all of that finds the codes
 * the resource already has. The first code that holds each glyph is
 * remembered per resource and checked against the resource's encoding on
 * every use, so an answer is never wrong, even for a later resource at the
 * address of a freed one: codes are only ever added to an encoding. */
#define XPS2PDF_RESOURCE_CODE_MEMO_SIZE 8192  /* a power of two */

static struct {
    const pdf_font_resource_t *pdfont;
    gs_glyph glyph;
    int code;
} resource_codes[XPS2PDF_RESOURCE_CODE_MEMO_SIZE];

/* The first code of pdfont's encoding that holds glyph, or -1. */
static int resource_code_of_glyph(const pdf_font_resource_t *pdfont, gs_glyph glyph)
{
    const pdf_encoding_element_t *encoding = pdfont->u.simple.Encoding;
    size_t hash = ((size_t)pdfont >> 4) * 2654435761u + (size_t)(glyph ^ (glyph >> 32)) * 40503u;
    size_t slot = (hash ^ (hash >> 13)) & (XPS2PDF_RESOURCE_CODE_MEMO_SIZE - 1);
    int code;

    if (resource_codes[slot].pdfont == pdfont && resource_codes[slot].glyph == glyph &&
        encoding[resource_codes[slot].code].glyph == glyph)
        return resource_codes[slot].code;
    for (code = 0; code < 256; code++) {
        if (encoding[code].glyph == glyph) {
            resource_codes[slot].pdfont = pdfont;
            resource_codes[slot].glyph = glyph;
            resource_codes[slot].code = code;
            return code;
        }
    }
    return -1;
}

int xps2pdf_encode_known_glyphs(const pdf_font_resource_t *pdfont, pdf_char_glyph_pairs_t *cgp,
                                const gs_string *pstr, const gs_glyph *gdata)
{
    uint i;

    if (pdfont == NULL || pdfont->FontType != ft_TrueType || pdfont->u.simple.Encoding == NULL)
        return 0;
    for (i = 0; i < pstr->size; i++) {
        int code = resource_code_of_glyph(pdfont, gdata[i]);

        if (code < 0)
            return 0;
        pstr->data[i] = (byte)code;
    }
    /* As the writer's search leaves them when every glyph has its code. */
    cgp->num_all_chars = 0;
    cgp->num_unused_chars = 0;
    return 1;
}
