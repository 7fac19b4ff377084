// A whole buffer compressed in one go: the compressors are kept from one
// buffer to the next, and a small input met again is given what it
// compressed to before. Whatever was kept, every answer must be byte for byte
// what a compressor of that level set up afresh gives for that input.
#include <gtest/gtest.h>

#include <libdeflate.h>

#include <cstddef>
#include <cstdlib>
#include <random>
#include <vector>

#include "compression/compression.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes freshlyCompressed(const Bytes &in, int level, bool raw)
{
    libdeflate_compressor *c = libdeflate_alloc_compressor(level);
    Bytes out(raw ? libdeflate_deflate_compress_bound(c, in.size()) : libdeflate_zlib_compress_bound(c, in.size()));
    out.resize(raw ? libdeflate_deflate_compress(c, in.data(), in.size(), out.data(), out.size())
                   : libdeflate_zlib_compress(c, in.data(), in.size(), out.data(), out.size()));
    libdeflate_free_compressor(c);
    return out;
}

Bytes wholeCompressed(const Bytes &in, int level, bool raw)
{
    std::size_t length = 0;
    unsigned char *out = xps2pdf_deflate_whole(in.data(), in.size(), level, raw ? 1 : 0, &length);
    EXPECT_NE(out, nullptr);
    Bytes result(out, out + (out != nullptr ? length : 0));
    std::free(out);
    return result;
}

Bytes pageOperators(std::size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    Bytes out;
    while (out.size() < n) {
        const char *piece = random() % 2 ? "198.063 1417.91 m\n" : "0.5 0 0 rg\nq /R7 Do Q\n";
        while (*piece != 0)
            out.push_back(static_cast<unsigned char>(*piece++));
    }
    out.resize(n);
    return out;
}

TEST(DeflateWhole, GivesWhatAFreshCompressorGives)
{
    // Small inputs (kept with their results) and large ones, met once and
    // again, at two levels and in both forms; inputs of one length that
    // differ only in their last byte; more small inputs than are kept.
    std::vector<Bytes> inputs;
    for (std::size_t size : {1u, 84u, 84u, 4096u, 4097u, 70000u})
        inputs.push_back(pageOperators(size, static_cast<unsigned>(inputs.size())));
    inputs[2] = inputs[1];
    inputs[2].back() ^= 1;
    for (unsigned seed = 0; seed < 12; ++seed)
        inputs.push_back(pageOperators(100 + seed % 3, 100 + seed));

    for (int round = 0; round < 2; ++round) {
        for (const Bytes &in : inputs) {
            for (int level : {6, 1}) {
                for (bool raw : {false, true}) {
                    ASSERT_EQ(wholeCompressed(in, level, raw), freshlyCompressed(in, level, raw))
                        << "size " << in.size() << " level " << level << " raw " << raw << " round " << round;
                }
            }
        }
    }
}

}  // namespace
