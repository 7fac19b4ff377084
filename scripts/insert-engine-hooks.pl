#!/usr/bin/perl
# Inserts the calls into our engine additions at their places in the GhostPDL
# sources, and two small fixes that keep the interpreter from freeing memory
# twice.
#
#   insert-engine-hooks.pl PRISTINE_TREE BUILD_TREE
#
# Each file is read from the pristine tree and written to the build tree with
# the insertions made. A file is only rewritten when its result changed, so the
# engine build stays incremental. Every place is found by a pattern that must
# match exactly once; otherwise the script stops with an error and writes
# nothing for that file.
use strict;
use warnings;

my ($pristine, $build) = @ARGV;
die "usage: $0 PRISTINE_TREE BUILD_TREE\n" unless defined $build;

my $include = "#include \"engine_hooks.h\"\n";

# file => list of [description, pattern, 'before' | 'after', inserted text]
my %places = (
    'pcl/pl/plmain.c' => [
        [ 'hook declarations', qr/^#include "plmain\.h"\n/m, 'after', $include ],
        [ 'the -w switch', qr/^            case 'c':\n(?=                code = handle_dash_c\(pmi, pal, &collected_commands, &arg\);\n)/m,
          'before',
          "            case 'w':\n" .
          "                code = xps2pdf_take_w_switch(pmi->memory, arg);\n" .
          "                break;\n" ],
        [ 'interpreter error while streaming an input',
          qr/^\s*dmprintf1\(mem,\n\s*"Warning interpreter exited with error code %d\\n",\n/m,
          'before', "            xps2pdf_note_interpreter_error(code);\n" ],
        [ 'interpreter error while running an input file',
          qr/^\s*errprintf\(mem, "Warning interpreter exited with error code %d\\n",\n/m,
          'before', "            xps2pdf_note_interpreter_error(code);\n" ],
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
    # The PDF writer ties a soft mask to the graphics state it was made in;
    # the interpreter restores an older state right after making an opacity
    # mask, and the mask was lost from the PDF.
    'xps/xpsopacity.c' => [
        [ 'hook declarations', qr/^#include "ghostxps\.h"\n/m, 'after', $include ],
        [ 'keeping the opacity mask',
          qr/^        gs_end_transparency_mask\(ctx->pgs, TRANSPARENCY_CHANNEL_Opacity\);\n(?=        gs_grestore\(ctx->pgs\);\n        gs_push_transparency_state\(ctx->pgs\);\n)/m,
          'after', "        xps2pdf_keep_soft_mask(ctx->pgs);\n" ],
        [ 'restoring the opacity mask', qr/^        gs_push_transparency_state\(ctx->pgs\);\n/m,
          'before', "        xps2pdf_restore_soft_mask(ctx->pgs);\n" ],
    ],
    # JPEG images go into the PDF as their JPEG data.
    'xps/xpsimage.c' => [
        [ 'hook declarations', qr/^#include "ghostxps\.h"\n/m, 'after', $include ],
        [ 'forgetting the last JPEG',
          qr/^    if \(len < 8\)\n(?=        return gs_throw\(-1, "unknown image file format"\);\n)/m,
          'before', "    xps2pdf_forget_jpeg();\n" ],
        [ 'remembering a decoded JPEG',
          qr/^            return gs_rethrow\(error, "could not decode jpeg image"\);\n/m,
          'after', "        xps2pdf_remember_jpeg(image, buf, len);\n" ],
        [ 'before an image starts',
          qr/^    if \(\(code = gs_image_init\(penum, &gsimage, false, false, ctx->pgs\)\) < 0\)\n/m,
          'before', "    xps2pdf_jpeg_before_image(ctx->pgs, image, alpha);\n" ],
        [ 'once an image has started',
          qr/^    if \(\(code = gs_image_next\(penum, samples, count, &used\)\) < 0\)\n/m,
          'before', "    xps2pdf_jpeg_send(ctx->pgs);\n" ],
        [ 'before an image closes',
          qr/^    gs_image_cleanup_and_free_enum\(penum, ctx->pgs\);\n/m,
          'before', "    xps2pdf_jpeg_after_image(ctx->pgs);\n" ],
    ],
    # Flate compression is done by our libdeflate encoder.
    'base/szlibe.c' => [
        [ 'hook declarations', qr/^#include "szlibxx\.h"\n/m, 'after', $include ],
        [ 'starting a stream',
          qr/^    int code = s_zlib_alloc_dynamic_state\(ss\);\n\n    if \(code < 0\)\n        return ERRC;[^\n]*\n/m,
          'after',
          "    if (xps2pdf_flate_begin(st, ss->level, ss->no_wrapper, &ss->dynamic->zstate))\n" .
          "        return 0;\n" ],
        [ 'restarting a stream', qr/^    if \(deflateReset\(&ss->dynamic->zstate\) != Z_OK\)\n/m, 'before',
          "    if (xps2pdf_flate_reset(st))\n" .
          "        return 0;\n" ],
        [ 'processing data',
          qr/^    \/\* Detect no input or full output so that we don't get \*\/\n(?=    \/\* a Z_BUF_ERROR return\. \*\/\n    if \(pw->ptr == pw->limit\)\n)/m,
          'before',
          "    if (xps2pdf_flate_owns(st))\n" .
          "        return xps2pdf_flate_process(st, pr, pw, last);\n" ],
        [ 'ending a stream', qr/^    deflateEnd\(&ss->dynamic->zstate\);\n/m, 'before',
          "    xps2pdf_flate_end(st);\n" ],
    ],
    # Character-to-glyph lookups are remembered.
    'xps/xpsfont.c' => [
        [ 'hook declarations', qr/^#include "ghostxps\.h"\n/m, 'after', $include ],
        [ 'forgetting a freed font',
          qr/^    if \(font == NULL\)\n        return;\n(?=    if \(font->font\)\n)/m,
          'after', "    xps2pdf_forget_font(font, font->font);\n" ],
        [ 'finding font tables through the memo',
          qr/^(?=\/\*\n \* Get the windows truetype font file name - position 4 in the name table\.\n)/m,
          'before',
          "#define xps_find_sfnt_table(font, name, lengthp) \\\n" .
          "    xps2pdf_cached_sfnt_table((font), (name), (lengthp), xps_find_sfnt_table)\n" ],
        [ 'looking glyphs up through the memo',
          qr/^int\nxps_encode_font_char\(xps_font_t \*font, int code\)\n/m,
          'before',
          "#define xps_encode_font_char_imp(font, code) \\\n" .
          "    xps2pdf_cached_glyph((font), (code), xps_encode_font_char_imp)\n" ],
    ],
    # The writer finds character codes for glyphs through a memo.
    'devices/vector/gdevpdte.c' => [
        [ 'hook declarations', qr/^#include "gdevpdfx\.h"\n/m, 'after', $include ],
        [ 'finding the code of a glyph',
          qr/^    \*char_code_length = 1;\n    if \(\*char_code_length > buf_size\)\n        return_error\(gs_error_rangecheck\);[^\n]*\n(?=    for \(c = 0; c < 255; c\+\+\) \{\n)/m,
          'after',
          "    if (xps2pdf_encode_glyph(bfont, glyph0, buf))\n" .
          "        return 0;\n" ],
    ],
    'devices/vector/gdevpdf.c' => [
        [ 'hook declarations', qr/^#include "gdevpdfx\.h"\n/m, 'after', $include ],
        [ 'the document information', qr/^    if \(!pdev->OmitInfoDate\)\n/m, 'before',
          "    xps2pdf_fill_document_info(pdev);\n" ],
        [ 'the count of complete pages', qr/^    if \(pdev->next_page == 0\) \{\n(?=        file_per_page = )/m, 'before',
          "    xps2pdf_note_complete_pages(pdev->next_page);\n" ],
        [ 'the page rotation', qr/^    pprintld1\(s, "\/Parent %ld 0 R\\n", pdev->Pages->id\);\n/m, 'before',
          "    xps2pdf_write_page_rotation(s);\n" ],
    ],
);

my $failed = 0;
for my $file (sort keys %places) {
    my $source = "$pristine/$file";
    open(my $in, '<', $source) or die "cannot read $source: $!\n";
    local $/;
    my $text = <$in>;
    close $in;

    my $ok = 1;
    for my $place (@{ $places{$file} }) {
        my ($what, $pattern, $where, $insert) = @$place;
        my @matches;
        while ($text =~ /$pattern/g) {
            push @matches, [ $-[0], $+[0] ];
        }
        if (@matches != 1) {
            warn sprintf("%s: the place for %s matched %d times, expected once\n",
                         $file, $what, scalar @matches);
            $ok = 0;
            next;
        }
        my $at = $where eq 'before' ? $matches[0][0] : $matches[0][1];
        substr($text, $at, 0) = $insert;
    }
    if (!$ok) {
        $failed = 1;
        next;
    }

    my $target = "$build/$file";
    my $old;
    if (open(my $cur, '<', $target)) {
        $old = <$cur>;
        close $cur;
    }
    next if defined $old && $old eq $text;
    open(my $out, '>', $target) or die "cannot write $target: $!\n";
    print $out $text;
    close $out or die "cannot write $target: $!\n";
    print "inserted our engine hooks into $file\n";
}
exit($failed ? 1 : 0);
