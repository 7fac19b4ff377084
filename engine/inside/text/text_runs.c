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
#include "spprint.h"
#include "string_.h"
#include "gxfont.h"
#include "gxtext.h"
#include "gzstate.h"
#include "gsrect.h"

/* ---------------- Glyphs straight into the text array ---------------- */

/* Once the writer's text state is the run's (the same font resource, size,
 * spacing and rendering, an upright matrix in horizontal writing, a text
 * array open in string context), only the text position changes from glyph
 * to glyph. A glyph whose code the resource already holds, with its
 * ToUnicode entry and a measured width, is then its code appended to the
 * array, the position moved on by its width and, where XPS places the
 * next glyph elsewhere, an adjustment of the array, rounded as
 * xps2pdf_text_adjustment rounds it, the rest carried on in the position.
 * That is what the writer's pdf_append_chars and pdf_set_text_state_values
 * do, step for step in the same arithmetic, so that the file is the same;
 * but each glyph's position waits for the one before, and here little
 * else stands in that chain: no calls, no size of the adjustments' step
 * worked out again, no comparisons of state that cannot have changed, and
 * not even the divisions of the move itself (see
 * guessed_position_after_move). */
typedef struct {
    double size;       /* the font size */
    double xx, yy;     /* the text matrix's scales */
    double step;       /* of the adjustments; 0: not rounded */
    double across;     /* a glyph's move across the line: zero, signed as the writer's */
    double zero_y;     /* the move across the line of a carried remainder: zero, signed so */
    bool pdfa1;        /* PDF/A-1, which limits the adjustments */
    /* For guessed_position_after_move: 1 / xx, and a device distance
     * along the line in thousandths of the em and back. */
    double per_xx, thousandths_per_distance, distance_per_thousandth;
} text_array_scale_t;

static bool text_state_is_the_runs(const gx_device_pdf *pdev, const pdf_text_state_t *pts,
                                   const pdf_text_state_values_t *values)
{
    const gs_matrix *m = &values->matrix;

    return pts->wmode == 0 && pts->buffer.count_chars > 0 && pdev->context == PDF_IN_STRING &&
           pts->in.pdfont == values->pdfont && pts->in.size == values->size &&
           pts->in.character_spacing == values->character_spacing &&
           pts->in.render_mode == values->render_mode &&
           pts->in.word_spacing == values->word_spacing && m->xy == 0 && m->yx == 0 &&
           m->xx != 0 && m->yy != 0 && pts->in.matrix.xx == m->xx && pts->in.matrix.xy == m->xy &&
           pts->in.matrix.yx == m->yx && pts->in.matrix.yy == m->yy;
}

/* floor(value), without a call where |value| < 2^52. */
static inline double whole_below(double value)
{
    double whole;

    if (!(value > -4503599627370496.0 && value < 4503599627370496.0))
        return floor(value);
    whole = (double)(long long)value;
    return whole > value ? whole - 1 : whole;
}

static inline double magnitude(double value)
{
    return value < 0 ? -value : value;
}

/* value rounded to a whole number, halves to even, where |value| < 2^51
 * (anything else gives a wrong number). */
static inline double nearest_whole(double value)
{
    const double shift = 6755399441055744.0; /* 1.5 * 2^52 */

    return (value + shift) - shift;
}

/* A distance in text space as the writer has it: a whole number where it
 * is within 0.0005 of one. */
static inline double snapped_distance(double distance)
{
    double whole;

    if (magnitude(distance) < 0.5)
        return magnitude(distance) < 0.0005 ? 0 : distance;
    whole = whole_below(distance + 0.5);
    return magnitude(distance - whole) < 0.0005 ? whole : distance;
}

/* The largest distances taken here; the writer's own steps take the rest. */
#define XPS2PDF_LARGEST_TEXT_MOVE 1e6

/* The move of the text position from (x, y) to the target on the same
 * line, as the writer makes it in a text array: the adjustment (*amount)
 * and the new position (*x, *y). False, with nothing changed, where the
 * writer would end the array instead (it does when the move leaves the
 * line or the array cannot take adjustments). A plain run: see
 * glyphs_into_text_array_as. */
static inline __attribute__((always_inline)) bool
move_in_text_array(const text_array_scale_t *scale, bool plain, bool can_use_TJ, float target_x,
                   float target_y, float *x, float *y, double *amount)
{
    const float dx = target_x - *x, dy = target_y - *y; /* as the writer subtracts them */
    double along, thousandths, rounded, remainder;

    if (!can_use_TJ || !(magnitude(dx) < XPS2PDF_LARGEST_TEXT_MOVE) ||
        !(magnitude(dy) < XPS2PDF_LARGEST_TEXT_MOVE))
        return false;
    /* A move across the line (none where dy is zero) ends the array. */
    if (dy != 0 && snapped_distance(dy / scale->yy) != 0)
        return false;
    along = snapped_distance(dx / scale->xx);
    thousandths = along * -1000.0 / scale->size;
    *amount = plain || scale->step == 1 ? whole_below(thousandths + 0.5)
                                        : xps2pdf_round_text_adjustment(thousandths, scale->step);
    remainder = (thousandths - *amount) * -scale->size / 1000.0;
    if (!plain && scale->pdfa1 &&
        (thousandths < -MAX_USER_COORD || thousandths * scale->size >= MAX_USER_COORD ||
         thousandths >= MAX_USER_COORD))
        return false;
    /* As the writer adds it to the array: a whole number where it is
     * within a thousandth of one (which a whole step leaves as it is). */
    if (!plain && scale->step != 1) {
        rounded = whole_below(*amount + 0.5);
        if (magnitude(*amount - rounded) < 0.001)
            *amount = rounded;
    }
    if (!plain && scale->pdfa1 && *amount < -MAX_USER_COORD)
        return false;
    *x = target_x;
    *y = target_y;
    if (remainder != 0) {
        *x -= remainder * scale->xx;
        *y -= scale->zero_y;
    }
    return true;
}

/* Where move_in_text_array leaves the position along the line, guessed
 * with a few multiplications. Its divisions are most of the time a glyph
 * takes there, and each glyph's position waits for the one before; the
 * loop below goes on from the guess and checks it against the exact
 * answer, which is then no longer in the chain from glyph to glyph. The
 * exact answer is the target less the part of the move that the rounded
 * adjustment leaves over, which is the position the glyph's own width
 * reached (x) moved by the adjustment; rounded to a float, the two are
 * the same nearly always. */
static inline __attribute__((always_inline)) float
guessed_position_after_move(const text_array_scale_t *scale, bool plain, float target_x, float x)
{
    const float dx = target_x - x;
    double thousandths;

    if ((!plain && scale->step == 0) || magnitude(dx * scale->per_xx) < 0.0005)
        return target_x; /* no remainder */
    thousandths = dx * scale->thousandths_per_distance;
    if (!plain && scale->step != 1)
        return x + nearest_whole(thousandths / scale->step) * scale->step *
                       scale->distance_per_thousandth;
    return x + nearest_whole(thousandths) * scale->distance_per_thousandth;
}

static inline uint32_t float_bits(float value)
{
    uint32_t bits;

    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

/* What a code of the run's font resource gives every glyph it draws,
 * found the first time the code comes in a run: whether it goes straight
 * into the array at all (its width measured, drawn at its origin, in the
 * ToUnicode map, which only grows), whether its width in the PDF is its
 * real width, and its advance along the line in device space. */
typedef struct {
    uint32_t known[256 / 32];       /* codes whose entries below are found */
    uint32_t taken[256 / 32];       /* of those, the ones that go straight into the array */
    uint32_t same_width[256 / 32];
    double advance[256];
} run_codes_t;

static bool learn_run_code(run_codes_t *codes, const pdf_font_resource_t *pdfont,
                           const double *real_widths, const text_array_scale_t *scale, byte chr)
{
    const uint32_t bit = 1u << (chr % 32);
    double width;

    codes->known[chr / 32] |= bit;
    if (real_widths[chr] == 0 || pdfont->u.simple.v[chr].x != 0 || pdfont->u.simple.v[chr].y != 0 ||
        !gs_cmap_ToUnicode_check_pair(pdfont->cmap_ToUnicode, chr))
        return false;
    /* TrueType widths in whole units, to text space. */
    width = whole_below(pdfont->Widths[chr] + 0.5) / 1000.0;
    if (width == whole_below(real_widths[chr] + 0.5) / 1000.0)
        codes->same_width[chr / 32] |= bit;
    codes->advance[chr] = width * scale->size * scale->xx;
    codes->taken[chr / 32] |= bit;
    return true;
}

static inline __attribute__((always_inline)) bool
code_goes_into_text_array(run_codes_t *codes, const pdf_font_resource_t *pdfont,
                          const double *real_widths, const text_array_scale_t *scale, byte chr)
{
    const uint32_t bit = 1u << (chr % 32);

    if (codes->known[chr / 32] & bit)
        return (codes->taken[chr / 32] & bit) != 0;
    return learn_run_code(codes, pdfont, real_widths, scale, chr);
}

/* The glyphs of the run from first on, as far as they can go straight into
 * the text array: how many did, with *total, the enumerator and the
 * writer's text state as the writer's loop leaves them after those glyphs.
 * 0 when the next glyph needs the writer's own steps (its code not yet
 * given, its width not measured, a text state other than the run's, the
 * array full, a move the array cannot take). Everything the loop reads is
 * first taken into variables of its own, and what it changes is stored
 * back once at the end, so that nothing is read again from memory after
 * each code stored into the array. step is that of the adjustments; a
 * plain run (true where the caller knows it) has adjustments in whole
 * thousandths, a matrix without rotation or skew and no limits of PDF/A-1,
 * so that its loop tests none of them. */
static inline __attribute__((always_inline)) uint
glyphs_into_text_array_as(pdf_text_enum_t *pte, gx_device_pdf *pdev, pdf_text_process_state_t *ppts,
                          const gs_point *start, const gs_const_string *pstr, const gs_glyph *gdata,
                          uint first, const double *real_widths, gs_point *total, double step,
                          bool plain)
{
    pdf_text_state_t *const pts = pdev->text->text_state;
    pdf_text_state_values_t *const values = &ppts->values;
    const pdf_font_resource_t *pdfont = values->pdfont;
    const gs_matrix *ctm = &ctm_only(pte->pgs);
    pdf_text_buffer_t *const buffer = &pts->buffer;
    const gs_matrix *m = &values->matrix;
    text_array_scale_t scale;
    run_codes_t codes;
    float x = pts->in.matrix.tx, y = pts->in.matrix.ty, placed_x = 0, placed_y = 0;
    bool can_use_TJ = pts->can_use_TJ, placed = false;
    uint i;

    /* XPS gives the advances in two arrays, one for each direction. */
    const float *const x_widths = pte->text.x_widths, *const y_widths = pte->text.y_widths;
    const uint widths_size = pte->text.widths_size;
    uint xy_index = pte->xy_index;

    if (!text_state_is_the_runs(pdev, pts, values) || pdfont->cmap_ToUnicode == NULL ||
        x_widths == NULL || y_widths == NULL || x_widths == y_widths)
        return 0;
    {
        const pdf_encoding_element_t *const encoding = pdfont->u.simple.Encoding;
        const byte *const data = pstr->data;
        const uint size = pstr->size;
        byte *const chars = buffer->chars;
        pdf_text_move_t *const moves = buffer->moves;
        int count_chars = buffer->count_chars, count_moves = buffer->count_moves;
        const double ctm_xx = ctm->xx, ctm_xy = ctm->xy, ctm_yx = ctm->yx, ctm_yy = ctm->yy;
        const double start_x = start->x, start_y = start->y;
        double total_x = total->x, total_y = total->y;
        double out_x = pts->out_pos.x, out_y = pts->out_pos.y;

        scale.size = pts->in.size;
        scale.xx = m->xx;
        scale.yy = m->yy;
        scale.step = step;
        scale.across = 0.0 * scale.size * scale.yy;
        scale.zero_y = 0.0 * scale.yy;
        scale.pdfa1 = pdev->PDFA == 1;
        scale.per_xx = 1 / scale.xx;
        scale.thousandths_per_distance = -1000.0 / (scale.size * scale.xx);
        scale.distance_per_thousandth = -scale.size * scale.xx / 1000.0;
        memset(codes.known, 0, sizeof(codes.known));
        memset(codes.taken, 0, sizeof(codes.taken));
        memset(codes.same_width, 0, sizeof(codes.same_width));
        for (i = first; i < size; i++) {
            const byte chr = data[i];
            double did_x, dpt_x, dpt_y, wanted_x, wanted_y, moved_x, moved_y;
            float next_x, next_y;
            bool glyph_can_use_TJ;

            if (count_chars >= MAX_TEXT_BUFFER_CHARS || count_moves >= MAX_TEXT_BUFFER_MOVES ||
                xy_index >= widths_size || encoding[chr].glyph != gdata[i] ||
                !code_goes_into_text_array(&codes, pdfont, real_widths, &scale, chr))
                break;
            glyph_can_use_TJ = can_use_TJ && (codes.same_width[chr / 32] & (1u << (chr % 32))) != 0;
            did_x = codes.advance[chr];
            next_x = x + did_x;
            next_y = y + scale.across;
            /* The glyph's advance as XPS gives it, to device space (what
             * gs_text_replaced_width and gs_distance_transform give). */
            dpt_x = x_widths[xy_index];
            dpt_y = y_widths[xy_index];
            wanted_x = dpt_x * ctm_xx;
            wanted_y = dpt_y * ctm_yy;
            if (!plain && ctm_yx != 0)
                wanted_x += dpt_y * ctm_yx;
            if (!plain && ctm_xy != 0)
                wanted_y += dpt_x * ctm_xy;
            moved_x = total_x + wanted_x;
            moved_y = total_y + wanted_y;
            if (wanted_x != did_x || wanted_y != scale.across) {
                const float target_x = start_x + moved_x, target_y = start_y + moved_y;

                if (target_x != next_x || target_y != next_y) {
                    const float guess_x =
                        guessed_position_after_move(&scale, plain, target_x, next_x);
                    float exact_x = next_x;
                    double amount;

                    if (!move_in_text_array(&scale, plain, glyph_can_use_TJ, target_x, target_y,
                                            &exact_x, &next_y, &amount))
                        break;
                    if (amount != 0) {
                        moves[count_moves].index = count_chars + 1;
                        moves[count_moves].amount = amount;
                        count_moves++;
                    }
                    if (float_bits(exact_x) == float_bits(guess_x))
                        next_x = guess_x;
                    else {
                        /* A branch of its own, taken on the exact answer. */
                        next_x = exact_x;
                        __asm__ volatile("" : "+m"(next_x));
                    }
                }
                placed = true;
                placed_x = target_x;
                placed_y = target_y;
            }
            chars[count_chars++] = chr;
            x = next_x;
            y = next_y;
            can_use_TJ = glyph_can_use_TJ;
            out_x += did_x;
            out_y += scale.across;
            total_x = moved_x;
            total_y = moved_y;
            xy_index++;
        }
        if (i == first)
            return 0;
        buffer->count_chars = count_chars;
        buffer->count_moves = count_moves;
        pts->out_pos.x = out_x;
        pts->out_pos.y = out_y;
        total->x = total_x;
        total->y = total_y;
    }
    if (placed) {
        values->matrix.tx = placed_x;
        values->matrix.ty = placed_y;
    }
    pte->xy_index = xy_index;
    pts->in.matrix.tx = x;
    pts->in.matrix.ty = y;
    pts->can_use_TJ = can_use_TJ;
    pte->index = i;
    pdev->charproc_just_accumulated = false;
    return i - first;
}

static uint glyphs_into_text_array(pdf_text_enum_t *pte, gx_device_pdf *pdev,
                                   pdf_text_process_state_t *ppts, const gs_point *start,
                                   const gs_const_string *pstr, const gs_glyph *gdata, uint first,
                                   const double *real_widths, gs_point *total)
{
    const pdf_text_state_t *pts = pdev->text->text_state;
    const gs_matrix *ctm = &ctm_only(pte->pgs), *m = &ppts->values.matrix;
    const double step =
        xps2pdf_text_adjustment_step(pts->in.size * sqrt(m->xx * m->xx + m->xy * m->xy));

    if (step == 1 && ctm->yx == 0 && ctm->xy == 0 && pdev->PDFA != 1)
        return glyphs_into_text_array_as(pte, pdev, ppts, start, pstr, gdata, first, real_widths,
                                         total, step, true);
    return glyphs_into_text_array_as(pte, pdev, ppts, start, pstr, gdata, first, real_widths, total,
                                     step, false);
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

/* ---------------- The extent of a run ---------------- */

/* The writer's loop of process_text_estimate_bbox, for runs whose advances
 * come with the text: each glyph's extent is the font's box moved to the
 * glyph's origin and stretched to its advance, and the glyph's code and
 * measure are asked of the font only to fail the run where either fails,
 * which a code found before does not (xps2pdf_measured_codes). The same
 * arithmetic as the writer's, with its two helpers for the advance written
 * out. */
int xps2pdf_estimate_text_extent(pdf_text_enum_t *pte, gs_font_base *font,
                                 const gs_const_string *pstr, int members, unsigned int xy_index,
                                 const gs_point *corners, gs_rect *text_bbox, gs_point *pdpt)
{
    const gs_matrix *ctm = &ctm_only(pte->pgs);
    const gs_text_params_t *text = &pte->text;
    uint32_t *const measured = xps2pdf_measured_codes((gs_font *)font, members);
    const double box_p_x = min(min(corners[0].x, corners[1].x), min(corners[2].x, corners[3].x));
    const double box_p_y = min(min(corners[0].y, corners[1].y), min(corners[2].y, corners[3].y));
    const double box_q_x = max(max(corners[0].x, corners[1].x), max(corners[2].x, corners[3].x));
    const double box_q_y = max(max(corners[0].y, corners[1].y), max(corners[2].y, corners[3].y));
    gs_point total = {0, 0};
    uint i;

    for (i = 0; i < pstr->size; ++i) {
        const byte c = pstr->data[i];
        const uint32_t bit = 1u << (c % 32);
        gs_rect bbox;
        gs_point wanted, tpt;

        if (!(measured[c / 32] & bit)) {
            gs_glyph glyph = font->procs.encode_char((gs_font *)font, c, GLYPH_SPACE_NAME);
            gs_glyph_info_t info;
            int code;

            if (glyph == GS_NO_GLYPH)
                return_error(gs_error_invalidfont);
            if (!xps2pdf_recall_glyph_info((gs_font *)font, glyph, members, &info, &code)) {
                memset(&info, 0x00, sizeof(gs_glyph_info_t));
                code = font->procs.glyph_info((gs_font *)font, glyph, NULL, members, &info);
                xps2pdf_remember_glyph_info((gs_font *)font, glyph, members, &info, code);
            }
            if (code < 0)
                return code;
            measured[c / 32] |= bit;
        }
        /* gs_text_replaced_width */
        if (text->x_widths == text->y_widths) {
            if (text->x_widths) {
                if (2 * xy_index + 1 >= text->widths_size)
                    return_error(gs_error_rangecheck);
                tpt.x = text->x_widths[2 * xy_index];
                tpt.y = text->x_widths[2 * xy_index + 1];
            } else
                tpt.x = tpt.y = 0;
        } else {
            if (xy_index >= text->widths_size)
                return_error(gs_error_rangecheck);
            tpt.x = (text->x_widths ? text->x_widths[xy_index] : 0.0);
            tpt.y = (text->y_widths ? text->y_widths[xy_index] : 0.0);
        }
        xy_index++;
        /* gs_distance_transform */
        wanted.x = tpt.x * ctm->xx;
        wanted.y = tpt.y * ctm->yy;
        if (ctm->yx != 0.0)
            wanted.x += tpt.y * ctm->yx;
        if (ctm->xy != 0.0)
            wanted.y += tpt.x * ctm->xy;

        bbox.p.x = box_p_x + total.x;
        bbox.p.y = box_p_y + total.y;
        bbox.q.x = box_p_x + max(box_q_x - box_p_x, wanted.x) + total.x;
        bbox.q.y = box_p_y + max(box_q_y - box_p_y, wanted.y) + total.y;

        total.x += wanted.x;
        total.y += wanted.y;

        if (i == 0)
            *text_bbox = bbox;
        else
            rect_merge(*text_bbox, bbox);
    }
    *pdpt = total;
    return 0;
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

/* ---------------- A text array written in one go ---------------- */

/* The writer prints a text array piece by piece: each string character
 * by character through the stream, each adjustment through its number
 * printer. The same text is gathered here in a piece of memory and
 * handed to the stream a piece at a time. */
typedef struct {
    stream *s;
    size_t used;
    char text[1024];
} text_array_output_t;

static void flush_text_array_output(text_array_output_t *out)
{
    if (out->used > 0)
        stream_write(out->s, out->text, (uint)out->used);
    out->used = 0;
}

/* Room for n more bytes (at most the size of the piece of memory),
 * flushing first where they would not fit. */
static char *text_array_room(text_array_output_t *out, size_t n)
{
    if (out->used + n > sizeof(out->text))
        flush_text_array_output(out);
    return out->text + out->used;
}

static void put_text_array_bytes(text_array_output_t *out, const char *bytes, size_t n)
{
    memcpy(text_array_room(out, n), bytes, n);
    out->used += n;
}

/* A string of codes as the writer's binary strings have it: the codes as
 * they are, a backslash before parentheses and backslashes, \r and \n for
 * the two line ends. Written in pieces of codes that fit the memory at two
 * bytes each, the parentheses included. */
static void put_text_array_string(text_array_output_t *out, const byte *codes, int n)
{
    const int most = (int)(sizeof(out->text) / 2) - 1;
    int i = 0;

    do {
        const int end = n - i <= most ? n : i + most;
        char *const from = text_array_room(out, 2 * (size_t)(end - i) + 2);
        char *at = from;

        if (i == 0)
            *at++ = '(';
        for (; i < end; i++) {
            const byte code = codes[i];

            if (code == '\r' || code == '\n') {
                *at++ = '\\';
                *at++ = code == '\r' ? 'r' : 'n';
            } else {
                if (code == '(' || code == ')' || code == '\\')
                    *at++ = '\\';
                *at++ = (char)code;
            }
        }
        if (i == n)
            *at++ = ')';
        out->used += (size_t)(at - from);
    } while (i < n);
}

/* The same for a string of one code that needs no backslash, the string
 * drivers' text gives most often (one code between two adjustments),
 * without the loop. */
static inline void put_text_array_codes(text_array_output_t *out, const byte *codes, int n)
{
    if (n == 1 && codes[0] != '(' && codes[0] != ')' && codes[0] != '\\' && codes[0] != '\r' &&
        codes[0] != '\n') {
        char *const at = text_array_room(out, 3);

        at[0] = '(';
        at[1] = (char)codes[0];
        at[2] = ')';
        out->used += 3;
    } else
        put_text_array_string(out, codes, n);
}

/* The numbers 0 to 99 in two digits each. */
static const char two_digits[] =
    "00010203040506070809101112131415161718192021222324"
    "25262728293031323334353637383940414243444546474849"
    "50515253545556575859606162636465666768697071727374"
    "75767778798081828384858687888990919293949596979899";

/* An adjustment as the writer prints it: a whole number of fewer than
 * five digits by its digits, any other through the writer's number
 * printer. */
static void put_text_array_number(text_array_output_t *out, double amount)
{
    char *const from = text_array_room(out, 64);
    char *at = from;

    if (amount == floor(amount) && fabs(amount) < 10000 && !(amount == 0 && signbit(amount))) {
        const int whole = (int)amount;
        const unsigned int size = whole < 0 ? (unsigned int)-whole : (unsigned int)whole;

        if (whole < 0)
            *at++ = '-';
        if (size >= 100) {
            const unsigned int high = size / 100, low = size % 100;

            if (high >= 10) {
                memcpy(at, two_digits + 2 * high, 2);
                at += 2;
            } else
                *at++ = (char)('0' + high);
            memcpy(at, two_digits + 2 * low, 2);
            at += 2;
        } else if (size >= 10) {
            memcpy(at, two_digits + 2 * size, 2);
            at += 2;
        } else
            *at++ = (char)('0' + size);
    } else {
        xps2pdf_format_number(at, 64, amount);
        at += strlen(at);
    }
    out->used += (size_t)(at - from);
}

int xps2pdf_write_text_array(gx_device_pdf *pdev)
{
    const pdf_text_state_t *pts = pdev->text->text_state;
    const pdf_text_buffer_t *buffer = &pts->buffer;
    text_array_output_t out;
    int i, at = 0;

    if (!pdev->binary_ok)
        return 0;
    out.s = pdev->strm;
    out.used = 0;
    if (pts->use_leading)
        put_text_array_bytes(&out, "T*", 2);
    put_text_array_bytes(&out, "[", 1);
    for (i = 0; i < buffer->count_moves; i++) {
        const int next = buffer->moves[i].index;

        put_text_array_codes(&out, buffer->chars + at, next - at);
        put_text_array_number(&out, buffer->moves[i].amount);
        at = next;
    }
    if (buffer->count_chars > at)
        put_text_array_codes(&out, buffer->chars + at, buffer->count_chars - at);
    put_text_array_bytes(&out, "]TJ\n", 4);
    flush_text_array_output(&out);
    return 1;
}
