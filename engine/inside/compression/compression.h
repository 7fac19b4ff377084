/* Flate in and out by libdeflate: the package's zip directory read whole
 * and mended where it lies (zip_directory.c), its entries read into their
 * parts as their data arrives (zip_entries.c); whole buffers inflated for
 * the engine's built-in files and the checks of PNG and TIFF data
 * (flate_decoder.c); the engine's zlib encoding filter compressing
 * every stream of the PDF in one go (flate_encoder.c), a large one in two
 * parts on two threads (flate_split.c), each through one whole-buffer
 * compression (deflate_whole.c).
 *
 * The engine's sources call these from inserted lines (places.pl beside
 * this file). Struct tags only, so that this header can be included
 * anywhere in the engine.
 */
#ifndef XPS2PDF_COMPRESSION_H
#define XPS2PDF_COMPRESSION_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

struct stream_cursor_read_s;
struct stream_cursor_write_s;
struct stream_state_s;
struct z_stream_s;
struct xps_context_s;
struct xps_entry_s;
struct xps_part_s;
struct libdeflate_decompressor;

/* The package's zip entries (zip_entries.c).
 * xps2pdf_new_entry_part: a part of that name holding nothing yet, or NULL.
 * xps2pdf_append_zip_entry: the entry's data, inflated if it is deflated,
 * added to the end of the part, which grows only by what the entry really
 * holds, never past the size its record declares; an engine error code
 * when the entry cannot be read or its data is damaged. */
/* The package's central directory read into the context's table of zip
 * entries, sorted by name (zip_directory.c): ZIP64 records read, and a
 * directory that does not hold what its end record says mended from the
 * entries' local headers (noted as a fault of the document); an engine
 * error code when no entry can be found at all. */
int xps2pdf_read_zip_directory(struct xps_context_s *ctx);
struct xps_part_s *xps2pdf_new_entry_part(struct xps_context_s *ctx, const char *name);
int xps2pdf_append_zip_entry(struct xps_context_s *ctx, struct xps_entry_s *ent,
                             struct xps_part_s *part);

/* Inflation of a whole buffer by libdeflate (flate_decoder.c).
 * xps2pdf_inflate: non-zero when the raw (or, zlib_wrapped, zlib) stream in
 * inflated completely within out_length, with the input bytes it used and
 * the bytes it produced.
 * xps2pdf_uncompress: non-zero (with *out_length set) when a zlib stream
 * inflated completely within *out_length. */
int xps2pdf_inflate(int zlib_wrapped, const unsigned char *in, size_t in_length,
                    unsigned char *out, size_t out_length, size_t *used, size_t *produced);
int xps2pdf_uncompress(unsigned char *out, unsigned long *out_length, const unsigned char *in,
                       unsigned long in_length);
/* The zlib stream in inflated to exactly size bytes, every byte of in used,
 * from malloc; NULL otherwise. */
unsigned char *xps2pdf_inflate_exactly(const unsigned char *in, size_t in_length, size_t size);
/* A libdeflate decompressor (NULL when out of memory), and given back after
 * use: the one given back is kept for the next (flate_decoder.c). */
struct libdeflate_decompressor *xps2pdf_take_decompressor(void);
void xps2pdf_give_back_decompressor(struct libdeflate_decompressor *decompressor);

/* Called by the engine's zlib encoding filter as it starts (a non-zero
 * return: the stream is compressed by us), restarts, processes data (when we
 * own the stream) and ends (flate_encoder.c). */
int xps2pdf_flate_begin(const struct stream_state_s *st, int level, int raw, struct z_stream_s *zs);
int xps2pdf_flate_reset(const struct stream_state_s *st);
int xps2pdf_flate_owns(const struct stream_state_s *st);
int xps2pdf_flate_process(const struct stream_state_s *st, struct stream_cursor_read_s *pr,
                          struct stream_cursor_write_s *pw, int last);
void xps2pdf_flate_end(const struct stream_state_s *st);

/* A buffer compressed in one go by libdeflate (deflate_whole.c): the raw (or
 * zlib-wrapped) Deflate stream, from malloc, with its length; NULL when
 * compressing failed. */
unsigned char *xps2pdf_deflate_whole(const unsigned char *in, size_t length, int level, int raw,
                                     size_t *out_length);

/* Compression of a large buffer in two parts on two threads (flate_split.c).
 * xps2pdf_deflate_split: the raw (or zlib-wrapped) Deflate stream, from
 * malloc, with its length; NULL when the buffer is too short to be cut or
 * compressing failed.
 * xps2pdf_deflate_final_block: non-zero when the Deflate stream in data has a
 * final block, with the bit offset of its final-block flag and the bits read
 * up to the end of that block. */
unsigned char *xps2pdf_deflate_split(const unsigned char *in, size_t length, int level, int raw,
                                     size_t *out_length);
int xps2pdf_deflate_final_block(const unsigned char *data, size_t length, size_t *final_start,
                                size_t *end);

#ifdef __cplusplus
}
#endif

#endif
