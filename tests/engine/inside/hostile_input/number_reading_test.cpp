// Numbers read from the page's markup: a quick path of our own beside
// strtod, taken both in line and through the call; whatever the text, each
// must give what strtod gives, down to the last digit and the last character
// read.
#include "hostile_input/hostile_input.h"
#include "hostile_input/plain_decimals.h"
#include "number_sequence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using NumberReader = double (*)(const char *, char **);
const NumberReader kReaders[] = {xps2pdf_read_number, xps2pdf_read_checked_number};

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
        for (NumberReader read : kReaders) {
            double value = read(text.c_str(), &end);
            EXPECT_EQ(std::memcmp(&value, &expected, sizeof value), 0)
                << "\"" << text << "\": " << value << " against " << expected;
            EXPECT_EQ(end - text.c_str(), expectedEnd - text.c_str()) << "\"" << text << "\"";
        }
    }

    // Numbers as markup writes them: digits, a point, a sign, and what
    // follows a number in an attribute.
    testing_support::NumberSequence sequence;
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
        for (NumberReader read : kReaders) {
            double value = read(text.c_str(), &end);
            ASSERT_EQ(std::memcmp(&value, &expected, sizeof value), 0) << "\"" << text << "\"";
            ASSERT_EQ(end - text.c_str(), expectedEnd - text.c_str()) << "\"" << text << "\"";
        }
    }
}

}  // namespace
