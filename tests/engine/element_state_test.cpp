// What each element of a page leaves behind: the graphics state is saved
// and restored round every element drawn, so whatever an element sets (its
// transform, clip, colours, line settings, opacity) is gone for the elements
// after it; and the parts an element names (its font, its image) are found
// by name whatever way the name is written.
#include "engine_test_support.h"

#include "page_rendering.h"
#include "pdf_inspect.h"
#include "scratch_dir.h"
#include "xps_fixture.h"

#include <gtest/gtest.h>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace testing_support;
using namespace engine_test;

extern "C" void xps_absolute_path(char *output, char *base_uri, char *path, int output_size);

namespace {

std::string rectangle(double x, double y, double width, double height)
{
    return "M " + std::to_string(x) + "," + std::to_string(y) + " h " + std::to_string(width) +
           " v " + std::to_string(height) + " h " + std::to_string(-width) + " Z";
}

// Elements drawn on the right of the page with the state they inherit:
// a stroke of the default width, caps, joins and no dash; a fill; text.
std::string probes(const std::string &font)
{
    return "<Path Data=\"M 450,100 L 750,100 750,300 450,300 Z M 470,120 L 730,280\" "
           "Stroke=\"#FF0000FF\"/>" +
           filledRectangle(450, 350, 300, 100, "#FF336699") +
           textRun(font, 450, 560, 40, "After the element", "#FF336699") +
           "<Path Data=\"M 450,620 L 750,700\" Stroke=\"#FF336699\" StrokeThickness=\"3\"/>";
}

struct StateCase {
    const char *name;
    std::string element;  // drawn on the left, before the probes
};

std::vector<StateCase> stateCases(const std::string &font)
{
    const std::string clip = "Clip=\"" + rectangle(0, 0, 120, 120) + "\"";
    return {
        {"transform", withAttributes(filledRectangle(20, 20, 100, 100, "#FFFF0000"),
                                     "RenderTransform=\"2,0.3,-0.2,1.5,10,40\"")},
        {"clip", withAttributes(filledRectangle(20, 20, 300, 300, "#FF336699"), clip)},
        {"line settings",
         "<Path Data=\"M 40,100 L 300,100 200,300\" Stroke=\"#FF0000FF\" StrokeThickness=\"14\" "
         "StrokeDashArray=\"2 1 0.5 1\" StrokeDashOffset=\"1\" StrokeDashCap=\"Round\" "
         "StrokeLineJoin=\"Miter\" StrokeMiterLimit=\"2\" StrokeStartLineCap=\"Round\" "
         "StrokeEndLineCap=\"Triangle\"/>"},
        {"opacity",
         withAttributes(filledRectangle(20, 20, 300, 300, "#FF336699"), "Opacity=\"0.3\"")},
        {"translucent colour", filledRectangle(20, 20, 300, 300, "#40336699")},
        {"text with transform and clip",
         withAttributes(textRun(font, 20, 100, 60, "Moved text", "#FF0000FF"),
                        "RenderTransform=\"1,0,0.4,1,0,50\" " + clip + " Opacity=\"0.6\"")},
        {"canvas",
         "<Canvas RenderTransform=\"0.5,0,0,0.5,10,10\" " + clip + " Opacity=\"0.5\">" +
             filledRectangle(0, 0, 300, 300, "#FFFF0000") +
             "<Path Data=\"M 0,0 L 200,200\" Stroke=\"#FF0000FF\" StrokeThickness=\"20\"/>" +
             textRun(font, 10, 100, 30, "In the canvas", "#FF336699") + "</Canvas>"},
        {"nested canvases", "<Canvas RenderTransform=\"1,0,0,1,10,10\" Clip=\"" +
                                rectangle(0, 0, 380, 900) +
                                "\">"
                                "<Canvas RenderTransform=\"0.8,0,0,0.8,0,0\" Clip=\"" +
                                rectangle(0, 0, 300, 600) +
                                "\">"
                                "<Canvas RenderTransform=\"1,0,0,1,5,5\" Opacity=\"0.7\">" +
                                filledRectangle(0, 0, 400, 400, "#FF00AA00") +
                                withAttributes(filledRectangle(0, 0, 100, 100, "#FF0000FF"), clip) +
                                "</Canvas></Canvas></Canvas>"},
        {"opacity mask", opacityMaskedRectangle(20, 20, 300, 300)},
        {"gradient", linearGradientRectangle(20, 20, 300, 300)},
        {"visual brush", visualBrushRectangle(20, 20, 300, 300)},
        {"fill and stroke", "<Path Data=\"" + rectangle(30, 30, 200, 200) +
                                "\" Fill=\"#FF336699\" Stroke=\"#FF0000FF\" "
                                "StrokeThickness=\"9\" StrokeLineJoin=\"Bevel\"/>"},
    };
}

class ElementState : public testing::Test {
  protected:
    // The page rendered: left half for what the element drew, right half
    // for the probes. Content is wrapped in a canvas when inCanvas, so the
    // restores come back to a state that is not the page's own.
    Rendering render(const std::string &content, bool inCanvas, const std::string &name)
    {
        XpsPackage package;
        package.addFont(testFontBytes());
        std::string markup = inCanvas
                                 ? "<Canvas RenderTransform=\"1,0,0,1,0,0\" Clip=\"" +
                                       rectangle(0, 0, 816, 1056) + "\">" + content + "</Canvas>"
                                 : content;
        package.addPage(markup);
        std::string in = scratch_ / (name + ".xps");
        std::string out = scratch_ / (name + ".pdf");
        package.write(in);
        EXPECT_EQ(runEngine(pdfSwitches(out) + std::vector<std::string>{in}), 0)
            << engine::last_messages();
        return renderPage(out, 0, 48, scratch_.path());
    }

    std::string fontPart()
    {
        XpsPackage package;
        return package.addFont(testFontBytes());
    }

    ScratchDir scratch_;
};

bool allWhite(const Rendering &page, int x0, int x1)
{
    for (int y = 0; y < page.height; ++y)
        for (int x = x0; x < x1; ++x)
            if (page.red(x, y) != 255 || page.green(x, y) != 255 || page.blue(x, y) != 255)
                return false;
    return true;
}

// The probes after an element look exactly as they do on a page without it.
TEST_F(ElementState, ElementsAfterAnElementDrawAsWithoutIt)
{
    const std::string font = fontPart();
    for (bool inCanvas : {false, true}) {
        SCOPED_TRACE(inCanvas ? "in a canvas" : "on the page");
        Rendering alone = render(probes(font), inCanvas, inCanvas ? "alone-c" : "alone");
        ASSERT_GT(alone.width, 400);
        const int half = alone.width * 400 / 816;
        ASSERT_TRUE(allWhite(alone, 0, half));
        ASSERT_FALSE(allWhite(alone, half, alone.width));
        int index = 0;
        for (const StateCase &c : stateCases(font)) {
            SCOPED_TRACE(c.name);
            std::string name = std::string(inCanvas ? "c" : "p") + std::to_string(index++);
            Rendering after = render(c.element + probes(font), inCanvas, name);
            ASSERT_EQ(after.width, alone.width);
            ASSERT_EQ(after.height, alone.height);
            EXPECT_FALSE(allWhite(after, 0, half)) << "the element drew nothing";
            int differing = 0;
            for (int y = 0; y < after.height; ++y)
                for (int x = half; x < after.width; ++x)
                    if (after.red(x, y) != alone.red(x, y) ||
                        after.green(x, y) != alone.green(x, y) ||
                        after.blue(x, y) != alone.blue(x, y))
                        ++differing;
            EXPECT_EQ(differing, 0);
        }
    }
}

// A copy of the test font whose names say "DejaV" followed by letter in
// place of "DejaVu": the writer keeps it apart from the others.
std::string renamedFont(char letter)
{
    std::string font = testFontBytes();
    const std::string plain = "DejaVu", wide = std::string("\0D\0e\0j\0a\0V\0u", 12);
    for (std::size_t at = font.find(plain); at != std::string::npos; at = font.find(plain, at + 1))
        font[at + 5] = letter;
    for (std::size_t at = font.find(wide); at != std::string::npos; at = font.find(wide, at + 1))
        font[at + 11] = letter;
    return font;
}

std::string withCase(const std::string &name, bool upperOdd, bool upperEven)
{
    std::string result;
    for (std::size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        bool upper = i % 2 ? upperOdd : upperEven;
        result += static_cast<char>(upper ? std::toupper(c) : std::tolower(c));
    }
    return result;
}

// The runs of a page name their font part in whatever case (part names are
// compared case-blind): every spelling finds its own part among parts with
// long names that differ in a letter near their start or their end.
TEST_F(ElementState, FontPartsAreFoundByNameWhateverItsCase)
{
    XpsPackage package;
    const std::string shared = "6F0D8A2B-3C41-4E5F-9A7B-1C2D3E4F5A6B";
    const std::vector<std::string> fonts = {
        package.addResource(shared + "-a.ttf", renamedFont('A')),
        package.addResource(shared + "-b.ttf", renamedFont('B')),
        package.addResource("7" + shared.substr(1) + "-a.ttf", renamedFont('C')),
    };
    std::string markup, expected;
    int line = 0;
    for (int round = 0; round < 3; ++round) {
        for (std::size_t f = 0; f < fonts.size(); ++f) {
            std::string text = "Run" + std::to_string(line);
            markup +=
                textRun(withCase(fonts[f], round == 1, round == 2), 50, 40 + 30 * line, 20, text);
            expected += text;
            ++line;
        }
    }
    package.addPage(markup);
    std::string in = scratch_ / "cases.xps";
    std::string out = scratch_ / "cases.pdf";
    package.write(in);
    ASSERT_EQ(runEngine(pdfSwitches(out) + std::vector<std::string>{in}), 0)
        << engine::last_messages();
    PdfDocument pdf(out);
    EXPECT_EQ(pdf.pageText(0), expected);
    QPDFPageObjectHelper page = QPDFPageDocumentHelper(pdf.qpdf()).getAllPages().at(0);
    std::set<std::string> baseFonts;
    for (auto &entry : page.getAttribute("/Resources", false).getKey("/Font").getDictAsMap()) {
        std::string name = entry.second.getKey("/BaseFont").getName();
        baseFonts.insert(name.substr(name.find('+') + 1));
    }
    EXPECT_EQ(baseFonts, (std::set<std::string>{"DejaVASans", "DejaVBSans", "DejaVCSans"}));
}

// Part names are made absolute and clean; a clean rooted name (as nearly
// all are) is taken as it is, every other goes through the cleaning.
TEST(PartNames, AreMadeAbsoluteAndClean)
{
    struct Case {
        const char *base, *path, *expected;
    };
    const Case cases[] = {
        {"/Documents/1/Pages", "/Resources/Font.odttf", "/Resources/Font.odttf"},
        {"/Documents/1/Pages", "/Resources/Fonts/6F0D8A2B-3C41-4E5F-9A7B-1C2D3E4F5A6B.odttf",
         "/Resources/Fonts/6F0D8A2B-3C41-4E5F-9A7B-1C2D3E4F5A6B.odttf"},
        {"/Documents/1/Pages", "../Resources/a.png", "/Documents/1/Resources/a.png"},
        {"/Documents/1/Pages", "a.png", "/Documents/1/Pages/a.png"},
        {"/Documents/1/Pages", "./a.png", "/Documents/1/Pages/a.png"},
        {"/", "a.png", "/a.png"},
        {"/x", "/Resources//a.png", "/Resources/a.png"},
        {"/x", "/Resources/./a.png", "/Resources/a.png"},
        {"/x", "/Resources/../a.png", "/a.png"},
        {"/x", "/../a.png", "/a.png"},
        {"/x", "/Resources/", "/Resources"},
        {"/x", "/Resources/.", "/Resources"},
        {"/x", "/Resources/..", "/"},
        {"/x", "/", "/"},
        {"/x", "//", "/"},
        {"/x", "/Resources/.hidden/a", "/Resources/.hidden/a"},
        {"/x", "/Resources/a..b/c.", "/Resources/a..b/c."},
        {"/x", "/a b/c%20d#1", "/a b/c%20d#1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        std::string base = c.base, path = c.path;
        char output[1024];
        xps_absolute_path(output, &base[0], &path[0], sizeof output);
        EXPECT_STREQ(output, c.expected);
    }
    // A name longer than the room is cut to the room and cleaned.
    std::string base = "/x";
    std::string longName = "/" + std::string(40, 'a') + "/" + std::string(40, 'b');
    char small[32];
    xps_absolute_path(small, &base[0], &longName[0], sizeof small);
    EXPECT_EQ(std::string(small), longName.substr(0, sizeof small - 1));
    std::string longWithDots = "/a/../" + std::string(60, 'c');
    xps_absolute_path(small, &base[0], &longWithDots[0], sizeof small);
    EXPECT_EQ(std::string(small), "/" + std::string(25, 'c'));
}

}  // namespace
