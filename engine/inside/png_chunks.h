/* Reading the chunks of a PNG file (png_chunks.c).
 *
 * xps2pdf_png_chunk: non-zero when a whole chunk starts at *at before end,
 * with its type (its data follows the four type bytes, its checksum the
 * data) and data size; *at moves past it.
 * xps2pdf_png_gather: appends a chunk's data to what was gathered (from
 * malloc); 0 when that could not be done or would pass 2 GiB.
 */
#ifndef XPS2PDF_PNG_CHUNKS_H
#define XPS2PDF_PNG_CHUNKS_H

#include <stddef.h>
#include <stdint.h>

uint32_t xps2pdf_png_be32(const unsigned char *p);
int xps2pdf_png_chunk(const unsigned char **at, const unsigned char *end, const unsigned char **type,
                      uint32_t *size);
int xps2pdf_png_gather(unsigned char **gathered, size_t *length, const unsigned char *data, uint32_t size);

#endif
