/* Texts the document gives about itself (its core properties) put into the
 * PDF writer's document information dictionary. Compiled with the writer's
 * headers; called from document_structure.c. */
#include "document_properties.h"

#include "gdevpdfx.h"
#include "gdevpdfo.h"
#include "gserrors.h"
#include "string_.h"

/* The order the dictionary's entries are written in: our texts, the
 * producer, then the writer's dates. */
static const char *const info_order[] = {
    "/Title",   "/Author",   "/Subject",      "/Keywords",
    "/Creator", "/Producer", "/CreationDate", "/ModDate",
};

/* Puts an entry again at the end of the dictionary, keeping its value. */
static int move_to_end(gx_device_pdf *pdev, const char *key)
{
    const cos_value_t *value = cos_dict_find_c_key(pdev->Info, key);
    byte *copy;
    uint size;
    int code;

    if (value == NULL || value->value_type != COS_VALUE_SCALAR)
        return 0;
    size = value->contents.chars.size;
    copy = gs_alloc_bytes(pdev->memory, size, "xps2pdf document property");
    if (copy == NULL)
        return_error(gs_error_VMerror);
    memcpy(copy, value->contents.chars.data, size);
    cos_dict_delete_c_key(pdev->Info, key);
    code = cos_dict_put_c_key_string(pdev->Info, key, copy, size);
    gs_free_object(pdev->memory, copy, "xps2pdf document property");
    return code;
}

int xps2pdf_put_document_property(struct gx_device_s *dev, const char *key, const char *text)
{
    gx_device_pdf *pdev = (gx_device_pdf *)dev;
    size_t i;
    int code;

    if (dev == NULL || strcmp(dev->dname, "pdfwrite") != 0 || pdev->Info == NULL)
        return -1;
    code = cos_dict_put_c_key_string(pdev->Info, key, (const byte *)text, strlen(text));
    for (i = 0; code >= 0 && i < sizeof info_order / sizeof info_order[0]; ++i)
        code = move_to_end(pdev, info_order[i]);
    return code;
}
