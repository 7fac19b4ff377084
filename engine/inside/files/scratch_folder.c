/* The hook run before the engine's first scratch file (see files.h). */
#include "files/files.h"

#include <stddef.h>

static void (*scratch_file_hook)(void);
static int hook_ran;

void
xps2pdf_set_scratch_file_hook(void (*hook)(void))
{
    scratch_file_hook = hook;
    hook_ran = 0;
}

void
xps2pdf_scratch_file_coming(void)
{
    if (scratch_file_hook == NULL || hook_ran)
        return;
    hook_ran = 1;
    scratch_file_hook();
}
