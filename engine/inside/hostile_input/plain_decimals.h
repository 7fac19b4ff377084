/* Plain decimals ("-12.375"), which are nearly all the numbers of a page,
 * read without the C library: with at most 15 digits the digits make an
 * exact integer and the power of ten is exact, so one division gives the
 * correctly rounded value, the same as strtod; such a value is finite and
 * well within the range of a float. Read in line where the interpreter's
 * sources read numbers (checked_numbers.h), and by xps2pdf_read_number. */
#ifndef XPS2PDF_PLAIN_DECIMALS_H
#define XPS2PDF_PLAIN_DECIMALS_H

#include <stdint.h>

#include "hostile_input/hostile_input.h"

/* Non-zero, with the value and the end of the number, when text starts with
 * a plain decimal; 0 for anything else (exponents, hexadecimal, more
 * digits, leading spaces, no digits). */
static inline int xps2pdf_read_plain_decimal(const char *text, double *value, const char **end)
{
    static const double powers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                    1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const char *p = text;
    int negative = 0, digits = 0, decimals = 0, seen_point = 0;
    int64_t mantissa = 0;

    if (*p == '-' || *p == '+')
        negative = *p++ == '-';
    for (;; p++) {
        if (*p >= '0' && *p <= '9') {
            if (++digits > 15)
                return 0;
            mantissa = mantissa * 10 + (*p - '0');
            decimals += seen_point;
        } else if (*p == '.' && !seen_point) {
            seen_point = 1;
        } else {
            break;
        }
    }
    if (digits == 0 || *p == 'e' || *p == 'E' || *p == 'x' || *p == 'X')
        return 0;
    /* A whole number needs no division (by one: the same value). */
    *value = decimals == 0 ? (double)mantissa : (double)mantissa / powers[decimals];
    if (negative)
        *value = -*value;
    *end = p;
    return 1;
}

/* A number as xps2pdf_read_number reads it: a plain decimal in line,
 * anything else through that call (a glyph's advance is read for every
 * glyph of a page). */
static inline double xps2pdf_read_checked_number(const char *text, char **end)
{
    double value;
    const char *stop;

    if (xps2pdf_read_plain_decimal(text, &value, &stop)) {
        if (end != NULL)
            *end = (char *)stop;
        return value;
    }
    return xps2pdf_read_number(text, end);
}

#endif
