// A large stream is compressed in two parts on two threads and joined into
// one Deflate stream. Whatever the data, the joined stream must inflate, by
// zlib's own decoder, to exactly the input; and finding where a stream's
// final block starts and ends must hold for every kind of block the
// compressor writes.
#include <gtest/gtest.h>

#include <libdeflate.h>
#include <zlib.h>

#include <cstddef>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "compression/compression.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The standard fixes the sequence of mt19937 for a given seed, so a failing case repeats with the
// same bytes on every run. Each draw gives 32 bits, of which the cast keeps the low eight.
Bytes randomBytes(std::size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    Bytes out(n);
    for (unsigned char &b : out)
        b = static_cast<unsigned char>(random());
    return out;
}

// Rows of a gray picture with noise: what a scanned page gives the writer.
Bytes scannedRows(std::size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    Bytes out(n);
    // A row is 1275 bytes. The ramp within it climbs from 0 to 1274 / 6 = 212, and the noise adds
    // 0 to 11, so the largest sample is 223 and the cast loses nothing.
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<unsigned char>((i % 1275) / 6 + random() % 12);
    return out;
}

Bytes words(std::size_t n, unsigned seed)
{
    static const char *const vocabulary[] = {"page ", "the ", "invoice ", "total ", "of ", "2026 ", "\n"};
    std::mt19937 random(seed);
    Bytes out;
    while (out.size() < n) {
        const char *word = vocabulary[random() % 7];
        out.insert(out.end(), word, word + std::char_traits<char>::length(word));
    }
    // The loop appends whole words and may overshoot n by up to seven bytes, when "invoice "
    // starts at n - 1. Cutting here gives exactly n bytes.
    out.resize(n);
    return out;
}

// Inflates in a single call. The 16 spare bytes let a stream that yields slightly too much still
// reach its end, so that the caller's comparison sees the wrong length.
Bytes inflateWithZlib(const Bytes &compressed, bool raw, std::size_t expected)
{
    z_stream z{};
    Bytes out(expected + 16);
    // Negative window bits make zlib read bare Deflate data. With 15 it expects the zlib header
    // and the Adler-32 trailer, so the checksum of a joined stream is verified as well.
    EXPECT_EQ(inflateInit2(&z, raw ? -15 : 15), Z_OK);
    z.next_in = const_cast<unsigned char *>(compressed.data());
    z.avail_in = static_cast<uInt>(compressed.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    int code = inflate(&z, Z_FINISH);
    EXPECT_EQ(code, Z_STREAM_END);
    EXPECT_EQ(z.avail_in, 0u) << "bytes left after the stream's end";
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
}

Bytes compressWhole(const Bytes &in, int level)
{
    libdeflate_compressor *c = libdeflate_alloc_compressor(level);
    Bytes out(libdeflate_deflate_compress_bound(c, in.size()));
    // The bound covers the worst case for this input size, so the compressor has room even for
    // noise; its return value then trims the buffer to the bytes written.
    out.resize(libdeflate_deflate_compress(c, in.data(), in.size(), out.data(), out.size()));
    libdeflate_free_compressor(c);
    return out;
}

TEST(FlateSplit, JoinedStreamInflatesToTheInput)
{
    struct Case {
        const char *name;
        Bytes data;
    };
    // The shortest length expected to be split. The next test passes one byte less and expects
    // null.
    const std::size_t cut = 512 * 1024;
    const Case cases[] = {
        {"random bytes (stored blocks)", randomBytes(cut + 1000, 1)},
        {"scanned rows", scannedRows(2 * 1024 * 1024 + 17, 2)},
        {"words", words(3 * 1024 * 1024, 3)},
        {"shortest that is cut", scannedRows(cut, 4)},
    };
    for (const Case &c : cases) {
        for (int raw = 0; raw <= 1; ++raw) {
            for (int level : {1, 6, 9}) {
                SCOPED_TRACE(std::string(c.name) + (raw ? " raw" : " zlib") + " level " + std::to_string(level));
                std::size_t length = 0;
                // The result is a malloc buffer that the caller must free, so it is copied into a
                // vector and released before anything else is checked.
                unsigned char *out = xps2pdf_deflate_split(c.data.data(), c.data.size(), level, raw, &length);
                ASSERT_NE(out, nullptr);
                Bytes joined(out, out + length);
                std::free(out);
                EXPECT_TRUE(inflateWithZlib(joined, raw, c.data.size()) == c.data);
                if (!raw) {
                    // The header's level class, as the whole-stream compressor writes it.
                    libdeflate_compressor *whole = libdeflate_alloc_compressor(level);
                    Bytes reference(64);
                    // Only the two header bytes are compared, and they depend on the level and not
                    // on the data, so a short piece of input is enough.
                    libdeflate_zlib_compress(whole, c.data.data(), 100, reference.data(), reference.size());
                    libdeflate_free_compressor(whole);
                    EXPECT_EQ(joined[0], reference[0]);
                    EXPECT_EQ(joined[1], reference[1]);
                }
            }
        }
    }
}

TEST(FlateSplit, ShortOrTightlyPackingBuffersAreLeftWhole)
{
    // The first buffer is one byte below the length that is split. The second is eight times that
    // length, so only its content can be the reason for the null result.
    const struct {
        const char *name;
        Bytes data;
    } cases[] = {
        {"short", scannedRows(512 * 1024 - 1, 5)},
        {"zeros (flat colour)", Bytes(4 * 1024 * 1024, 0)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t length = 0;
        EXPECT_EQ(xps2pdf_deflate_split(c.data.data(), c.data.size(), 6, 0, &length), nullptr);
    }
}

TEST(FlateSplit, FinalBlockIsFoundInEveryKindOfStream)
{
    Bytes mixed = words(200000, 6);
    Bytes noise = randomBytes(300000, 7);
    // Text followed by noise makes the compressor change block type within one stream, so the
    // search has to walk over earlier blocks to reach the final one.
    mixed.insert(mixed.end(), noise.begin(), noise.end());
    const struct {
        const char *name;
        Bytes data;
    } cases[] = {
        {"empty", {}},
        {"one byte (fixed codes)", {'x'}},
        {"words (dynamic codes)", words(100000, 8)},
        {"noise (stored)", randomBytes(100000, 9)},
        {"words then noise (several blocks)", mixed},
        {"zeros", Bytes(1000000, 0)},
    };
    for (const auto &c : cases) {
        for (int level : {1, 6, 12}) {
            SCOPED_TRACE(std::string(c.name) + " level " + std::to_string(level));
            Bytes stream = compressWhole(c.data, level);
            std::size_t final_start = 0, end = 0;
            // Both positions are counted in bits, because a Deflate block can start and end in the
            // middle of a byte.
            ASSERT_TRUE(xps2pdf_deflate_final_block(stream.data(), stream.size(), &final_start, &end));
            EXPECT_EQ((end + 7) / 8, stream.size()) << "the final block ends in the last byte";
            // Deflate numbers bits from the least significant one: a start of 19 means byte 2, bit
            // 3.
            EXPECT_TRUE(stream[final_start / 8] >> (final_start % 8) & 1) << "the final-block flag is set";
            EXPECT_LT(final_start, end);
        }
    }
}

TEST(FlateSplit, DamagedStreamHasNoFinalBlock)
{
    Bytes stream = compressWhole(words(100000, 10), 6);
    std::size_t final_start = 0, end = 0;
    // Half of the stream lacks the end of the final block, so the search must run out of input and
    // report failure.
    Bytes cut(stream.begin(), stream.begin() + stream.size() / 2);
    EXPECT_FALSE(xps2pdf_deflate_final_block(cut.data(), cut.size(), &final_start, &end));
    Bytes reserved = stream;
    // Bit 0 of the first byte is the final-block flag and bits 1 and 2 hold the block type.
    // Setting both type bits gives 3 whatever type was there.
    reserved[0] |= 0x06;  // block type 3, which does not exist
    EXPECT_FALSE(xps2pdf_deflate_final_block(reserved.data(), reserved.size(), &final_start, &end));
}

}  // namespace
