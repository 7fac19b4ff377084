/* Numbers written into the PDF.
 *
 * The PDF writer prints every coordinate and text position with "%g"
 * through the engine's own formatter, and asks that formatter for the
 * locale's decimal point before each number. The decimal point is found
 * once here, and numbers from 0.001 to 100000, which nearly all coordinates
 * and text positions are, are printed directly with the formatter's six
 * significant digits. Everything else goes the formatter's way, with the
 * same fall-back for numbers that "%g" would print with an exponent. A page
 * prints the same few hundred numbers over and over (the columns and rows
 * of a table, sizes, colours): the text of each number printed lately is
 * kept, by the number's bits, and given again.
 *
 * The adjustments of a text array (thousandths of the em) are written as
 * whole numbers where that moves no glyph visibly (xps2pdf_text_adjustment).
 */
#include "text.h"

#include "math_.h"
#include "string_.h"
#include "gssprintf.h"

#include <stdint.h>

static char decimal_point(void)
{
    static char dot;

    if (dot == 0) {
        char probe[32];

        gs_snprintf(probe, sizeof(probe), "%f", 1.5);
        dot = probe[1]; /* the locale's */
    }
    return dot;
}

/* Whether magnitude, below 100000, is a whole number of 2^-20ths: its
 * product with a power of ten up to 10^8 that stays below 10^6 is then
 * exact, and so are the formatter's own steps through its digits. */
static int few_binary_places(double magnitude)
{
    double units = magnitude * 1048576.0;

    return units == (double)(int64_t)units;
}

/* Writes value, 0.001 <= |value| < 100000, with six significant digits the
 * way the formatter's "%g" does: the digits rounded half up, trailing zeros
 * and a trailing point dropped. The value is scaled to a six-digit number by
 * an exact power of ten (one rounding); a number that lies within a
 * millionth of a unit of halfway between two results is left to the
 * formatter, whose own rounding could go the other way, unless it is
 * exactly halfway, as numbers of few binary places are (198.0625): the
 * formatter rounds those up, exactly. A number that rounds up to the next
 * power of ten gets one digit more before the point. Returns 0 when the
 * number is left to the formatter. */
static int print_six_digits(char *out, double value)
{
    static const double powers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    static const double thresholds[] = {1e-3, 1e-2, 1e-1, 1e0, 1e1, 1e2, 1e3, 1e4};
    double magnitude = fabs(value), scaled, whole, fraction;
    long number;
    int exponent = 4, digits = 6, point, i, j = 0;
    char text[8];

    while (exponent > -3 && magnitude < thresholds[exponent + 3])
        exponent--;  /* 10^exponent <= magnitude */
    scaled = magnitude * powers[5 - exponent];
    if (scaled < 99999.5 || scaled >= 1e6)
        return 0;
    whole = floor(scaled);
    fraction = scaled - whole;
    if (fabs(fraction - 0.5) < 1e-6 && !(fraction == 0.5 && few_binary_places(magnitude)))
        return 0;
    number = (long)whole + (fraction >= 0.5);
    if (number == 1000000) {
        number = 100000;
        exponent++;
    }
    if (number < 100000 || number > 999999)
        return 0;
    for (i = 5; i >= 0; i--) {
        text[i] = (char)('0' + number % 10);
        number /= 10;
    }
    while (digits > 1 && text[digits - 1] == '0')
        digits--;
    point = exponent + 1;  /* digits before the point */
    if (value < 0)
        out[j++] = '-';
    if (point <= 0) {
        out[j++] = '0';
        out[j++] = '.';
        for (i = point; i < 0; i++)
            out[j++] = '0';
        for (i = 0; i < digits; i++)
            out[j++] = text[i];
    } else {
        for (i = 0; i < digits || i < point; i++) {
            if (i == point)
                out[j++] = '.';
            out[j++] = i < digits ? text[i] : '0';
        }
    }
    out[j] = 0;
    return 1;
}

/* Writes value when it is a whole number, 0 < |value| < 100000, as "%g"
 * does: its digits alone (text adjustments are such numbers). Returns 0 for
 * any other value. */
static int print_whole_number(char *out, double value)
{
    char digits[8];
    long number;
    int count = 0, j = 0;

    if (value == 0 || fabs(value) >= 1e5 || value != floor(value))
        return 0;
    number = (long)fabs(value);
    while (number > 0) {
        digits[count++] = (char)('0' + number % 10);
        number /= 10;
    }
    if (value < 0)
        out[j++] = '-';
    while (count > 0)
        out[j++] = digits[--count];
    out[j] = 0;
    return 1;
}

static void print_number(char *out, unsigned long size, double value)
{
    char dot = decimal_point();

    if (size >= 32) {
        if (value == 0 && !signbit(value)) {
            out[0] = '0';
            out[1] = 0;
            return;
        }
        if (print_whole_number(out, value))
            return;
        if (fabs(value) >= 0.001 && fabs(value) < 1e5 && print_six_digits(out, value))
            return;
    }
    gs_snprintf(out, (int)size, "%g", value);
    if (strchr(out, 'e')) {
        /* No exponents in the PDF: fixed notation instead. */
        gs_snprintf(out, (int)size, (fabs(value) > 1 ? "%1.1f" : "%1.8f"), value);
    }
    if (dot != '.') {
        char *pdot = strchr(out, dot);

        if (pdot)
            *pdot = '.';
    }
}

/* The numbers printed lately, by their bits: 1024 places, each number in the
 * place its bits hash to. */
#define PRINTED_NUMBERS 1024
#define PRINTED_TEXT_SIZE 24

typedef struct printed_number_s {
    uint64_t bits;
    unsigned char length;  /* 0: the place holds nothing yet */
    char text[PRINTED_TEXT_SIZE];
} printed_number;

static printed_number printed_numbers[PRINTED_NUMBERS];

/* Prints value and keeps its text in place (the slow path, kept apart so
 * that finding a number kept costs little). */
static int __attribute__((noinline))
print_and_keep(char *out, unsigned long size, double value, uint64_t bits, printed_number *place)
{
    size_t length;

    print_number(out, size, value);
    length = strlen(out);
    if (length > 0 && length < PRINTED_TEXT_SIZE && size >= 32) {
        place->bits = bits;
        place->length = (unsigned char)length;
        memcpy(place->text, out, length + 1);
    }
    return length > 0 ? (int)length : 1;
}

int xps2pdf_format_number(char *out, unsigned long size, double value)
{
    printed_number *place;
    uint64_t bits;

    memcpy(&bits, &value, sizeof(bits));
    place = &printed_numbers[(bits * 0x9E3779B97F4A7C15ull) >> 54];
    if (place->length == 0 || place->bits != bits || place->length >= size)
        return print_and_keep(out, size, value, bits, place);
    if (size >= PRINTED_TEXT_SIZE)
        memcpy(out, place->text, PRINTED_TEXT_SIZE);  /* the text and what follows it */
    else
        memcpy(out, place->text, (size_t)place->length + 1);
    return place->length;
}

/* The step of a text array's adjustments for an em of em_pixels device
 * pixels: a whole thousandth of the em, or a tenth or a hundredth of one,
 * the coarsest whose half is at most 1/20 of a pixel. The writer carries
 * what rounding leaves over into the next adjustment, so a glyph stands at
 * most half a step from its place. 0 when even a hundredth is too coarse. */
double xps2pdf_text_adjustment_step(double em_pixels)
{
    double step = 1;
    int i;

    if (!(em_pixels > 0))
        return 0;
    for (i = 0; i < 3; i++, step /= 10) {
        if (step / 2 / 1000 * em_pixels <= 0.05)
            return step;
    }
    return 0;
}

double xps2pdf_round_text_adjustment(double amount, double step)
{
    if (!isfinite(amount) || step == 0)
        return amount;
    if (step == 1)
        return floor(amount + 0.5);
    return floor(amount / step + 0.5) * step;
}

double xps2pdf_text_adjustment(double amount, double em_pixels)
{
    return xps2pdf_round_text_adjustment(amount, xps2pdf_text_adjustment_step(em_pixels));
}
