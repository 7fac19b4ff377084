// JPEG XR (HD Photo) images for XPS fixtures.
#pragma once

#include "images.h"

#include <string>

namespace testing_support {

// The encoder's pixel formats the tests use (its "-c" numbers).
enum class JpegXrFormat {
    Gray8 = 2,
    Gray16 = 3,
    Rgb24 = 9,
    Rgb48 = 10,
    Bgra32 = 22,
    Rgba64 = 23,
    CmykAlpha40 = 32,
};

enum class JpegXrAlpha {
    None,
    Planar,       // alpha coded as a separate plane
    Interleaved,  // alpha coded with the colours
};

// Encodes bitmap losslessly with Debian's JPEG XR encoder tool (JxrEncApp),
// from a TIFF of the given bits per sample (with cmyk, 4 channels are CMYK
// and a fifth is alpha).
std::string encodeJpegXr(const Bitmap &bitmap, int bitsPerSample, bool cmyk, JpegXrFormat format,
                         JpegXrAlpha alpha = JpegXrAlpha::None);

// Encodes a 4-channel bitmap as 8-bit CMYK without alpha, at the given
// resolution, through the JPEG XR library (the encoder tool cannot write this
// format).
std::string encodeJpegXrCmyk(const Bitmap &bitmap, float dotsPerInch = 96);

}  // namespace testing_support
