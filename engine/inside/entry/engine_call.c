/* Our additions inside the engine's switch parser, PDF writer and language
 * front end. Compiled with the engine's own flags and headers. */
#include "entry.h"

#include "gdevpdfx.h"
#include "gdevpdfo.h"
#include "gserrors.h"
#include "spprint.h"
#include "stream.h"
#include "string_.h"

int xps2pdf_take_w_switch(const gs_memory_t *mem, const char *text)
{
    int code = docinfo_take_switch(text);

    if (code == -1) {
        errprintf(mem, "Usage for -w is -w<key>=<value>\n");
        return -1;
    }
    if (docinfo_switch_usage(code) != NULL) {
        errprintf(mem, "%s", docinfo_switch_usage(code));
        return -1;
    }
    if (code < 0)
        return gs_error_VMerror;
    return 0;
}

/* True when text is one PDF literal string: "(" ... ")" with balanced
 * unescaped parentheses, closing only at its last byte. */
static bool is_literal_string(const char *text, size_t length)
{
    size_t i;
    int depth = 0;

    if (length < 2 || text[0] != '(' || text[length - 1] != ')')
        return false;
    for (i = 0; i < length; ++i) {
        char c = text[i];
        if (c == '\\') {
            if (++i == length)
                return false;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth == 0 && i != length - 1)
                return false;
        }
    }
    return depth == 0;
}

/* Puts a stored text as a string value. Texts arrive in literal-string form;
 * anything else is written as a literal string of its bytes, so that no
 * value can break the dictionary's syntax. */
static void put_text(gx_device_pdf *pdev, const char *key, const char *text,
                     size_t length)
{
    byte *quoted;
    size_t i, n = 0;

    if (is_literal_string(text, length)) {
        cos_dict_put_c_key_string(pdev->Info, key, (const byte *)text, length);
        return;
    }
    quoted = gs_alloc_bytes(pdev->memory, 2 * length + 2, "xps2pdf docinfo");
    if (quoted == NULL)
        return;
    quoted[n++] = '(';
    for (i = 0; i < length; ++i) {
        char c = text[i];
        if (c == '(' || c == ')' || c == '\\')
            quoted[n++] = '\\';
        quoted[n++] = c;
    }
    quoted[n++] = ')';
    cos_dict_put_c_key_string(pdev->Info, key, quoted, n);
    gs_free_object(pdev->memory, quoted, "xps2pdf docinfo");
}

void xps2pdf_fill_document_info(gx_device_pdf *pdev)
{
    int field;

    /* The producer is ours alone; it follows the other texts. */
    cos_dict_delete_c_key(pdev->Info, "/Producer");
    for (field = 0; field < DOCINFO_TEXT_COUNT; ++field) {
        size_t length;
        const char *text = docinfo_text((DocumentInfoField)field, &length);
        if (length > 0)
            put_text(pdev, docinfo_pdf_key((DocumentInfoField)field), text, length);
    }
    /* The document information lives in the Info dictionary alone (PDF/A
     * has it in XMP metadata as well), and the only page rotation is the
     * one the caller asked for. */
    pdev->OmitXMP = docinfo_pdfa_part() == 0;
    pdev->params.AutoRotatePages = arp_None;
    /* The writer keeps every colour in the space the document gives it, so
     * the colour links it would build (each call anew) change nothing that
     * is written; device colours are reached without them. PDF/A has every
     * colour converted to the output intent's RGB, through the links; gray
     * output has every colour converted to gray by the device's own formula
     * (the luminance of RGB), several times faster than through the links. */
    if (pdev->icc_struct != NULL && docinfo_pdfa_part() == 0)
        pdev->icc_struct->usefastcolor = true;
}

/* The writer keeps a digest of everything it writes, only to name the
 * document in its XMP metadata, which our PDFs leave out (see above): the
 * digest cost ten instructions for every byte of the PDF. */
void xps2pdf_pdf_opening(gx_device_pdf *pdev)
{
    FILE *output = pdev->file != NULL ? gp_get_file(pdev->file) : NULL;

    pdev->ComputeDocumentDigest = false;
    /* The writer's stream over the output already gathers 64 KiB at a
     * time; the C library's own 4 KiB buffer below it only cut each of
     * those writes into a write call of 4 KiB and one of the rest. Nothing
     * has been written yet. */
    if (output != NULL)
        setvbuf(output, NULL, _IONBF, 0);
}

void xps2pdf_write_page_rotation(stream *s)
{
    int rotation = docinfo_rotation();

    if (rotation > 0)
        pprintd1(s, "/Rotate %d\n", rotation);
}

/* The mark in the XMP metadata, where the writer writes it (PDF/A): the same
 * property, with the extension schema that declares it, as PDF/A asks of
 * any property outside its predefined schemas. */
static const char failed_mark_xmp[] =
    "<rdf:Description rdf:about=\"\" "
    "xmlns:pdfaExtension=\"http://www.aiim.org/pdfa/ns/extension/\" "
    "xmlns:pdfaSchema=\"http://www.aiim.org/pdfa/ns/schema#\" "
    "xmlns:pdfaProperty=\"http://www.aiim.org/pdfa/ns/property#\">\n"
    "<pdfaExtension:schemas><rdf:Bag><rdf:li rdf:parseType=\"Resource\">\n"
    "<pdfaSchema:schema>Conversion outcome</pdfaSchema:schema>\n"
    "<pdfaSchema:namespaceURI>" XPS2PDF_FAILED_MARK_NAMESPACE "</pdfaSchema:namespaceURI>\n"
    "<pdfaSchema:prefix>xps2pdf</pdfaSchema:prefix>\n"
    "<pdfaSchema:property><rdf:Seq><rdf:li rdf:parseType=\"Resource\">\n"
    "<pdfaProperty:name>Failed</pdfaProperty:name>\n"
    "<pdfaProperty:valueType>Boolean</pdfaProperty:valueType>\n"
    "<pdfaProperty:category>external</pdfaProperty:category>\n"
    "<pdfaProperty:description>True when the conversion that wrote this file failed, so that "
    "content may be missing</pdfaProperty:description>\n"
    "</rdf:li></rdf:Seq></pdfaSchema:property>\n"
    "</rdf:li></rdf:Bag></pdfaExtension:schemas>\n"
    "</rdf:Description>\n"
    "<rdf:Description rdf:about=\"\" xmlns:xps2pdf=\"" XPS2PDF_FAILED_MARK_NAMESPACE "\">"
    "<xps2pdf:Failed>True</xps2pdf:Failed></rdf:Description>\n";

void xps2pdf_mark_failed_document(gx_device_pdf *pdev)
{
    if (pdev->Info == NULL)
        return;
    if (docfault_count() == 0 && docinfo_interpreter_errors() == 0 && pdev->next_page != 0)
        return;
    cos_dict_put_c_key_bool(pdev->Info, XPS2PDF_FAILED_MARK_KEY, true);
    if (!pdev->OmitXMP && pdev->ExtensionMetadata == NULL) {
        char *xmp = (char *)gs_alloc_bytes(pdev->pdf_memory->stable_memory,
                                           sizeof failed_mark_xmp, "xps2pdf failed mark");
        if (xmp != NULL) {
            memcpy(xmp, failed_mark_xmp, sizeof failed_mark_xmp);
            pdev->ExtensionMetadata = xmp;
        }
    }
}

void xps2pdf_note_complete_pages(long pages)
{
    docinfo_set_complete_pages(pages);
}

void xps2pdf_note_input(const char *name)
{
    docinfo_set_current_input(name);
    xps2pdf_note_input_faults();
}

void xps2pdf_note_interpreter_error(int code)
{
    (void)code;
    xps2pdf_fault_from_throws();
    docinfo_count_interpreter_error();
    docinfo_note_failed_input();
}

void xps2pdf_note_input_unopened(void)
{
    docfault_fail("The document cannot be opened for reading");
}

void xps2pdf_note_write_failure(int error)
{
    docinfo_note_write_failure(error);
}
