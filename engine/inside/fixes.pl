# Plain fixes of faults in the engine's own code, and of work it does for
# nothing, inserted like the hooks (see README.md beside this file) but
# calling nothing of ours. Read by scripts/insert-engine-hooks.pl: a list of
# FILE => [ [what, pattern, 'before' | 'after' | 'instead', inserted text], ... ].
use strict;
use warnings;

# Buffers of the PDF writer's files, in place of its 512 bytes.
my $large_buffers = "#undef sbuf_size\n#define sbuf_size 65536\n";

(
    # The PJL front looks through font folders at start (the built-in files'
    # and folders named from the current directory: urwfonts/, CART0/,
    # MEM0/ ...) to tell a PCL interpreter which of its font sources hold
    # fonts. The XPS interpreter never asks, and every conversion made some
    # twenty failing opens in whatever folder it was started in.
    'pcl/pl/pjparse.c' => [
        [ 'the font sources looked through at start',
          qr/^    \/\* initialize available font sources \*\/\n    pjl_reset_fontsource_fontnumbers\(pjlstate\);\n/m,
          'instead', "    /* Font sources are not looked through: nothing here asks for them. */\n" ],
    ],
    # The interpreter frees the state of one document without forgetting it;
    # when the next input is not a readable package, the stale pointers were
    # freed a second time.
    'xps/xpstop.c' => [
        [ 'forgetting the freed zip directory', qr/^    xps_free\(ctx, ctx->zip_table\);\n/m, 'after',
          "    ctx->zip_table = NULL;\n" .
          "    ctx->zip_count = 0;\n" ],
    ],
    'xps/xpszip.c' => [
        [ 'forgetting the freed package state',
          qr/^cleanup:\n    if \(ctx->directory\)\n        xps_free\(ctx, ctx->directory\);\n    if \(ctx->file\)\n        xps_fclose\(ctx->file\);\n/m,
          'after',
          "    ctx->directory = NULL;\n" .
          "    ctx->file = NULL;\n" ],
    ],
    # A number left over after a command's last full set of arguments (as in
    # "M 1,2,3") repeats that command, which then takes nothing: the path
    # parser went round for ever. The stray number is passed over.
    'xps/xpspath.c' => [
        [ 'where a command starts', qr/^    int cmd, old;\n(?=    float x1, y1, x2, y2, x3, y3;\n)/m, 'after',
          "    int command_start;\n" ],
        [ 'noting where a command starts', qr/^(?=        cmd = args\[i\]\[0\];\n)/m, 'before',
          "        command_start = i;\n" ],
        [ 'passing over a number no command takes', qr/^(?=        old = cmd;\n    \}\n)/m, 'before',
          "        if (i == command_start)\n" .
          "            i++;\n\n" ],
    ],
    # The XYZ profile made to turn a version 4 colour profile into version 2
    # (for the PDF) was kept by the colour manager and never let go.
    'base/gsicc_manage.c' => [
        [ 'letting go of the XYZ profile',
          qr/^    gsicc_adjust_profile_rc\(icc_manager->graytok_profile, -1, "gsicc_manager_free_contents"\);\n/m,
          'after', "    gsicc_adjust_profile_rc(icc_manager->xyz_profile, -1, \"gsicc_manager_free_contents\");\n" ],
    ],
    # Measuring a glyph read the font's metrics tables wherever their
    # directory and counts pointed, past the end of the font data in a
    # damaged font. A font whose reads would leave its data gets the
    # measuring's own defaults instead.
    'xps/xpsfont.c' => [
        [ 'the bounds of the metrics tables', qr/^(?=void\nxps_measure_font_glyph\(xps_context_t \*ctx, xps_font_t \*font, int gid, xps_glyph_metrics_t \*mtx\)\n)/m,
          'before',
          "/* Whether every read that measuring glyph gid makes lies inside the font\n" .
          "   data. */\n" .
          "static int\n" .
          "metrics_inside_font(xps_font_t *font, int gid)\n" .
          "{\n" .
          "    int ofs, len, n, idx, head, glyf, loca, at;\n" .
          "\n" .
          "#define INSIDE(base, extra, size) \\\n" .
          "    ((long long)(base) + (extra) >= 0 && (long long)(base) + (extra) + (size) <= font->length)\n" .
          "    ofs = xps_find_sfnt_table(font, \"hhea\", &len);\n" .
          "    if (ofs < 0 || len < 2 * 18)\n" .
          "        return 1;\n" .
          "    if (!INSIDE(ofs, 0, 36))\n" .
          "        return 0;\n" .
          "    n = u16(font->data + ofs + 17 * 2);\n" .
          "    ofs = xps_find_sfnt_table(font, \"hmtx\", &len);\n" .
          "    if (ofs < 0)\n" .
          "        return 1;\n" .
          "    idx = gid > n - 1 ? n - 1 : gid;\n" .
          "    if (!INSIDE(ofs, idx * 4LL, 2))\n" .
          "        return 0;\n" .
          "    head = xps_find_sfnt_table(font, \"head\", &len);\n" .
          "    if (head > 0 && !INSIDE(head, 0, 52))\n" .
          "        return 0;\n" .
          "    ofs = xps_find_sfnt_table(font, \"OS/2\", &len);\n" .
          "    if (ofs > 0 && len > 70 && !INSIDE(ofs, 0, 72))\n" .
          "        return 0;\n" .
          "    ofs = xps_find_sfnt_table(font, \"vhea\", &len);\n" .
          "    if (ofs > 0 && len >= 2 * 18)\n" .
          "    {\n" .
          "        if (!INSIDE(ofs, 0, 36))\n" .
          "            return 0;\n" .
          "        n = u16(font->data + ofs + 17 * 2);\n" .
          "        ofs = xps_find_sfnt_table(font, \"vmtx\", &len);\n" .
          "        if (ofs < 0)\n" .
          "            return 1;\n" .
          "        idx = gid > n - 1 ? n - 1 : gid;\n" .
          "        if (!INSIDE(ofs, idx * 4LL, 4))\n" .
          "            return 0;\n" .
          "        glyf = xps_find_sfnt_table(font, \"glyf\", &len);\n" .
          "        loca = xps_find_sfnt_table(font, \"loca\", &len);\n" .
          "        if (head > 0 && glyf > 0 && loca > 0)\n" .
          "        {\n" .
          "            if (gid < 0 || gid > 65535)\n" .
          "                return 0;\n" .
          "            if (u16(font->data + head + 50) == 0)\n" .
          "            {\n" .
          "                if (!INSIDE(loca, gid * 2LL, 2))\n" .
          "                    return 0;\n" .
          "                at = u16(font->data + loca + gid * 2) * 2;\n" .
          "            }\n" .
          "            else\n" .
          "            {\n" .
          "                if (!INSIDE(loca, gid * 4LL, 4))\n" .
          "                    return 0;\n" .
          "                at = u32(font->data + loca + gid * 4);\n" .
          "            }\n" .
          "            if (!INSIDE(glyf, at + 8LL, 2))\n" .
          "                return 0;\n" .
          "        }\n" .
          "    }\n" .
          "    ofs = xps_find_sfnt_table(font, \"VORG\", &len);\n" .
          "    if (ofs > 0 && (!INSIDE(ofs, 0, 8) || !INSIDE(ofs, 8LL, 4 * u16(font->data + ofs + 6))))\n" .
          "        return 0;\n" .
          "#undef INSIDE\n" .
          "    return 1;\n" .
          "}\n" .
          "\n" ],
        [ 'measuring only inside the font', qr/^(?=    \/\* some insane defaults \*\/\n)/m, 'before',
          "    if (!metrics_inside_font(font, gid))\n" .
          "    {\n" .
          "        mtx->hadv = 0.5f;\n" .
          "        mtx->vadv = -1.0f;\n" .
          "        mtx->vorg = 1.0f;\n" .
          "        return;\n" .
          "    }\n\n" ],
    ],
    # Closing the PDF writer after its output file could not be opened read
    # through a null file pointer.
    'devices/vector/gdevpdf.c' => [
        [ 'checking an output file that was never opened',
          qr/^pdf_ferror\(gx_device_pdf \*pdev\)\n\{\n(?:    int code = 0;\n\n)?/m, 'after',
          "    if (pdev->file == NULL)\n" .
          "        return 1;\n" ],
    ],
    # Two strings of a pdfmark were copied into fixed buffers unchecked; our
    # links and outlines are made as pdfmarks from document content.
    'devices/vector/gdevpdfm.c' => [
        [ 'bounding a destination string',
          qr/^pdfmark_coerce_dest\(gs_param_string \*dstr, char dest\[MAX_DEST_STRING\]\)\n\{\n    const byte \*data = dstr->data;\n    uint size = dstr->size;\n/m,
          'after',
          "    if (size > MAX_DEST_STRING)\n" .
          "        return_error(gs_error_limitcheck);\n" ],
        # A page number was read with "%ld" into an int, writing past it.
        [ 'a page number read as a long', qr/(?<=^        )int src_pg;\n/m, 'before', "long " ],
        [ 'bounding an action reference',
          qr/^            memcpy\(buf, Action\[1\]\.data, Action\[1\]\.size\);\n/m, 'before',
          "            if (Action[1].size > 29)\n" .
          "                return_error(gs_error_rangecheck);\n" ],
    ],
    # The engine is compiled with -fno-builtin, and clang knows that setjmp
    # returns twice only as a builtin. It made the library call that ends a
    # JPEG wrapper (as "return jpeg_read_header(...)" after the wrapper's
    # setjmp) a tail call, leaving the wrapper's frame before the call: an
    # error in the JPEG library then jumped back into that frame, gone by
    # then, and the decoder went on with clobbered registers until it
    # crashed or the process died without a word. Declared as returning
    # twice, setjmp keeps the wrappers' frames whatever the compiler.
    'base/sdct.h' => [
        [ 'setjmp returning twice', qr/^#include "setjmp_\.h"\t\t\/\* for jmp_buf \*\/\n/m, 'after',
          "#if defined(__GNUC__) && defined(__GLIBC__)\n" .
          "extern int _setjmp(struct __jmp_buf_tag __env[1]) __attribute__((__returns_twice__));\n" .
          "#endif\n" ],
    ],
    # An argument was limited to 2047 bytes ("Command too long"): paths up to
    # the system's limit of 4095 bytes did not fit.
    'base/gsargs.h' => [
        [ 'the longest argument', qr/^#define arg_str_max 2048\n/m, 'after',
          "#undef arg_str_max\n" .
          "#define arg_str_max 65536\n" ],
    ],
    # The arguments are read as UTF-8 and written back as UTF-8, and a byte
    # that was not part of well-formed UTF-8 was dropped: a file named in
    # Latin-1 ("r\xe9sum\xe9.xps") was looked for as "rsum.xps". Such a byte
    # now reads as a lone surrogate (0xDC00 plus its value, which UTF-8
    # cannot hold) and is written back as the byte itself.
    'base/gsargs.c' => [
        [ 'a byte kept as it is', qr/^int codepoint_to_utf8\(char \*cstr, int rune\)\n\{\n    int idx = 0;\n\n/m,
          'after',
          "    if (rune >= 0xDC80 && rune <= 0xDCFF) {\n" .
          "        cstr[idx++] = (char)(rune - 0xDC00);\n" .
          "        return idx;\n" .
          "    }\n\n" ],
        [ 'reading an argument with its bytes kept',
          qr/^(?=static int get_codepoint_utf8\(stream \*s, const char \*\*astr\)\n\{\n)/m, 'before',
          "/* The next code point of a string argument; a byte that is not part of\n" .
          " * well-formed UTF-8 is 0xDC00 plus its value. A byte-order mark is\n" .
          " * passed over, as the engine's own reading does. */\n" .
          "static int get_codepoint_bytes_kept(const char **astr)\n" .
          "{\n" .
          "    for (;;) {\n" .
          "        const unsigned char *p = (const unsigned char *)*astr;\n" .
          "        int length = 0, rune = 0, i;\n" .
          "\n" .
          "        if (p[0] == 0)\n" .
          "            return EOF;\n" .
          "        if (p[0] < 0x80) {\n" .
          "            (*astr)++;\n" .
          "            return p[0];\n" .
          "        }\n" .
          "        if (p[0] >= 0xC2 && p[0] <= 0xDF)\n" .
          "            length = 2, rune = p[0] & 0x1F;\n" .
          "        else if (p[0] >= 0xE0 && p[0] <= 0xEF)\n" .
          "            length = 3, rune = p[0] & 0x0F;\n" .
          "        else if (p[0] >= 0xF0 && p[0] <= 0xF4)\n" .
          "            length = 4, rune = p[0] & 0x07;\n" .
          "        for (i = 1; i < length; i++) {\n" .
          "            if ((p[i] & 0xC0) != 0x80) {\n" .
          "                length = 0;\n" .
          "                break;\n" .
          "            }\n" .
          "            rune = rune << 6 | (p[i] & 0x3F);\n" .
          "        }\n" .
          "        if ((length == 3 && (rune < 0x800 || (rune >= 0xD800 && rune <= 0xDFFF))) ||\n" .
          "            (length == 4 && (rune < 0x10000 || rune > 0x10FFFF)))\n" .
          "            length = 0;\n" .
          "        if (length == 0) {\n" .
          "            (*astr)++;\n" .
          "            return 0xDC00 + p[0];\n" .
          "        }\n" .
          "        *astr += length;\n" .
          "        if (rune != 0xFEFF)\n" .
          "            return rune;\n" .
          "    }\n" .
          "}\n\n" ],
        [ 'reading a string argument',
          qr/^    \/\* This code spots the BOM for utf8 and ignores it\. Strictly speaking\n/m, 'before',
          "    if (s == NULL)\n" .
          "        return get_codepoint_bytes_kept(astr);\n\n" ],
    ],
    # A file's name is copied into its stream's buffer, which refused names
    # longer than the buffer; the buffer now grows to hold the name.
    'base/sfxcommon.c' => [
        [ 'a buffer for a long file name',
          qr/^    if \(len >= buffer_size\)    \/\* we copy the file name into the buffer \*\/\n/m, 'before',
          "    if (len >= buffer_size)\n" .
          "        buffer_size = len + 1;\n" ],
    ],
    # A colour that cannot be read (a short "#" value, a broken ContextColor)
    # comes without a colour space, and drawing with it read through a null
    # pointer. Found by the fuzzer.
    'xps/xpscolor.c' => [
        # A hex digit of a colour was found by a search of the digits after
        # a call to make it upper case; the colour's digits are checked
        # before they are read.
        [ 'reading a hex digit', qr/(?<=^static int unhex\(int chr\)\n\{\n    const char \*hextable = "0123456789ABCDEF";\n)/m,
          'after',
          "    if (chr >= '0' && chr <= '9')\n" .
          "        return chr - '0';\n" .
          "    if (chr >= 'A' && chr <= 'F')\n" .
          "        return chr - 'A' + 10;\n" .
          "    if (chr >= 'a' && chr <= 'f')\n" .
          "        return chr - 'a' + 10;\n" ],
        [ 'a colour without a colour space',
          qr/^xps_set_color\(xps_context_t \*ctx, gs_color_space \*cs, float \*samples\)\n\{\n    gs_client_color cc;\n    int i, n;\n\n/m,
          'after',
          "    if (cs == NULL)\n" .
          "        cs = ctx->srgb;\n\n" ],
    ],
    # Turning a glyph back into its character (for the text a PDF reader
    # copies and searches) read the font's character map wrongly: format 12
    # gave the glyph's offset from its group's first glyph added to the first
    # glyph, not to the first character, so all text in fonts with such a map
    # (most fonts with characters beyond U+FFFF) came out as other characters;
    # format 4 left out the delta of segments that use the glyph array, and
    # format 10 read its header fields from the wrong places.
    'xps/xpsfont.c' => [
        [ 'a glyph back to its character in a format 12 map',
          qr/^                    if \(code >= startGlyphCode && code <= \(startGlyphCode \+ \(endCharCode - startCharCode\)\)\) \{\n/m,
          'before',
          "                    if (code >= startGlyphCode && code <= (startGlyphCode + (endCharCode - startCharCode)))\n" .
          "                        return startCharCode + (code - startGlyphCode);\n" ],
        [ 'a glyph back to its character through a format 4 glyph array',
          qr/^                        if \(glyph == code\) \{\n/m, 'before',
          "                        if (roff != 0 && glyph != 0)\n" .
          "                            glyph = (glyph + delta) & 0xffff;\n" ],
        [ 'a glyph back to its character in a format 10 map',
          qr/^                unsigned int ch, i, length = u32\(&table\[20\]\);\n                int firstCode = u32\(&table\[16\]\);\n/m,
          'after',
          "                length = u32(&table[16]);\n" .
          "                firstCode = u32(&table[12]);\n" .
          "                for (i = 0; i < length; i++) {\n" .
          "                    t = &table[20 + (i * 2)];\n" .
          "                    if (t + 2 > font->data + font->length)\n" .
          "                        return gs_error_invalidfont;\n" .
          "                    if (u16(t) == code)\n" .
          "                        return (firstCode + i);\n" .
          "                }\n" .
          "                return 0;\n" ],
    ],
    # The PDF writer ties a soft mask to the graphics state it was made in;
    # the interpreter restores an older state right after making an opacity
    # mask, and the mask was lost from the PDF. The mask is carried over to
    # the restored state, which the following transparency group is drawn in.
    'xps/xpsopacity.c' => [
        [ 'keeping the opacity mask',
          qr/^        gs_end_transparency_mask\(ctx->pgs, TRANSPARENCY_CHANNEL_Opacity\);\n(?=        gs_grestore\(ctx->pgs\);\n        gs_push_transparency_state\(ctx->pgs\);\n)/m,
          'after',
          "        {\n" .
          "            gs_id soft_mask_id = ctx->pgs->soft_mask_id;\n\n" ],
        [ 'restoring the opacity mask', qr/^        gs_push_transparency_state\(ctx->pgs\);\n/m,
          'before',
          "            ctx->pgs->soft_mask_id = soft_mask_id;\n" .
          "        }\n" ],
    ],
    # The PDF writer moves its temporary files through 512-byte buffers and
    # flushes a stream object's data, or a copy within its own temporary file,
    # after every buffer: a write call for each 512 bytes of every image.
    'devices/vector/gdevpdf.c' => [
        [ 'the buffer of the temporary files', qr/^#define sbuf_size 512\n/m, 'after', $large_buffers ],
    ],
    'devices/vector/gdevpdfu.c' => [
        [ 'the buffer for copying temporary files', qr/^#define sbuf_size 512\n/m, 'after', $large_buffers ],
    ],
    'devices/vector/gdevpdfo.c' => [
        [ 'the buffer of a stream object being written', qr/^#define CWS_BUF_SIZE 512\t\/\* arbitrary \*\/\n/m, 'after',
          "#undef CWS_BUF_SIZE\n#define CWS_BUF_SIZE 65536\n" ],
    ],
    # The interpreter saves the graphics state around nearly every element;
    # a saved copy is overwritten whole right after it is allocated, so only
    # a state made afresh needs clearing. The initial colours are remapped
    # when something is first drawn with them, as any colour set later is:
    # remapping them at once made a colour transform from gray, which few
    # documents use, at a cost of some milliseconds for every document.
    'base/gsstate.c' => [
        [ 'the initial colours remapped when drawn with', qr/^(?=int\ngs_initgraphics\(gs_gstate \* pgs\)\n)/m,
          'before',
          "#undef gx_set_dev_color\n" .
          "#define gx_set_dev_color(pgs) (gx_unset_dev_color(pgs), 0)\n\n" ],
        [ 'clearing only a new graphics state', qr/^    memset\(pgs, 0x00, sizeof\(gs_gstate\)\);\n/m,
          'before', "    if (pfrom == NULL)\n" ],
        # A restore copied the whole state three times: the current one
        # aside, the saved one in its place, and the one set aside over the
        # saved one, so that freeing the saved one released nothing (its
        # finalization then went through all its parts again, finding
        # none). The saved state's parts are the current state's now: its
        # block is freed as plain memory.
        [ 'a restore without copying the state aside',
          qr/^    gstate_free_contents\(pgs\);\n    tmp_gstate = \*pgs;              \/\* temp after contents freed \(with pointers zeroed\) \*\/\n    \*pgs = \*saved;\n    if \(pgs->show_gstate == saved\)\n        pgs->show_gstate = pgs;\n    \*saved = tmp_gstate;            \/\* restore "freed" state \(pointers zeroed after contents freed\) \*\/\n/m,
          'instead',
          "    gstate_free_contents(pgs);\n" .
          "    memcpy(pgs, saved, sizeof(*pgs));\n" .
          "    if (pgs->show_gstate == saved)\n" .
          "        pgs->show_gstate = pgs;\n" .
          "    gs_set_object_type(pgs->memory, saved, &st_bytes);\n" ],
        [ 'no state to set aside', qr/^    gs_gstate tmp_gstate;\n(?=    void \*pdata = pgs->client_data;\n    void \*sdata;\n)/m,
          'instead', "" ],
        # A saved state and its colours were copied by the compiler's own
        # string moves, which are slower for a state of 2 KiB than the C
        # library's copy.
        [ 'a state copied by the library', qr/(?<=^    GSTATE_ASSIGN_PARTS\(&clone_data->parts, pgs\);\n)    \*pgs = \*pfrom;\n/m,
          'instead', "    memcpy(pgs, pfrom, sizeof(*pgs));\n" ],
        [ 'its colours copied by the library',
          qr/^    \*clone_data->parts\.color\[0\]\.ccolor    = \*pgs->color\[0\]\.ccolor;\n    \*clone_data->parts\.color\[0\]\.dev_color = \*pgs->color\[0\]\.dev_color;\n    \*clone_data->parts\.color\[1\]\.ccolor    = \*pgs->color\[1\]\.ccolor;\n    \*clone_data->parts\.color\[1\]\.dev_color = \*pgs->color\[1\]\.dev_color;\n/m,
          'instead',
          "    memcpy(clone_data->parts.color[0].ccolor, pgs->color[0].ccolor, sizeof(gs_client_color));\n" .
          "    memcpy(clone_data->parts.color[0].dev_color, pgs->color[0].dev_color, sizeof(gx_device_color));\n" .
          "    memcpy(clone_data->parts.color[1].ccolor, pgs->color[1].ccolor, sizeof(gs_client_color));\n" .
          "    memcpy(clone_data->parts.color[1].dev_color, pgs->color[1].dev_color, sizeof(gx_device_color));\n" ],
        # The device colours of a saved state are cleared when allocated and
        # then overwritten whole with the colours they save.
        [ 'clearing only the device colours of a new state',
          qr/^    gstate_parts_init_dev_color\(parts->color\[0\]\.dev_color\);\n    gstate_parts_init_dev_color\(parts->color\[1\]\.dev_color\);\n/m,
          'instead',
          "    if (shared == NULL) {\n" .
          "        gstate_parts_init_dev_color(parts->color[0].dev_color);\n" .
          "        gstate_parts_init_dev_color(parts->color[1].dev_color);\n" .
          "    }\n" ],
    ],
    # A run made bold by simulation takes its fill as the stroke colour while
    # it is drawn, sharing the fill's colour objects; a run that failed
    # returned with them still shared, and restoring the graphics state
    # around it freed them twice. The stroke colour the run found is given
    # back however it ends. A run that failed also kept its text enumerator,
    # and with it the glyph cache's device and the colour profiles it holds.
    'xps/xpsglyphs.c' => [
        [ 'releasing the outlines of a run that failed',
          qr/^            if \(code != 0\)\n                return gs_throw1\(-1, "cannot gs_text_process\(\) \(%d\)", code\);\n/m,
          'instead',
          "            if (code != 0)\n" .
          "            {\n" .
          "                gs_text_release(ctx->pgs, Tr_textenum, \"gslt font render\");\n" .
          "                return gs_throw1(-1, \"cannot gs_text_process() (%d)\", code);\n" .
          "            }\n" ],
        [ 'releasing a run that failed',
          qr/^    if \(code != 0\)\n        return gs_throw1\(-1, "cannot gs_text_process\(\) \(%d\)", code\);\n/m,
          'instead',
          "    if (code != 0)\n" .
          "    {\n" .
          "        gs_text_release(ctx->pgs, textenum, \"gslt font render\");\n" .
          "        return gs_throw1(-1, \"cannot gs_text_process() (%d)\", code);\n" .
          "    }\n" ],
        [ 'drawing a text buffer',
          qr/^xps_flush_text_buffer(?=\(xps_context_t \*ctx, xps_font_t \*font,\n        xps_text_buffer_t \*buf, int is_charpath\)\n\{\n)/m,
          'instead', "xps_draw_text_buffer" ],
        [ 'the stroke colour given back after a text buffer',
          qr/^(?=\/\*\n \* Parse and draw an XPS <Glyphs> element\.\n)/m, 'before',
          "static int\n" .
          "xps_flush_text_buffer(xps_context_t *ctx, xps_font_t *font,\n" .
          "        xps_text_buffer_t *buf, int is_charpath)\n" .
          "{\n" .
          "    gs_gstate_color stroke = ctx->pgs->color[1];\n" .
          "    int code = xps_draw_text_buffer(ctx, font, buf, is_charpath);\n\n" .
          "    ctx->pgs->color[1] = stroke;\n" .
          "    return code;\n" .
          "}\n\n" ],
    ],
    # A glyph that could not be loaded, nor the missing glyph in its place,
    # was reported loaded, with no metrics: a font of no size, whose scales
    # came out infinite and not numbers all through the text machinery.
    'base/fapi_ft.c' => [
        [ 'a glyph that could not be loaded',
          qr/^(?=    if \(!a_fapi_font->metrics_only\) \{\n        \/\* The following works around the fact that at the scales we deal with\n)/m,
          'before',
          "    if (ft_error && ft_error_fb)\n" .
          "        return ft_to_gs_error(ft_error);\n\n" ],
    ],
    # A character mapped by a cmap of the 1-to-1 format was looked up at its
    # code whatever its size: that format maps 256 codes, and a larger code
    # read past the font's data.
    'xps/xpsfont.c' => [
        [ 'a code a 1-to-1 cmap maps', qr/^        return table\[code \+ 6\];\n/m, 'instead',
          "        if (code < 0 || code > 255 || font->cmapsubtable + 6 + code >= font->length)\n" .
          "            return 0;\n" .
          "        return table[code + 6];\n" ],
    ],
    # A remote resource dictionary whose root is another element was freed
    # before the name of that element was read for the message: the name
    # read was whatever the memory then held.
    'xps/xpsresource.c' => [
        [ 'the root of a remote dictionary named after it is freed',
          qr/^        return gs_throw1\(-1, "expected ResourceDictionary element \(found %s\)", xps_tag\(xml\)\);\n/m,
          'instead', "        return gs_throw(-1, \"expected ResourceDictionary element\");\n" ],
    ],
    'xps/xpsanalyze.c' => [
        [ 'the root of a remote dictionary named after it is freed',
          qr/^        return gs_throw1\(-1, "expected ResourceDictionary element \(found %s\)", xps_tag\(xml\)\);\n/m,
          'instead', "        return gs_throw(-1, \"expected ResourceDictionary element\");\n" ],
    ],
    # The characters of a run of glyphs are nearly all ASCII; each was
    # decoded by a call of its own.
    'xps/xpsglyphs.c' => [
        [ 'decoding an ASCII character',
          qr/^                int t = xps_utf8_to_ucs\(&char_code, us, un\);\n/m, 'instead',
          "                int t = (*us & 0x80) == 0 ? (char_code = *us, 1)\n" .
          "                                          : xps_utf8_to_ucs(&char_code, us, un);\n" ],
    ],
    # An element's attributes are looked up by name many times over, most
    # of them for attributes the element does not have: each element keeps
    # a bit for each name it has (from its first and last letters and its
    # length), and a name whose bit is clear is not looked for. Names that
    # differ in their first letter are passed without a call.
    'xps/xpsxml.c' => [
        [ 'the names an element has', qr/^    xps_item_t \*next;\n(?=\};\n)/m, 'after',
          "    unsigned long long xps2pdf_names; /* a bit for each attribute name */\n" ],
        [ 'the bit of an attribute name', qr/^(?=static const char \*\nskip_namespace\(const char \*s\)\n)/m, 'before',
          "static unsigned long long\n" .
          "xps2pdf_name_bit(const char *name, size_t length)\n" .
          "{\n" .
          "    if (length == 0)\n" .
          "        return 1;\n" .
          "    return 1ULL << (((unsigned char)name[0] * 3 + (unsigned char)name[length - 1] * 5 + length) & 63);\n" .
          "}\n\n" ],
        [ 'comparing attribute names', qr/^        if \(!strcmp\(item->atts\[i\], att\)\)\n/m, 'before',
          "        if (item->atts[i][0] == att[0])\n" ],
        # The name of no element is empty: the interpreter asks for the name
        # of the first child of a property element (Path.Fill, Glyphs.Fill,
        # ...) without looking whether it has one, and an empty one crashed
        # it.
        [ 'the name of no element', qr/(?<=^xps_tag\(xps_item_t \*item\)\n\{\n)    return item->name;\n/m,
          'instead',
          "    static char no_name[] = \"\";\n\n" .
          "    return item ? item->name : no_name;\n" ],
        # No element has no attributes: the transparency scan asks for those
        # of the first child of VisualBrush.Visual the same way.
        [ 'the attributes of no element',
          qr/(?<=^xps_att\(xps_item_t \*item, const char \*att\)\n\{\n    int i;\n)/m, 'after',
          "    if (item == NULL)\n" .
          "        return NULL;\n" ],
        # The names asked for are written in the calls: their lengths are
        # known there, and no call measures them.
        [ 'looking up an attribute with the length of its name',
          qr/^char \*\nxps_att\(xps_item_t \*item, const char \*att\)\n\{\n    int i;\n/m, 'instead',
          "#undef xps_att\n" .
          "/* Looked for only past the check of the slot, and made a call of its\n" .
          "   own so that the check needs no registers saved. */\n" .
          "#if defined(__GNUC__)\n" .
          "__attribute__((noinline))\n" .
          "#endif\n" .
          "static char *xps2pdf_find_att(xps_item_t *item, const char *att);\n\n" .
          "char *\n" .
          "xps_att(xps_item_t *item, const char *att)\n" .
          "{\n" .
          "    return xps2pdf_att_sized(item, att, strlen(att));\n" .
          "}\n\n" .
          "char *\n" .
          "xps2pdf_att_sized(xps_item_t *item, const char *att, size_t length)\n" .
          "{\n" .
          "    if (item == NULL || (item->xps2pdf_names & xps2pdf_name_bit(att, length)) == 0)\n" .
          "        return NULL;\n" .
          "    return xps2pdf_find_att(item, att);\n" .
          "}\n\n" .
          "static char *\n" .
          "xps2pdf_find_att(xps_item_t *item, const char *att)\n" .
          "{\n" .
          "    int i;\n" ],
        # Each attribute's text was measured twice and copied a byte at a
        # time for every element read; a glyph run's Indices alone are
        # hundreds of bytes long. The texts of the first attributes are
        # measured once, as they are counted, and those measures used to
        # copy them.
        [ 'the measured texts', qr/(?<=^on_open_tag\(void \*zp, const char \*ns_name, const char \*\*atts\)\n\{\n)/m,
          'after',
          "    enum { xps2pdf_measured = 32 };\n" .
          "    const char *xps2pdf_texts[xps2pdf_measured];\n" .
          "    size_t xps2pdf_lengths[xps2pdf_measured];\n" ],
        [ 'measuring the attributes of an element',
          qr/^        attslen \+= sizeof\(char\*\);\n        if \(\(i & 1\) == 0\)\n            textlen \+= strlen\(skip_namespace\(atts\[i\]\)\) \+ 1;\n        else\n            textlen \+= strlen\(atts\[i\]\) \+ 1;\n/m,
          'instead',
          "        const char *text = (i & 1) == 0 ? skip_namespace(atts[i]) : atts[i];\n" .
          "        size_t length = strlen(text) + 1;\n\n" .
          "        if (i < xps2pdf_measured)\n" .
          "        {\n" .
          "            xps2pdf_texts[i] = text;\n" .
          "            xps2pdf_lengths[i] = length;\n" .
          "        }\n" .
          "        attslen += sizeof(char*);\n" .
          "        textlen += length;\n" ],
        [ 'copying the attributes of an element',
          qr/^        item->atts\[i\] = p;\n        if \(\(i & 1\) == 0\)\n            strcpy\(item->atts\[i\], skip_namespace\(atts\[i\]\)\);\n        else\n            strcpy\(item->atts\[i\], atts\[i\]\);\n        p \+= strlen\(p\) \+ 1;\n/m,
          'instead',
          "        const char *text = i < xps2pdf_measured ? xps2pdf_texts[i]\n" .
          "                           : (i & 1) == 0 ? skip_namespace(atts[i]) : atts[i];\n" .
          "        size_t length = i < xps2pdf_measured ? xps2pdf_lengths[i] : strlen(text) + 1;\n\n" .
          "        item->atts[i] = p;\n" .
          "        memcpy(p, text, length);\n" .
          "        p += length;\n" .
          "        if ((i & 1) == 0)\n" .
          "            item->xps2pdf_names |= xps2pdf_name_bit(text, length - 1);\n" ],
        [ 'no names yet', qr/^    item->atts = \(char\*\*\) \(\(\(char\*\)item\) \+ sizeof\(xps_item_t\)\);\n/m, 'after',
          "    item->xps2pdf_names = 0;\n" ],
        # An element's namespace was looked for all through its name, three
        # times over, where only its start matters.
        [ 'the namespace of an element',
          qr/^    p = strstr\(ns_name, NS_XPS\);\n    if \(p == ns_name\)\n    \{\n        name = strchr\(ns_name, ' '\) \+ 1;\n    \}\n\n    p = strstr\(ns_name, NS_MC\);\n    if \(p == ns_name\)\n    \{\n        name = strchr\(ns_name, ' '\) \+ 1;\n    \}\n\n    p = strstr\(ns_name, NS_OXPS\);\n    if \(p == ns_name\)\n    \{\n        name = strchr\(ns_name, ' '\) \+ 1;\n    \}\n/m,
          'instead',
          "    if (!strncmp(ns_name, NS_XPS, sizeof NS_XPS - 1) || !strncmp(ns_name, NS_MC, sizeof NS_MC - 1) ||\n" .
          "        !strncmp(ns_name, NS_OXPS, sizeof NS_OXPS - 1))\n" .
          "    {\n" .
          "        name = strchr(ns_name, ' ') + 1;\n" .
          "    }\n" ],
    ],
    # Path data was split into its commands and numbers with a chain of
    # comparisons for every byte; a table of what each byte is says it at
    # once.
    'xps/xpspath.c' => [
        [ 'the kinds of bytes of path data', qr/^(?=void\nxps_parse_abbreviated_geometry\(xps_context_t \*ctx, char \*geom\)\n)/m,
          'before',
          "enum { XPS2PDF_PATH_LETTER = 1, XPS2PDF_PATH_NUMBER = 2, XPS2PDF_PATH_IN_NUMBER = 4 };\n" .
          "static unsigned char xps2pdf_path_kinds[256];\n\n" .
          "static void\n" .
          "xps2pdf_fill_path_kinds(void)\n" .
          "{\n" .
          "    int c;\n\n" .
          "    if (xps2pdf_path_kinds['z'])\n" .
          "        return; /* the last one filled */\n" .
          "    for (c = '0'; c <= '9'; c++)\n" .
          "        xps2pdf_path_kinds[c] = XPS2PDF_PATH_NUMBER | XPS2PDF_PATH_IN_NUMBER;\n" .
          "    xps2pdf_path_kinds['.'] = xps2pdf_path_kinds['+'] = xps2pdf_path_kinds['-'] =\n" .
          "        XPS2PDF_PATH_NUMBER | XPS2PDF_PATH_IN_NUMBER;\n" .
          "    for (c = 0; c < 26; c++)\n" .
          "    {\n" .
          "        int in_number = c == 'e' - 'a' ? XPS2PDF_PATH_IN_NUMBER : 0;\n\n" .
          "        xps2pdf_path_kinds['A' + c] = XPS2PDF_PATH_LETTER | in_number;\n" .
          "        xps2pdf_path_kinds['a' + c] = XPS2PDF_PATH_LETTER | in_number;\n" .
          "    }\n" .
          "}\n\n" ],
        [ 'splitting path data',
          qr/^    while \(\*s\)\n    \{\n        if \(\(\*s >= 'A' && \*s <= 'Z'\) \|\| \(\*s >= 'a' && \*s <= 'z'\)\)\n        \{\n            \*pargs\+\+ = s\+\+;\n        \}\n        else if \(\(\*s >= '0' && \*s <= '9'\) \|\| \*s == '\.' \|\| \*s == '\+' \|\| \*s == '-' \|\| \*s == 'e' \|\| \*s == 'E'\)\n        \{\n            \*pargs\+\+ = s;\n            while \(\(\*s >= '0' && \*s <= '9'\) \|\| \*s == '\.' \|\| \*s == '\+' \|\| \*s == '-' \|\| \*s == 'e' \|\| \*s == 'E'\)\n                s \+\+;\n        \}\n        else\n        \{\n            s\+\+;\n        \}\n    \}\n/m,
          'instead',
          "    xps2pdf_fill_path_kinds();\n" .
          "    while (*s)\n" .
          "    {\n" .
          "        int kind = xps2pdf_path_kinds[(unsigned char)*s];\n\n" .
          "        if (kind & XPS2PDF_PATH_LETTER)\n" .
          "        {\n" .
          "            *pargs++ = s++;\n" .
          "        }\n" .
          "        else if (kind & XPS2PDF_PATH_NUMBER)\n" .
          "        {\n" .
          "            *pargs++ = s;\n" .
          "            do\n" .
          "                s++;\n" .
          "            while (xps2pdf_path_kinds[(unsigned char)*s] & XPS2PDF_PATH_IN_NUMBER);\n" .
          "        }\n" .
          "        else\n" .
          "        {\n" .
          "            s++;\n" .
          "        }\n" .
          "    }\n" ],
    ],
    'xps/ghostxps.h' => [
        [ 'looking up an attribute with the length of its name',
          qr/^char \* xps_att\(xps_item_t \*item, const char \*att\);\n/m, 'after',
          "char *xps2pdf_att_sized(xps_item_t *item, const char *att, size_t length);\n" .
          "#define xps_att(item, att) xps2pdf_att_sized((item), (att), __builtin_strlen(att))\n" ],
    ],
    # A canvas's children were each compared by name with its four property
    # elements; those all start with the letter of the canvas.
    'xps/xpspage.c' => [
        [ 'the property elements of a canvas',
          qr/^(?=        if \(!strcmp\(xps_tag\(node\), "Canvas\.Resources"\) && xps_down\(node\)\)\n)/m, 'before',
          "        if (xps_tag(node)[0] != 'C')\n" .
          "            continue;\n" ],
    ],
    # A stop given in sRGB needs no conversion to sRGB; asking for the
    # link built a colour transform of some 60 M instructions that an
    # identical pair of profiles never uses.
    'xps/xpsgradient.c' => [
        [ 'stops already in sRGB', qr/^(?=                icclink = gsicc_get_link\(ctx->pgs, NULL, colorspace,\n)/m,
          'before', "                if (colorspace != ctx->srgb)\n" ],
    ],
    # An XMP item missing from the document information was written as its
    # default text without the quotes or escapes of its place: an attribute
    # without quotes made the metadata XML that no reader accepts.
    'devices/vector/gdevpdfe.c' => [
        [ 'an XMP item written as its default',
          qr/^    \} else \{\n        stream_puts\(s, default_value\);\n        return 0;\n    \}\n(?=\}\n\nstatic uint64_t\npdf_uuid_time)/m,
          'instead',
          "    } else {\n" .
          "        write(s, (const byte *)default_value, (int)strlen(default_value));\n" .
          "        return 0;\n" .
          "    }\n" ],
    ],
    # The dates of a document made where local time is UTC were written
    # "Z00'00'", which readers (PDF/A validators among them) take for another
    # time than the same date in the XMP metadata: "Z" alone says UTC.
    'devices/vector/gdevpdf.c' => [
        [ 'a UTC date',
          qr/(?<=\n            timesign, timeoffset \/ 60, timeoffset % 60\);\n)(?=\n        cos_dict_put_c_key_string\(pdev->Info, "\/CreationDate")/,
          'after',
          "        if (timesign == 'Z')\n" .
          "            gs_snprintf(buf + 18, sizeof(buf) - 18, \")\");\n" ],
    ],
    # An offset of the writer's asides (the high bit marks one) was moved
    # to its place by adding and subtracting around the lowest 64-bit number:
    # a signed overflow for every such object, which the compiler may do
    # anything with. Clearing the bit and adding says the same.
    'devices/vector/gdevpdf.c' => [
        [ 'an aside\'s offset, looking up an object',
          qr/(?<=                index = 0;\n            if \(pos & ASIDES_BASE_POSITION\)\n)                pos \+= resource_pos - ASIDES_BASE_POSITION;\n/,
          'instead', "                pos = (pos & ~ASIDES_BASE_POSITION) + resource_pos;\n" ],
        [ 'an aside\'s offset, in the cross-reference table',
          qr/(?<=            \}\n\n            if \(pos & ASIDES_BASE_POSITION\)\n)                pos \+= resource_pos - ASIDES_BASE_POSITION;\n/,
          'instead', "                pos = (pos & ~ASIDES_BASE_POSITION) + resource_pos;\n" ],
        [ 'an aside\'s offset, in the cross-reference stream',
          qr/^                    pos \+= resource_pos - ASIDES_BASE_POSITION;\n/m,
          'instead', "                    pos = (pos & ~ASIDES_BASE_POSITION) + resource_pos;\n" ],
    ],
    # A text array of the PDF writer held at most 50 position adjustments
    # beside its 200 characters: a line whose glyphs each have their own
    # advance (as printer drivers write them) was cut into two or three
    # arrays, each with a text position of its own. An adjustment can follow
    # every character, so the array takes as many as it takes characters.
    'devices/vector/gdevpdts.h' => [
        [ 'room for an adjustment after every character',
          qr/^#define MAX_TEXT_BUFFER_MOVES 50 \/\* ibid\. \*\/\n/m, 'instead',
          "#define MAX_TEXT_BUFFER_MOVES MAX_TEXT_BUFFER_CHARS\n" ],
    ],
    # Re-encoding a run by its glyphs' names, the writer stored each code
    # of the run after a search of the codes stored so far, for every glyph:
    # the codes already met in the encoding tried are now marked in a table.
    # Once an encoding held every glyph, it looked each glyph's code up
    # again: the codes found are kept instead.
    # A run given as glyphs has no character codes: in a simple font every
    # glyph of it came out as "no glyph" of "no code", and the writer asked
    # the font so for every glyph of every run, twice, storing and marking
    # nothing. When the font gives no glyph for no code, nothing is asked.
    'devices/vector/gdevpdtt.c' => [
        [ 'no codes to mark in a run of glyphs',
          qr/^    if \(glyph_usage == NULL\)\n        return 0;\n/m, 'after',
          "    if (font_is_simple && (penum->text.operation & TEXT_FROM_GLYPHS) &&\n" .
          "        font->procs.next_char_glyph == gs_default_next_char_glyph &&\n" .
          "        font->procs.encode_char(font, GS_NO_CHAR, GLYPH_SPACE_NAME) == GS_NO_GLYPH)\n" .
          "        return 0;\n" ],
        [ 'no codes to store for a run of glyphs',
          qr/^    cgp->num_unused_chars = 0;\n    cgp->num_all_chars = 0;\n(?=    if \(pstr != NULL\) \{\n        scan\.text\.data\.bytes = pstr->data;\n)/m,
          'after',
          "    if (font_is_simple && (scan.text.operation & TEXT_FROM_GLYPHS) &&\n" .
          "        font->procs.next_char_glyph == gs_default_next_char_glyph &&\n" .
          "        font->procs.encode_char(font, GS_NO_CHAR, GLYPH_SPACE_NAME) == GS_NO_GLYPH)\n" .
          "        return 0;\n" ],
        [ 'the codes met in an encoding',
          qr/(?<=\n    pdf_font_resource_t \*pdfont;\n)    int ei, start_ei = -1;\n/, 'after',
          "    byte met[256 / 8]; /* the codes of the run met in the encoding tried */\n" .
          "    byte decoded[256]; /* the code of each of the run's first 256 glyphs in it */\n" ],
        [ 'the code of a glyph in the encoding tried kept',
          qr/^            if \(ch > 255\)\n                break; \/\* MacGlyphEncoding defines extra glyphs\. \*\/\n/m,
          'after',
          "            if (i < sizeof(decoded))\n" .
          "                decoded[i] = (byte)ch;\n" ],
        [ 'the codes of the run as they were found',
          qr/^                pstr->data\[i\] = \(byte\)gs_c_decode\(gid\[i\], ei\);\n/m, 'instead',
          "                pstr->data[i] = i < sizeof(decoded) ? decoded[i] : (byte)gs_c_decode(gid[i], ei);\n" ],
        [ 'no code met yet',
          qr/^        cgp->num_unused_chars = 0;\n        cgp->num_all_chars = 0;\n(?=        for \(i = 0; i < pstr->size; i\+\+\) \{\n            ch = gs_c_decode\(gid\[i\], ei\);\n)/m,
          'after', "        memset(met, 0, sizeof(met));\n" ],
        [ 'storing a code met for the first time',
          qr/^            store_glyphs\(cgp, NULL, 0, ch, ch, gdata\[i\]\);\n/m, 'instead',
          "            if (!(met[ch >> 3] & (1 << (ch & 7)))) {\n" .
          "                met[ch >> 3] |= 1 << (ch & 7);\n" .
          "                store_glyphs(cgp, NULL, 0, ch, ch, gdata[i]);\n" .
          "            }\n" ],
    ],
    # A run given as glyphs in a simple font: for every glyph the writer
    # looked up the font resource attached to the run's font, which is the
    # same for all of them; it is looked up once, for the first glyph.
    'devices/vector/gdevpdte.c' => [
        [ 'the run\'s font resource, looked up once',
          qr/^        uint size;\n        int i;\n(?=\n        if \(operation & TEXT_FROM_GLYPHS\) \{\n)/m, 'after',
          "        pdf_font_resource_t *attached = NULL;\n" .
          "        int attached_code = 0;\n" ],
        [ 'the run\'s font resource for each glyph',
          qr/^            code = pdf_attached_font_resource\(\(gx_device_pdf \*\)penum->dev, font,\n                            &pdfont, NULL, NULL, NULL, NULL\);\n/m,
          'instead',
          "            if (i == 0)\n" .
          "                attached_code = pdf_attached_font_resource((gx_device_pdf *)penum->dev, font,\n" .
          "                                                           &attached, NULL, NULL, NULL, NULL);\n" .
          "            code = attached_code;\n" .
          "            pdfont = attached;\n" ],
    ],
    # A glyph run looks its font part up by name, and such names are long
    # ("/Resources/6F0D8A2B-3C41-4E5F-9A7B-1C2D3E4F5A6B.odttf"): the table's
    # hash lowered and mixed them a byte at a time, and every lookup then
    # compared the name found with the one asked for case-blind, a byte at
    # a time again, some 1 400 instructions for a lookup. The hash now takes
    # eight bytes at a time, blind to the bit that tells a capital from its
    # small letter (so names equal but for case hash the same), and a name
    # spelt the same is known equal by the C library's comparison before the
    # case-blind one is asked.
    'xps/xpshash.c' => [
        [ 'a hash of eight bytes at a time',
          qr/^static unsigned int\nxps_hash\(char \*s\)\n\{\n    unsigned int h = 0;\n    while \(\*s\)\n        h = xps_tolower\(\*s\+\+\) \+ \(h << 6\) \+ \(h << 16\) - h;\n    return h;\n\}\n/m,
          'instead',
          "/* Up to eight bytes of s as one number, the first lowest. */\n" .
          "static inline uint64_t\n" .
          "xps_eight_bytes(const char *s, size_t n)\n" .
          "{\n" .
          "    const unsigned char *b = (const unsigned char *)s;\n" .
          "    uint64_t x = 0;\n" .
          "    size_t i;\n" .
          "\n" .
          "    if (n >= 8)\n" .
          "        return (uint64_t)b[0] | (uint64_t)b[1] << 8 | (uint64_t)b[2] << 16 |\n" .
          "               (uint64_t)b[3] << 24 | (uint64_t)b[4] << 32 | (uint64_t)b[5] << 40 |\n" .
          "               (uint64_t)b[6] << 48 | (uint64_t)b[7] << 56;\n" .
          "    for (i = 0; i < n; i++)\n" .
          "        x |= (uint64_t)b[i] << (8 * i);\n" .
          "    return x;\n" .
          "}\n" .
          "\n" .
          "static unsigned int\n" .
          "xps_hash(char *s)\n" .
          "{\n" .
          "    size_t n = strlen(s);\n" .
          "    uint64_t h = n;\n" .
          "\n" .
          "    for (; n > 0; s += 8, n -= n < 8 ? n : 8)\n" .
          "    {\n" .
          "        /* the bit that tells a capital from its small letter set in every byte */\n" .
          "        h = (h ^ (xps_eight_bytes(s, n) | 0x2020202020202020ull)) * 0x9E3779B97F4A7C15ull;\n" .
          "        h ^= h >> 29;\n" .
          "    }\n" .
          "    return (unsigned int)(h ^ (h >> 32));\n" .
          "}\n" ],
        [ 'a name found spelt the same',
          qr/^        if \(xps_strcasecmp\(key, entries\[pos\]\.key\) == 0\)\n            return entries\[pos\]\.value;\n/m,
          'instead',
          "        if (strcmp(key, entries[pos].key) == 0 || xps_strcasecmp(key, entries[pos].key) == 0)\n" .
          "            return entries[pos].value;\n" ],
    ],
    # Every glyph run and image makes its part's name absolute and clean,
    # a byte at a time, and nearly all are named by a rooted name that is
    # clean already: such a name is taken as it is.
    'xps/xpsmem.c' => [
        [ 'whether a rooted name is clean',
          qr/^(?=void\nxps_absolute_path\(char \*output, char \*base_uri, char \*path, int output_size\)\n\{\n)/m,
          'before',
          "/* Whether a rooted name has no element that xps_clean_path takes out\n" .
          "   or changes (empty, \".\", \"..\"; every element beginning with a dot is\n" .
          "   left to it) and no slash at its end. */\n" .
          "static int\n" .
          "xps_rooted_path_is_clean(const char *path)\n" .
          "{\n" .
          "    const char *slash;\n" .
          "\n" .
          "    for (slash = path; slash != NULL; slash = strchr(slash + 1, '/'))\n" .
          "        if (slash[1] == '/' || slash[1] == '.' || slash[1] == 0)\n" .
          "            return 0;\n" .
          "    return 1;\n" .
          "}\n" .
          "\n" ],
        [ 'a clean rooted name taken as it is',
          qr/(?<=^xps_absolute_path\(char \*output, char \*base_uri, char \*path, int output_size\)\n\{\n)/m,
          'after',
          "    if (path[0] == '/' && xps_rooted_path_is_clean(path))\n" .
          "    {\n" .
          "        size_t length = strlen(path);\n" .
          "\n" .
          "        if (output_size > 0 && length < (size_t)output_size)\n" .
          "        {\n" .
          "            memmove(output, path, length + 1);\n" .
          "            return;\n" .
          "        }\n" .
          "    }\n" ],
    ],
    # Every attribute that may name a resource is searched through for the
    # text of a reference, which can only stand at its start; an attribute
    # that does not begin with its brace is passed by without the search.
    'xps/xpsresource.c' => [
        [ 'an attribute that names no resource',
          qr/^    if \(strstr\(att, "\{StaticResource "\) != att\)\n/m, 'before',
          "    if (att[0] != '{')\n" .
          "        return NULL;\n" ],
    ],
    # The allocator of the engine's memory searched and splayed its two free
    # trees at every allocation and every free, and most of them are of the
    # same few sizes over and over: a graphics state with its paths and
    # colours saved and restored round every element drawn, a text run's
    # enumerator, a path's segments, the elements of a page read and freed
    # together. A block freed is kept, by its size, for the next allocation
    # of that size (up to 255 blocks of each size up to 4 KiB, 1 MiB in all:
    # a page's elements fit); the trees still hold everything else.
    'base/gsmchunk.c' => [
        [ 'the blocks freed lately', qr/^(?=typedef struct gs_memory_chunk_s \{\n)/m, 'before',
          "#define FREED_BLOCK_LARGEST 4096\n" .
          "#define FREED_BLOCK_SIZES (FREED_BLOCK_LARGEST / obj_align_mod + 1)\n" .
          "#define FREED_BLOCKS_OF_A_SIZE 255\n" .
          "#define FREED_BLOCKS_BYTES (1024 * 1024)\n" .
          "\n" .
          "typedef struct chunk_freed_block_s {\n" .
          "    struct chunk_freed_block_s *next;\n" .
          "} chunk_freed_block_t;\n" .
          "\n" .
          "typedef struct chunk_freed_blocks_s {\n" .
          "    chunk_freed_block_t *first[FREED_BLOCK_SIZES]; /* by size / obj_align_mod */\n" .
          "    unsigned char count[FREED_BLOCK_SIZES];\n" .
          "    size_t bytes;\n" .
          "} chunk_freed_blocks_t;\n" .
          "\n" ],
        [ 'the allocator\'s blocks freed lately', qr/^    int deferring;\n\} gs_memory_chunk_t;\n/m, 'before',
          "    chunk_freed_blocks_t freed;\n" ],
        [ 'no block freed yet', qr/^    cmem->defer_free_list = NULL;\n/m, 'after',
          "    memset(&cmem->freed, 0, sizeof(cmem->freed));\n" ],
        [ 'keeping and taking again a block freed lately',
          qr/^(?=static void\nchunk_mem_node_free_all_slabs\(gs_memory_chunk_t \*cmem\)\n)/m, 'before',
          "/* Keeps a freed block (its whole size, header included) for the next\n" .
          "   allocation of that size, if there is room. */\n" .
          "static int\n" .
          "keep_freed_block(chunk_freed_blocks_t *freed, void *block, size_t size)\n" .
          "{\n" .
          "    chunk_freed_block_t *kept = (chunk_freed_block_t *)block;\n" .
          "    size_t index = size / obj_align_mod;\n" .
          "\n" .
          "    if (size > FREED_BLOCK_LARGEST || size % obj_align_mod != 0 ||\n" .
          "        freed->count[index] >= FREED_BLOCKS_OF_A_SIZE ||\n" .
          "        freed->bytes + size > FREED_BLOCKS_BYTES)\n" .
          "        return 0;\n" .
          "    kept->next = freed->first[index];\n" .
          "    freed->first[index] = kept;\n" .
          "    freed->count[index]++;\n" .
          "    freed->bytes += size;\n" .
          "    return 1;\n" .
          "}\n" .
          "\n" .
          "/* A block kept of exactly this size, or NULL. */\n" .
          "static void *\n" .
          "take_freed_block(chunk_freed_blocks_t *freed, size_t size)\n" .
          "{\n" .
          "    chunk_freed_block_t *kept;\n" .
          "    size_t index = size / obj_align_mod;\n" .
          "\n" .
          "    if (size > FREED_BLOCK_LARGEST || size % obj_align_mod != 0)\n" .
          "        return NULL;\n" .
          "    kept = freed->first[index];\n" .
          "    if (kept == NULL)\n" .
          "        return NULL;\n" .
          "    freed->first[index] = kept->next;\n" .
          "    freed->count[index]--;\n" .
          "    freed->bytes -= size;\n" .
          "    return kept;\n" .
          "}\n" .
          "\n" ],
        [ 'the kept blocks go with the slabs', qr/^    cmem->free_loc = NULL;\n    cmem->total_free = 0;\n/m, 'after',
          "    memset(&cmem->freed, 0, sizeof(cmem->freed));\n" ],
        [ 'an allocation of a size freed lately',
          qr/^(?=    if \(SINGLE_OBJECT_CHUNK\(size\)\) \{\n        obj = \(chunk_obj_node_t \*\)gs_alloc_bytes_immovable\(cmem->target, newsize, cname\);\n)/m,
          'before',
          "    obj = (chunk_obj_node_t *)take_freed_block(&cmem->freed, newsize);\n" .
          "    if (obj != NULL) {\n" .
          "        /* a block of this size freed lately, taken again */\n" .
          "    } else\n" ],
        [ 'a block freed kept for its size',
          qr/^    if \(SINGLE_OBJECT_CHUNK\(obj->size - obj->padding\)\) \{\n        gs_free_object\(cmem->target, obj, "chunk_free_object\(single object\)"\);\n#ifdef DEBUG_CHUNK\n        gs_memory_chunk_dump_memory\(cmem\);\n#endif\n        return;\n    \}\n/m,
          'after',
          "    if (!gs_alloc_debug && keep_freed_block(&cmem->freed, obj, obj->size))\n" .
          "        return;\n" ],
    ],
    # Two saved colours are compared on every path the writer draws: the
    # comparison of their client colours stopped at the first component that
    # differs, so two equal colours (the usual case) took 64 separate tests.
    # All components are compared in one sweep the compiler can do four at
    # a time; the answer is the same.
    'base/gxhldevc.c' => [
        [ 'the client colours compared in one sweep',
          qr/^    for \(i = 0; i < GX_DEVICE_COLOR_MAX_COMPONENTS; i\+\+\) \{\n        if \(psc1->ccolor\.paint\.values\[i\] != psc2->ccolor\.paint\.values\[i\]\) \{\n            return\(false\);\n        \}\n    \}\n/m,
          'instead',
          "    {\n" .
          "        int differ = 0;\n" .
          "\n" .
          "        for (i = 0; i < GX_DEVICE_COLOR_MAX_COMPONENTS; i++)\n" .
          "            differ |= psc1->ccolor.paint.values[i] != psc2->ccolor.paint.values[i];\n" .
          "        if (differ)\n" .
          "            return(false);\n" .
          "    }\n" ],
    ],
    # The writer prints its operators and numbers through small helpers that
    # copied a few characters each through a call: the format scan is
    # compiled into each helper, and a string that fits the stream's buffer
    # is copied there directly, as the general write would.
    'base/spprint.c' => [
        [ 'the format scanned in line',
          qr/^static const char \*\npprintf_scan\(stream \* s, const char \*format\)\n/m, 'instead',
          "static inline __attribute__((always_inline)) const char *\n" .
          "pprintf_scan(stream * s, const char *format)\n" ],
        [ 'a string that fits copied directly',
          qr/^    uint len = strlen\(str\);\n    uint used;\n    int status = sputs\(s, \(const byte \*\)str, len, &used\);\n/m,
          'instead',
          "    uint len = strlen(str);\n" .
          "    uint used;\n" .
          "    int status;\n" .
          "\n" .
          "    if (s->end_status >= 0 && s->cursor.w.limit - s->cursor.w.ptr >= (long)len) {\n" .
          "        memcpy(s->cursor.w.ptr + 1, str, len);\n" .
          "        s->cursor.w.ptr += len;\n" .
          "        return 0;\n" .
          "    }\n" .
          "    status = sputs(s, (const byte *)str, len, &used);\n" ],
    ],
    # A TrueType font is written with its two- and four-byte numbers (the
    # glyph locations among them) put byte by byte through a call each; the
    # stream's own in-line put does the same without the call.
    'devices/vector/gdevpsft.c' => [
        [ 'bytes put in line', qr/^#include "spprint\.h"\n/m, 'after',
          "#undef stream_putc\n#define stream_putc(s, c) sputc(s, c)\n" ],
    ],
    # Every colour drawn is remapped through a colour link from the link
    # cache, found under a lock and let go under it again. Where the link
    # would be the one without colour management between spaces of as many
    # components (the device's values taken as they are, as a document's
    # sRGB colours on an sRGB device are), that link does nothing but say
    # so: the colour is remapped as that link remaps it, without the cache.
    'base/gsicc.c' => [
        [ 'whether a colour needs no colour link',
          qr/^(?=int\ngx_remap_ICC\(const gs_client_color \* pcc, const gs_color_space \* pcs,\n)/m, 'before',
          "/* Whether gsicc_get_link would give pcs on this device the link without\n" .
          "   colour management whose source and destination have as many\n" .
          "   components: the identity. */\n" .
          "static bool\n" .
          "remapped_unmanaged_as_is(const gs_gstate *pgs, const gs_color_space *pcs,\n" .
          "                         const cmm_dev_profile_t *dev_profile)\n" .
          "{\n" .
          "    cmm_profile_t *source = pcs->cmm_icc_profile_data;\n" .
          "    const cmm_profile_t *device = dev_profile->device_profile[GS_DEFAULT_DEVICE_PROFILE];\n" .
          "\n" .
          "    return source != NULL && device != NULL && dev_profile->usefastcolor &&\n" .
          "           !(pgs->icc_manager != NULL && pgs->icc_manager->srcgtag_profile != NULL) &&\n" .
          "           gsicc_use_fast_color(source) > 0 && source->num_comps == device->num_comps;\n" .
          "}\n\n" .
          "/* What such a colour is remapped with: a link that is the identity. */\n" .
          "static gsicc_link_t unmanaged_identity_link = { .is_identity = true, .valid = true };\n\n" ],
        [ 'a colour that needs no colour link',
          qr/^(?=    rendering_params\.black_point_comp = pgs->blackptcomp;\n    rendering_params\.graphics_type_tag = dev->graphics_type_tag;\n    rendering_params\.override_icc = false;\n    rendering_params\.preserve_black = gsBKPRESNOTSPECIFIED;\n    rendering_params\.rendering_intent = pgs->renderingintent;\n    rendering_params\.cmm = gsCMM_DEFAULT;\n    \/\* Get a link from the cache, or create if it is not there\. Need to get 16 bit profile \*\/\n)/m,
          'before',
          "    if (remapped_unmanaged_as_is(pgs, pcs, dev_profile))\n" .
          "        return gx_remap_ICC_with_link(pcc, pcs, pdc, pgs, dev, select, &unmanaged_identity_link);\n\n" ],
    ],
);
