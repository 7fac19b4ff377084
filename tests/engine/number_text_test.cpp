// Numbers cross the engine as text twice: read from the page's markup and
// printed into the PDF. Both have quick paths of our own beside the general
// routines; whatever the input, the quick path must give what the general
// routine gives, down to the last digit and the last character read.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
int gs_snprintf(char *buffer, int size, const char *format, ...);
int xps2pdf_format_number(char *out, unsigned long size, double value);
double xps2pdf_read_number(const char *text, char **end);
}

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

std::string printedText(double value)
{
    char text[150];
    EXPECT_NE(xps2pdf_format_number(text, sizeof text, value), 0);
    return text;
}

// A fixed sequence of pseudo-random numbers (xorshift64).
class Sequence {
public:
    std::uint64_t next()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }
    double unit() { return double(next() >> 11) / 9007199254740992.0; }

private:
    std::uint64_t state_ = 88172645463325252ull;
};

TEST(NumberText, PrintedAsTheFormatterPrintsThem)
{
    const std::vector<double> cases = {
        0, -0.0, 1, -1, 0.5, 12.5, 0.07, 0.1, 1.0 / 3, -2.0 / 3, 100, 99999, 99999.5,
        99999.95, 99999.96, 100000, 123456.5, 1e6, 0.001, 0.00099999, 0.0009999999, 0.0001,
        1e-5, 123.4565, 123.4575, 0.0012345650, 9.999995, 9.9999949, 1e30, -1e30, 5e-324,
        792.0, 612.0, 0.75, 11.625, -0.0049999,
    };
    for (double value : cases)
        EXPECT_EQ(printedText(value), formatterText(value)) << "value " << value;

    // Every range the writer meets: positions with up to three decimals,
    // numbers halfway between two six-digit results, and any number at all.
    Sequence sequence;
    for (int i = 0; i < 200000; ++i) {
        double value;
        switch (i % 4) {
        case 0:
            value = double(std::int64_t(sequence.next() % 200000001) - 100000000) / 1000;
            break;
        case 1:
            value = double(std::int64_t(sequence.next() % 900000 + 100000) * 10 + 5) /
                    std::pow(10, int(sequence.next() % 7) + 2);
            break;
        case 2:
            value = (sequence.unit() - 0.5) * std::pow(10, int(sequence.next() % 14) - 6);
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

// Each case: the value and where reading stops, as strtod has them.
TEST(NumberText, ReadAsStrtodReadsThem)
{
    const std::vector<std::string> cases = {
        "0", "-0", "12", "-12.375", "+4.5", ".5", "-.25", "5.", "7.25;8", "1.5.3", "12,34",
        "1e3", "2.5E-2", "0x1A", "0X10", "123456789012345", "1234567890123456",
        "0.000000000000001", "99999999999999.9", " 7", "-", "+", ".", "", "abc", "inf",
        "3.14159265358979", "00012.50",
    };
    for (const std::string &text : cases) {
        char *expectedEnd = nullptr, *end = nullptr;
        double expected = std::strtod(text.c_str(), &expectedEnd);
        if (!std::isfinite(expected))
            continue;  // refused as a fault of the document
        double value = xps2pdf_read_number(text.c_str(), &end);
        EXPECT_EQ(std::memcmp(&value, &expected, sizeof value), 0)
            << "\"" << text << "\": " << value << " against " << expected;
        EXPECT_EQ(end - text.c_str(), expectedEnd - text.c_str()) << "\"" << text << "\"";
    }

    // Numbers as markup writes them: digits, a point, a sign, and what
    // follows a number in an attribute.
    Sequence sequence;
    const char others[] = ".-+eExX ,;";
    for (int i = 0; i < 200000; ++i) {
        std::string text;
        int length = 1 + int(sequence.next() % 22);
        for (int k = 0; k < length; ++k) {
            text += sequence.next() % 100 < 80 ? char('0' + sequence.next() % 10)
                                               : others[sequence.next() % (sizeof others - 1)];
        }
        char *expectedEnd = nullptr, *end = nullptr;
        double expected = std::strtod(text.c_str(), &expectedEnd);
        if (!std::isfinite(expected) || std::fabs(expected) > 3.4e38)
            continue;
        double value = xps2pdf_read_number(text.c_str(), &end);
        ASSERT_EQ(std::memcmp(&value, &expected, sizeof value), 0) << "\"" << text << "\"";
        ASSERT_EQ(end - text.c_str(), expectedEnd - text.c_str()) << "\"" << text << "\"";
    }
}

}  // namespace
