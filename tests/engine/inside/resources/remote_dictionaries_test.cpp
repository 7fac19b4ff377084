// Remote resource dictionaries are read once per input and shared by every
// element that names them: each use still finds its own keys, and those of
// the dictionaries around it, whatever the order the uses nest in.
#include "engine_test_support.h"

#include "pdf_inspect.h"
#include "scratch_dir.h"
#include "xps_fixture.h"

#include <gtest/gtest.h>

using namespace testing_support;
using namespace engine_test;

namespace {

const char kKeyNamespace[] = "http://schemas.microsoft.com/xps/2005/06/resourcedictionary-key";

// A dictionary part of one solid colour brush per key.
std::string dictionary(const std::vector<std::pair<std::string, std::string>> &brushes)
{
    std::string xml = std::string("<ResourceDictionary xmlns=\"http://schemas.microsoft.com/xps/2005/06\" "
                                  "xmlns:x=\"") +
                      kKeyNamespace + "\">";
    for (const auto &brush : brushes)
        xml += "<SolidColorBrush x:Key=\"" + brush.first + "\" Color=\"" + brush.second + "\"/>";
    return xml + "</ResourceDictionary>";
}

std::string canvasUsing(const std::string &part, const std::string &content)
{
    return "<Canvas><Canvas.Resources><ResourceDictionary Source=\"" + part +
           "\"/></Canvas.Resources>" + content + "</Canvas>";
}

std::string squareFilledWith(const std::string &key)
{
    return "<Path Data=\"M 0,0 L 100,0 100,100 0,100 Z\" Fill=\"{StaticResource " + key + "}\"/>";
}

TEST(RemoteDictionaries, EveryUseFindsItsKeysAndThoseAroundIt)
{
    XpsPackage package;
    std::string a = package.addResource("a.dict", dictionary({{"Red", "#FFFF0000"}, {"Green", "#FF00FF00"}}));
    std::string b = package.addResource("b.dict", dictionary({{"Blue", "#FF0000FF"}}));
    // The same dictionary on three pages, and inside itself with another
    // between: a lookup from the innermost use that its own dictionary cannot
    // answer goes out through b to the outer use of a.
    for (int page = 0; page < 3; ++page)
        package.addPage(canvasUsing(a, squareFilledWith(page == 1 ? "Red" : "Green")));
    package.addPage(canvasUsing(
        a, canvasUsing(b, canvasUsing(a, squareFilledWith("Blue") + squareFilledWith("Red")) +
                              squareFilledWith("Green"))));

    ScratchDir scratch;
    std::string in = scratch / "in.xps", out = scratch / "out.pdf";
    package.write(in);
    ASSERT_EQ(runEngine(pdfSwitches(out) + std::vector<std::string>{in}), 0) << engine::last_messages();

    PdfDocument pdf(out);
    ASSERT_EQ(pdf.pageCount(), 4);
    const std::vector<std::vector<std::vector<double>>> expected = {
        {{0, 1, 0}}, {{1, 0, 0}}, {{0, 1, 0}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}};
    for (int page = 0; page < 4; ++page)
        EXPECT_EQ(pdf.fillColours(page), expected[page]) << "page " << page + 1;
}

// A key that no dictionary around it holds ends its lookup (and the square
// is painted as an unknown colour is, in black), also where one dictionary
// is used inside another use of itself.
TEST(RemoteDictionaries, AMissingKeyEndsItsLookup)
{
    XpsPackage package;
    std::string a = package.addResource("a.dict", dictionary({{"Red", "#FFFF0000"}}));
    std::string b = package.addResource("b.dict", dictionary({{"Blue", "#FF0000FF"}}));
    package.addPage(canvasUsing(a, canvasUsing(b, canvasUsing(a, squareFilledWith("Missing") +
                                                                       squareFilledWith("Blue")))));
    ScratchDir scratch;
    std::string in = scratch / "in.xps", out = scratch / "out.pdf";
    package.write(in);
    runEngine(pdfSwitches(out) + std::vector<std::string>{in});
    EXPECT_EQ(PdfDocument(out).fillColours(0), (std::vector<std::vector<double>>{{0, 0, 0}, {0, 0, 1}}));
}

// Two packages merged into one PDF, each with a dictionary part of the same
// name and other colours: each input reads its own.
TEST(RemoteDictionaries, EachInputOfAMergeReadsItsOwn)
{
    ScratchDir scratch;
    std::vector<std::string> inputs;
    for (const char *colour : {"#FFFF0000", "#FF0000FF"}) {
        XpsPackage package;
        std::string part = package.addResource("same.dict", dictionary({{"C", colour}}));
        package.addPage(canvasUsing(part, squareFilledWith("C")));
        inputs.push_back(scratch / ("in" + std::to_string(inputs.size()) + ".xps"));
        package.write(inputs.back());
    }
    std::string out = scratch / "out.pdf";
    ASSERT_EQ(runEngine(pdfSwitches(out) + inputs), 0) << engine::last_messages();
    PdfDocument pdf(out);
    ASSERT_EQ(pdf.pageCount(), 2);
    EXPECT_EQ(pdf.fillColours(0), (std::vector<std::vector<double>>{{1, 0, 0}}));
    EXPECT_EQ(pdf.fillColours(1), (std::vector<std::vector<double>>{{0, 0, 1}}));
}

}  // namespace
