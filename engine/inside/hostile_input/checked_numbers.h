/* Included by the interpreter's sources that read numbers from markup, after
 * their own headers: every number read with atof or strtod is checked (see
 * xps2pdf_read_number in hostile_input.h). */
#ifndef XPS2PDF_CHECKED_NUMBERS_H
#define XPS2PDF_CHECKED_NUMBERS_H

#include <stdlib.h>

#include "hostile_input/hostile_input.h"
#include "hostile_input/plain_decimals.h"

/* A plain decimal is read in line, anything else by xps2pdf_read_number:
 * a glyph's advance is read for every glyph of a page. */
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

#undef atof
#undef strtod
#define atof(text) xps2pdf_read_checked_number((text), NULL)
#define strtod(text, end) xps2pdf_read_checked_number((text), (end))

#endif
