/* Memos for the lookups that text costs most.
 *
 * The XPS interpreter looks each character of a text up in its font's
 * character map, walking the map's segments one by one, and finds the font's
 * tables (metrics, outlines) by name for every glyph it measures. The PDF
 * writer, for
 * each glyph it shows, looks for a character code that maps to the glyph by
 * trying the codes 0 to 254 in turn, and finds a glyph that no code reaches
 * by its name among the standard encodings' names. These answers depend on
 * the font alone,
 * so they are remembered per font; a font's answers are dropped when the
 * interpreter frees it, so a later font at the same address never sees them.
 */
#include "text.h"

#include "gx.h"
#include "gxfont.h"
#include "gscencs.h"
#include "string_.h"

/* ---------------- Characters to glyphs ---------------- */

#define XPS2PDF_GLYPH_MEMO_SIZE 4096  /* a power of two */

static struct {
    const struct xps_font_s *font;
    int code;
    int glyph;
} glyph_memo[XPS2PDF_GLYPH_MEMO_SIZE];

/* The slot of a font's answer for key in a memo of size entries (a power
 * of two). */
static size_t memo_slot(const void *font, uint32_t key, size_t size)
{
    size_t hash = ((size_t)font >> 4) * 2654435761u + (size_t)key * 40503u;
    return (hash ^ (hash >> 13)) & (size - 1);
}

int xps2pdf_cached_glyph(struct xps_font_s *font, int code,
                         int (*lookup)(struct xps_font_s *font, int code))
{
    size_t i = memo_slot(font, (uint32_t)code, XPS2PDF_GLYPH_MEMO_SIZE);

    if (glyph_memo[i].font == font && glyph_memo[i].code == code)
        return glyph_memo[i].glyph;
    glyph_memo[i].glyph = lookup(font, code);
    glyph_memo[i].font = font;
    glyph_memo[i].code = code;
    return glyph_memo[i].glyph;
}

/* ---------------- Font tables ---------------- */

/* Every font keeps the places of the tables asked for so far; measuring one
 * glyph asks for up to ten of them. */
#define XPS2PDF_TABLE_MEMO_FONTS 16
#define XPS2PDF_TABLES_PER_FONT 24

static struct {
    const struct xps_font_s *font;
    int count;
    uint32_t tags[XPS2PDF_TABLES_PER_FONT];
    int offsets[XPS2PDF_TABLES_PER_FONT];
    int lengths[XPS2PDF_TABLES_PER_FONT];
} table_memo[XPS2PDF_TABLE_MEMO_FONTS];

static int next_table_slot;

int xps2pdf_cached_sfnt_table(struct xps_font_s *font, const char *name, int *lengthp,
                              int (*find)(struct xps_font_s *font, const char *name, int *lengthp))
{
    uint32_t tag = ((uint32_t)(byte)name[0] << 24) | ((uint32_t)(byte)name[1] << 16) |
                   ((uint32_t)(byte)name[2] << 8) | (uint32_t)(byte)name[3];
    int slot, i, length = 0, offset;

    for (slot = 0; slot < XPS2PDF_TABLE_MEMO_FONTS; slot++) {
        if (table_memo[slot].font == font)
            break;
    }
    if (slot == XPS2PDF_TABLE_MEMO_FONTS) {
        slot = next_table_slot;
        next_table_slot = (next_table_slot + 1) % XPS2PDF_TABLE_MEMO_FONTS;
        table_memo[slot].font = font;
        table_memo[slot].count = 0;
    }
    for (i = 0; i < table_memo[slot].count; i++) {
        if (table_memo[slot].tags[i] == tag) {
            if (lengthp != NULL && table_memo[slot].offsets[i] >= 0)
                *lengthp = table_memo[slot].lengths[i];
            return table_memo[slot].offsets[i];
        }
    }
    offset = find(font, name, &length);
    if (table_memo[slot].count < XPS2PDF_TABLES_PER_FONT) {
        i = table_memo[slot].count++;
        table_memo[slot].tags[i] = tag;
        table_memo[slot].offsets[i] = offset;
        table_memo[slot].lengths[i] = length;
    }
    if (lengthp != NULL && offset >= 0)
        *lengthp = length;
    return offset;
}

/* ---------------- Glyphs to character codes ---------------- */

#define XPS2PDF_CODE_MEMO_FONTS 32
#define XPS2PDF_CODES 255  /* the codes the writer tries: 0 to 254 */
#define XPS2PDF_CODE_INDEX_SIZE 512  /* a power of two above XPS2PDF_CODES */

/* Every font keeps the glyph of each code and, indexed by glyph, the first
 * code that maps to it: the answer the writer's search from code 0 finds. */
static struct {
    const gs_font *font;
    gs_glyph glyphs[XPS2PDF_CODES];  /* the glyph of every code */
    short index[XPS2PDF_CODE_INDEX_SIZE];  /* a code, -1 for none */
} code_memo[XPS2PDF_CODE_MEMO_FONTS];

static int next_code_slot;

/* Glyphs travel as unsigned long through the hook's declaration. */
typedef char glyph_fits_unsigned_long[sizeof(gs_glyph) == sizeof(unsigned long) ? 1 : -1];

static size_t code_index_slot(gs_glyph glyph)
{
    uint64_t hash = (uint64_t)glyph * 0x9E3779B97F4A7C15ull;
    return (size_t)(hash >> 40) & (XPS2PDF_CODE_INDEX_SIZE - 1);
}

int xps2pdf_encode_glyph(gs_font_base *bfont, unsigned long glyph, unsigned char *code)
{
    const gs_font *font = (const gs_font *)bfont;
    int slot, c;
    size_t i;

    for (slot = 0; slot < XPS2PDF_CODE_MEMO_FONTS; slot++) {
        if (code_memo[slot].font == font)
            break;
    }
    if (slot == XPS2PDF_CODE_MEMO_FONTS) {
        slot = next_code_slot;
        next_code_slot = (next_code_slot + 1) % XPS2PDF_CODE_MEMO_FONTS;
        for (i = 0; i < XPS2PDF_CODE_INDEX_SIZE; i++)
            code_memo[slot].index[i] = -1;
        for (c = 0; c < XPS2PDF_CODES; c++) {
            gs_glyph g = bfont->procs.encode_char((gs_font *)bfont, (gs_char)c, GLYPH_SPACE_NAME);

            code_memo[slot].glyphs[c] = g;
            /* Open addressing; a glyph already indexed keeps its lower code. */
            for (i = code_index_slot(g); code_memo[slot].index[i] >= 0;
                 i = (i + 1) & (XPS2PDF_CODE_INDEX_SIZE - 1)) {
                if (code_memo[slot].glyphs[code_memo[slot].index[i]] == g)
                    break;
            }
            if (code_memo[slot].index[i] < 0)
                code_memo[slot].index[i] = (short)c;
        }
        code_memo[slot].font = font;
    }
    for (i = code_index_slot(glyph); code_memo[slot].index[i] >= 0;
         i = (i + 1) & (XPS2PDF_CODE_INDEX_SIZE - 1)) {
        c = code_memo[slot].index[i];
        if (code_memo[slot].glyphs[c] == glyph) {
            *code = (unsigned char)c;
            return 1;
        }
    }
    return 0;
}

/* ---------------- Glyph names ---------------- */

/* The interpreter finds a glyph's name by walking the font's list of names
 * up to it, and keeps a fresh copy of the name each time; the writer asks
 * for the name of every glyph of every run of text. The first answer is
 * kept: the names it points to live as long as the font. */
#define XPS2PDF_NAME_MEMO_SIZE 4096  /* a power of two */

static struct {
    const struct xps_font_s *font;
    const gs_font *gsfont;
    gs_glyph glyph;
    const byte *data;
    uint size;
} name_memo[XPS2PDF_NAME_MEMO_SIZE];

int xps2pdf_cached_glyph_name(struct gs_font_s *gsfont, unsigned long glyph,
                              struct gs_const_string_s *name,
                              int (*find)(struct gs_font_s *, unsigned long,
                                          struct gs_const_string_s *))
{
    const struct xps_font_s *font = (const struct xps_font_s *)gsfont->client_data;
    size_t i = memo_slot(gsfont, (uint32_t)glyph ^ (uint32_t)(glyph >> 32),
                         XPS2PDF_NAME_MEMO_SIZE);
    int code;

    if (font != NULL && name_memo[i].font == font && name_memo[i].gsfont == gsfont &&
        name_memo[i].glyph == glyph) {
        name->data = name_memo[i].data;
        name->size = name_memo[i].size;
        return 0;
    }
    code = find(gsfont, glyph, name);
    if (code == 0 && font != NULL) {
        name_memo[i].font = font;
        name_memo[i].gsfont = gsfont;
        name_memo[i].glyph = glyph;
        name_memo[i].data = name->data;
        name_memo[i].size = name->size;
    }
    return code;
}

/* ---------------- Glyphs by their standard names ---------------- */

/* A glyph the writer cannot reach through the font's own codes is placed by
 * its name: the writer looks the name up among the names of the standard
 * encodings, for every glyph of the run, and then the code of that name in
 * one encoding after another. Both answers are kept: a glyph's standard name
 * per font (forgotten with the font), a name's code in an encoding for good,
 * since the encodings never change. */
#define XPS2PDF_STANDARD_MEMO_SIZE 4096  /* a power of two */

static struct {
    const gs_font *font;
    gs_glyph glyph;
    gs_glyph standard;
} standard_memo[XPS2PDF_STANDARD_MEMO_SIZE];

int xps2pdf_standard_glyph(struct gs_font_s *font, unsigned long glyph, unsigned long *standard)
{
    size_t i = memo_slot(font, (uint32_t)glyph ^ (uint32_t)(glyph >> 32),
                         XPS2PDF_STANDARD_MEMO_SIZE);
    gs_const_string name;
    int code;

    if (standard_memo[i].font == font && standard_memo[i].glyph == glyph) {
        *standard = standard_memo[i].standard;
        return 0;
    }
    code = font->procs.glyph_name(font, glyph, &name);
    if (code < 0)
        return code;
    *standard = gs_c_name_glyph(name.data, name.size);
    if (font->client_data != NULL) {  /* an interpreter's font, forgotten when freed */
        standard_memo[i].font = font;
        standard_memo[i].glyph = glyph;
        standard_memo[i].standard = *standard;
    }
    return 0;
}

#define XPS2PDF_DECODE_MEMO_SIZE 2048  /* a power of two */

static struct {
    gs_glyph glyph;  /* 0: none yet */
    int encoding;
    gs_char code;
} decode_memo[XPS2PDF_DECODE_MEMO_SIZE];

unsigned long xps2pdf_cached_decode(unsigned long glyph, int encoding,
                                    unsigned long (*decode)(unsigned long glyph, int encoding))
{
    size_t i = memo_slot((const void *)(size_t)(glyph << 4), (uint32_t)encoding,
                         XPS2PDF_DECODE_MEMO_SIZE);

    if (decode_memo[i].glyph != glyph || decode_memo[i].encoding != encoding || glyph == 0) {
        decode_memo[i].code = decode(glyph, encoding);
        decode_memo[i].glyph = glyph;
        decode_memo[i].encoding = encoding;
    }
    return decode_memo[i].code;
}

/* ---------------- Glyph metrics ---------------- */

/* The advance and vertical origin of a glyph, which the interpreter reads
 * from the font's tables for every glyph it places. */
#define XPS2PDF_METRICS_MEMO_SIZE 8192  /* a power of two */

static struct {
    const struct xps_font_s *font;
    int glyph;
    float metrics[3];
} metrics_memo[XPS2PDF_METRICS_MEMO_SIZE];

int xps2pdf_recall_glyph_metrics(const struct xps_font_s *font, int glyph, float metrics[3])
{
    size_t i = memo_slot(font, (uint32_t)glyph, XPS2PDF_METRICS_MEMO_SIZE);

    if (metrics_memo[i].font != font || metrics_memo[i].glyph != glyph)
        return 0;
    memcpy(metrics, metrics_memo[i].metrics, sizeof(metrics_memo[i].metrics));
    return 1;
}

void xps2pdf_remember_glyph_metrics(const struct xps_font_s *font, int glyph,
                                    const float metrics[3])
{
    size_t i = memo_slot(font, (uint32_t)glyph, XPS2PDF_METRICS_MEMO_SIZE);

    metrics_memo[i].font = font;
    metrics_memo[i].glyph = glyph;
    memcpy(metrics_memo[i].metrics, metrics, sizeof(metrics_memo[i].metrics));
}

/* ---------------- Forgetting a font ---------------- */

void xps2pdf_forget_font(const struct xps_font_s *font, const struct gs_font_s *gsfont)
{
    size_t i;

    for (i = 0; i < XPS2PDF_GLYPH_MEMO_SIZE; i++) {
        if (glyph_memo[i].font == font)
            glyph_memo[i].font = NULL;
    }
    for (i = 0; i < XPS2PDF_TABLE_MEMO_FONTS; i++) {
        if (table_memo[i].font == font)
            table_memo[i].font = NULL;
    }
    for (i = 0; i < XPS2PDF_CODE_MEMO_FONTS; i++) {
        if (gsfont != NULL && code_memo[i].font == (const gs_font *)gsfont)
            code_memo[i].font = NULL;
    }
    for (i = 0; i < XPS2PDF_METRICS_MEMO_SIZE; i++) {
        if (metrics_memo[i].font == font)
            metrics_memo[i].font = NULL;
    }
    for (i = 0; i < XPS2PDF_NAME_MEMO_SIZE; i++) {
        if (name_memo[i].font == font)
            name_memo[i].font = NULL;
    }
    for (i = 0; i < XPS2PDF_STANDARD_MEMO_SIZE; i++) {
        if (gsfont != NULL && standard_memo[i].font == (const gs_font *)gsfont)
            standard_memo[i].font = NULL;
    }
    xps2pdf_forget_font_answers();
}

/* Every answer of every font: as an engine call starts, none of the fonts
 * the memos name exists any longer, whether or not the call that made them
 * ended the way that frees its fonts one by one. */
void xps2pdf_forget_all_fonts(void)
{
    memset(glyph_memo, 0, sizeof glyph_memo);
    memset(table_memo, 0, sizeof table_memo);
    memset(code_memo, 0, sizeof code_memo);
    memset(metrics_memo, 0, sizeof metrics_memo);
    memset(name_memo, 0, sizeof name_memo);
    memset(standard_memo, 0, sizeof standard_memo);
    next_table_slot = 0;
    next_code_slot = 0;
    xps2pdf_forget_font_answers();
}
