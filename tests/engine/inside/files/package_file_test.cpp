// The package is read through blocks of its bytes kept in turn. Parts of
// every size (within a block, across a block's end, larger than a block),
// read in an order that jumps about the package and needs more blocks than
// are kept, come out exactly as they went in.
#include "engine_test_support.h"

#include "images.h"
#include "pdf_inspect.h"
#include "scratch_dir.h"
#include "xps_fixture.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace testing_support;
using namespace engine_test;

namespace {

// Pixels that do not compress: a part holds about as many bytes.
Bitmap noise(int width, int height, unsigned seed)
{
    std::mt19937 random(seed);
    Bitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.channels = 3;
    bitmap.pixels.resize(static_cast<std::size_t>(width) * height * 3);
    for (unsigned char &sample : bitmap.pixels)
        sample = static_cast<unsigned char>(random());
    return bitmap;
}

TEST(PackageReading, PartsOfEverySizeComeOutAsTheyWentIn)
{
    // From a few hundred bytes to about 230 KB; the images are stored in
    // the package before the pages, and every page draws the first image
    // again besides its own, so that reading goes back and forth.
    const int sides[][2] = {{8, 8},     {120, 90}, {150, 149}, {60, 40},  {300, 255},
                            {151, 150}, {20, 500}, {256, 256}, {277, 199}, {33, 17}};
    std::vector<Bitmap> bitmaps;
    XpsPackage package;
    std::vector<std::string> parts;
    for (std::size_t i = 0; i < std::size(sides); ++i) {
        bitmaps.push_back(noise(sides[i][0], sides[i][1], static_cast<unsigned>(i)));
        parts.push_back(package.addResource("image" + std::to_string(i) + ".png", encodePng(bitmaps[i])));
    }
    for (std::size_t i = 0; i < bitmaps.size(); ++i)
        package.addPage(imageRectangle(parts[i], bitmaps[i].width, bitmaps[i].height, 20, 20, 300, 300) +
                        imageRectangle(parts[0], 8, 8, 400, 400, 40, 40));

    ScratchDir scratch;
    std::string input = scratch / "images.xps";
    std::string output = scratch / "images.pdf";
    package.write(input);
    ASSERT_EQ(runEngine(pdfSwitches(output) + std::vector<std::string>{input}), 0)
        << engine::last_messages();

    PdfDocument pdf(output);
    ASSERT_EQ(pdf.pageCount(), static_cast<int>(bitmaps.size()));
    for (std::size_t page = 0; page < bitmaps.size(); ++page) {
        SCOPED_TRACE(page);
        std::vector<PdfImage> images = pdf.images(static_cast<int>(page));
        ASSERT_GE(images.size(), 1u);
        bool found = false;
        for (const PdfImage &image : images)
            found = found || largestSampleDifference(image.pixels, channelSamples(bitmaps[page], 0, 3)) == 0;
        EXPECT_TRUE(found) << "the page's own image is not there exactly";
    }
}

}  // namespace
