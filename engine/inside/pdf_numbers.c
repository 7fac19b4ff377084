/* Numbers written into the PDF.
 *
 * The PDF writer prints every coordinate and text position with "%g"
 * through the engine's own formatter, and asks that formatter for the
 * locale's decimal point before each number. The decimal point is found
 * once here, and numbers with at most three decimals and six digits, which
 * most coordinates are, are printed directly: for those "%g" gives exactly
 * the decimal digits of the number, with trailing zeros dropped. Everything
 * else goes the formatter's way, with the same fall-back for numbers that
 * "%g" would print with an exponent.
 */
#include "engine_hooks.h"

#include "math_.h"
#include "string_.h"
#include "gssprintf.h"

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

/* Writes value (exactly n / scale, scale a power of ten up to 1000, |n| below
 * a million) the way "%g" does. */
static void print_scaled(char *out, long long n, int decimals)
{
    char digits[24];
    int count = 0, i, j = 0, point;

    if (n < 0) {
        out[j++] = '-';
        n = -n;
    }
    /* Drop trailing zeros of the fraction. */
    while (decimals > 0 && n % 10 == 0) {
        n /= 10;
        decimals--;
    }
    do {
        digits[count++] = (char)('0' + n % 10);
        n /= 10;
    } while (n > 0);
    while (count <= decimals)
        digits[count++] = '0';  /* leading zeros: 0.05 */
    point = count - decimals;   /* digits before the point */
    for (i = count - 1; i >= 0; i--) {
        if (count - 1 - i == point)
            out[j++] = '.';
        out[j++] = digits[i];
    }
    out[j] = 0;
}

int xps2pdf_format_number(char *out, unsigned long size, double value)
{
    static const double scales[] = {1, 10, 100, 1000};
    char dot = decimal_point();
    int decimals;

    if (size >= 32 && fabs(value) < 1e5 && !(value == 0 && signbit(value))) {
        for (decimals = 0; decimals < 4; decimals++) {
            double scaled = value * scales[decimals];
            long long n = (long long)floor(scaled + 0.5);

            if ((double)n / scales[decimals] == value && n < 1000000 && n > -1000000) {
                print_scaled(out, n, decimals);
                return 1;
            }
        }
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
    return 1;
}
