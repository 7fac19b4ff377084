// The structure of a document carried into the PDF: the outline as
// bookmarks, hyperlinks as link annotations, core properties as document
// information; in single documents, merges and rotated pages.
#include "engine_test_support.h"

#include "pdf_inspect.h"
#include "scratch_dir.h"
#include "xps_fixture.h"

#include <gtest/gtest.h>

using namespace testing_support;
using namespace engine_test;

namespace {

// Pages of 816 x 1056 pixels at 96 per inch: 612 x 792 points. A point at
// (x, y) pixels from the top left is at (x * 0.75, 792 - y * 0.75) in the PDF.
double pdfX(double x)
{
    return x * 0.75;
}
double pdfY(double y)
{
    return 792 - y * 0.75;
}

struct Box {
    double x0, y0, x1, y1;  // PDF points
};

// The box of a rectangle given in pixels.
Box pixels(double x, double y, double width, double height)
{
    return {pdfX(x), pdfY(y + height), pdfX(x + width), pdfY(y)};
}

void expectRect(const PdfLink &link, const Box &box, const std::string &what)
{
    EXPECT_NEAR(link.x0, box.x0, 1.0) << what;
    EXPECT_NEAR(link.y0, box.y0, 1.0) << what;
    EXPECT_NEAR(link.x1, box.x1, 1.0) << what;
    EXPECT_NEAR(link.y1, box.y1, 1.0) << what;
}

// Three pages with named places, links of every kind, an outline of three
// levels (one skipped, one target that does not exist) and core properties.
XpsPackage structuredDocument(XpsPackage::Flavour flavour = XpsPackage::Flavour::Xps)
{
    XpsPackage package(flavour);
    std::string font = package.addFont(testFontBytes());
    package.addPage(
        withAttributes(filledRectangle(96, 96, 200, 50), "Name=\"Intro\"") +
        withAttributes(filledRectangle(96, 300, 100, 40), "FixedPage.NavigateUri=\"#Details\"") +
        withAttributes(filledRectangle(300, 300, 100, 40),
                       "FixedPage.NavigateUri=\"http://example.com/a(b)\\c\"") +
        withAttributes(filledRectangle(500, 300, 100, 40),
                       "FixedPage.NavigateUri=\"mailto:someone@example.com\"") +
        withAttributes(filledRectangle(96, 500, 100, 40),
                       "FixedPage.NavigateUri=\"javascript:alert(1)\""));
    // A canvas moved by (100, 500) and clipped to 120 pixels wide: its link
    // covers both children as far as the clip lets them show. The page is
    // drawn with transparency.
    package.addPage(opacityMaskedRectangle(600, 900, 50, 50) +
                    withAttributes(filledRectangle(480, 192, 100, 100), "Name=\"Details\"") +
                    "<Canvas RenderTransform=\"1,0,0,1,100,500\" "
                    "Clip=\"M 0,0 L 120,0 120,100 0,100 Z\" "
                    "FixedPage.NavigateUri=\"../FixedDoc.fdoc#Intro\">" +
                    filledRectangle(0, 0, 50, 50) + filledRectangle(100, 20, 50, 50) + "</Canvas>" +
                    withAttributes(textRun(font, 96, 800, 40, "Linked text"),
                                   "FixedPage.NavigateUri=\"#First\""));
    // A link to a page by its part name alone.
    package.addPage(
        withAttributes(filledRectangle(96, 96, 100, 100),
                       "FixedPage.NavigateUri=\"../Pages/1.fpage\"") +
        // A line that is only stroked, and an empty path.
        "<Canvas FixedPage.NavigateUri=\"#Details\"><Path Stroke=\"#FF000000\" "
        "StrokeThickness=\"1\"><Path.Data><PathGeometry><PathFigure StartPoint=\"300,600\" "
        "IsFilled=\"false\"><PolyLineSegment Points=\"500,700\"/></PathFigure>"
        "</PathGeometry></Path.Data></Path><Path Data=\"\" Fill=\"#FF000000\"/></Canvas>");
    package.setPageName(0, "First");
    package.addLinkTarget(2, "Appendix");
    package.addOutlineEntry(1, "Introduction", "../FixedDoc.fdoc#Intro")
        .addOutlineEntry(2,
                         "D\xc3\xa9tails (\xc3\xbcnic\xc3\xb6"
                         "de)",
                         "../FixedDoc.fdoc#Details")
        .addOutlineEntry(4, "Deep \\ appendix", "../FixedDoc.fdoc#Appendix")
        .addOutlineEntry(2, "Missing", "../FixedDoc.fdoc#Nowhere")
        .addOutlineEntry(1, "First page", "../FixedDoc.fdoc#First");
    package.setCoreProperties({"Quarterly (Q3) report", "Zo\xc3\xab", "Sales", "north, south"});
    return package;
}

class DocumentStructureTest : public testing::Test {
  protected:
    // Converts the packages in one engine call and returns the output path.
    std::string convert(const std::vector<XpsPackage> &packages,
                        const std::vector<std::string> &switches = {})
    {
        std::vector<std::string> inputs;
        for (std::size_t i = 0; i < packages.size(); ++i) {
            inputs.push_back(scratch_ / ("in" + std::to_string(i) + ".xps"));
            packages[i].write(inputs.back());
        }
        std::string out = scratch_ / "out.pdf";
        int code = runEngine(pdfSwitches(out) + switches +
                             std::vector<std::string>{"-wProducer=(P)"} + inputs);
        EXPECT_EQ(code, 0) << engine::last_messages();
        std::string report;
        EXPECT_TRUE(pdfCheckPasses(out, &report)) << report;
        return out;
    }

    // The checks of one structured document whose first page is firstPage.
    void expectStructure(PdfDocument &pdf, const std::vector<PdfBookmark> &bookmarks, int firstPage)
    {
        ASSERT_EQ(bookmarks.size(), 5u);
        struct {
            std::string title;
            int depth;
            int page;  // relative to the document, -1 for none
            double top;
        } expected[] = {
            {"Introduction", 0, 0, pdfY(96)},
            {"D\xc3\xa9tails (\xc3\xbcnic\xc3\xb6"
             "de)",
             1, 1, pdfY(192)},
            {"Deep \\ appendix", 2, 2, -1},  // skipped level 3: nests one deeper
            {"Missing", 1, -1, -1},
            {"First page", 0, 0, 792},
        };
        for (std::size_t i = 0; i < 5; ++i) {
            const PdfBookmark &b = bookmarks[i];
            EXPECT_EQ(b.title, expected[i].title) << i;
            EXPECT_EQ(b.depth, expected[i].depth) << b.title;
            EXPECT_EQ(b.pageIndex, expected[i].page < 0 ? -1 : firstPage + expected[i].page)
                << b.title;
            if (expected[i].top >= 0) {
                ASSERT_TRUE(b.top.has_value()) << b.title;
                EXPECT_NEAR(*b.top, expected[i].top, 1.0) << b.title;
            }
        }

        // First page: an internal link, http and mailto; the javascript link
        // is not made live at all.
        std::vector<PdfLink> links = pdf.links(firstPage);
        ASSERT_EQ(links.size(), 3u);
        EXPECT_EQ(pdf.annotationTypes(firstPage).size(), 3u);
        expectRect(links[0], pixels(96, 300, 100, 40), "internal link");
        EXPECT_EQ(links[0].pageIndex, firstPage + 1);
        ASSERT_TRUE(links[0].top.has_value());
        EXPECT_NEAR(*links[0].top, pdfY(192), 1.0);
        expectRect(links[1], pixels(300, 300, 100, 40), "http link");
        EXPECT_EQ(links[1].actionType, "/URI");
        EXPECT_EQ(links[1].uri, "http://example.com/a%28b%29%5Cc");
        expectRect(links[2], pixels(500, 300, 100, 40), "mailto link");
        EXPECT_EQ(links[2].uri, "mailto:someone@example.com");
        for (const PdfLink &link : links) {
            EXPECT_FALSE(link.borderVisible);
            EXPECT_EQ(link.uri.find("javascript"), std::string::npos);
        }

        // Second page: the canvas, by part name and element name, and the
        // run of glyphs, to the page named First.
        links = pdf.links(firstPage + 1);
        ASSERT_EQ(links.size(), 2u);
        expectRect(links[0], pixels(100, 500, 120, 70), "canvas link");
        EXPECT_EQ(links[0].pageIndex, firstPage);
        EXPECT_EQ(links[1].pageIndex, firstPage);
        EXPECT_NEAR(links[1].x0, pdfX(96), 1.0);
        EXPECT_GT(links[1].x1, pdfX(96) + 30);
        EXPECT_LT(links[1].y0, pdfY(800));       // from below the baseline ...
        EXPECT_GT(links[1].y1, pdfY(800) + 20);  // ... to above it
        links = pdf.links(firstPage + 2);
        ASSERT_EQ(links.size(), 2u);
        EXPECT_EQ(links[0].pageIndex, firstPage);
        expectRect(links[1], pixels(300, 600, 200, 100), "stroked line");
        EXPECT_EQ(links[1].pageIndex, firstPage + 1);
    }

    ScratchDir scratch_;
};

TEST_F(DocumentStructureTest, OutlineLinksAndPropertiesOfBothFlavours)
{
    for (auto flavour : {XpsPackage::Flavour::Xps, XpsPackage::Flavour::OpenXps}) {
        SCOPED_TRACE(flavour == XpsPackage::Flavour::Xps ? "XPS" : "OpenXPS");
        PdfDocument pdf(convert({structuredDocument(flavour)}));
        ASSERT_EQ(pdf.pageCount(), 3);
        expectStructure(pdf, pdf.bookmarks(), 0);
        std::map<std::string, std::string> info = pdf.info();
        EXPECT_EQ(info["/Title"], "Quarterly (Q3) report");
        EXPECT_EQ(info["/Author"], "Zo\xc3\xab");
        EXPECT_EQ(info["/Subject"], "Sales");
        EXPECT_EQ(info["/Keywords"], "north, south");
        EXPECT_EQ(info["/Producer"], "P");
        EXPECT_NE(engine::last_messages().find("Link not made live"), std::string::npos);
    }
}

TEST_F(DocumentStructureTest, SwitchesWinOverCoreProperties)
{
    PdfDocument pdf(convert({structuredDocument()}, {"-wTitle=(Given)", "-wKeywords=(k)"}));
    std::map<std::string, std::string> info = pdf.info();
    EXPECT_EQ(info["/Title"], "Given");
    EXPECT_EQ(info["/Keywords"], "k");
    EXPECT_EQ(info["/Author"], "Zo\xc3\xab");
    EXPECT_EQ(info["/Subject"], "Sales");
    // Entries from the document take their places among the others.
    EXPECT_EQ(pdf.infoKeysInFileOrder(),
              (std::vector<std::string>{"/Title", "/Author", "/Subject", "/Keywords", "/Producer",
                                        "/CreationDate", "/ModDate"}));
}

TEST_F(DocumentStructureTest, MergedDocumentsPointIntoTheirOwnPages)
{
    XpsPackage plain = simpleDocument("plain", 2);
    XpsPackage other = structuredDocument();
    other.setCoreProperties({"Second title", "", "", ""});
    PdfDocument pdf(convert({plain, structuredDocument(), other}));
    ASSERT_EQ(pdf.pageCount(), 8);
    std::vector<PdfBookmark> bookmarks = pdf.bookmarks();
    ASSERT_EQ(bookmarks.size(), 10u);
    expectStructure(pdf, {bookmarks.begin(), bookmarks.begin() + 5}, 2);
    expectStructure(pdf, {bookmarks.begin() + 5, bookmarks.end()}, 5);
    EXPECT_TRUE(pdf.links(0).empty());
    // The properties of the first document that has them.
    EXPECT_EQ(pdf.info()["/Title"], "Quarterly (Q3) report");
}

TEST_F(DocumentStructureTest, RotationKeepsLinksAndDestinationsOnTheirContent)
{
    // The page's /Rotate turns the page with its annotations: rectangles and
    // destinations stay in the unrotated page's space.
    PdfDocument pdf(convert({structuredDocument()}, {"-wRotate=90"}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(pdf.pageRotation(i), 90);
    expectStructure(pdf, pdf.bookmarks(), 0);
}

TEST_F(DocumentStructureTest, EncryptedOutputEncryptsTheNewStringsToo)
{
    std::string out = convert({structuredDocument()},
                              {"-sOwnerPassword=owner", "-dEncryptionR=3", "-dKeyLength=128"});
    PdfDocument pdf(out, "owner");
    ASSERT_TRUE(pdf.encryption().encrypted);
    expectStructure(pdf, pdf.bookmarks(), 0);
    EXPECT_EQ(pdf.info()["/Title"], "Quarterly (Q3) report");
}

TEST_F(DocumentStructureTest, TargetsOnPagesNeverWrittenHaveNoDestination)
{
    // Only the first page is asked for.
    XpsPackage package;
    package.addPage(filledRectangle(96, 96, 100, 100))
        .addPage(filledRectangle(96, 96, 100, 100))
        .addPage(filledRectangle(96, 96, 100, 100));
    package.addLinkTarget(1, "OnTwo").addLinkTarget(2, "OnThree");
    package.addOutlineEntry(1, "Two", "#OnTwo")
        .addOutlineEntry(1, "Three", "../Pages/3.fpage")
        .addOutlineEntry(1, "One", "../Pages/1.fpage");
    std::string in = scratch_ / "first.xps", out = scratch_ / "first.pdf";
    package.write(in);
    ASSERT_EQ(runEngine(pdfSwitches(out) + std::vector<std::string>{"-wProducer=(P)", "-wPages=1", in}), 0)
        << engine::last_messages();

    std::string report;
    ASSERT_TRUE(pdfCheckPasses(out, &report)) << report;
    PdfDocument pdf(out);
    EXPECT_EQ(pdf.pageCount(), 1);
    std::vector<PdfBookmark> bookmarks = pdf.bookmarks();
    ASSERT_EQ(bookmarks.size(), 3u);
    EXPECT_EQ(bookmarks[0].pageIndex, -1);
    EXPECT_EQ(bookmarks[1].pageIndex, -1);
    EXPECT_EQ(bookmarks[2].pageIndex, 0);
}

// Writers put the outline where the part of its targets names nothing in the
// package; a target with a name then finds it among the document's names.
TEST_F(DocumentStructureTest, AnOutlineTargetWhosePartIsWrongIsFoundByName)
{
    XpsPackage package;
    package.addPage(filledRectangle(96, 96, 100, 100))
        .addPage(filledRectangle(96, 96, 100, 100))
        .addPage(filledRectangle(96, 96, 100, 100));
    package.addLinkTarget(1, "OnTwo").addLinkTarget(2, "OnThree");
    package.addOutlineEntry(1, "Two", "../FixedDocument.fdoc#OnTwo")
        .addOutlineEntry(1, "Three", "/Elsewhere/Document.fdoc#OnThree")
        .addOutlineEntry(1, "Unknown name", "../FixedDocument.fdoc#Nowhere")
        .addOutlineEntry(1, "Missing page", "../Pages/9.fpage");

    PdfDocument pdf(convert({package}));
    std::vector<PdfBookmark> bookmarks = pdf.bookmarks();
    ASSERT_EQ(bookmarks.size(), 4u);
    EXPECT_EQ(bookmarks[0].pageIndex, 1);
    EXPECT_EQ(bookmarks[1].pageIndex, 2);
    EXPECT_EQ(bookmarks[2].pageIndex, -1);
    EXPECT_EQ(bookmarks[3].pageIndex, -1);
}

TEST_F(DocumentStructureTest, DocumentWithoutStructureGetsNone)
{
    PdfDocument pdf(convert({simpleDocument("plain", 2)}));
    EXPECT_TRUE(pdf.bookmarks().empty());
    EXPECT_TRUE(pdf.annotationTypes(0).empty());
    EXPECT_EQ(pdf.info().count("/Title"), 0u);
}

TEST_F(DocumentStructureTest, HostileTextsAreEscapedAndBounded)
{
    XpsPackage package;
    package.addPage(
        withAttributes(filledRectangle(96, 96, 100, 100), "Name=\"A\"") +
        withAttributes(filledRectangle(96, 300, 10, 10),
                       "FixedPage.NavigateUri=\"#" + std::string(5000, 'A') + "\"") +
        withAttributes(filledRectangle(96, 400, 10, 10),
                       "FixedPage.NavigateUri=\"http://x/" + std::string(5000, ')') + "\"") +
        withAttributes(filledRectangle(96, 500, 10, 10),
                       "FixedPage.NavigateUri=\"https://example.com/(a) b\""));
    std::string hostile = ") /S /JavaScript /JS (app.alert(1)) \\";
    package.addOutlineEntry(1, hostile, "../FixedDoc.fdoc#A")
        .addOutlineEntry(1, std::string(5000, 'x'), "../FixedDoc.fdoc#" + std::string(5000, 'n'))
        .addOutlineEntry(-7, "Negative level", "#A");
    package.setCoreProperties({hostile, std::string(5000, 'y'), "", ""});
    PdfDocument pdf(convert({package}));
    std::vector<PdfBookmark> bookmarks = pdf.bookmarks();
    ASSERT_EQ(bookmarks.size(), 3u);
    EXPECT_EQ(bookmarks[0].title, hostile);
    EXPECT_EQ(bookmarks[0].pageIndex, 0);
    EXPECT_EQ(bookmarks[1].title, std::string(1000, 'x'));
    EXPECT_EQ(bookmarks[1].pageIndex, -1);
    EXPECT_EQ(bookmarks[2].depth, 0);
    EXPECT_EQ(bookmarks[2].pageIndex, 0);
    // Only the link of a sound address is made: no target has the long name,
    // and the long address is too long to be made live.
    std::vector<PdfLink> links = pdf.links(0);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].uri, "https://example.com/%28a%29%20b");
    std::map<std::string, std::string> info = pdf.info();
    EXPECT_EQ(info["/Title"], hostile);
    EXPECT_EQ(info["/Author"], std::string(1000, 'y'));
}

TEST_F(DocumentStructureTest, OutlineEntriesBeyondTheLimitAreLeftOutAndCounted)
{
    XpsPackage package;
    package.addPage(filledRectangle(96, 96, 100, 100));
    for (int i = 0; i < 10005; ++i)
        package.addOutlineEntry(1 + i % 3, "Entry " + std::to_string(i), "#Nowhere");
    PdfDocument pdf(convert({package}));
    std::vector<PdfBookmark> bookmarks = pdf.bookmarks();
    ASSERT_EQ(bookmarks.size(), 10000u);
    EXPECT_EQ(bookmarks.back().title, "Entry 9999");
    EXPECT_EQ(bookmarks.back().depth, 9999 % 3);
    EXPECT_NE(engine::last_messages().find("Bookmarks left out"), std::string::npos);
}

}  // namespace
