// Numbers printed into the PDF: the writer's "%g" has a quick path of our
// own beside the engine's formatter; whatever the number, the quick path must
// give what the formatter gives, down to the last digit.
#include "number_sequence.h"
#include "text/text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" int gs_snprintf(char *buffer, int size, const char *format, ...);

namespace {

// What the PDF writer printed before the quick path: "%g" through the
// engine's formatter, and fixed notation where that has an exponent.
std::string formatterText(double value)
{
    char text[150];
    gs_snprintf(text, sizeof text, "%g", value);
    if (std::strchr(text, 'e'))
        gs_snprintf(text, sizeof text, std::fabs(value) > 1 ? "%1.1f" : "%1.8f", value);
    return text;
}

// Printed twice: the second time from the memo of numbers printed lately.
std::string printedText(double value)
{
    char first[150], second[150];
    int length = xps2pdf_format_number(first, sizeof first, value);
    EXPECT_EQ(length, int(std::strlen(first)));
    EXPECT_EQ(xps2pdf_format_number(second, sizeof second, value), length);
    EXPECT_STREQ(first, second);
    return first;
}

TEST(NumberText, PrintedAsTheFormatterPrintsThem)
{
    const std::vector<double> cases = {
        0, -0.0, 1, -1, 0.5, 12.5, 0.07, 0.1, 1.0 / 3, -2.0 / 3, 100, 99999, 99999.5,
        99999.95, 99999.96, 100000, 123456.5, 1e6, 0.001, 0.00099999, 0.0009999999, 0.0001,
        1e-5, 123.4565, 123.4575, 0.0012345650, 9.999995, 9.9999949, 1e30, -1e30, 5e-324,
        792.0, 612.0, 0.75, 11.625, -0.0049999, -2, 318, 99998, -99999, 12345, 1e5 - 1e-11,
        // exactly halfway between two six-digit results, and next to that
        198.0625, -198.0625, 0.7734375, 1.546875, 0.8671875, 1234.5625, 0.0010000005, 99999.25,
        std::nextafter(198.0625, 0), std::nextafter(198.0625, 1000), 688.7625,
        // rounded up to the next power of ten
        double(0.99999996f), 9.9999996, 99.9999951, 999999.6 / 1e7, 99999.96, -0.99999996,
    };
    for (double value : cases)
        EXPECT_EQ(printedText(value), formatterText(value)) << "value " << value;

    // Every range the writer meets: positions with up to three decimals,
    // numbers halfway between two six-digit results, and any number at all.
    testing_support::NumberSequence sequence;
    for (int i = 0; i < 300000; ++i) {
        double value;
        switch (i % 6) {
        case 0:
            value = double(std::int64_t(sequence.next() % 200000001) - 100000000) / 1000;
            break;
        case 1:
            value = double(std::int64_t(sequence.next() % 900000 + 100000) * 10 + 5) /
                    std::pow(10, int(sequence.next() % 7) + 2);
            break;
        case 2:
            value = (sequence.unit() - 0.5) * std::pow(10, int(sequence.next() % 14) - 6);
            if (i % 8 == 2)  // whole numbers, as text adjustments are
                value = std::round(value);
            break;
        case 3:
            // numbers of few binary places, as coordinates in fractions of
            // a pixel are, many of them exactly halfway
            value = double(std::int64_t(sequence.next() % 200000001) - 100000000) /
                    double(std::int64_t(1) << (sequence.next() % 21));
            break;
        case 4:
            // the interpreter's floats
            value = double(float((sequence.unit() - 0.5) * std::pow(10, int(sequence.next() % 10) - 4)));
            break;
        default: {
            // Any bits that make a number within the float range: the
            // interpreter's numbers are floats, and the engine's formatter
            // itself overruns its digit buffer printing fixed notation for
            // numbers near 1e80 and beyond.
            std::uint64_t bits = sequence.next();
            std::memcpy(&value, &bits, sizeof value);
            if (!std::isfinite(value) || std::fabs(value) > FLT_MAX)
                value = 1;
        }
        }
        ASSERT_EQ(printedText(value), formatterText(value)) << "value " << value;
    }
}

}  // namespace
