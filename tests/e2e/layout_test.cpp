// Which pages reach the PDF and on what paper, through the real program:
// --pages (mutool's page lists, odd and even, in a merge, with outline
// entries and links into pages left out), --document (one document of a
// sequence) and --paper with --fit (media boxes, and where the content and
// its links land on the paper).
#include "pdf_inspect.h"
#include "run_program.h"
#include "scratch_dir.h"
#include "xps_fixture.h"

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace testing_support;

// Page n (from 1) of the fixtures is 400 + 10 n units (1/96 inch) wide, so
// that its width tells which page it is.
double widthOfPage(int n)
{
    return 400 + 10 * n;
}

std::vector<QPDFObjectHandle::Rectangle> mediaBoxes(const std::string &pdf)
{
    PdfDocument document(pdf);
    std::vector<QPDFObjectHandle::Rectangle> boxes;
    for (QPDFPageObjectHelper &page : QPDFPageDocumentHelper(document.qpdf()).getAllPages())
        boxes.push_back(page.getMediaBox().getArrayAsRectangle());
    return boxes;
}

// The numbers of the pages in a PDF of the fixtures' pages (0 for a page of
// another width).
std::vector<int> pageNumbers(const std::string &pdf)
{
    std::vector<int> numbers;
    for (const QPDFObjectHandle::Rectangle &box : mediaBoxes(pdf)) {
        int n = static_cast<int>(std::lround((box.urx - box.llx) * 96 / 72 - 400) / 10);
        numbers.push_back(std::fabs(widthOfPage(n) * 72 / 96 - (box.urx - box.llx)) < 0.01 ? n : 0);
    }
    return numbers;
}

// A document of pages 1 to count, page n named "P<n>" (a link target), each
// with a link to the next page; with an outline entry for every page.
XpsPackage numberedDocument(int count)
{
    XpsPackage package;
    for (int n = 1; n <= count; ++n) {
        std::string next = "#P" + std::to_string(n % count + 1);
        package.addPage(withAttributes(filledRectangle(96, 96, 192, 96),
                                       "FixedPage.NavigateUri=\"" + next + "\""),
                        widthOfPage(n), 1056);
        package.setPageName(n - 1, "P" + std::to_string(n));
        package.addOutlineEntry(1, "Page " + std::to_string(n), "../FixedDoc.fdoc#P" + std::to_string(n));
    }
    return package;
}

class LayoutTest : public testing::Test {
  protected:
    ProgramResult convert(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.end(), {"-w", "-g", "off"});
        return runProgram(builtProgram("xps2pdf"), arguments, scratch.path());
    }

    ScratchDir scratch;
    std::string out = scratch / "out.pdf";
};

TEST_F(LayoutTest, PageListsChooseThePagesInTheirOrder)
{
    std::string twelve = scratch / "twelve.xps";
    numberedDocument(12).write(twelve);
    const struct {
        std::string list;
        std::vector<int> pages;
    } cases[] = {
        {"1-3,7", {1, 2, 3, 7}},
        {"10-N", {10, 11, 12}},
        {"N-10", {12, 11, 10}},
        {"N", {12}},
        {"odd", {1, 3, 5, 7, 9, 11}},
        {"even,1", {2, 4, 6, 8, 10, 12, 1}},
        {"3,3", {3, 3}},
        {"11-20", {11, 12}},
        {"20-11", {12, 11}},
        {"2 - 4, 6", {2, 3, 4, 6}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.list);
        ProgramResult result = convert({"-i", twelve, "-o", out, "--pages", c.list});
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(pageNumbers(out), c.pages);
    }

    // A list that chooses none of the document's pages fails it; one that
    // cannot be read is refused before anything runs.
    std::remove(out.c_str());
    ProgramResult none = convert({"-i", twelve, "-o", out, "--pages", "13-20"});
    EXPECT_EQ(none.exitStatus, 1);
    EXPECT_NE(none.err.find("the page list chooses none of the document's 12 pages"), std::string::npos)
        << none.err;
    EXPECT_FALSE(fileExists(out));
    for (const char *list : {"0", "1-", "-3", "1,,2", "x", "1-3;5", ""}) {
        ProgramResult refused = convert({"-i", twelve, "-o", out, "--pages", list});
        EXPECT_EQ(refused.exitStatus, 2) << list;
        EXPECT_NE(refused.err.find("is not a page list"), std::string::npos) << list << refused.err;
    }
}

// In a merge the list applies to each input.
TEST_F(LayoutTest, APageListAppliesToEachInputOfAMerge)
{
    numberedDocument(12).write(scratch / "a.xps");
    numberedDocument(3).write(scratch / "b.xps");
    ProgramResult result =
        convert({"-i", scratch / "a.xps", "-i", scratch / "b.xps", "-o", out, "--pages", "N-2"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(pageNumbers(out), (std::vector<int>{12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 3, 2}));
}

// A document of pages 1 to count as writers make them: page n is named
// "P<n>" and listed as a link target in the FixedDocument; it links to the
// next page by its name (at the left) and to the previous one by its part
// (at the right); the outline has an entry for each page by name and one by
// part.
XpsPackage linkedDocument(int count)
{
    XpsPackage package;
    for (int n = 1; n <= count; ++n) {
        std::string next = "#P" + std::to_string(n % count + 1);
        std::string previous = std::to_string((n + count - 2) % count + 1) + ".fpage";
        package.addPage(withAttributes(filledRectangle(96, 96, 96, 96),
                                       "FixedPage.NavigateUri=\"" + next + "\"") +
                            withAttributes(filledRectangle(288, 96, 96, 96),
                                           "FixedPage.NavigateUri=\"" + previous + "\""),
                        widthOfPage(n), 1056);
        package.setPageName(n - 1, "P" + std::to_string(n));
        package.addLinkTarget(n - 1, "P" + std::to_string(n));
    }
    for (int n = 1; n <= count; ++n)
        package.addOutlineEntry(1, "Name " + std::to_string(n), "../FixedDoc.fdoc#P" + std::to_string(n));
    for (int n = 1; n <= count; ++n)
        package.addOutlineEntry(1, "Part " + std::to_string(n), "../Pages/" + std::to_string(n) + ".fpage");
    return package;
}

// Where page n of a document went first among the pages a list chose, as an
// index of the output from 0 (-1 when the list left it out); base is where
// the document's pages start in the output.
int firstPlace(const std::vector<int> &chosen, int n, int base = 0)
{
    auto found = std::find(chosen.begin(), chosen.end(), n);
    return found == chosen.end() ? -1 : base + static_cast<int>(found - chosen.begin());
}

// The destinations of the links and bookmarks of a linked document's pages
// after a page list chose them (a document given more than once is merged).
void expectDestinationsFollowThePages(PdfDocument &pdf, int count, const std::vector<int> &chosen,
                                      int documents = 1)
{
    std::vector<PdfBookmark> bookmarks = pdf.bookmarks();
    ASSERT_EQ(bookmarks.size(), static_cast<std::size_t>(2 * count * documents));
    for (int d = 0; d < documents; ++d) {
        int base = d * static_cast<int>(chosen.size());
        for (int n = 1; n <= count; ++n) {
            const PdfBookmark &byName = bookmarks[d * 2 * count + n - 1];
            const PdfBookmark &byPart = bookmarks[d * 2 * count + count + n - 1];
            EXPECT_EQ(byName.pageIndex, firstPlace(chosen, n, base)) << byName.title;
            EXPECT_EQ(byPart.pageIndex, firstPlace(chosen, n, base)) << byPart.title;
        }
        for (std::size_t i = 0; i < chosen.size(); ++i) {
            SCOPED_TRACE("output page " + std::to_string(base + i + 1));
            int n = chosen[i];
            int next = firstPlace(chosen, n % count + 1, base);
            int previous = firstPlace(chosen, (n + count - 2) % count + 1, base);
            std::vector<PdfLink> links = pdf.links(base + static_cast<int>(i));
            // A link into a page left out is not made at all.
            ASSERT_EQ(links.size(), static_cast<std::size_t>((next >= 0) + (previous >= 0)));
            for (const PdfLink &link : links)
                EXPECT_EQ(link.pageIndex, link.x0 < 150 ? next : previous) << link.x0;
        }
    }
}

// Links and bookmarks into pages a list keeps point at where those pages
// went (a page chosen twice: its first place); those into pages left out
// have no destination.
TEST_F(LayoutTest, LinksAndBookmarksFollowThePageList)
{
    std::string five = scratch / "five.xps";
    linkedDocument(5).write(five);
    const struct {
        std::string list;
        std::vector<int> pages;
    } cases[] = {
        {"1-N", {1, 2, 3, 4, 5}},   {"N-1", {5, 4, 3, 2, 1}},  {"2-3", {2, 3}},
        {"4,2,3", {4, 2, 3}},       {"3,1,3,1", {3, 1, 3, 1}}, {"odd", {1, 3, 5}},
        {"even,N-4", {2, 4, 5, 4}}, {"5", {5}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.list);
        ProgramResult result = convert({"-i", five, "-o", out, "--pages", c.list});
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        ASSERT_EQ(pageNumbers(out), c.pages);
        // A target left out on purpose is no fault of the document's.
        EXPECT_EQ(result.err.find("not made live"), std::string::npos) << result.err;
        PdfDocument pdf(out);
        expectDestinationsFollowThePages(pdf, 5, c.pages);
    }

    // In a merge the destinations of each input stay among its own pages.
    ProgramResult merged = convert({"-i", five, "-i", five, "-o", out, "--pages", "N-3"});
    ASSERT_EQ(merged.exitStatus, 0) << merged.err;
    PdfDocument pdf(out);
    expectDestinationsFollowThePages(pdf, 5, {5, 4, 3}, 2);
}

// --document keeps one document of the sequence; one beyond it fails.
TEST_F(LayoutTest, OneDocumentOfASequence)
{
    XpsPackage package;
    for (int n = 1; n <= 3; ++n)
        package.addPage(filledRectangle(48, 48, 96, 96), widthOfPage(n), 1056);
    package.startDocument();
    for (int n = 4; n <= 5; ++n)
        package.addPage(filledRectangle(48, 48, 96, 96), widthOfPage(n), 1056);
    std::string sequence = scratch / "sequence.xps";
    package.write(sequence);

    const struct {
        std::vector<std::string> options;
        std::vector<int> pages;
    } cases[] = {
        {{}, {1, 2, 3, 4, 5}},
        {{"--document", "all"}, {1, 2, 3, 4, 5}},
        {{"--document", "1"}, {1, 2, 3}},
        {{"--document", "2"}, {4, 5}},
        {{"--document", "2", "--pages", "N"}, {5}},
    };
    for (const auto &c : cases) {
        std::vector<std::string> arguments = {"-i", sequence, "-o", out};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        ProgramResult result = convert(arguments);
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(pageNumbers(out), c.pages) << (c.options.empty() ? "" : c.options.back());
    }
    std::remove(out.c_str());
    ProgramResult beyond = convert({"-i", sequence, "-o", out, "--document", "3"});
    EXPECT_EQ(beyond.exitStatus, 1);
    EXPECT_NE(beyond.err.find("no document 3: the package holds 2"), std::string::npos) << beyond.err;
    EXPECT_FALSE(fileExists(out));
    EXPECT_EQ(convert({"-i", sequence, "-o", out, "--document", "0"}).exitStatus, 2);
}

// --paper: each page on the paper, turned to the page's orientation; larger
// pages shrunk to fit and centred, smaller ones centred at their size (or
// enlarged with --fit expand, or only centred with --fit none). The link
// over a rectangle 1 inch from the page's top left, 2 by 1 inch, lands where
// the rectangle does.
TEST_F(LayoutTest, PagesArePlacedOnThePaper)
{
    const double a4w = 210 * 72 / 25.4, a4h = 297 * 72 / 25.4;
    struct Page {
        double width, height;  // points
    };
    const Page pages[] = {{612, 792}, {216, 144}, {792, 612}};  // letter, a label, landscape
    XpsPackage package;
    for (const Page &page : pages)
        package.addPage(withAttributes(filledRectangle(96, 96, 192, 96),
                                       "FixedPage.NavigateUri=\"https://example.com/\""),
                        page.width * 96 / 72, page.height * 96 / 72);
    std::string source = scratch / "sizes.xps";
    package.write(source);

    for (const char *fit : {"shrink", "expand", "none"}) {
        SCOPED_TRACE(fit);
        ProgramResult result = convert({"-i", source, "-o", out, "--paper", "a4", "--fit", fit});
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        std::vector<QPDFObjectHandle::Rectangle> boxes = mediaBoxes(out);
        PdfDocument pdf(out);
        ASSERT_EQ(boxes.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            const Page &page = pages[i];
            bool landscape = page.width > page.height;
            double paperW = landscape ? a4h : a4w, paperH = landscape ? a4w : a4h;
            EXPECT_NEAR(boxes[i].urx - boxes[i].llx, paperW, 0.01) << i;
            EXPECT_NEAR(boxes[i].ury - boxes[i].lly, paperH, 0.01) << i;
            double most = std::min(paperW / page.width, paperH / page.height);
            double scale = std::string(fit) == "none" ? 1
                           : std::string(fit) == "expand" ? most
                                                          : std::min(1.0, most);
            double x = (paperW - page.width * scale) / 2, y = (paperH - page.height * scale) / 2;
            std::vector<PdfLink> links = pdf.links(i);
            ASSERT_EQ(links.size(), 1u) << i;
            // The rectangle in the page's points: 72 to 216 across, and 72 to
            // 144 down from its top.
            EXPECT_NEAR(links[0].x0, x + 72 * scale, 1) << i;
            EXPECT_NEAR(links[0].x1, x + 216 * scale, 1) << i;
            EXPECT_NEAR(links[0].y1, y + (page.height - 72) * scale, 1) << i;
            EXPECT_NEAR(links[0].y0, y + (page.height - 144) * scale, 1) << i;
        }
    }
}

TEST_F(LayoutTest, PaperSizesAndFitsThatAreRefused)
{
    std::string source = scratch / "a.xps";
    simpleDocument().write(source);
    const struct {
        std::vector<std::string> options;
        std::string message;
    } cases[] = {
        {{"--paper", "b5"}, "--paper: 'b5' is not a paper size"},
        {{"--paper", "210x297"}, "--paper: '210x297' is not a paper size"},
        {{"--paper", "210x297cm"}, "--paper: '210x297cm' is not a paper size"},
        {{"--paper", "0x297mm"}, "--paper: '0x297mm' is not a paper size"},
        {{"--paper", "3000x10in"}, "is not a paper size from 1 pt to 200000 pt a side"},
        {{"--fit", "expand"}, "--fit goes with --paper"},
        {{"--paper", "a4", "--fit", "stretch"}, "--fit: 'stretch' is not a way to fit"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> arguments = {"-i", source, "-o", out};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        ProgramResult result = convert(arguments);
        EXPECT_EQ(result.exitStatus, 2) << c.message;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
    EXPECT_FALSE(fileExists(out));
    // Sizes in other units and cases.
    for (const char *size : {"A4", "Letter", "8.5inx11in", "612x792pt", "215.9x279.4mm"}) {
        ASSERT_EQ(convert({"-i", source, "-o", out, "--paper", size}).exitStatus, 0) << size;
        std::vector<QPDFObjectHandle::Rectangle> boxes = mediaBoxes(out);
        ASSERT_EQ(boxes.size(), 1u);
        double expectedWidth = std::string(size) == "A4" ? 210 * 72 / 25.4 : 612;
        EXPECT_NEAR(boxes[0].urx - boxes[0].llx, expectedWidth, 0.01) << size;
    }
}

}  // namespace
