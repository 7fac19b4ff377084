/* Included by the interpreter's sources that read numbers from markup, after
 * their own headers: every number read with atof or strtod is checked (see
 * xps2pdf_read_checked_number in plain_decimals.h). */
#ifndef XPS2PDF_CHECKED_NUMBERS_H
#define XPS2PDF_CHECKED_NUMBERS_H

#include <stdlib.h>

#include "hostile_input/hostile_input.h"
#include "hostile_input/plain_decimals.h"

#undef atof
#undef strtod
#define atof(text) xps2pdf_read_checked_number((text), NULL)
#define strtod(text, end) xps2pdf_read_checked_number((text), (end))

#endif
