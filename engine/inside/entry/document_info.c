/* DocumentInfoValues and the reader of the "-w" switches. Plain C: the engine
 * calls it from its switch parser and its PDF writer. */
#include "entry.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

/* Keeps the settings and records of one engine call in a single static struct. Switch texts are
   parsed into its fields, and getters hand the values out, some putting a default in place of 0,
   which stands for "not set". docinfo_reset returns everything to that state and frees the
   strings, so pointers from the getters end there, or earlier when the same text is stored again.
   Input names follow a path of their own: switches register them, docinfo_set_current_input looks
   them up, and the first fault copies the current one as the failed input. */
typedef struct {
    char *data;
    size_t length;
} StoredText;

static struct {
    StoredText texts[DOCINFO_TEXT_COUNT];
    int rotation;
    int pdfa_part;  /* 1, 2 or 3 for PDF/A-1b, -2b or -3b; 0 for none */
    StoredText page_list;
    long document;
    double paper_width, paper_height;  /* 0: no paper */
    DocumentFit fit;
    int gray;
    int image_dpi;     /* 0: no downsampling */
    int jpeg_quality;  /* 0: the writer's own */
    long long max_pixels;  /* 0: XPS2PDF_DEFAULT_MAX_PIXELS */
    long max_path_mib;     /* 0: XPS2PDF_DEFAULT_MAX_PATH_MIB */
    long max_part_mib;     /* 0: XPS2PDF_DEFAULT_MAX_PART_MIB */
    long complete_pages;
    long interpreter_errors;
    int write_failure;
    StoredText *input_names;   /* pairs: an input as given, the name it goes by */
    size_t input_name_count;   /* texts in input_names */
    StoredText current_input;  /* the input being run */
    StoredText failed_input;   /* the first input that failed */
} DocumentInfoValues;

/* The order must be that of DocumentInfoField: the index of the matching key is also the index
   into texts. */
static const char *const switch_keys[DOCINFO_TEXT_COUNT] = {
    "Title", "Author", "Subject", "Keywords", "Creator", "Producer",
};

/* Indexed by DocumentInfoField as well, so a new field needs its entry here and in switch_keys at
   the same position. */
static const char *const pdf_keys[DOCINFO_TEXT_COUNT] = {
    "/Title", "/Author", "/Subject", "/Keywords", "/Creator", "/Producer",
};

/* The field indexes the table unchecked and must be below DOCINFO_TEXT_COUNT. */
const char *docinfo_pdf_key(DocumentInfoField field)
{
    return pdf_keys[field];
}

/* May be the first call of all, since the static struct starts zeroed and free accepts NULL. A new
   field that owns memory must be freed here, or each call would leak it. */
void docinfo_reset(void)
{
    int i;
    size_t k;
    for (i = 0; i < DOCINFO_TEXT_COUNT; ++i) {
        free(DocumentInfoValues.texts[i].data);
        DocumentInfoValues.texts[i].data = NULL;
        DocumentInfoValues.texts[i].length = 0;
    }
    DocumentInfoValues.rotation = 0;
    DocumentInfoValues.pdfa_part = 0;
    free(DocumentInfoValues.page_list.data);
    memset(&DocumentInfoValues.page_list, 0, sizeof DocumentInfoValues.page_list);
    DocumentInfoValues.document = 0;
    DocumentInfoValues.paper_width = DocumentInfoValues.paper_height = 0;
    DocumentInfoValues.fit = DOCINFO_FIT_SHRINK;
    DocumentInfoValues.gray = 0;
    DocumentInfoValues.image_dpi = 0;
    DocumentInfoValues.jpeg_quality = 0;
    DocumentInfoValues.max_pixels = 0;
    DocumentInfoValues.max_path_mib = 0;
    DocumentInfoValues.max_part_mib = 0;
    DocumentInfoValues.complete_pages = 0;
    DocumentInfoValues.interpreter_errors = 0;
    DocumentInfoValues.write_failure = 0;
    /* The count is of single texts, so this loop frees both halves of each pair before the array
       itself goes. */
    for (k = 0; k < DocumentInfoValues.input_name_count; ++k)
        free(DocumentInfoValues.input_names[k].data);
    free(DocumentInfoValues.input_names);
    DocumentInfoValues.input_names = NULL;
    DocumentInfoValues.input_name_count = 0;
    free(DocumentInfoValues.current_input.data);
    free(DocumentInfoValues.failed_input.data);
    memset(&DocumentInfoValues.current_input, 0, sizeof DocumentInfoValues.current_input);
    memset(&DocumentInfoValues.failed_input, 0, sizeof DocumentInfoValues.failed_input);
}

/* Replaces the text with a copy of value. The copy is made before the old text is freed, so a
   failure leaves the old one in place. The StoredText must be zeroed or hold an earlier copy,
   because its data is freed. */
static int store_text(StoredText *text, const char *value)
{
    size_t length = strlen(value);
    char *copy = malloc(length + 1);
    if (copy == NULL)
        return -1;
    memcpy(copy, value, length + 1);
    free(text->data);
    text->data = copy;
    text->length = length;
    return 0;
}

/* Leading digits with an optional sign; no digits read as 0; values beyond
 * the int range read as the nearest limit. */
static int read_integer(const char *text)
{
    long long value = 0;
    int negative = 0;
    /* Steps over the sign and remembers whether it was a minus. "-90" reads as -90, "90x" as 90
       and "x" as 0. */
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    while (*text >= '0' && *text <= '9') {
        /* Stops adding digits once the value is past INT_MAX + 1, so the long long cannot overflow
           however many digits follow; the rest are only skipped. "-99999999999" stops at
           9999999999 and comes out as INT_MIN. */
        if (value <= (long long)INT_MAX + 1)
            value = value * 10 + (*text - '0');
        ++text;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return (int)value;
}

/* The whole decimal number text, or -1 for anything else (no digits, other
 * characters, more than most). */
static long long read_whole_number(const char *text, long long most)
{
    long long value = 0;

    if (*text == '\0')
        return -1;
    for (; *text != '\0'; ++text) {
        if (*text < '0' || *text > '9')
            return -1;
        value = value * 10 + (*text - '0');
        /* Checked after every digit, so value never exceeds most before the next multiplication.
           With most 100, "250" goes 2, 25, 250 and is refused; "007" reads as 7. */
        if (value > most)
            return -1;
    }
    return value;
}

/* A whole number from 1 to XPS2PDF_MOST_MAX_PIXELS; -1 for anything else. */
static long long read_pixel_count(const char *text)
{
    long long value = read_whole_number(text, XPS2PDF_MOST_MAX_PIXELS);

    /* Zero passes read_whole_number but is refused here, since a stored 0 would mean the default. */
    return value > 0 ? value : -1;
}

/* A whole number of MiB from 1 to XPS2PDF_MOST_SIZE_BUDGET_MIB into
 * budget; -1 for anything else. */
static int read_size_budget(const char *text, long *budget)
{
    long long value = read_whole_number(text, XPS2PDF_MOST_SIZE_BUDGET_MIB);

    /* Covers both the -1 of a malformed number and a plain 0; budget keeps its earlier value. */
    if (value < 1)
        return -1;
    *budget = (long)value;
    return 0;
}

/* "WIDTH,HEIGHT" in points, each from 1 to 200000; -1 for anything else. */
static int read_paper(const char *text)
{
    char *end;
    double width = strtod(text, &end), height;
    if (end == text || *end != ',')
        return -1;
    text = end + 1;
    height = strtod(text, &end);
    /* The ranges are written as negated tests so that a NaN, which strtod can return for "nan",
       fails them too. Nothing is stored until both numbers have passed, so a refused switch leaves
       the earlier paper whole. */
    if (end == text || *end != '\0' || !(width >= 1 && width <= 200000) ||
        !(height >= 1 && height <= 200000))
        return -1;
    DocumentInfoValues.paper_width = width;
    DocumentInfoValues.paper_height = height;
    return 0;
}

/* The switches of the layout: see entry.h. 1 when text is one of them, 0
 * when not, -6 for a value refused, -2 when memory ran out. */
static int take_layout_switch(const char *text, const char *value)
{
    /* The list is stored as written, without a check of its syntax here. */
    if (strncmp(text, "Pages=", 6) == 0)
        return store_text(&DocumentInfoValues.page_list, value) == 0 ? 1 : -2;
    if (strncmp(text, "Document=", 9) == 0) {
        /* 0 stands for all documents and can only be asked for by the word: "all" stores 0, "3"
           stores 3, while "0" and "x" are refused. */
        long document = strcmp(value, "all") == 0 ? 0 : read_whole_number(value, 1000000);
        if (document < 0 || (document == 0 && strcmp(value, "all") != 0))
            return -6;
        DocumentInfoValues.document = document;
        return 1;
    }
    if (strncmp(text, "Paper=", 6) == 0)
        return read_paper(value) < 0 ? -6 : 1;
    if (strncmp(text, "Fit=", 4) == 0) {
        if (strcmp(value, "shrink") == 0)
            DocumentInfoValues.fit = DOCINFO_FIT_SHRINK;
        else if (strcmp(value, "expand") == 0)
            DocumentInfoValues.fit = DOCINFO_FIT_EXPAND;
        else if (strcmp(value, "none") == 0)
            DocumentInfoValues.fit = DOCINFO_FIT_NONE;
        else
            return -6;
        return 1;
    }
    return 0;
}

/* NULL when no list was given, unlike docinfo_text, which returns an empty string. */
const char *docinfo_page_list(void)
{
    return DocumentInfoValues.page_list.data;
}

long docinfo_document(void)
{
    return DocumentInfoValues.document;
}

/* Returns non-zero when a paper size was set. Both outputs are written either way, as 0 without
   one; testing the width is enough because read_paper sets the two together. */
int docinfo_paper(double *width, double *height)
{
    *width = DocumentInfoValues.paper_width;
    *height = DocumentInfoValues.paper_height;
    return DocumentInfoValues.paper_width > 0;
}

DocumentFit docinfo_fit(void)
{
    return DocumentInfoValues.fit;
}

/* Takes "<input>=<name>" from a -wInputName= switch: the input, given as
 * written among the engine's arguments (a name of an open file, which has
 * no '='), goes by name. 0, or -2 when there is no memory. */
static int take_input_name(const char *value)
{
    /* Splits at the first '=', so the display name may contain more of them: "a.xps=b=c.xps" maps
       "a.xps" to "b=c.xps". */
    const char *equals = strchr(value, '=');
    size_t count = DocumentInfoValues.input_name_count;
    StoredText *names;

    if (equals == NULL)
        return -1;
    names = realloc(DocumentInfoValues.input_names, (count + 2) * sizeof *names);
    if (names == NULL)
        return -2;
    /* Kept at once, since realloc may have moved the array, even if storing the pair fails below. */
    DocumentInfoValues.input_names = names;
    /* store_text frees what its target held, so the new slots must start as NULL. */
    memset(&names[count], 0, 2 * sizeof *names);
    if (store_text(&names[count], value) != 0 || store_text(&names[count + 1], equals + 1) != 0) {
        /* The count has not been raised, so docinfo_reset would not reach this pair. Freeing is
           also right when the first copy failed, as data is then still NULL. */
        free(names[count].data);
        return -2;
    }
    /* The first text was copied whole, name included; it is cut here at the '=' to leave just the
       input. */
    names[count].length = (size_t)(equals - value);
    names[count].data[names[count].length] = '\0';
    /* Raised last, so that only complete pairs are ever counted. */
    DocumentInfoValues.input_name_count = count + 2;
    return 0;
}

/* Tries the layout keys, then the document texts, then the rest. Returns 0 for a switch taken or a
   key not known, -1 without '=', -2 when memory ran out, and -3 to -8 for a refused value, which
   docinfo_switch_usage turns into a message. */
int docinfo_take_switch(const char *text)
{
    int layout;
    const char *equals = strchr(text, '=');
    const char *value;
    int i;

    if (equals == NULL)
        return -1;
    value = equals + 1;
    layout = take_layout_switch(text, value);
    /* The helper's 1 for "taken" becomes this function's 0; negative codes pass through. */
    if (layout != 0)
        return layout < 0 ? layout : 0;
    for (i = 0; i < DOCINFO_TEXT_COUNT; ++i) {
        /* Only the length of the key is compared, so a longer key that begins with one, such as
           "Titles=x", is taken as well. The value is stored as it stands: "Title=(Report)" keeps
           its parentheses. */
        if (strncmp(text, switch_keys[i], strlen(switch_keys[i])) == 0)
            return store_text(&DocumentInfoValues.texts[i], value) == 0 ? 0 : -2;
    }
    if (strncmp(text, "InputName=", 10) == 0)
        return take_input_name(value);
    if (strncmp(text, "Rotate", 6) == 0)
        DocumentInfoValues.rotation = read_integer(value);
    if (strncmp(text, "PDFA=", 5) == 0) {
        if (strcmp(value, "1b") != 0 && strcmp(value, "2b") != 0 && strcmp(value, "3b") != 0)
            return -3;
        /* The value is one of the three strings by now, so its first character is the digit: "2b"
           gives 2. */
        DocumentInfoValues.pdfa_part = value[0] - '0';
    }
    if (strncmp(text, "ImageDPI=", 9) == 0) {
        /* The limit of 10000 makes the narrowing to int harmless, and the -1 of a malformed number
           falls under the lower bound along with 0 to 9. */
        int dpi = (int)read_whole_number(value, 10000);
        if (dpi < 10)
            return -4;
        DocumentInfoValues.image_dpi = dpi;
    }
    if (strncmp(text, "JPEGQuality=", 12) == 0) {
        int quality = (int)read_whole_number(value, 100);
        if (quality < 1)
            return -5;
        DocumentInfoValues.jpeg_quality = quality;
    }
    if (strncmp(text, "MaxPixels=", 10) == 0) {
        long long pixels = read_pixel_count(value);
        if (pixels < 1)
            return -7;
        DocumentInfoValues.max_pixels = pixels;
    }
    /* The budget is read only when the key matches. Both size switches share one code because they
       share one usage text. */
    if (strncmp(text, "MaxPathSize=", 12) == 0 &&
        read_size_budget(value, &DocumentInfoValues.max_path_mib) < 0)
        return -8;
    if (strncmp(text, "MaxPartSize=", 12) == 0 &&
        read_size_budget(value, &DocumentInfoValues.max_part_mib) < 0)
        return -8;
    return 0;
}

/* The codes must stay in step with docinfo_take_switch. NULL, as for -1 and -2, means there is no
   text for the code. */
const char *docinfo_switch_usage(int code)
{
    switch (code) {
    case -3:
        return "Usage for -wPDFA is -wPDFA=1b, -wPDFA=2b or -wPDFA=3b\n";
    case -4:
        return "Usage for -wImageDPI is -wImageDPI=<pixels per inch, 10 to 10000>\n";
    case -5:
        return "Usage for -wJPEGQuality is -wJPEGQuality=<1 to 100>\n";
    case -6:
        return "Usage: -wDocument=<N from 1, or all>, -wPaper=<width>,<height> (points), "
               "-wFit=shrink, expand or none\n";
    case -7:
        return "Usage for -wMaxPixels is -wMaxPixels=<decoded image pixels, from 1>\n";
    case -8:
        return "Usage for -wMaxPathSize and -wMaxPartSize is -wMaxPathSize=<MiB, 1 to 2047>, "
               "-wMaxPartSize=<MiB, 1 to 2047>\n";
    default:
        return NULL;
    }
}

void docinfo_set_gray(int gray)
{
    DocumentInfoValues.gray = gray != 0;
}

int docinfo_gray(void)
{
    return DocumentInfoValues.gray;
}

long long docinfo_max_pixels(void)
{
    return DocumentInfoValues.max_pixels > 0 ? DocumentInfoValues.max_pixels
                                             : XPS2PDF_DEFAULT_MAX_PIXELS;
}

long long docinfo_max_path_bytes(void)
{
    long mib = DocumentInfoValues.max_path_mib > 0 ? DocumentInfoValues.max_path_mib
                                                   : XPS2PDF_DEFAULT_MAX_PATH_MIB;
    /* MiB to bytes: 512 becomes 536870912. Widening before the shift keeps the result independent
       of the size of long. */
    return (long long)mib << 20;
}

long long docinfo_max_part_bytes(void)
{
    long mib = DocumentInfoValues.max_part_mib > 0 ? DocumentInfoValues.max_part_mib
                                                   : XPS2PDF_DEFAULT_MAX_PART_MIB;
    return (long long)mib << 20;
}

int docinfo_image_dpi(void)
{
    return DocumentInfoValues.image_dpi;
}

int docinfo_jpeg_quality(void)
{
    return DocumentInfoValues.jpeg_quality;
}

int docinfo_pdfa_part(void)
{
    return DocumentInfoValues.pdfa_part;
}

/* length may be NULL. An unset field gives an empty string with length 0; the store keeps
   ownership of the text. */
const char *docinfo_text(DocumentInfoField field, size_t *length)
{
    const StoredText *text = &DocumentInfoValues.texts[field];
    if (length != NULL)
        *length = text->length;
    return text->data != NULL ? text->data : "";
}

int docinfo_rotation(void)
{
    return DocumentInfoValues.rotation;
}

void docinfo_set_complete_pages(long pages)
{
    DocumentInfoValues.complete_pages = pages;
}

long docinfo_complete_pages(void)
{
    return DocumentInfoValues.complete_pages;
}

void docinfo_count_interpreter_error(void)
{
    ++DocumentInfoValues.interpreter_errors;
}

long docinfo_interpreter_errors(void)
{
    return DocumentInfoValues.interpreter_errors;
}

/* Keeps only the first error. Since 0 means no failure, an error of 0 is recorded as EIO so that
   the failure still shows. */
void docinfo_note_write_failure(int error)
{
    if (DocumentInfoValues.write_failure == 0)
        DocumentInfoValues.write_failure = error != 0 ? error : EIO;
}

int docinfo_write_failure(void)
{
    return DocumentInfoValues.write_failure;
}

/* Records the input under its registered name, or under its own when no pair matches. The match is
   exact and the first pair wins, so the InputName switches must have been taken before this call.
   NULL counts as an empty name. */
void docinfo_set_current_input(const char *name)
{
    size_t i;

    if (name == NULL)
        name = "";
    for (i = 0; i + 1 < DocumentInfoValues.input_name_count; i += 2) {
        if (strcmp(DocumentInfoValues.input_names[i].data, name) == 0) {
            name = DocumentInfoValues.input_names[i + 1].data;
            break;
        }
    }
    store_text(&DocumentInfoValues.current_input, name);
}

const char *docinfo_current_input(void)
{
    return DocumentInfoValues.current_input.data != NULL ? DocumentInfoValues.current_input.data : "";
}

/* Runs on every fault, but only the first one made while an input is set has an effect. The name
   is copied, because the current input is replaced when the next one starts. */
void docinfo_note_failed_input(void)
{
    if (DocumentInfoValues.failed_input.data == NULL && DocumentInfoValues.current_input.data != NULL)
        store_text(&DocumentInfoValues.failed_input, DocumentInfoValues.current_input.data);
}

const char *docinfo_failed_input(void)
{
    return DocumentInfoValues.failed_input.data != NULL ? DocumentInfoValues.failed_input.data : "";
}
