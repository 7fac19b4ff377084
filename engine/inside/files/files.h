/* The engine's own files.
 *
 * The package is read through eight blocks of 64 KiB of its bytes
 * (package_file.c): the engine opens it as ever, with every check its
 * opening makes, and each read the blocks kept cannot serve is one
 * positioned read of that descriptor; a seek costs no system call. The
 * engine's library file had a 4 KiB buffer that every seek threw away,
 * and a seek and a read for many of the small reads of the zip records.
 *
 * The PDF writer's temporary files (its cross-reference offsets, the
 * streams and objects it sets aside until the end) kept in memory while
 * they are small: a one-page document's four files then cost no folder
 * entry, no file system journal and no system call for each of the
 * writer's seeks and rereads. A file that grows past the limit moves, with
 * what it holds, into a scratch file of the engine's own (in TMPDIR,
 * removed from its folder as it is made) and goes on there, so that a
 * large document's temporary files take no more memory than before
 * (memory_files.c).
 *
 * The engine's sources call these from inserted lines (places.pl beside
 * this file). Struct tags only, so that this header can be included
 * anywhere in the engine.
 */
#ifndef XPS2PDF_FILES_H
#define XPS2PDF_FILES_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

struct gs_memory_s;
struct gp_file_s;

/* The package at filename opened by the engine's own call and read through
 * the blocks; when the file is not open for reading alone, or the blocks
 * cannot be had, the engine's own file as it is. NULL when the engine
 * cannot open it. */
struct gp_file_s *xps2pdf_open_package(const struct gs_memory_s *mem, const char *filename,
                                       const char *mode);

/* A temporary file of the writer, opened for reading and writing, empty,
 * in memory; fname is set to the empty name (there is nothing to remove
 * when it is closed). NULL when it cannot be made. prefix and mode are
 * those the scratch file is opened with should the file move to one. */
struct gp_file_s *xps2pdf_open_writer_scratch(const struct gs_memory_s *mem, const char *prefix,
                                              char *fname, const char *mode);

/* The size past which a temporary file moves from memory into a scratch
 * file (4 MiB unless set; the tests set smaller ones). */
void xps2pdf_set_scratch_memory_limit(size_t bytes);

/* Called as the engine is about to make a scratch file of any kind: the
 * hook the program set, if any, runs first (once a process, the first
 * time), and may give the engine a TMPDIR of its own. A worker makes its
 * private scratch folder this way only when its document needs one, which
 * most never do. */
void xps2pdf_scratch_file_coming(void);
void xps2pdf_set_scratch_file_hook(void (*hook)(void));

#ifdef __cplusplus
}
#endif

#endif
