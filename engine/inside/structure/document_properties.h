/* The core properties put among the PDF writer's document information
 * (document_properties.c, compiled with the writer's headers); used by
 * document_structure.c. */
#ifndef XPS2PDF_DOCUMENT_PROPERTIES_H
#define XPS2PDF_DOCUMENT_PROPERTIES_H

struct gx_device_s;

/* Puts text (a PDF string) as the key ("/Title") of the PDF writer's
 * document information, keeping the entries in the order the writer's own
 * are written. Returns a negative value when dev is not the PDF writer or
 * the text could not be put. */
int xps2pdf_put_document_property(struct gx_device_s *dev, const char *key, const char *text);

#endif
