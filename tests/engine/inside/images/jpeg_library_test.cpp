// The JPEG library on its own, for --gray and --image-dpi: a colour JPEG
// made gray keeps its luma, a JPEG decoded at a fraction of its size has
// the size the library promised, and damaged or unsuitable data is
// declined (for the usual decoding to deal with) without leaking memory.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "images.h"
#include "images/images.h"

namespace {

using testing_support::Bitmap;

const unsigned char *bytes(const std::string &s)
{
    return reinterpret_cast<const unsigned char *>(s.data());
}

// An allocator that knows which of its blocks are still out.
struct Blocks {
    std::set<void *> out;

    static void *allocate(void *owner, std::size_t size)
    {
        void *block = std::malloc(size);
        static_cast<Blocks *>(owner)->out.insert(block);
        return block;
    }
    static void release(void *owner, void *block)
    {
        static_cast<Blocks *>(owner)->out.erase(block);
        std::free(block);
    }
};

struct Decoded {
    bool done = false;
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;
};

Decoded decode(const std::string &jpeg, int components, int eighths, Blocks &blocks)
{
    Decoded decoded;
    unsigned char *pixels = nullptr;
    decoded.done = xps2pdf_jpeg_decode_scaled(bytes(jpeg), jpeg.size(), components, eighths,
                                              Blocks::allocate, Blocks::release, &blocks,
                                              &pixels, &decoded.width, &decoded.height) != 0;
    if (decoded.done) {
        decoded.pixels.assign(pixels, pixels + std::size_t(decoded.width) * decoded.height *
                                                   components);
        Blocks::release(&blocks, pixels);
    }
    return decoded;
}

std::string luma(const std::string &jpeg)
{
    unsigned char *gray = nullptr;
    std::size_t length = 0;
    if (!xps2pdf_jpeg_luma(bytes(jpeg), jpeg.size(), &gray, &length))
        return "";
    std::string result(reinterpret_cast<char *>(gray), length);
    std::free(gray);
    return result;
}

TEST(JpegLibraryTest, AColourJpegMadeGrayKeepsTheLuminanceOfItsPixels)
{
    std::string colour = testing_support::encodeJpeg(Bitmap::pattern(203, 97, 3), 85);
    std::string gray = luma(colour);
    ASSERT_FALSE(gray.empty());
    EXPECT_LT(gray.size(), colour.size());

    Blocks blocks;
    Decoded rgb = decode(colour, 3, 8, blocks);
    Decoded y = decode(gray, 1, 8, blocks);
    ASSERT_TRUE(rgb.done);
    ASSERT_TRUE(y.done);
    ASSERT_EQ(y.width, 203);
    ASSERT_EQ(y.height, 97);
    double error = 0;
    for (std::size_t i = 0; i < y.pixels.size(); ++i) {
        double luminance = 0.299 * rgb.pixels[3 * i] + 0.587 * rgb.pixels[3 * i + 1] +
                           0.114 * rgb.pixels[3 * i + 2];
        error += std::abs(y.pixels[i] - luminance);
    }
    EXPECT_LT(error / y.pixels.size(), 1.5);
    EXPECT_TRUE(blocks.out.empty());
}

TEST(JpegLibraryTest, OnlySoundColourJpegsAreMadeGray)
{
    std::string colour = testing_support::encodeJpeg(Bitmap::pattern(64, 64, 3));
    const std::vector<std::string> declined = {
        testing_support::encodeJpeg(Bitmap::pattern(64, 64, 1)),  // already gray
        colour.substr(0, colour.size() / 2),                      // cut short
        colour.substr(0, 300),                                    // in its header
        "not a JPEG at all",
    };
    for (const std::string &data : declined)
        EXPECT_EQ(luma(data), "") << data.size() << " bytes";
}

// A header that claims far more pixels than its data holds: the blocks past
// the data are the library's own filling, in the coefficients as in decoded
// pixels, so the luma is kept at the size claimed, without the pixels being
// decoded.
TEST(JpegLibraryTest, AJpegWhoseDataEndsEarlyIsMadeGrayAtTheSizeItClaims)
{
    std::string gray = luma(testing_support::jpegClaiming(4000, 3000));
    ASSERT_FALSE(gray.empty());
    Blocks blocks;
    Decoded eighth = decode(gray, 1, 1, blocks);
    ASSERT_TRUE(eighth.done);
    EXPECT_EQ(eighth.width, 500);
    EXPECT_EQ(eighth.height, 375);
    EXPECT_TRUE(blocks.out.empty());
}

TEST(JpegLibraryTest, ADecodingAtAFractionHasTheSizePromised)
{
    std::string jpeg = testing_support::encodeJpeg(Bitmap::pattern(601, 399, 3));
    Blocks blocks;
    for (int eighths = 1; eighths <= 8; ++eighths) {
        SCOPED_TRACE(eighths);
        int width = 0, height = 0;
        ASSERT_TRUE(xps2pdf_jpeg_scaled_size(bytes(jpeg), jpeg.size(), eighths, &width, &height));
        EXPECT_EQ(width, (601 * eighths + 7) / 8);
        EXPECT_EQ(height, (399 * eighths + 7) / 8);
        Decoded decoded = decode(jpeg, 3, eighths, blocks);
        ASSERT_TRUE(decoded.done);
        EXPECT_EQ(decoded.width, width);
        EXPECT_EQ(decoded.height, height);
    }
    // Colours other than the image's, or data cut short, are declined, and
    // what was allocated for the pixels is released.
    std::string gray = testing_support::encodeJpeg(Bitmap::pattern(64, 64, 1));
    EXPECT_FALSE(decode(gray, 3, 4, blocks).done);
    EXPECT_FALSE(decode(jpeg, 1, 4, blocks).done);
    EXPECT_FALSE(decode(jpeg.substr(0, jpeg.size() / 2), 3, 4, blocks).done);
    EXPECT_TRUE(blocks.out.empty());
}

}  // namespace
