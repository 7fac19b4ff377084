// TIFF LZW strips are decoded by a one-pass decoder of ours, and by the
// engine's LZW filter only where ours declines a strip. Whatever the strip,
// ours must either decline it or give exactly what the filter gives, down to
// the bytes of the output that the filter leaves alone.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "decoding/decoding.h"
#include "images.h"

namespace {

using testing_support::Bitmap;

const unsigned char kUntouched = 0x55;  // what the TIFF reader fills its samples with

const unsigned char *bytes(const std::string &s)
{
    return reinterpret_cast<const unsigned char *>(s.data());
}

struct Decoded {
    bool accepted = false;
    std::string out;
};

Decoded ours(const std::string &strip, std::size_t size)
{
    Decoded d;
    d.out.assign(size, static_cast<char>(kUntouched));
    d.accepted = xps2pdf_lzw_decode_strip(bytes(strip), strip.size(),
                                          reinterpret_cast<unsigned char *>(&d.out[0]), size) != 0;
    return d;
}

std::string filters(const std::string &strip, std::size_t size, int *code = nullptr)
{
    std::string out(size, static_cast<char>(kUntouched));
    int result = xps2pdf_filter_lzw_decode(bytes(strip), strip.size(),
                                           reinterpret_cast<unsigned char *>(&out[0]), size);
    if (code)
        *code = result;
    return out;
}

// Ours declined the strip, or decoded it to exactly the filter's output.
// True when ours decoded it.
bool sameOrDeclined(const std::string &strip, std::size_t size)
{
    Decoded d = ours(strip, size);
    if (!d.accepted)
        return false;
    int code = 0;
    std::string expected = filters(strip, size, &code);
    EXPECT_EQ(code, 0) << "ours decoded what the filter reports as damaged";
    EXPECT_TRUE(d.out == expected) << "ours and the filter differ";
    return true;
}

std::string lzwStrip(const Bitmap &bitmap)
{
    return testing_support::tiffStripData(testing_support::encodeTiff(bitmap));
}

// Gray pixels: independent noise (short strings, the table filled and reset
// many times), one flat colour (strings far longer than 255 bytes, and codes
// used as they are defined), and the usual gradients with bars.
Bitmap grayImage(int width, int height, int kind)
{
    Bitmap b;
    b.width = width;
    b.height = height;
    b.channels = 1;
    b.pixels.resize(static_cast<std::size_t>(width) * height);
    std::mt19937 random(7);
    for (std::size_t i = 0; i < b.pixels.size(); ++i)
        b.pixels[i] = kind == 0 ? static_cast<unsigned char>(random() & 0xff) : 200;
    return kind == 2 ? Bitmap::pattern(width, height, 1) : b;
}

std::string pixelsOf(const Bitmap &b)
{
    return std::string(b.pixels.begin(), b.pixels.end());
}

TEST(LzwDecoder, DecodesWhatTheTiffLibraryWrites)
{
    const struct {
        const char *name;
        Bitmap bitmap;
    } cases[] = {
        {"noise", grayImage(300, 200, 0)},
        {"flat", grayImage(400, 300, 1)},
        {"gradients", grayImage(257, 131, 2)},
        {"rgb", Bitmap::pattern(320, 240, 3)},
        {"one pixel", grayImage(1, 1, 1)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string strip = lzwStrip(c.bitmap);
        std::size_t size = c.bitmap.pixels.size();
        Decoded d = ours(strip, size);
        ASSERT_TRUE(d.accepted);
        EXPECT_TRUE(d.out == pixelsOf(c.bitmap)) << "not the pixels";
        EXPECT_TRUE(d.out == filters(strip, size)) << "not what the filter gives";
        // A larger output is left alone after the strip's end; a smaller one
        // is declined where a string no longer fits, as the filter stops.
        EXPECT_TRUE(sameOrDeclined(strip, size + 100));
        EXPECT_FALSE(sameOrDeclined(strip, size / 2));
    }
}

// Strips damaged in every way a file can be: bytes changed, cut short,
// nothing but random bytes, and the older form's first bytes.
TEST(LzwDecoder, DamagedStripsAreDeclinedOrDecodedAsTheFilterDoes)
{
    std::string noise = lzwStrip(grayImage(300, 200, 0));
    std::string flat = lzwStrip(grayImage(400, 300, 1));
    std::mt19937 random(11);
    int accepted = 0;
    for (int round = 0; round < 400; ++round) {
        std::string strip = round % 2 ? noise : flat;
        std::size_t size = round % 2 ? 300 * 200 : 400 * 300;
        int changes = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < changes; ++i)
            strip[random() % strip.size()] = static_cast<char>(random() & 0xff);
        SCOPED_TRACE("round " + std::to_string(round));
        accepted += sameOrDeclined(strip, size);
    }
    // Changed bytes mostly still decode to something; those results were
    // compared above.
    EXPECT_GT(accepted, 20);

    for (std::size_t cut = 0; cut < flat.size(); cut += 1 + cut / 3) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        EXPECT_FALSE(sameOrDeclined(flat.substr(0, cut), 400 * 300)) << "no end code, yet decoded";
    }
    for (int round = 0; round < 200; ++round) {
        std::string strip(1 + random() % 3000, '\0');
        for (char &b : strip)
            b = static_cast<char>(random() & 0xff);
        SCOPED_TRACE("random " + std::to_string(round));
        sameOrDeclined(strip, 5000);
    }
    EXPECT_FALSE(sameOrDeclined(std::string("\x00\x01\x02\x03", 4), 100)) << "the older form";
}

// A strip of the given codes, written as the format asks: the code size
// grows one code early, and starts again at nine bits after a reset.
std::string stripOfCodes(const std::vector<int> &codes)
{
    std::string strip;
    std::uint64_t bits = 0;
    int count = 0, size = 9, next = 258;
    bool first = true;
    for (int code : codes) {
        bits = bits << size | static_cast<std::uint64_t>(code);
        count += size;
        while (count >= 8) {
            strip += static_cast<char>(bits >> (count - 8) & 0xff);
            count -= 8;
        }
        if (code == 256) {
            size = 9, next = 258, first = true;
        } else if (!first && next < 4096 && ++next == (1 << size) - 1 && size < 12) {
            ++size;
        } else {
            first = false;
        }
    }
    if (count > 0)
        strip += static_cast<char>(bits << (8 - count) & 0xff);
    return strip;
}

// Literals until the table is full: with the reset the format asks for
// before that, and without it.
TEST(LzwDecoder, ATableGrownFullWithoutAResetIsDeclined)
{
    std::vector<int> withReset{256}, withoutReset{256};
    for (int i = 0; i < 3900; ++i) {
        if (i == 3000)
            withReset.push_back(256);
        withReset.push_back(i % 251);
        withoutReset.push_back(i % 251);
    }
    withReset.push_back(257);
    withoutReset.push_back(257);
    EXPECT_TRUE(sameOrDeclined(stripOfCodes(withReset), 5000));
    EXPECT_FALSE(sameOrDeclined(stripOfCodes(withoutReset), 5000));
}

}  // namespace
