// Bitmaps and their encodings as image files, for XPS fixtures.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

struct Bitmap {
    int width = 0;
    int height = 0;
    int channels = 3;  // 1 gray, 3 RGB, 4 RGBA (or CMYK where stated)
    std::vector<unsigned char> pixels;  // rows top to bottom, channels interleaved

    unsigned char at(int x, int y, int channel) const
    {
        return pixels[(static_cast<std::size_t>(y) * width + x) * channels + channel];
    }

    // Smooth gradients in every channel with a few sharp bars: easy to
    // compress, and wrong pixels show.
    static Bitmap pattern(int width, int height, int channels);
};

// The samples of count channels from firstChannel on, pixel by pixel: what
// a PDF image of those channels holds when it keeps the pixels exactly.
std::string channelSamples(const Bitmap &bitmap, int firstChannel, int count);

// The largest difference between two sample buffers (256 when their sizes
// differ).
int largestSampleDifference(const std::string &a, const std::string &b);

std::string encodePng(const Bitmap &bitmap);              // 1, 3 or 4 (RGBA) channels
std::string encodeJpeg(const Bitmap &bitmap, int quality = 92);  // 1 or 3 channels
// A JPEG in several scans, each adding detail to the last (progressive).
std::string encodeProgressiveJpeg(const Bitmap &bitmap);  // 1 or 3 channels
std::string encodeTiff(const Bitmap &bitmap);             // 1, 3 or 4 (RGBA) channels

// An uncompressed TIFF with 8 or 16 bits per sample (16-bit samples repeat
// the 8-bit value in both bytes); with cmyk, 4 channels are C, M, Y, K and a
// fifth is alpha.
std::string encodeTiff(const Bitmap &bitmap, int bitsPerSample, bool cmyk);

// A PNG of 8 or 16 bits per sample (16-bit samples repeat the 8-bit value
// in both bytes), of gray at 1, 2 or 4 bits (the top bits of each sample),
// interlaced or not, or holding 1-, 2-, 4- or 8-bit indices into a palette
// of the bitmap's colours (at most as many as the indices can name). Rows are
// filtered the way the PNG library chooses, or all with one filter type.
struct PngLayout {
    int bitDepth = 8;
    bool interlaced = false;
    bool palette = false;
    int filter = -1;  // -1: the library's choice; 0 (none) to 4 (Paeth): that type on every row
};
std::string encodePng(const Bitmap &bitmap, const PngLayout &layout);

// Appends a chunk of the type (such as "IHDR") holding data to png: its
// length, type, data and checksum.
void appendPngChunk(std::string &png, const std::string &type, const std::string &data);

// The image data of a PNG: its IDAT chunks' contents, joined.
std::string pngImageData(const std::string &png);

// The PNG with a chunk added just before its n-th IDAT chunk (from 0).
std::string withPngChunk(const std::string &png, int beforeImageData, const std::string &type,
                         const std::string &data);

// The PNG with its first IDAT chunk damaged: one byte in the middle of the
// data changed (and the checksum made to match it), or only the checksum.
enum class PngDamage { Data, Checksum };
std::string damagePng(const std::string &png, PngDamage damage);

// A JPEG of a 16 x 16 pattern whose baseline frame header claims width x
// height pixels instead.
std::string jpegClaiming(int width, int height);

// A JPEG of a 16 x 16 pattern with a marker put between the data of its last
// scan and its end: its first scan header again, or a table too short to
// hold anything. The JPEG library reads a JPEG of one scan to its end as
// decoding ends, a progressive one (in several scans) as decoding starts.
enum class JpegTail { SecondScan, BadTable };
std::string jpegWithMarkerAfterScan(JpegTail tail, bool progressive = false);

// A baseline JPEG of the bitmap whose scan data ends half-way, followed by
// the end of the image: the JPEG library warns about the damage ("Corrupt
// JPEG data: premature end of data segment") and decodes it all the same,
// the part past the cut filled in.
std::string jpegWithScanDataCut(const Bitmap &bitmap);

// The bitmap with every sample rounded to a multiple of step (few colours).
Bitmap posterized(Bitmap bitmap, int step);

// A TIFF of 8-bit samples (1 or 3 channels) compressed with Deflate, with
// horizontal differencing or without, in strips of rowsPerStrip rows (0:
// one strip); and the data of one strip of a TIFF as stored.
std::string encodeDeflateTiff(const Bitmap &bitmap, bool differenced, int rowsPerStrip = 0);
std::string tiffStripData(const std::string &tiff, int strip = 0);
// The TIFF with the value of a tag of its first directory (a single SHORT
// or LONG) changed.
std::string withTiffTag(const std::string &tiff, int tag, unsigned long value);

// An sRGB colour profile, as a brush may name one for its image.
std::string srgbProfile();

// A PNG whose embedded colour profile is damaged: the PNG library warns about
// it while decoding, and the image itself is fine.
std::string encodePngWithDamagedProfile(const Bitmap &bitmap);

}  // namespace testing_support
