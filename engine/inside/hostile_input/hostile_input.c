/* Limits and checks that keep a damaged or hostile document from crashing
 * the engine, running it forever or making it take memory that the document
 * does not hold. What they refuse fails the document with a reason (see
 * entry/entry.h); the interpreter goes on with harmless values, so the
 * pages that can be written still are. */
#include "hostile_input.h"
#include "hostile_input/plain_decimals.h"
#include "entry/entry.h"

#include <ctype.h>
#include <float.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "gscoord.h"
#include "gsline.h"
#include "gsmatrix.h"
#include "gspath.h"
#include "gspenum.h"
#include "gstypes.h"
#include "gxstate.h"

/* Nesting, counted in elements of the markup and in elements being drawn. */
#define MAX_NESTING XPS2PDF_MAX_NESTING

/* Coordinates of tile geometry: a page is a few thousand units across. */
#define MAX_TILE_COORDINATE 1e7

/* An image's samples: more than a page at 1200 pixels per inch. */
#define MAX_IMAGE_PIXELS (1UL << 28)
#define MAX_IMAGE_BYTES (1UL << 30)

/* Deflate can expand its input at most 1032 times (plus a few bytes). */
#define MAX_INFLATE_RATIO 1032
#define INFLATE_SLACK 1024

/* Device coordinates that drawing clamps to (XPS2PDF_DEVICE_COORDINATE_LIMIT,
 * half a million pixels either way: 88 metres at 150 pixels per inch, far
 * off any page): the graphics library's fixed-point coordinates reach eight
 * million pixels, but its curve flattening adds and subtracts several of
 * them, which overflowed near that edge. */
#define DEVICE_COORDINATE_LIMIT XPS2PDF_DEVICE_COORDINATE_LIMIT

/* Glyph outlines are built in the same coordinates without that clamp: an
 * em of at most a quarter of the limit keeps an outline near the page
 * inside it. */
#define MAX_OUTLINE_EM_PIXELS (DEVICE_COORDINATE_LIMIT / 4)

/* The most periods of its dash pattern a stroke is cut into: a line
 * dashed every device pixel across a page at 1200 pixels per inch has ten
 * thousand. */
#define MAX_DASH_PERIODS 100000

/* The font parts of the input being read that could not be used (up to
 * this many): every run of glyphs read and tried the part again. */
#define MAX_UNUSABLE_FONTS 64

static int drawing_depth;
/* The image pixels the input being read has decoded. */
static long long decoded_pixels;
static char *unusable_fonts[MAX_UNUSABLE_FONTS];
static int unusable_font_count;

void xps2pdf_reset_limits(void)
{
    drawing_depth = 0;
    xps2pdf_input_starts();
}

void xps2pdf_input_starts(void)
{
    xps2pdf_forget_unusable_fonts();
    decoded_pixels = 0;
}

void xps2pdf_forget_unusable_fonts(void)
{
    while (unusable_font_count > 0)
        free(unusable_fonts[--unusable_font_count]);
}

static void fail_nesting(void)
{
    char reason[96];
    snprintf(reason, sizeof reason, "Elements nested deeper than %d levels", MAX_NESTING);
    docfault_fail(reason);
}

int xps2pdf_markup_too_deep(int depth)
{
    if (depth <= MAX_NESTING)
        return 0;
    fail_nesting();
    return 1;
}

int xps2pdf_enter_element(void)
{
    if (drawing_depth >= MAX_NESTING) {
        fail_nesting();
        xps2pdf_abandon_page();
        return 0;
    }
    ++drawing_depth;
    return 1;
}

void xps2pdf_leave_element(void)
{
    if (drawing_depth > 0)
        --drawing_depth;
}

static const char number_unusable[] = "Number that is not finite, or too large, in the document";

/* The interpreter keeps its numbers as floats. */
static int number_usable(double value)
{
    return !isnan(value) && fabs(value) <= FLT_MAX;
}

double xps2pdf_read_number(const char *text, char **end)
{
    char *stop;
    double value;
    const char *plain_end;

    if (xps2pdf_read_plain_decimal(text, &value, &plain_end))
        stop = (char *)plain_end;
    else
        value = strtod(text, &stop);

    if (end != NULL)
        *end = stop;
    if (!number_usable(value)) {
        docfault_fail(number_unusable);
        return 0;
    }
    return value;
}

/* Whether the attribute name of an element named element holds numbers
 * that mean something only together (a point, a rectangle, a transform) or
 * a number with a default of its own. Geometry is not among them: its
 * numbers are read one by one (a path's Data, Figures and Points, a
 * figure's StartPoint, an arc's Point, Size and RotationAngle). */
static int holds_numbers(const char *element, const char *name)
{
    switch (name[0]) {
    case 'C':
        return strcmp(name, "Center") == 0;
    case 'E':
        return strcmp(name, "EndPoint") == 0;
    case 'F':
        return strcmp(name, "FontRenderingEmSize") == 0;
    case 'G':
        return strcmp(name, "GradientOrigin") == 0;
    case 'M':
        return strcmp(name, "Matrix") == 0;
    case 'O':
        return strcmp(name, "Opacity") == 0 || strcmp(name, "OriginX") == 0 ||
               strcmp(name, "OriginY") == 0 || strcmp(name, "Offset") == 0;
    case 'R':
        return strcmp(name, "RenderTransform") == 0 || strcmp(name, "RadiusX") == 0 ||
               strcmp(name, "RadiusY") == 0;
    case 'S':
        if (strcmp(name, "StartPoint") == 0)
            return strcmp(element, "PathFigure") != 0;
        return strncmp(name, "Stroke", 6) == 0 &&
               (strcmp(name + 6, "Thickness") == 0 || strcmp(name + 6, "MiterLimit") == 0 ||
                strcmp(name + 6, "DashOffset") == 0 || strcmp(name + 6, "DashArray") == 0);
    case 'T':
        return strcmp(name, "Transform") == 0;
    case 'V':
        return strcmp(name, "Viewbox") == 0 || strcmp(name, "Viewport") == 0;
    default:
        return 0;
    }
}

/* Whether text, numbers apart by commas or blanks, holds one that is not
 * usable. A resource reference holds no numbers. */
static int holds_unusable_number(const char *text)
{
    const char *p;

    if (strchr(text, '{') != NULL)
        return 0;
    for (p = text; *p != '\0';) {
        char *end;
        double value;

        if (*p == ',' || isspace((unsigned char)*p)) {
            p++;
            continue;
        }
        value = strtod(p, &end);
        if (end != p && !number_usable(value))
            return 1;
        while (*end != '\0' && *end != ',' && !isspace((unsigned char)*end))
            end++;
        p = end;
    }
    return 0;
}

/* The characters of plain decimals and of the lists of them. */
static const unsigned char in_plain_numbers[256] = {
    ['0'] = 1, ['1'] = 1, ['2'] = 1, ['3'] = 1, ['4'] = 1, ['5'] = 1, ['6'] = 1,
    ['7'] = 1, ['8'] = 1, ['9'] = 1, ['.'] = 1, [','] = 1, [' '] = 1, ['-'] = 1, ['+'] = 1,
};

/* Whether text, where plain decimals stop at p, could go on with a
 * number that is not finite ("NaN", "inf", "Infinity", in any case), or
 * with the exponent or the hexadecimal digits of one that is too large. */
static int could_be_unusable(const char *text, const char *p)
{
    switch (*p) {
    case 'n': case 'N':
        return (p[1] | 0x20) == 'a' && (p[2] | 0x20) == 'n';
    case 'i': case 'I':
        return (p[1] | 0x20) == 'n' && (p[2] | 0x20) == 'f';
    case 'e': case 'E':
        return p > text && ((p[-1] >= '0' && p[-1] <= '9') || p[-1] == '.');
    case 'x': case 'X':
        return p > text && p[-1] == '0';
    default:
        return 0;
    }
}

/* Attributes are looked up often, with the text drawing: only text that
 * could hold such a number is looked at closer. Text of plain decimals to
 * its end (shorter than the 39 digits of FLT_MAX), or to a character that
 * starts no unusable number, is given as it stands (its numbers are still
 * read through xps2pdf_read_number, as all others). */
static char *attribute_text_checked(const char *element, char **atts, int i)
    __attribute__((noinline));

char *xps2pdf_attribute_text(const char *element, char **atts, int i)
{
    /* The letters that the names holds_numbers knows start with (and those
     * 32 letters away): a name starting with none of them is passed at once. */
    enum { initials = 1 << ('C' & 31) | 1 << ('E' & 31) | 1 << ('F' & 31) | 1 << ('G' & 31) |
                      1 << ('M' & 31) | 1 << ('O' & 31) | 1 << ('R' & 31) | 1 << ('S' & 31) |
                      1 << ('T' & 31) | 1 << ('V' & 31) };
    const char *value = atts[i + 1];
    const char *p = value;

    if (!(initials >> (atts[i][0] & 31) & 1))
        return atts[i + 1];
    while (in_plain_numbers[(unsigned char)*p])
        p++;
    if (*p == '\0' ? p - value < 39 : !could_be_unusable(value, p))
        return atts[i + 1];
    return attribute_text_checked(element, atts, i);
}

static char *attribute_text_checked(const char *element, char **atts, int i)
{
    int j;

    if (!holds_numbers(element, atts[i]) || !holds_unusable_number(atts[i + 1]))
        return atts[i + 1];
    docfault_fail(number_unusable);
    for (j = i; atts[j + 2] != NULL; j += 2) {
        atts[j] = atts[j + 2];
        atts[j + 1] = atts[j + 3];
    }
    atts[j] = NULL;
    return NULL;
}

static int usable(double value, double limit)
{
    return isfinite(value) && fabs(value) <= limit;
}

int xps2pdf_check_tile(const gs_matrix *transform, const gs_rect *viewbox,
                       const gs_rect *viewport)
{
    const double values[] = {
        transform->xx, transform->xy, transform->yx, transform->yy, transform->tx, transform->ty,
        viewbox->p.x,  viewbox->p.y,  viewbox->q.x,  viewbox->q.y,
        viewport->p.x, viewport->p.y, viewport->q.x, viewport->q.y,
    };
    size_t i;

    for (i = 0; i < sizeof values / sizeof values[0]; ++i) {
        if (!usable(values[i], MAX_TILE_COORDINATE)) {
            docfault_fail("Tiling brush with a viewbox, viewport or transform out of range");
            return -1;
        }
    }
    return 0;
}

int xps2pdf_path_data_too_long(const char *data)
{
    char reason[160];
    size_t length = strlen(data);

    if ((long long)length <= docinfo_max_path_bytes())
        return 0;
    snprintf(reason, sizeof reason,
             "Path data of %zu bytes, more than the budget of %lld MiB for one path "
             "(--max-path-size)",
             length, docinfo_max_path_bytes() >> 20);
    docfault_fail(reason);
    return 1;
}

int xps2pdf_image_too_large(int width, int height, int comps, int bits)
{
    char reason[160];
    unsigned long pixels;
    double bytes;

    if (width <= 0 || height <= 0 || comps <= 0 || bits <= 0)
        return 0;
    pixels = (unsigned long)width * (unsigned long)height;
    bytes = (double)width * comps * bits / 8.0 * height;
    /* The limit that tripped is the one named: a damaged sample count makes
     * an image of few pixels that claims many bytes. */
    if (pixels > MAX_IMAGE_PIXELS) {
        snprintf(reason, sizeof reason, "Image of %d x %d pixels, larger than the limit of %lu pixels",
                 width, height, MAX_IMAGE_PIXELS);
        docfault_fail(reason);
        return 1;
    }
    if (bytes > (double)MAX_IMAGE_BYTES) {
        snprintf(reason, sizeof reason,
                 "Image of %d x %d pixels with %d samples of %d bits, %.0f bytes, larger than "
                 "the limit of %lu bytes",
                 width, height, comps, bits, bytes, MAX_IMAGE_BYTES);
        docfault_fail(reason);
        return 1;
    }
    return 0;
}

int xps2pdf_pixels_over_budget(int width, int height)
{
    char reason[160];
    long long pixels = width > 0 && height > 0 ? (long long)width * height : 0;

    if (decoded_pixels + pixels > docinfo_max_pixels()) {
        snprintf(reason, sizeof reason,
                 "Images of more than %lld decoded pixels in all, the budget of a document "
                 "(--max-pixels)",
                 docinfo_max_pixels());
        docfault_fail(reason);
        return 1;
    }
    decoded_pixels += pixels;
    return 0;
}

int xps2pdf_zip_entry_impossible(const char *name, long long compressed, long long size)
{
    char reason[160];
    double most = (double)compressed * MAX_INFLATE_RATIO + INFLATE_SLACK;

    if ((double)size <= most)
        return 0;
    snprintf(reason, sizeof reason,
             "Package entry %.80s claims %lld bytes, more than its %lld compressed bytes can hold",
             name, size, compressed);
    docfault_fail(reason);
    return 1;
}

void xps2pdf_zip_entry_damaged(const char *name)
{
    char reason[160];
    snprintf(reason, sizeof reason,
             "Package entry %.80s is damaged: its data does not inflate to its stated size", name);
    docfault_fail(reason);
}

void xps2pdf_zip_entry_mended(const char *name)
{
    char reason[200];
    snprintf(reason, sizeof reason,
             "Package entry %.80s: its sizes in the package's directory do not fit its data; "
             "read with the sizes of its local header", name);
    docfault_fail(reason);
}

void xps2pdf_zip_entry_repeated(const char *name, long times)
{
    char reason[200];
    snprintf(reason, sizeof reason,
             "Package entry %.80s is listed %ld times in the package's directory; read once", name,
             times);
    docfault_fail(reason);
}

void xps2pdf_zip_directory_mended(long read, long recovered)
{
    char reason[200];
    if (read < 0)
        snprintf(reason, sizeof reason,
                 "Package directory not found; %ld entries recovered from their local headers",
                 recovered);
    else
        snprintf(reason, sizeof reason,
                 "Package directory damaged: %ld entries read from it, %ld recovered from their "
                 "local headers", read, recovered);
    docfault_fail(reason);
}

long long xps2pdf_part_budget(void)
{
    return docinfo_max_part_bytes();
}

void xps2pdf_part_too_large(const char *name)
{
    char reason[200];
    snprintf(reason, sizeof reason,
             "Package entry %.80s unpacks to more than %lld MiB, the budget of a part's unpacked "
             "size (--max-part-size)",
             name, docinfo_max_part_bytes() >> 20);
    docfault_fail(reason);
}

int xps2pdf_refuse_chained_dictionary(const char *part_name)
{
    char reason[160];
    snprintf(reason, sizeof reason,
             "Resource dictionary %.100s refers to another resource dictionary", part_name);
    docfault_fail(reason);
    return 1;
}

void xps2pdf_image_unusable(const char *source)
{
    char reason[160];
    snprintf(reason, sizeof reason, "Image %.120s could not be used",
             source != NULL ? source : "without a source");
    docfault_fail(reason);
}

void xps2pdf_draw_arc(gs_gstate *pgs, const gs_matrix *unit_circle, double th0, double th1,
                      int clockwise)
{
    const double quarter = M_PI / 2;
    double from, sweep, step, k;
    int pieces, i;

    /* The sweep the interpreter asks for, in its own terms: clockwise
     * forwards from th0 to th1, otherwise backwards from th0 + 2 pi. */
    while (th1 < th0)
        th1 += 2 * M_PI;
    from = clockwise ? th0 : th0 + 2 * M_PI;
    sweep = th1 - from;
    if (!isfinite(sweep) || fabs(sweep) > 2 * M_PI + 1e-6)
        return;
    pieces = (int)ceil(fabs(sweep) / quarter - 1e-9);
    if (pieces < 1)
        return;
    step = sweep / pieces;
    /* The standard cubic approximation of a circular arc of this step. */
    k = 4.0 / 3.0 * tan(step / 4);
    for (i = 0; i < pieces; ++i) {
        double a = from + i * step, b = a + step;
        gs_point c1, c2, end;
        gs_point_transform(cos(a) - k * sin(a), sin(a) + k * cos(a), unit_circle, &c1);
        gs_point_transform(cos(b) + k * sin(b), sin(b) - k * cos(b), unit_circle, &c2);
        gs_point_transform(cos(b), sin(b), unit_circle, &end);
        gs_curveto(pgs, c1.x, c1.y, c2.x, c2.y, end.x, end.y);
    }
}

void xps2pdf_font_unusable(const char *part_name)
{
    char reason[160];
    snprintf(reason, sizeof reason, "Font %.120s could not be used", part_name);
    docfault_fail(reason);
    if (!xps2pdf_font_known_unusable(part_name) && unusable_font_count < MAX_UNUSABLE_FONTS) {
        char *copy = strdup(part_name);
        if (copy != NULL)
            unusable_fonts[unusable_font_count++] = copy;
    }
}

int xps2pdf_font_known_unusable(const char *part_name)
{
    int i;

    for (i = 0; i < unusable_font_count; i++) {
        if (strcmp(unusable_fonts[i], part_name) == 0)
            return 1;
    }
    return 0;
}

/* The longest link address the interpreter's link maker keeps whole. */
#define MAX_LINK_ADDRESS 250

static int has_scheme(const char *uri, const char *scheme)
{
    size_t n = strlen(scheme);
    size_t i;

    for (i = 0; i < n; ++i) {
        if (uri[i] == '\0' || tolower((unsigned char)uri[i]) != scheme[i])
            return 0;
    }
    return 1;
}

static char *live_address;

const char *xps2pdf_live_link(const char *uri)
{
    static const char hex[] = "0123456789ABCDEF";
    size_t length = 0, i;

    free(live_address);
    live_address = NULL;
    if (uri == NULL)
        return NULL;
    if (!has_scheme(uri, "http:") && !has_scheme(uri, "https:") && !has_scheme(uri, "mailto:")) {
        docfault_notice("Link not made live: only http, https and mailto links are");
        return NULL;
    }
    /* Bytes that would end or escape the PDF string, blanks and bytes
     * outside printable ASCII are percent-encoded, which leaves the address
     * the same. */
    live_address = malloc(3 * strlen(uri) + 1);
    if (live_address == NULL)
        return NULL;
    for (i = 0; uri[i] != '\0'; ++i) {
        unsigned char c = (unsigned char)uri[i];
        if (c <= ' ' || c >= 0x7f || c == '(' || c == ')' || c == '\\') {
            live_address[length++] = '%';
            live_address[length++] = hex[c >> 4];
            live_address[length++] = hex[c & 15];
        } else {
            live_address[length++] = (char)c;
        }
    }
    live_address[length] = '\0';
    if (length > MAX_LINK_ADDRESS) {
        docfault_notice("Link not made live: its address is too long");
        return NULL;
    }
    return live_address;
}

/* The longest colour text a note quotes. */
#define MAX_QUOTED_COLOUR 40

/* Reads count numbers separated by commas (blanks after a comma allowed) to
 * the end of text; non-zero when that is all text holds. */
static int numbers_only(const char *text, int min_count, int max_count)
{
    int count = 0;

    for (;;) {
        char *end;
        double value = strtod(text, &end);
        if (end == text || !isfinite(value))
            return 0;
        ++count;
        text = end;
        while (*text == ' ')
            ++text;
        if (*text == '\0')
            return count >= min_count && count <= max_count;
        if (*text++ != ',')
            return 0;
        while (*text == ' ')
            ++text;
    }
}

static int hex_digits_only(const char *text, size_t count)
{
    size_t i;

    for (i = 0; i < count; ++i) {
        if (!isxdigit((unsigned char)text[i]))
            return 0;
    }
    return text[count] == '\0';
}

int xps2pdf_colour_readable(const char *text, int max_components)
{
    char reason[120];
    int readable = 0;

    if (text[0] == '#') {
        size_t length = strlen(text + 1);
        readable = (length == 6 || length == 8) && hex_digits_only(text + 1, length);
    } else if (strncmp(text, "sc#", 3) == 0) {
        readable = numbers_only(text + 3, 3, 4);
    } else if (strncmp(text, "ContextColor ", 13) == 0) {
        const char *profile = text + 13;
        const char *values = strchr(profile, ' ');
        readable = values != NULL && values > profile && numbers_only(values + 1, 1, max_components);
    }
    if (!readable) {
        snprintf(reason, sizeof reason, "Colour '%.*s' could not be read: drawn as opaque black",
                 MAX_QUOTED_COLOUR, text);
        docfault_notice(reason);
    }
    return readable;
}

/* The most bands a repeated gradient is drawn in: more than a page at
 * 1200 pixels per inch has pixels across. */
#define MAX_GRADIENT_BANDS 10000

int xps2pdf_gradient_too_fine(const gs_gstate *pgs, double dx, double dy, double span)
{
    gs_matrix ctm;
    gs_point device;
    double length = sqrt(dx * dx + dy * dy);

    gs_currentmatrix(pgs, &ctm);
    gs_distance_transform(dx, dy, &ctm, &device);
    if (isfinite(length) && length > 0 && isfinite(span) && span / length <= MAX_GRADIENT_BANDS &&
        hypot(device.x, device.y) >= 1)
        return 0;
    docfault_notice("Gradient repeated finer than a device pixel: drawn as its average colour");
    return 1;
}

void xps2pdf_limit_cluster(const char *indices, int text_left, int *code_count, int *glyph_count)
{
    int entries = 1;
    const char *at;

    if (*code_count > 1 && *code_count > text_left) {
        *code_count = text_left > 1 ? text_left : 1;
        docfault_notice("Glyph cluster longer than its text or its indices shortened");
    }
    if (*glyph_count <= 1)
        return;
    for (at = indices; at != NULL && *at != '\0' && entries < *glyph_count; at++) {
        if (*at == ';')
            entries++;
    }
    if (*glyph_count > entries) {
        *glyph_count = entries;
        docfault_notice("Glyph cluster longer than its text or its indices shortened");
    }
}

static double clamped(double value)
{
    if (!(value == value))
        return 0;
    return value > DEVICE_COORDINATE_LIMIT ? DEVICE_COORDINATE_LIMIT
         : value < -DEVICE_COORDINATE_LIMIT ? -DEVICE_COORDINATE_LIMIT
                                            : value;
}

void xps2pdf_clamp_device_point(double *x, double *y)
{
    *x = clamped(*x);
    *y = clamped(*y);
}

/* How many device units a user unit is at most, in any direction. */
static double device_scale(const gs_gstate *pgs)
{
    gs_matrix ctm;

    gs_currentmatrix(pgs, &ctm);
    return fmax(hypot(ctm.xx, ctm.xy), hypot(ctm.yx, ctm.yy));
}

int xps2pdf_glyph_outlines_too_large(const gs_gstate *pgs, double em_size)
{
    double em = fabs(em_size) * device_scale(pgs);

    if (isfinite(em) && em <= MAX_OUTLINE_EM_PIXELS)
        return 0;
    docfault_notice("Glyphs too large to draw as outlines left out");
    return 1;
}

/* The length of the current path in user space, counted no further than
 * limit: curves by their control polygons, which are never shorter. A
 * negative value when the path cannot be read. */
static double path_length(gs_gstate *pgs, double limit)
{
    gs_memory_t *memory = gs_gstate_memory(pgs);
    gs_path_enum *segments = gs_path_enum_alloc(memory, "path_length");
    gs_point points[3], start = { 0, 0 }, at = { 0, 0 };
    double length = 0;
    int kind, i;

    if (segments == NULL)
        return -1;
    if (gs_path_enum_copy_init(memory, segments, pgs, false) < 0) {
        gs_free_object(memory, segments, "path_length");
        return -1;
    }
    while (length <= limit && (kind = gs_path_enum_next(segments, points)) > 0) {
        switch (kind) {
        case gs_pe_moveto:
            start = at = points[0];
            break;
        case gs_pe_lineto:
        case gs_pe_gapto:
        case gs_pe_curveto:
            for (i = 0; i < (kind == gs_pe_curveto ? 3 : 1); i++) {
                length += hypot(points[i].x - at.x, points[i].y - at.y);
                at = points[i];
            }
            break;
        case gs_pe_closepath:
            length += hypot(start.x - at.x, start.y - at.y);
            at = start;
            break;
        }
    }
    gs_path_enum_cleanup(segments);
    gs_free_object(memory, segments, "path_length");
    return isfinite(length) ? length : limit + 1;
}

/* A stroke cut into more dash periods than any page shows is drawn solid. */
static void limit_dashes(gs_gstate *pgs)
{
    unsigned count = gs_currentdash_length(pgs), i;
    const float *pattern = gs_currentdash_pattern(pgs);
    double period = 0;

    for (i = 0; i < count; i++)
        period += fabs(pattern[i]);
    if (count == 0 || !(period > 0) || path_length(pgs, period * MAX_DASH_PERIODS) <= period * MAX_DASH_PERIODS)
        return;
    gs_setdash(pgs, NULL, 0, 0.0);
    docfault_notice("Dashed line of more than 100000 dashes drawn solid");
}

/* A stroke wider than its outline can be built is made as wide as it can:
 * far wider than any page either way. */
static void limit_line_width(gs_gstate *pgs)
{
    double scale = device_scale(pgs), width = gs_currentlinewidth(pgs);

    if (!(scale > 0) || fabs(width) * scale <= MAX_OUTLINE_EM_PIXELS)
        return;
    gs_setlinewidth(pgs, MAX_OUTLINE_EM_PIXELS / scale);
    docfault_notice("Line wider than the drawing area drawn at its width");
}

void xps2pdf_limit_stroke(gs_gstate *pgs)
{
    limit_dashes(pgs);
    limit_line_width(pgs);
}

static uint32_t font_u32(const unsigned char *p)
{
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

int xps2pdf_font_tables_inside(const unsigned char *data, int length, int subfont)
{
    uint64_t size = length > 0 ? (uint64_t)length : 0;
    uint64_t directory = 0;
    uint64_t tables, i;

    if (size < 12)
        return 0;
    if (memcmp(data, "ttcf", 4) == 0) {
        uint64_t fonts = font_u32(data + 8);
        if (subfont < 0 || (uint64_t)subfont >= fonts || 12 + 4 * fonts > size)
            return 0;
        directory = font_u32(data + 12 + 4 * (uint64_t)subfont);
    }
    if (directory + 12 > size)
        return 0;
    tables = (uint64_t)data[directory + 4] << 8 | data[directory + 5];
    if (directory + 12 + 16 * tables > size)
        return 0;
    for (i = 0; i < tables; ++i) {
        const unsigned char *entry = data + directory + 12 + 16 * i;
        uint64_t offset = font_u32(entry + 8);
        if (offset + font_u32(entry + 12) > size)
            return 0;
        /* A font of no glyphs has none to draw, and the writer refuses
         * what it is given of one. */
        if (memcmp(entry, "maxp", 4) == 0 && offset + 6 <= size && data[offset + 4] == 0 &&
            data[offset + 5] == 0)
            return 0;
    }
    return 1;
}

char *xps2pdf_skip_unread_indices(char *text)
{
    char *next = strchr(text, ';');

    docfault_notice("Glyph indices that could not be read were passed over");
    return next != NULL ? next : text + strlen(text);
}
