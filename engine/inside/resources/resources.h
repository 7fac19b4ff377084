/* Remote resource dictionaries read once per input: the engine read and
 * parsed a dictionary's part again for every page (and every element) that
 * named it, so a large dictionary shared by many pages cost its parsing as
 * many times (remote_dictionaries.c).
 *
 * The first reading of a part is kept, with its markup, until the input
 * ends; each use then gets a head of its own (which carries the use's place
 * in the stack of dictionaries) in front of the kept entries, and freeing a
 * use frees that head only. Whether a part's dictionary holds transparency
 * is kept beside it.
 *
 * The engine's sources call these from inserted lines (places.pl beside
 * this file). Struct tags only, so that this header can be included
 * anywhere in the engine.
 */
#ifndef XPS2PDF_RESOURCES_H
#define XPS2PDF_RESOURCES_H

#ifdef __cplusplus
extern "C" {
#endif

struct xps_context_s;
struct xps_resource_s;

/* xps2pdf_recall_dictionary: non-zero when the part's dictionary was read
 * before; *dictp is then a use of it (NULL for a dictionary without
 * entries). xps2pdf_keep_dictionary: takes the dictionary just read from
 * the part (which owns its markup) into the memo, and puts a use of it in
 * *dictp; a dictionary that cannot be kept (out of memory) stays the
 * caller's as it is. */
int xps2pdf_recall_dictionary(struct xps_context_s *ctx, const char *part_name,
                              struct xps_resource_s **dictp);
void xps2pdf_keep_dictionary(struct xps_context_s *ctx, const char *part_name,
                             struct xps_resource_s **dictp);

/* Called as a dictionary is freed: non-zero when it is a use of a kept one,
 * whose head alone is then freed. */
int xps2pdf_free_dictionary_use(struct xps_context_s *ctx, struct xps_resource_s *dict);

/* Whether the part's dictionary holds transparency: 0 or 1 once known, -1
 * before; and its noting (values other than 0 and 1 are not kept). */
int xps2pdf_known_transparency(struct xps_context_s *ctx, const char *part_name);
void xps2pdf_note_transparency(struct xps_context_s *ctx, const char *part_name, int transparency);

/* Frees everything kept, as an input ends. */
void xps2pdf_forget_dictionaries(struct xps_context_s *ctx);

#ifdef __cplusplus
}
#endif

#endif
