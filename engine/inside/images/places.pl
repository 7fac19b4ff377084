# The places where the engine's image drawing and the PDF writer call the
# images concern (see images.h beside this file). Read by
# scripts/insert-engine-hooks.pl: a list of
# FILE => [ [what, pattern, 'before' | 'after' | 'instead', inserted text], ... ].
use strict;
use warnings;

my $include = "#include \"images/images.h\"\n";

# A decoder that knows an image's size and colours stops where it would
# allocate the samples when the image's own data can go into the PDF (after
# the check of the image's size at the same place): arguments name the data
# the decoder holds and its format, stop is what it does to end there.
my $samples_allocated =
    qr/^    image->samples = xps_alloc\(ctx, \(size_t\)image->stride \* image->height\);\n/m;
sub left_without_pixels {
    my ($file, $place, $arguments, $stop) = @_;
    return $file => [
        [ 'an image without pixels', $place, 'before',
          "    if (xps2pdf_pixels_unneeded(image, $arguments))\n" . $stop ],
    ];
}

(
    # JPEG images go into the PDF as their JPEG data; one image object per
    # image part, decoded once (image_objects.c, image_recall.c), and PNG and
    # TIFF data taken as it is (png_passthrough.c, tiff_passthrough.c).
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
        [ 'remembering a decoded PNG',
          qr/^            return gs_rethrow\(error, "could not decode png image"\);\n/m,
          'after', "        xps2pdf_remember_png(image, buf, len);\n" ],
        [ 'remembering a decoded TIFF',
          qr/^            return gs_rethrow\(error, "could not decode tiff image"\);\n/m,
          'after', "        xps2pdf_remember_tiff(image, buf, len);\n" ],
        # Under --image-dpi, a JPEG decoded at a smaller size
        # (jpeg_reduction.c), and drawn where it was.
        [ 'an image about to be drawn',
          qr/^    if \(image->xres == 0 \|\| image->yres == 0\)\n        return 0;\n/m, 'after',
          "\n    xps2pdf_reduce_jpeg(ctx, image, alpha);\n" ],
        [ 'the matrix of an image drawn smaller',
          qr/^    gsimage\.ImageMatrix\.yy = image->yres \/ 96\.0;\n/m, 'after',
          "    xps2pdf_reduced_image_matrix(image, &gsimage.ImageMatrix);\n" ],
        # Indices of a palette (png_palette.c) run over the whole table.
        [ 'the range of palette indices', qr/^    gsimage\.BitsPerComponent = image->bits;\n/m, 'after',
          "    if (gs_color_space_get_index(colorspace) == gs_color_space_index_Indexed)\n" .
          "        gsimage.Decode[1] = (float)((1 << image->bits) - 1);\n" ],
        [ 'the part a transparency check read',
          qr/^(?=    xps_free_part\(ctx, imagepart\);\n\n    return has_alpha;\n)/m, 'before',
          "    xps2pdf_keep_checked_part(ctx, imagepart);\n" .
          "    return has_alpha;\n\n" ],
        [ 'reading the part an image brush draws',
          qr/^(?=    part = xps_read_part\(ctx, partname\);\n    if \(!part\)\n        return gs_rethrow1\(-1, "cannot find image resource part)/m,
          'before',
          "    part = xps2pdf_checked_part(ctx, partname);\n" .
          "    if (part == NULL)\n" ],
        # A new brush, or none: the image an earlier brush drew smaller
        # (jpeg_reduction.c) is gone, and another may take its address.
        [ 'the part an image brush draws',
          qr/^        return gs_rethrow\(code, "cannot find image source"\);\n/m, 'after',
          "\n    xps2pdf_image_part(part->name, profilename);\n" .
          "    xps2pdf_forget_reduction();\n" ],
        [ 'the end of an image brush',
          qr/^    xps_free_image\(ctx, image\);\n    xps_free_part\(ctx, part\);\n/m, 'before',
          "    xps2pdf_image_part(NULL, NULL);\n" .
          "    xps2pdf_forget_reduction();\n" ],
        [ 'placing an image drawn before', qr/^    \/\* FIXME: leak enum in case of error \*\/\n/m, 'before',
          "    code = xps2pdf_reuse_image(ctx->pgs, &gsimage.ImageMatrix, colorspace,\n" .
          "                               image->width, image->height, alpha);\n" .
          "    if (code != 0)\n" .
          "        return code < 0 ? gs_throw(code, \"cannot place image\") : 0;\n\n" ],
        # The reduced decoding (jpeg_reduction.c), once the writer has no
        # object to place: should it fail, the image is drawn again at its
        # own size, before anything of it was started; else the samples
        # drawn are the ones it may have decoded.
        [ 'decoding an image drawn smaller', qr/^    \/\* FIXME: leak enum in case of error \*\/\n/m, 'before',
          "    if (xps2pdf_decode_reduced(ctx, image))\n" .
          "        return xps_paint_image_brush_imp(ctx, image, alpha);\n" .
          "    samples = alpha ? image->alpha : image->samples;\n\n" ],
        [ 'decoding only parts the writer does not hold',
          qr/^(?=int\nxps_parse_image_brush\(xps_context_t \*ctx, char \*base_uri, xps_resource_t \*dict, xps_item_t \*root\)\n)/m,
          'before',
          "#define xps_decode_image(ctx, part, image) \\\n" .
          "    xps2pdf_decode_image((ctx), (part), (image), xps_decode_image)\n\n" ],
        [ 'an image placed', qr/^    gs_image_cleanup_and_free_enum\(penum, ctx->pgs\);\n/m, 'after',
          "    xps2pdf_image_drawn();\n" ],
        # After the JPEG pass-through's own line at this place: the image has
        # started, and the writer has taken its data or declined it.
        [ 'an image without pixels', qr/^    if \(\(code = gs_image_next\(penum, samples, count, &used\)\) < 0\)\n/m,
          'before',
          "    if (image->samples == NULL && xps2pdf_jpeg_data_sent())\n" .
          "    {\n" .
          "        code = xps2pdf_skip_image_rows(penum, count, image->height);\n" .
          "        if (code < 0)\n" .
          "            return gs_throw(code, \"cannot pass image rows\");\n" .
          "        xps2pdf_jpeg_after_image(ctx->pgs);\n" .
          "        gs_image_cleanup_and_free_enum(penum, ctx->pgs);\n" .
          "        xps2pdf_image_drawn();\n" .
          "        return 0;\n" .
          "    }\n" .
          "    if (image->samples == NULL)\n" .
          "    {\n" .
          "        code = xps2pdf_decode_recalled(ctx, image);\n" .
          "        if (code < 0)\n" .
          "            return gs_rethrow(code, \"cannot decode image\");\n" .
          "        samples = alpha ? image->alpha : image->samples;\n" .
          "    }\n\n" ],
    ],
    'xps/xpsjpeg.c' => [
        [ 'hook declarations', qr/^#include "ghostxps\.h"\n/m, 'after', $include ],
    ],
    'xps/xpstiff.c' => [
        [ 'hook declarations', qr/^#include "ghostxps\.h"\n/m, 'after', $include ],
    ],
    'xps/xpspng.c' => [
        [ 'hook declarations', qr/^#include "ghostxps\.h"\n/m, 'after', $include ],
        # Eight-bit palette images keep their indices (png_palette.c).
        [ 'a palette kept', qr/^(?=        png_set_palette_to_rgb\(png\);\n)/m, 'before',
          "        if (!xps2pdf_png_keeps_palette(png, info))\n" ],
        [ 'the colours of a palette',
          qr/^(?=    default:\n        return gs_throw\(-1, "cannot handle this png color type"\);\n)/m, 'before',
          "    case PNG_COLOR_TYPE_PALETTE:\n" .
          "        image->colorspace = xps2pdf_png_palette_space(ctx, png, info);\n" .
          "        if (!image->colorspace)\n" .
          "        {\n" .
          "            png_destroy_read_struct(&png, &info, NULL);\n" .
          "            return gs_throw(-1, \"cannot make the png palette's color space\");\n" .
          "        }\n" .
          "        image->hasalpha = 0;\n" .
          "        break;\n\n" ],
    ],
    left_without_pixels('xps/xpsjpeg.c', qr/^    wlen = image->stride \* image->height;\n/m,
        'rbuf, rlen, xps2pdf_jpeg_image',
        "    {\n" .
        "        code = gs_okay;\n" .
        "        goto error;\n" .
        "    }\n"),
    left_without_pixels('xps/xpspng.c', $samples_allocated, 'rbuf, rlen, xps2pdf_png_image',
        "    {\n" .
        "        png_destroy_read_struct(&png, &info, NULL);\n" .
        "        return gs_okay;\n" .
        "    }\n"),
    left_without_pixels('xps/xpstiff.c', $samples_allocated,
        'tiff->bp, (int)(tiff->ep - tiff->bp), xps2pdf_tiff_image',
        "        return gs_okay;\n"),
    'devices/vector/gdevpdfi.c' => [
        [ 'hook declarations', qr/^#include "gdevpdfx\.h"\n/m, 'after', $include ],
        [ 'an image object placed', qr/^                code = pdf_do_image\(pdev, pres, mat, true\);\n/m, 'after',
          "            if (code >= 0)\n" .
          "                xps2pdf_note_image_object(pdev, pres);\n" ],
    ],
    'devices/vector/gdevpdf.c' => [
        [ 'hook declarations', qr/^#include "gdevpdfx\.h"\n/m, 'after', $include ],
        [ 'forgetting the image objects',
          qr/^    code1 = pdf_free_resource_objects\(pdev, resourceXObject\);\n/m, 'before',
          "    xps2pdf_forget_image_objects();\n" ],
    ],
    'xps/xpszip.c' => [
        [ 'hook declarations', qr/^#include "ghostxps\.h"\n/m, 'after', $include ],
        [ 'image objects of an earlier input',
          qr/^    \/\* If we have a page list, adjust pages now \*\/\n/m, 'before',
          "    xps2pdf_forget_image_objects();\n\n" ],
        # As an input ends, an image part kept from a transparency check is
        # let go.
        [ 'the end of an input', qr/^        xps_fclose\(ctx->file\);\n(?=    return code;\n\}\n)/m, 'after',
          "    xps2pdf_drop_checked_part(ctx);\n" ],
    ],
);
