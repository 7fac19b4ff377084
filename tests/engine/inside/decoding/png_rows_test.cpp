// PNG rows that the PNG library hands out as stored are inflated and
// unfiltered by a decoder of ours. Its rows must be the library's, byte for
// byte, for every sample layout and filter type; and whatever the library
// would change or report (interlacing, palettes, transparency, damage) must
// be left to it.
#include <gtest/gtest.h>

#include <png.h>

#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "decoding/decoding.h"
#include "images.h"

namespace {

using testing_support::Bitmap;
using testing_support::encodePng;
using testing_support::PngLayout;

struct Reader {
    const std::string *png;
    std::size_t at = 8;
};

void readFromString(png_structp png, png_bytep out, png_size_t length)
{
    Reader *r = static_cast<Reader *>(png_get_io_ptr(png));
    if (r->at + length > r->png->size())
        png_error(png, "read past the end");
    std::memcpy(out, r->png->data() + r->at, length);
    r->at += length;
}

struct Rows {
    std::size_t stride = 0;
    std::size_t height = 0;
    std::vector<unsigned char> samples;
};

// The rows as the PNG library reads them without transformations.
Rows libraryRows(const std::string &file)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    Reader reader{&file};
    Rows rows;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw std::runtime_error("the PNG library could not read the fixture");
    }
    png_set_sig_bytes(png, 8);
    png_set_read_fn(png, &reader, readFromString);
    png_read_info(png, info);
    rows.stride = png_get_rowbytes(png, info);
    rows.height = png_get_image_height(png, info);
    rows.samples.resize(rows.stride * rows.height);
    for (std::size_t y = 0; y < rows.height; ++y)
        png_read_row(png, rows.samples.data() + y * rows.stride, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return rows;
}

// Our rows, or none when the decoder left the file to the library.
bool ourRows(const std::string &file, const Rows &shape, std::vector<unsigned char> &samples)
{
    samples.assign(shape.stride * shape.height, 0xee);
    return xps2pdf_png_rows(reinterpret_cast<const unsigned char *>(file.data()),
                            static_cast<int>(file.size()), samples.data(), shape.stride, shape.height);
}

// Pixels of noise: image data that does not shrink to one chunk.
Bitmap noise(int width, int height, int channels)
{
    Bitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.channels = channels;
    unsigned state = 12345;
    for (int i = 0; i < width * height * channels; ++i) {
        state = state * 1103515245u + 12345u;
        bitmap.pixels.push_back(static_cast<unsigned char>(state >> 16));
    }
    return bitmap;
}

PngLayout layout(int bitDepth, int filter)
{
    PngLayout l;
    l.bitDepth = bitDepth;
    l.filter = filter;
    return l;
}

TEST(PngRows, AreTheLibrarysRowsForEveryLayoutAndFilter)
{
    const struct {
        const char *name;
        int channels;
        int bitDepth;
    } layouts[] = {
        {"gray 1-bit", 1, 1}, {"gray 2-bit", 1, 2},  {"gray 4-bit", 1, 4},
        {"gray", 1, 8},       {"gray 16-bit", 1, 16}, {"gray and alpha", 2, 8},
        {"gray and alpha 16-bit", 2, 16}, {"RGB", 3, 8}, {"RGB 16-bit", 3, 16},
        {"RGBA", 4, 8},       {"RGBA 16-bit", 4, 16},
    };
    for (const auto &l : layouts) {
        // An odd width, so that the last byte of a packed row is partly
        // used; and more than 16 KiB of rows, below which the library's
        // writer declares a smaller zlib window, which is left to the
        // library.
        const int width = 301;
        Bitmap bitmap = noise(width, 17000 * 8 / (width * l.channels * l.bitDepth) + 1, l.channels);
        for (int filter = -1; filter <= 4; ++filter) {
            SCOPED_TRACE(std::string(l.name) + ", filter " + std::to_string(filter));
            std::string file = encodePng(bitmap, layout(l.bitDepth, filter));
            Rows expected = libraryRows(file);
            std::vector<unsigned char> samples;
            ASSERT_TRUE(ourRows(file, expected, samples));
            EXPECT_TRUE(samples == expected.samples);
        }
    }
}

TEST(PngRows, ImageDataInManyChunksIsJoined)
{
    // The library writes its image data in chunks of 8 KiB.
    std::string file = encodePng(noise(200, 100, 3));
    ASSERT_GT(file.size(), 3u * 8192);
    Rows expected = libraryRows(file);
    std::vector<unsigned char> samples;
    ASSERT_TRUE(ourRows(file, expected, samples));
    EXPECT_TRUE(samples == expected.samples);
}

TEST(PngRows, WhatTheLibraryChangesOrReportsIsLeftToIt)
{
    using testing_support::damagePng;
    using testing_support::PngDamage;
    using testing_support::withPngChunk;
    Bitmap rgb = noise(200, 100, 3);
    std::string sound = encodePng(rgb);
    Rows shape = libraryRows(sound);
    PngLayout interlaced;
    interlaced.interlaced = true;
    PngLayout palette;
    palette.palette = true;
    std::string smallWindow = sound;
    {
        // The zlib header of the first image data chunk, naming a 16 KiB window.
        std::size_t at = smallWindow.find("IDAT") + 4;
        smallWindow[at] = 0x68;
        smallWindow[at + 1] = static_cast<char>(31 - (0x6800 % 31));
    }
    const struct {
        const char *name;
        std::string file;
    } cases[] = {
        {"interlaced", encodePng(rgb, interlaced)},
        {"palette", encodePng(testing_support::posterized(rgb, 128), palette)},
        {"small (a smaller zlib window)", encodePng(Bitmap::pattern(20, 20, 3))},
        {"transparency chunk", withPngChunk(sound, 0, "tRNS", std::string("\0\1\0\2\0\3", 6))},
        {"image data split by another chunk", withPngChunk(sound, 1, "tEXt", std::string("Note\0split", 10))},
        {"damaged image data", damagePng(sound, PngDamage::Data)},
        {"a 16 KiB window", smallWindow},
        {"cut short", sound.substr(0, sound.size() / 2)},
        {"not a PNG", "GIF89a"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Rows same = shape;
        std::vector<unsigned char> samples;
        EXPECT_FALSE(ourRows(c.file, same, samples));
    }
    // The image's size as the caller has it must be the file's.
    Rows taller = shape;
    taller.height += 1;
    std::vector<unsigned char> samples;
    EXPECT_FALSE(ourRows(sound, taller, samples));
    Rows wider = shape;
    wider.stride += 3;
    EXPECT_FALSE(ourRows(sound, wider, samples));
}

}  // namespace
