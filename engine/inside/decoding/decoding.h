/* Decoding image data faster than the engine's own readers do, and where
 * they cannot: PNG rows inflated in one go and unfiltered (png_rows.c) from
 * the PNG's chunks (png_chunks.c, also read by the images' pass-through),
 * TIFF LZW strips decoded in one pass (lzw_decoder.c), and the
 * interpreter's JPEG XR entry points through jxrlib (jpegxr_decoder.c,
 * compiled in place of the engine's xps/xpsjxr.c).
 *
 * The engine's sources call these from inserted lines (places.pl beside
 * this file). Struct tags only, so that this header can be included
 * anywhere in the engine.
 */
#ifndef XPS2PDF_DECODING_H
#define XPS2PDF_DECODING_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The rows of a PNG file that the PNG library would hand out as stored (no
 * interlacing, palette or transparency chunk), inflated and unfiltered into
 * samples: height rows of stride bytes (png_rows.c). Non-zero when done; on
 * 0 the library reads the rows. */
int xps2pdf_png_rows(const unsigned char *buf, int len, unsigned char *samples, size_t stride,
                     size_t height);

/* Reading the chunks of a PNG file (png_chunks.c).
 * xps2pdf_png_chunk: non-zero when a whole chunk starts at *at before end,
 * with its type (its data follows the four type bytes, its checksum the
 * data) and data size; *at moves past it.
 * xps2pdf_png_gather: appends a chunk's data to what was gathered (from
 * malloc); 0 when that could not be done or would pass 2 GiB. */
uint32_t xps2pdf_png_be32(const unsigned char *p);
int xps2pdf_png_chunk(const unsigned char **at, const unsigned char *end, const unsigned char **type,
                      uint32_t *size);
int xps2pdf_png_gather(unsigned char **gathered, size_t *length, const unsigned char *data,
                       uint32_t size);

/* TIFF LZW strips decoded in one pass (lzw_decoder.c): non-zero when the
 * strip was decoded exactly as the engine's LZW filter decodes it; zero when
 * it was declined, and the filter must decode it from its start.
 * xps2pdf_filter_lzw_decode runs that filter over a strip, for the tests. */
int xps2pdf_lzw_decode_strip(const unsigned char *in, size_t in_length, unsigned char *out,
                             size_t out_length);
int xps2pdf_filter_lzw_decode(const unsigned char *in, size_t in_length, unsigned char *out,
                              size_t out_length);

#ifdef __cplusplus
}
#endif

#endif
