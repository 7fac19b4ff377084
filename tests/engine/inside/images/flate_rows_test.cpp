// The check that zlib data holds exactly the rows of an image, before it
// goes into the PDF undecoded: rows small enough are inflated in one go,
// larger ones a piece at a time, and both ways must accept the same sound
// data and refuse the same damage, wherever in the stream it lies.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "images/images.h"

namespace {

struct Shape {
    const char *name;
    unsigned long long row;  // bytes, a PNG filter type among them
    unsigned long long rows;
};

// One of each: rows inflated in one go, and rows of more than 64 MiB in all
// (rows whose length is no divisor of a piece, so that pieces end inside
// rows).
const Shape kShapes[] = {{"whole", 301, 200}, {"in pieces", 8193, 8200}};

// Rows that each start with the Up filter type followed by bytes no filter
// type has: a check that looked for the types anywhere but at row starts
// would refuse them.
std::string upRows(const Shape &shape, unsigned long long rows)
{
    std::string data;
    data.reserve(shape.row * rows);
    for (unsigned long long y = 0; y < rows; ++y) {
        data += '\2';
        data.append(shape.row - 1, '\xff');
    }
    return data;
}

std::string zlibOf(const std::string &data)
{
    uLongf size = compressBound(data.size());
    std::string out(size, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef *>(&out[0]), &size,
                        reinterpret_cast<const Bytef *>(data.data()), data.size(), 1),
              Z_OK);
    out.resize(size);
    return out;
}

bool inflatesTo(const std::string &stream, const Shape &shape, unsigned long long *filtered)
{
    return xps2pdf_inflates_to(reinterpret_cast<const unsigned char *>(stream.data()),
                               stream.size(), shape.row, shape.rows, filtered) != 0;
}

TEST(FlateRows, SoundRowsAreCountedWithTheirFilters)
{
    for (const Shape &shape : kShapes) {
        SCOPED_TRACE(shape.name);
        std::string rows = upRows(shape, shape.rows);
        unsigned long long filtered = 0;
        EXPECT_TRUE(inflatesTo(zlibOf(rows), shape, &filtered));
        EXPECT_EQ(filtered, shape.rows);

        // Unfiltered rows: sound, none counted.
        for (unsigned long long y = 0; y < shape.rows; ++y)
            rows[y * shape.row] = '\0';
        filtered = 99;
        EXPECT_TRUE(inflatesTo(zlibOf(rows), shape, &filtered));
        EXPECT_EQ(filtered, 0u);

        // Rows without filter types (TIFF strips): bytes of any value.
        for (unsigned long long y = 0; y < shape.rows; ++y)
            rows[y * shape.row] = '\7';
        EXPECT_TRUE(inflatesTo(zlibOf(rows), shape, nullptr));
    }
}

TEST(FlateRows, DataThatIsNotExactlyTheRowsIsRefused)
{
    for (const Shape &shape : kShapes) {
        const std::string rows = upRows(shape, shape.rows);
        const std::string stream = zlibOf(rows);
        std::string badType = rows;
        badType[(shape.rows - 3) * shape.row] = '\5';
        std::string wrongChecksum = stream;
        wrongChecksum.back() = static_cast<char>(wrongChecksum.back() ^ 1);
        const struct {
            const char *name;
            std::string stream;
            bool rowsOfTiff;  // what the same data is for rows without filter types
        } cases[] = {
            {"a row of an unknown filter type", zlibOf(badType), true},
            {"a row fewer", zlibOf(upRows(shape, shape.rows - 1)), false},
            {"a byte more", zlibOf(rows + '\0'), false},
            {"a byte after the stream", stream + '\0', false},
            {"a wrong checksum", wrongChecksum, false},
            {"cut short", stream.substr(0, stream.size() - 8), false},
            {"not zlib data", std::string(64, '\x55'), false},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(shape.name) + ": " + c.name);
            unsigned long long filtered = 99;
            EXPECT_FALSE(inflatesTo(c.stream, shape, &filtered));
            EXPECT_EQ(filtered, 0u);
            EXPECT_EQ(inflatesTo(c.stream, shape, nullptr), c.rowsOfTiff);
        }
    }
}

}  // namespace
