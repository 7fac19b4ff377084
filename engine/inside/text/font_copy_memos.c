/* Memos for the PDF writer's checks of the fonts it copies.
 *
 * For every run of text the writer asks whether the font it already holds
 * in the PDF (a copy of the document's font) can take the run's glyphs: it
 * compares the two fonts' hinting tables byte by byte, measures and fetches
 * every glyph of the run in both fonts and compares them, and finds each
 * glyph of the copy by a linear search of the copy's glyph names. The fonts
 * do not change while the document is written, so each answer is kept:
 *
 * - whether two fonts have the same hinting, per pair of fonts;
 * - that a glyph of a font was found the same in the copy, per glyph;
 * - where a glyph name sits in a copy's name table, per glyph;
 * - the width of a glyph of a document's font, for the extent of the text;
 * - the codes of a document's font whose glyphs the extent of a text found.
 *
 * Fonts are known by address and by the id the engine gives every font it
 * makes, so a font made later at the address of a freed one is not taken
 * for it. All answers are dropped when a document's font or a copy is
 * freed and when the PDF is closed (the next document starts its ids
 * afresh); the places of glyph names are also dropped whenever a copy's
 * name table changes. Every memo is a fixed table, so none grows with the
 * document.
 */
#include "text.h"

#include "gx.h"
#include "gxfont.h"
#include "string_.h"

#include <stdint.h>

static unsigned long font_generation = 1;  /* 0 marks an empty entry */
static unsigned long names_generation = 1;

static size_t mix(uintptr_t a, uintptr_t b, uint64_t c, size_t size)
{
    uint64_t hash = ((uint64_t)a >> 4) * 0x9E3779B97F4A7C15ull;

    hash ^= ((uint64_t)b >> 4) * 0xC2B2AE3D27D4EB4Full;
    hash ^= c * 0x165667B19E3779F9ull;
    hash ^= hash >> 29;
    return (size_t)(hash * 0x94D049BB133111EBull >> 40) & (size - 1);
}

/* ---------------- Same hinting ---------------- */

#define XPS2PDF_HINTING_MEMO_SIZE 64  /* a power of two */

static struct {
    unsigned long generation;
    const gs_font *copy, *font;
    gs_id copy_id, font_id;
    int answer;
} hinting_memo[XPS2PDF_HINTING_MEMO_SIZE];

int xps2pdf_same_hinting(struct gs_font_type42_s *copy, struct gs_font_type42_s *font,
                         int (*compare)(struct gs_font_type42_s *, struct gs_font_type42_s *))
{
    const gs_font *c = (const gs_font *)copy, *f = (const gs_font *)font;
    size_t i = mix((uintptr_t)c, (uintptr_t)f, 0, XPS2PDF_HINTING_MEMO_SIZE);
    int answer;

    if (hinting_memo[i].generation == font_generation && hinting_memo[i].copy == c &&
        hinting_memo[i].font == f && hinting_memo[i].copy_id == c->id &&
        hinting_memo[i].font_id == f->id)
        return hinting_memo[i].answer;
    answer = compare(copy, font);
    if (answer >= 0) {  /* errors are not kept */
        hinting_memo[i].generation = font_generation;
        hinting_memo[i].copy = c;
        hinting_memo[i].font = f;
        hinting_memo[i].copy_id = c->id;
        hinting_memo[i].font_id = f->id;
        hinting_memo[i].answer = answer;
    }
    return answer;
}

/* ---------------- Glyphs found the same ---------------- */

#define XPS2PDF_SAME_GLYPH_MEMO_SIZE 8192  /* a power of two */

static struct {
    unsigned long generation;
    const gs_font *copy, *font;
    gs_id font_id;
    gs_glyph glyph;
} same_glyph_memo[XPS2PDF_SAME_GLYPH_MEMO_SIZE];

int xps2pdf_same_glyph_known(const struct gs_font_s *copy, const struct gs_font_s *font,
                             unsigned long glyph)
{
    size_t i = mix((uintptr_t)copy, (uintptr_t)font, glyph, XPS2PDF_SAME_GLYPH_MEMO_SIZE);

    return same_glyph_memo[i].generation == font_generation && same_glyph_memo[i].copy == copy &&
           same_glyph_memo[i].font == font && same_glyph_memo[i].font_id == font->id &&
           same_glyph_memo[i].glyph == glyph;
}

void xps2pdf_remember_same_glyph(const struct gs_font_s *copy, const struct gs_font_s *font,
                                 unsigned long glyph)
{
    size_t i = mix((uintptr_t)copy, (uintptr_t)font, glyph, XPS2PDF_SAME_GLYPH_MEMO_SIZE);

    same_glyph_memo[i].generation = font_generation;
    same_glyph_memo[i].copy = copy;
    same_glyph_memo[i].font = font;
    same_glyph_memo[i].font_id = font->id;
    same_glyph_memo[i].glyph = glyph;
}

/* ---------------- Places of glyph names ---------------- */

#define XPS2PDF_NAME_SLOT_MEMO_SIZE 8192  /* a power of two */

static struct {
    unsigned long generation;
    const void *names;
    unsigned long glyph;
    long slot;
} name_slot_memo[XPS2PDF_NAME_SLOT_MEMO_SIZE];

int xps2pdf_recall_glyph_slot(const void *names, unsigned long glyph, long *slot)
{
    size_t i = mix((uintptr_t)names, 0, glyph, XPS2PDF_NAME_SLOT_MEMO_SIZE);

    if (name_slot_memo[i].generation != names_generation || name_slot_memo[i].names != names ||
        name_slot_memo[i].glyph != glyph)
        return 0;
    *slot = name_slot_memo[i].slot;
    return 1;
}

void xps2pdf_remember_glyph_slot(const void *names, unsigned long glyph, long slot)
{
    size_t i = mix((uintptr_t)names, 0, glyph, XPS2PDF_NAME_SLOT_MEMO_SIZE);

    name_slot_memo[i].generation = names_generation;
    name_slot_memo[i].names = names;
    name_slot_memo[i].glyph = glyph;
    name_slot_memo[i].slot = slot;
}

/* ---------------- Widths for the text's extent ---------------- */

/* The writer estimates the extent of every run of text from the width of
 * each glyph, asked of the font without a matrix; the answer depends on the
 * font and the glyph alone. Errors are not kept. */
#define XPS2PDF_GLYPH_INFO_MEMO_SIZE 8192  /* a power of two */

static struct {
    unsigned long generation;
    const gs_font *font;
    gs_id font_id;
    gs_glyph glyph;
    int members;
    int code;
    gs_glyph_info_t info;
} glyph_info_memo[XPS2PDF_GLYPH_INFO_MEMO_SIZE];

/* Only widths and the vector to the origin are kept; the other members
 * need a matrix or point into the font. */
static int keepable_members(int members)
{
    return (members & ~(GLYPH_INFO_WIDTH0 | GLYPH_INFO_WIDTH1)) == 0;
}

int xps2pdf_recall_glyph_info(const struct gs_font_s *font, unsigned long glyph, int members,
                              struct gs_glyph_info_s *info, int *code)
{
    size_t i = mix((uintptr_t)font, (uintptr_t)members, glyph, XPS2PDF_GLYPH_INFO_MEMO_SIZE);

    if (!keepable_members(members) || glyph_info_memo[i].generation != font_generation ||
        glyph_info_memo[i].font != font || glyph_info_memo[i].font_id != font->id ||
        glyph_info_memo[i].glyph != glyph || glyph_info_memo[i].members != members)
        return 0;
    *info = glyph_info_memo[i].info;
    *code = glyph_info_memo[i].code;
    return 1;
}

void xps2pdf_remember_glyph_info(const struct gs_font_s *font, unsigned long glyph, int members,
                                 const struct gs_glyph_info_s *info, int code)
{
    size_t i = mix((uintptr_t)font, (uintptr_t)members, glyph, XPS2PDF_GLYPH_INFO_MEMO_SIZE);

    if (!keepable_members(members) || code < 0)
        return;
    glyph_info_memo[i].generation = font_generation;
    glyph_info_memo[i].font = font;
    glyph_info_memo[i].font_id = font->id;
    glyph_info_memo[i].glyph = glyph;
    glyph_info_memo[i].members = members;
    glyph_info_memo[i].code = code;
    glyph_info_memo[i].info = *info;
}

/* ---------------- Codes the extent of a text found ---------------- */

/* Where the advances come with the text, the writer's estimate of a run's
 * extent looks up the glyph of each code in the document's font and
 * measures it only to fail the run where either fails: the codes for which
 * both succeeded are kept, per font and members asked for. */
#define XPS2PDF_MEASURED_CODES_MEMO_SIZE 64  /* a power of two */

static struct {
    unsigned long generation;
    const gs_font *font;
    gs_id font_id;
    int members;
    uint32_t codes[256 / 32];
} measured_codes_memo[XPS2PDF_MEASURED_CODES_MEMO_SIZE];

uint32_t *xps2pdf_measured_codes(const struct gs_font_s *font, int members)
{
    size_t i = mix((uintptr_t)font, (uintptr_t)members, 0, XPS2PDF_MEASURED_CODES_MEMO_SIZE);

    if (measured_codes_memo[i].generation != font_generation ||
        measured_codes_memo[i].font != font || measured_codes_memo[i].font_id != font->id ||
        measured_codes_memo[i].members != members) {
        measured_codes_memo[i].generation = font_generation;
        measured_codes_memo[i].font = font;
        measured_codes_memo[i].font_id = font->id;
        measured_codes_memo[i].members = members;
        memset(measured_codes_memo[i].codes, 0, sizeof(measured_codes_memo[i].codes));
    }
    return measured_codes_memo[i].codes;
}

/* ---------------- Forgetting ---------------- */

void xps2pdf_glyph_names_changed(void)
{
    ++names_generation;
}

void xps2pdf_forget_font_answers(void)
{
    ++font_generation;
    ++names_generation;
}
