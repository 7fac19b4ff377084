/* The XPS interpreter's JPEG XR (HD Photo) entry points. */
#include "ghostxps.h"

int xps_decode_jpegxr(xps_context_t *ctx, byte *buf, int len, xps_image_t *image)
{
    (void)ctx;
    (void)buf;
    (void)len;
    memset(image, 0, sizeof(*image));
    return gs_throw(-1, "JPEG XR images are not supported");
}

int xps_jpegxr_has_alpha(xps_context_t *ctx, byte *buf, int len)
{
    (void)ctx;
    (void)buf;
    (void)len;
    return 0;
}
