/* JPEG data read with the JPEG library itself, for the output switches that
 * change an image's pixels.
 *
 * xps2pdf_jpeg_luma writes a colour JPEG image as a gray one without
 * decoding its pixels: a YCbCr image's first component is its luma, so its
 * coefficients, as they are, make a one-component image (only the entropy
 * coding is done again). xps2pdf_jpeg_decode_scaled decodes an image at a
 * fraction of its size, which the library does in its inverse transform at
 * a fraction of the cost of decoding it whole.
 *
 * Both are strict: a warning of the library (damaged data) ends them with
 * 0, and the image is then decoded the usual way, which handles such data
 * as it always has. The luma lets one kind pass: data that ends before the
 * image does. The library gives the blocks past the end no detail, in the
 * coefficients as in decoded pixels, so the gray image is the one decoding
 * would give; and a header that claims a huge image over a few bytes of
 * data is made gray in the time its data takes, not converted pixel by
 * pixel by the writer.
 */
#include "images.h"

#include <setjmp.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <jerror.h>
#include <jpeglib.h>

struct strict_errors {
    struct jpeg_error_mgr library;
    jmp_buf leave;
    int early_end_allowed;
};

static void leave_on_error(j_common_ptr info)
{
    longjmp(((struct strict_errors *)info->err)->leave, 1);
}

/* Warnings (level -1) end the work too; trace messages are dropped. */
static int early_end(int code)
{
    return code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER;
}

static void leave_on_warning(j_common_ptr info, int level)
{
    struct strict_errors *errors = (struct strict_errors *)info->err;

    if (level < 0 && !(errors->early_end_allowed && early_end(info->err->msg_code)))
        longjmp(errors->leave, 1);
}

/* Compressed data written into a buffer of ours, which grows as needed. */
struct growing_output {
    struct jpeg_destination_mgr library;
    unsigned char *buffer;
    size_t size;
};

static void start_output(j_compress_ptr info)
{
    struct growing_output *out = (struct growing_output *)info->dest;

    out->library.next_output_byte = out->buffer;
    out->library.free_in_buffer = out->size;
}

/* Called with the buffer full. */
static boolean grow_output(j_compress_ptr info)
{
    struct growing_output *out = (struct growing_output *)info->dest;
    unsigned char *bigger = out->size <= SIZE_MAX / 2 ? realloc(out->buffer, 2 * out->size) : NULL;

    if (bigger == NULL) {
        info->err->msg_code = JERR_OUT_OF_MEMORY;
        info->err->error_exit((j_common_ptr)info);
    }
    out->buffer = bigger;
    out->library.next_output_byte = bigger + out->size;
    out->library.free_in_buffer = out->size;
    out->size *= 2;
    return TRUE;
}

static void end_output(j_compress_ptr info)
{
    (void)info;
}

static void strict(struct strict_errors *errors)
{
    jpeg_std_error(&errors->library);
    errors->library.error_exit = leave_on_error;
    errors->library.emit_message = leave_on_warning;
    errors->early_end_allowed = 0;
}

/* Whether the three components of the image whose header info has read are
 * YCbCr, as the interpreter decodes them: YCbCr unless an Adobe marker says
 * they are not transformed. The library's own guess must agree. */
static int ycbcr(const struct jpeg_decompress_struct *info)
{
    if (info->num_components != 3 || info->jpeg_color_space != JCS_YCbCr)
        return 0;
    return !info->saw_Adobe_marker || info->Adobe_transform == 1;
}

int xps2pdf_jpeg_luma(const unsigned char *data, size_t length, unsigned char **gray,
                      size_t *gray_length)
{
    struct jpeg_decompress_struct in;
    struct jpeg_compress_struct out;
    struct strict_errors errors;
    /* Changed after setjmp: on the heap, so that a jump finds it as left. */
    struct growing_output *written = calloc(1, sizeof *written);
    volatile int made_out = 0;
    jvirt_barray_ptr *coefficients;
    int table;

    *gray = NULL;
    *gray_length = 0;
    if (written == NULL)
        return 0;
    strict(&errors);
    errors.early_end_allowed = 1;
    in.err = &errors.library;
    out.err = &errors.library;
    jpeg_create_decompress(&in);
    if (setjmp(errors.leave)) {
        if (made_out)
            jpeg_destroy_compress(&out);
        jpeg_destroy_decompress(&in);
        free(written->buffer);
        free(written);
        return 0;
    }
    jpeg_mem_src(&in, data, (unsigned long)length);
    jpeg_read_header(&in, TRUE);
    /* The luma must be stored at the image's full resolution. */
    if (!ycbcr(&in) || in.comp_info[0].h_samp_factor != in.max_h_samp_factor ||
        in.comp_info[0].v_samp_factor != in.max_v_samp_factor) {
        jpeg_destroy_decompress(&in);
        free(written);
        return 0;
    }
    coefficients = jpeg_read_coefficients(&in);

    /* The gray data is smaller than the colour data as a rule. */
    written->size = length + 1024;
    written->buffer = malloc(written->size);
    if (written->buffer == NULL) {
        jpeg_destroy_decompress(&in);
        free(written);
        return 0;
    }
    written->library.init_destination = start_output;
    written->library.empty_output_buffer = grow_output;
    written->library.term_destination = end_output;
    jpeg_create_compress(&out);
    made_out = 1;
    out.dest = &written->library;
    jpeg_copy_critical_parameters(&in, &out);
    /* One component, keeping the luma's own quantization table. */
    table = out.comp_info[0].quant_tbl_no;
    jpeg_set_colorspace(&out, JCS_GRAYSCALE);
    out.comp_info[0].quant_tbl_no = table;
    out.optimize_coding = FALSE;
    jpeg_write_coefficients(&out, coefficients);
    jpeg_finish_compress(&out);
    jpeg_destroy_compress(&out);
    made_out = 0;
    jpeg_finish_decompress(&in);
    jpeg_destroy_decompress(&in);

    *gray = written->buffer;
    *gray_length = written->size - written->library.free_in_buffer;
    free(written);
    return 1;
}

int xps2pdf_jpeg_scaled_size(const unsigned char *data, size_t length, int eighths, int *width,
                             int *height)
{
    struct jpeg_decompress_struct in;
    struct strict_errors errors;

    strict(&errors);
    in.err = &errors.library;
    jpeg_create_decompress(&in);
    if (setjmp(errors.leave)) {
        jpeg_destroy_decompress(&in);
        return 0;
    }
    jpeg_mem_src(&in, data, (unsigned long)length);
    jpeg_read_header(&in, TRUE);
    in.scale_num = (unsigned int)eighths;
    in.scale_denom = 8;
    jpeg_calc_output_dimensions(&in);
    *width = (int)in.output_width;
    *height = (int)in.output_height;
    jpeg_destroy_decompress(&in);
    return *width > 0 && *height > 0;
}

int xps2pdf_jpeg_decode_scaled(const unsigned char *data, size_t length, int components,
                               int eighths, void *(*allocate)(void *, size_t),
                               void (*release)(void *, void *), void *owner,
                               unsigned char **pixels, int *width, int *height)
{
    struct jpeg_decompress_struct in;
    struct strict_errors errors;
    unsigned char *volatile samples = NULL;
    size_t row;

    *pixels = NULL;
    strict(&errors);
    in.err = &errors.library;
    jpeg_create_decompress(&in);
    if (setjmp(errors.leave)) {
        jpeg_destroy_decompress(&in);
        if (samples != NULL)
            release(owner, samples);
        return 0;
    }
    jpeg_mem_src(&in, data, (unsigned long)length);
    jpeg_read_header(&in, TRUE);
    if (components == 1 && in.num_components == 1) {
        in.out_color_space = JCS_GRAYSCALE;
    } else if (components == 3 && in.num_components == 3) {
        /* The interpreter's reading of the components (see ycbcr). */
        in.jpeg_color_space =
            in.saw_Adobe_marker && in.Adobe_transform == 0 ? JCS_RGB : JCS_YCbCr;
        in.out_color_space = JCS_RGB;
    } else {
        jpeg_destroy_decompress(&in);
        return 0;
    }
    in.scale_num = (unsigned int)eighths;
    in.scale_denom = 8;
    jpeg_start_decompress(&in);
    if (in.output_components != components || in.output_width == 0 || in.output_height == 0) {
        jpeg_destroy_decompress(&in);
        return 0;
    }
    row = (size_t)in.output_width * (size_t)components;
    samples = allocate(owner, row * in.output_height);
    if (samples == NULL) {
        jpeg_destroy_decompress(&in);
        return 0;
    }
    while (in.output_scanline < in.output_height) {
        JSAMPROW rows[1];

        rows[0] = samples + row * in.output_scanline;
        jpeg_read_scanlines(&in, rows, 1);
    }
    jpeg_finish_decompress(&in);
    *width = (int)in.output_width;
    *height = (int)in.output_height;
    jpeg_destroy_decompress(&in);
    *pixels = samples;
    return 1;
}
