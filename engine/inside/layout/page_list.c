/* The page list: see layout.h. */
#include "layout.h"

#include <stddef.h>

/* A number of a page list: digits (at most nine, never 0) or "N", the last
 * page (*number is then count). Moves *text past it; -1 when there is none. */
static int read_number(const char **text, long count, long *number)
{
    const char *p = *text;
    long value = 0;
    int digits = 0;

    if (*p == 'N') {
        *number = count;
        *text = p + 1;
        return 0;
    }
    while (*p >= '0' && *p <= '9') {
        /* Nine digits keep the value below a thousand million, within a 32-bit long. Leading zeros
           count too: "0000000001" is refused. */
        if (++digits > 9)
            return -1;
        value = value * 10 + (*p++ - '0');
    }
    if (digits == 0 || value == 0)
        return -1;
    *number = value;
    *text = p;
    return 0;
}

/* Moves *text only when the whole word matches. What follows the word is not looked at here: after
   "odd3" the caller finds no comma and refuses the list. */
static int read_word(const char **text, const char *word)
{
    const char *p = *text;
    while (*word != '\0' && *p == *word) {
        ++p;
        ++word;
    }
    if (*word != '\0')
        return 0;
    *text = p;
    return 1;
}

static void skip_blanks(const char **text)
{
    while (**text == ' ')
        ++*text;
}

/* Counts the page even when there is no room to store it, so a call without an array tells how
   large one must be. */
static void choose(long page, long *chosen, long *pages, long capacity)
{
    if (pages != NULL && *chosen < capacity)
        pages[*chosen] = page;
    ++*chosen;
}

/* Reads one item per turn; an empty item, as in "1,,2" or after a last comma, is refused. Repeats
   stay: "1-3,2" gives 1, 2, 3, 2 when the document has three pages or more. */
long xps2pdf_page_list_choose(const char *list, long count, long *pages, long capacity)
{
    const char *p = list;
    long chosen = 0;

    if (list == NULL)
        return -1;
    for (;;) {
        long first, last, page, step = 1;

        skip_blanks(&p);
        if (read_word(&p, "odd")) {
            first = 1;
            last = count;
            step = 2;
        } else if (read_word(&p, "even")) {
            first = 2;
            last = count;
            step = 2;
        } else {
            if (read_number(&p, count, &first) < 0)
                return -1;
            last = first;
            skip_blanks(&p);
            if (*p == '-') {
                ++p;
                skip_blanks(&p);
                if (read_number(&p, count, &last) < 0)
                    return -1;
            }
        }
        /* Only the pages the document has: a range is cut at its end. */
        if (first <= last) {
            for (page = first; page <= last && page <= count; page += step)
                choose(page, &chosen, pages, capacity);
        } else {
            /* Starts no later than the document's end: with five pages "7-3" gives 5, 4, 3 and
               "9-7" gives none. */
            for (page = first > count ? count : first; page >= last; --page)
                choose(page, &chosen, pages, capacity);
        }
        skip_blanks(&p);
        if (*p == '\0')
            return chosen;
        if (*p++ != ',')
            return -1;
    }
}

int xps2pdf_page_list_check(const char *list)
{
    /* Only the sign of the result matters here. With a count of 0, even a range such as
       "1-999999999" ends at once. */
    return xps2pdf_page_list_choose(list, 0, NULL, 0) < 0 ? -1 : 0;
}
