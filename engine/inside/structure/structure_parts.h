/* Reading the parts of an XPS package that describe the document rather
 * than draw it: relationships, the core properties and the outline of a
 * FixedDocument (its DocumentStructure part). Compiled inside the XPS
 * interpreter; used by document_structure.c. */
#ifndef XPS2PDF_STRUCTURE_PARTS_H
#define XPS2PDF_STRUCTURE_PARTS_H

#include "ghostxps.h"

/* The longest text taken from a part, in bytes. */
#define STRUCTURE_TEXT_BYTES 1000

/* Non-zero when the package holds the part (absolute part name), found
 * without reading it. */
int structure_part_exists(xps_context_t *ctx, const char *name);

/* The core properties as UTF-8 texts, trimmed and cut to
 * STRUCTURE_TEXT_BYTES: title, creator, subject and keywords, in this order,
 * empty where the part has none. NULL when the package has no core
 * properties part (or memory ran out); the caller frees the result. */
#define CORE_PROPERTY_COUNT 4
typedef struct {
    char text[CORE_PROPERTY_COUNT][STRUCTURE_TEXT_BYTES + 1];
} CorePropertyTexts;
CorePropertyTexts *structure_read_core_properties(xps_context_t *ctx);

/* Calls found for each OutlineEntry of the outline of a FixedDocument part,
 * in document order, with the attributes as they stand (any may be NULL)
 * and the folder of the structure part, which the targets are relative to. */
typedef void (*OutlineEntryFound)(void *data, const char *base, const char *level,
                                  const char *target, const char *description);
void structure_read_outline(xps_context_t *ctx, const char *document, OutlineEntryFound found,
                            void *data);

#endif
