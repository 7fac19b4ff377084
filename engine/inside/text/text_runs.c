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
#include "gxfont.h"
#include "gxtext.h"
#include "gzstate.h"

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
    uint i;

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
