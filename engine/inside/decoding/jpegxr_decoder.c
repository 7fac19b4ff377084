/* The XPS interpreter's JPEG XR (HD Photo) entry points, decoding through
 * jxrlib.
 *
 * The interpreter takes gray, RGB or CMYK samples of 8 or 16 bits (16-bit
 * samples big-endian), an alpha channel interleaved as the last component,
 * and the resolution of the image. Images of 8 or 16 bits per unsigned
 * channel are copied over directly; other pixel formats (bilevel, packed,
 * fixed point, half and float) go through jxrlib's format converter to 8-bit
 * samples. Anything that cannot be decoded fails this one image with an
 * error, as the interpreter expects, and the page is drawn without it.
 */
#include "ghostxps.h"
#include "hostile_input/hostile_input.h"

#include <JXRGlue.h>
#include <dlfcn.h>

/* jxrlib is loaded as the first JPEG XR image is met: its two shared
 * libraries, which nearly no document needs, cost every start of the
 * program their loading and some 600 symbol bindings. Without them a JPEG
 * XR image cannot be decoded, as a damaged one cannot. */
static struct {
    int tried;
    void *handle;
    __typeof__(&CreateWS_Memory) create_memory_stream;
    __typeof__(&CloseWS_Memory) close_memory_stream;
    __typeof__(&PKImageDecode_Create_WMP) create_decoder;
    __typeof__(&PixelFormatLookup) look_up_format;
    __typeof__(&PKCodecFactory_CreateFormatConverter) create_converter;
    const PKPixelFormatGUID *gray8, *rgba32, *rgb24;
} jxrlib;

/* 1 when jxrlib is loaded, loading it the first time. */
static int
jxr_load(void)
{
    void *handle;

    if (jxrlib.tried)
        return jxrlib.handle != NULL;
    jxrlib.tried = 1;
    handle = dlopen("libjxrglue.so.0", RTLD_NOW | RTLD_LOCAL);
    if (handle == NULL)
        return 0;
    jxrlib.create_memory_stream = (__typeof__(jxrlib.create_memory_stream))dlsym(handle, "CreateWS_Memory");
    jxrlib.close_memory_stream = (__typeof__(jxrlib.close_memory_stream))dlsym(handle, "CloseWS_Memory");
    jxrlib.create_decoder = (__typeof__(jxrlib.create_decoder))dlsym(handle, "PKImageDecode_Create_WMP");
    jxrlib.look_up_format = (__typeof__(jxrlib.look_up_format))dlsym(handle, "PixelFormatLookup");
    jxrlib.create_converter =
        (__typeof__(jxrlib.create_converter))dlsym(handle, "PKCodecFactory_CreateFormatConverter");
    jxrlib.gray8 = (const PKPixelFormatGUID *)dlsym(handle, "GUID_PKPixelFormat8bppGray");
    jxrlib.rgba32 = (const PKPixelFormatGUID *)dlsym(handle, "GUID_PKPixelFormat32bppRGBA");
    jxrlib.rgb24 = (const PKPixelFormatGUID *)dlsym(handle, "GUID_PKPixelFormat24bppRGB");
    if (jxrlib.create_memory_stream == NULL || jxrlib.close_memory_stream == NULL ||
        jxrlib.create_decoder == NULL || jxrlib.look_up_format == NULL ||
        jxrlib.create_converter == NULL || jxrlib.gray8 == NULL || jxrlib.rgba32 == NULL ||
        jxrlib.rgb24 == NULL) {
        dlclose(handle);
        return 0;
    }
    jxrlib.handle = handle;
    return 1;
}

/* The layout of the pixels jxrlib hands over. */
typedef struct {
    int colours;           /* 1 gray, 3 RGB, 4 CMYK */
    int alpha;             /* 1 when an alpha channel follows the colours */
    int bytes_per_sample;  /* 1 or 2 (little-endian) */
    int samples_per_pixel; /* colours + alpha, plus padding */
    int bgr;               /* blue, green, red order */
    int premultiplied;     /* colours multiplied by alpha */
} jxr_pixels;

/* A decoder over the bytes of one image; everything is released by
 * jxr_close whatever state it reached. */
typedef struct {
    struct WMPStream *stream;
    PKImageDecode *decoder;
    PKFormatConverter *converter;
} jxr_source;

static void
jxr_close(jxr_source *source)
{
    if (source->converter)
        source->converter->Release(&source->converter);
    if (source->decoder)
        source->decoder->Release(&source->decoder);
    if (source->stream)
        jxrlib.close_memory_stream(&source->stream);
}

static unsigned long
jxr_le(const byte *p, int bytes)
{
    unsigned long value = 0;
    int i;

    for (i = bytes - 1; i >= 0; i--)
        value = (value << 8) | p[i];
    return value;
}

/* True when the container's directory names the coded image data and all of
 * it lies within the len bytes of buf (and the alpha plane starts there). */
static int
jxr_coded_data_present(const byte *buf, int len)
{
    enum { IMAGE_OFFSET = 0xbcc0, IMAGE_BYTE_COUNT, ALPHA_OFFSET, ALPHA_BYTE_COUNT };
    unsigned long values[4] = { 0, 0, 0, 0 };
    int seen[4] = { 0, 0, 0, 0 };
    unsigned long directory, count, i;

    if (len < 8)
        return 0;
    directory = jxr_le(buf + 4, 4);
    if (directory > (unsigned long)len - 2)
        return 0;
    count = jxr_le(buf + directory, 2);
    if (count > ((unsigned long)len - directory - 2) / 12)
        return 0;
    for (i = 0; i < count; i++) {
        const byte *entry = buf + directory + 2 + i * 12;
        unsigned long tag = jxr_le(entry, 2), type = jxr_le(entry + 2, 2);
        if (tag < IMAGE_OFFSET || tag > ALPHA_BYTE_COUNT)
            continue;
        /* SHORT or LONG values, held in the entry itself */
        if (type != 3 && type != 4)
            return 0;
        values[tag - IMAGE_OFFSET] = jxr_le(entry + 8, type == 3 ? 2 : 4);
        seen[tag - IMAGE_OFFSET] = 1;
    }
    if (!seen[0] || !seen[1] || values[0] > (unsigned long)len ||
        values[1] == 0 || values[1] > (unsigned long)len - values[0])
        return 0;
    /* Encoders are known to write the size of the whole file as the alpha
     * plane's byte count, so only its start is checked. */
    if (seen[2] && values[2] >= (unsigned long)len)
        return 0;
    return 1;
}

static int
jxr_open(jxr_source *source, byte *buf, int len, PKPixelInfo *info,
         PKPixelFormatGUID *format)
{
    memset(source, 0, sizeof(*source));
    if (len <= 0 || !jxr_load())
        return -1;
    if (Failed(jxrlib.create_memory_stream(&source->stream, buf, (size_t)len)))
        return -1;
    if (Failed(jxrlib.create_decoder(&source->decoder)))
        return -1;
    if (Failed(source->decoder->Initialize(source->decoder, source->stream)))
        return -1;
    /* The decoder reads a cut-off image as if the rest were there: refuse
     * an image whose coded data runs past the end of the file. */
    if (!jxr_coded_data_present(buf, len))
        return -1;
    if (Failed(source->decoder->GetPixelFormat(source->decoder, format)))
        return -1;
    memset(info, 0, sizeof(*info));
    info->pGUIDPixFmt = format;
    if (Failed(jxrlib.look_up_format(info, LOOKUP_FORWARD)))
        return -1;
    /* Decode the alpha channel with the colours. */
    if (info->grBit & PK_pixfmtHasAlpha)
        source->decoder->WMP.wmiSCP.uAlphaMode = 2;
    return 0;
}

static int
jxr_colours(const PKPixelInfo *info)
{
    if (info->cfColorFormat == Y_ONLY)
        return 1;
    if (info->cfColorFormat == CMYK)
        return 4;
    return 3;
}

/* Describes the pixels of formats with 8 or 16 unsigned bits per channel;
 * returns 0 for other formats. */
static int
jxr_direct_layout(const PKPixelInfo *info, jxr_pixels *pixels)
{
    if (info->bdBitDepth != BD_8 && info->bdBitDepth != BD_16)
        return 0;
    pixels->colours = jxr_colours(info);
    pixels->alpha = (info->grBit & PK_pixfmtHasAlpha) != 0;
    pixels->bytes_per_sample = info->bdBitDepth == BD_8 ? 1 : 2;
    pixels->samples_per_pixel = (int)info->cbitUnit / (8 * pixels->bytes_per_sample);
    pixels->bgr = (info->grBit & PK_pixfmtBGR) != 0;
    pixels->premultiplied = (info->grBit & PK_pixfmtPreMul) != 0;
    if ((int)info->cbitUnit % (8 * pixels->bytes_per_sample) != 0 ||
        pixels->samples_per_pixel < pixels->colours + pixels->alpha)
        return 0;
    return 1;
}

/* Sets up the converter to 8-bit samples for any other format. */
static int
jxr_converted_layout(jxr_source *source, const PKPixelInfo *info, jxr_pixels *pixels)
{
    int alpha = (info->grBit & PK_pixfmtHasAlpha) != 0;
    int gray = jxr_colours(info) == 1 && !alpha;
    PKPixelFormatGUID target = gray ? *jxrlib.gray8 : alpha ? *jxrlib.rgba32 : *jxrlib.rgb24;

    if (Failed(jxrlib.create_converter(&source->converter)))
        return -1;
    if (Failed(source->converter->Initialize(source->converter, source->decoder, NULL, target)))
        return -1;
    memset(pixels, 0, sizeof(*pixels));
    pixels->colours = gray ? 1 : 3;
    pixels->alpha = alpha;
    pixels->bytes_per_sample = 1;
    pixels->samples_per_pixel = pixels->colours + alpha;
    return 0;
}

static unsigned int
jxr_sample(const byte *p, int bytes)
{
    return bytes == 1 ? p[0] : (unsigned int)(p[0] | (p[1] << 8));
}

/* Copies the decoded pixels into the interpreter's samples. */
static void
jxr_fill_samples(const jxr_pixels *pixels, const byte *decoded, size_t decoded_stride,
                 xps_image_t *image)
{
    int bytes = pixels->bytes_per_sample;
    unsigned int max = bytes == 1 ? 0xff : 0xffff;
    int out_bytes = image->bits / 8;
    int x, y, c;

    for (y = 0; y < image->height; y++) {
        const byte *in = decoded + (size_t)y * decoded_stride;
        byte *out = image->samples + (size_t)y * image->stride;
        for (x = 0; x < image->width; x++) {
            const byte *pixel = in + (size_t)x * pixels->samples_per_pixel * bytes;
            unsigned int alpha = pixels->alpha ? jxr_sample(pixel + pixels->colours * bytes, bytes) : max;
            for (c = 0; c < pixels->colours + pixels->alpha; c++) {
                int from = c;
                unsigned int value;
                if (pixels->bgr && c < 3)
                    from = 2 - c;
                value = jxr_sample(pixel + from * bytes, bytes);
                if (pixels->premultiplied && c < pixels->colours && alpha != max)
                    value = alpha == 0 ? 0 : (value * max + alpha / 2) / alpha;
                if (value > max)
                    value = max;
                if (out_bytes == 1) {
                    *out++ = (byte)value;
                } else {
                    *out++ = (byte)(value >> 8);
                    *out++ = (byte)(value & 0xff);
                }
            }
        }
    }
}

static int
jxr_decode(xps_context_t *ctx, jxr_source *source, const PKPixelInfo *info,
           xps_image_t *image)
{
    jxr_pixels pixels;
    I32 width = 0, height = 0;
    Float xres = 0, yres = 0;
    size_t decoded_stride, decoded_size;
    byte *decoded;
    PKRect rect;
    ERR err;

    if (Failed(source->decoder->GetSize(source->decoder, &width, &height)) ||
        width <= 0 || height <= 0)
        return gs_throw(-1, "unusable JPEG XR image size");
    source->decoder->GetResolution(source->decoder, &xres, &yres);

    if (!jxr_direct_layout(info, &pixels) && jxr_converted_layout(source, info, &pixels) < 0)
        return gs_throw(-1, "unsupported JPEG XR pixel format");
    if (xps2pdf_image_too_large(width, height, pixels.samples_per_pixel, 8 * pixels.bytes_per_sample) ||
        xps2pdf_pixels_over_budget(width, height))
        return gs_throw(gs_error_limitcheck, "image too large");

    /* The decoder works in blocks of 16 x 16 pixels: leave room for whole
     * blocks. */
    decoded_stride = ((size_t)width + 16) * (size_t)pixels.samples_per_pixel * pixels.bytes_per_sample;
    decoded_size = decoded_stride * ((size_t)height + 16);
    decoded = xps_alloc(ctx, decoded_size);
    if (!decoded)
        return gs_throw(gs_error_VMerror, "out of memory: JPEG XR pixels");
    memset(decoded, 0, decoded_size);

    rect.X = 0;
    rect.Y = 0;
    rect.Width = width;
    rect.Height = height;
    if (source->converter)
        err = source->converter->Copy(source->converter, &rect, decoded, (U32)decoded_stride);
    else
        err = source->decoder->Copy(source->decoder, &rect, decoded, (U32)decoded_stride);
    if (Failed(err)) {
        xps_free(ctx, decoded);
        return gs_throw1(-1, "cannot decode JPEG XR image (error %ld)", (long)err);
    }

    image->width = width;
    image->height = height;
    image->comps = pixels.colours + pixels.alpha;
    image->hasalpha = pixels.alpha;
    image->bits = pixels.bytes_per_sample * 8;
    image->stride = image->width * image->comps * (image->bits / 8);
    image->xres = xres >= 1 ? (int)(xres + 0.5f) : 96;
    image->yres = yres >= 1 ? (int)(yres + 0.5f) : 96;
    image->samples = xps_alloc(ctx, (size_t)image->stride * image->height);
    if (!image->samples) {
        xps_free(ctx, decoded);
        return gs_throw(gs_error_VMerror, "out of memory: JPEG XR samples");
    }
    jxr_fill_samples(&pixels, decoded, decoded_stride, image);
    xps_free(ctx, decoded);

    switch (pixels.colours) {
    case 1: image->colorspace = ctx->gray; break;
    case 4: image->colorspace = ctx->cmyk; break;
    default: image->colorspace = ctx->srgb; break;
    }
    rc_increment(image->colorspace);
    return gs_okay;
}

int
xps_decode_jpegxr(xps_context_t *ctx, byte *buf, int len, xps_image_t *image)
{
    jxr_source source;
    PKPixelInfo info;
    PKPixelFormatGUID format;
    int code;

    memset(image, 0, sizeof(*image));
    if (jxr_open(&source, buf, len, &info, &format) < 0) {
        jxr_close(&source);
        return gs_throw(-1, "cannot read JPEG XR image");
    }
    code = jxr_decode(ctx, &source, &info, image);
    jxr_close(&source);
    return code;
}

int
xps_jpegxr_has_alpha(xps_context_t *ctx, byte *buf, int len)
{
    jxr_source source;
    PKPixelInfo info;
    PKPixelFormatGUID format;
    int alpha = 0;

    (void)ctx;
    if (jxr_open(&source, buf, len, &info, &format) == 0)
        alpha = (info.grBit & PK_pixfmtHasAlpha) != 0;
    jxr_close(&source);
    return alpha;
}
