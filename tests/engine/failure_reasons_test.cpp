// Why the engine failed a document: each kind of damage is told by its own
// reason, from what went wrong, never by a library's warning or the engine's
// closing lines.
#include "engine_test_support.h"

#include "images.h"
#include "pdf_inspect.h"
#include "scratch_dir.h"
#include "xps_fixture.h"

#include <gtest/gtest.h>

using namespace testing_support;
using namespace engine_test;

namespace {

// Default namespace that fixedDocument puts on the root element of the document part it builds.
const char kXpsNamespace[] = "http://schemas.microsoft.com/xps/2005/06";

// Everything is on one line, so the columns in the expected reasons follow from the lengths here:
// 102 characters come before content. Changing the declaration, the root tag or the namespace
// shifts the column that the DocumentMarkup case expects.
std::string fixedDocument(const std::string &content)
{
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><FixedDocument xmlns=\"") +
           kXpsNamespace + "\">" + content + "</FixedDocument>";
}

// A PNG whose header claims a width past what PNG allows, with a checksum
// that no longer matches: the library warns about the checksum, then fails
// on the width.
std::string pngWithBadHeader()
{
    std::string png = encodePng(Bitmap::pattern(8, 8, 3));
    // The eight signature bytes, the chunk length and the chunk type fill bytes 0 to 15, so the
    // big-endian width is at 16 to 19. It becomes 0x80000000, one more than the largest width
    // allowed, 0x7fffffff. The explicit length 4 is needed because the string holds zero bytes and
    // would otherwise end after the first byte.
    png.replace(16, 4, std::string("\x80\x00\x00\x00", 4));
    return png;
}

XpsPackage pageWith(const std::string &markup)
{
    XpsPackage package;
    package.addPage(markup);
    return package;
}

// One kind of damage and the text its reason has to hold. The package is made by a plain function
// pointer, so the lambdas in the table can capture nothing, and a package is built when its test
// runs rather than when the table is set up.
struct ReasonCase {
    const char *name;
    std::string (*bytes)();
    // Looked for as a substring, so a case can give just the stable part of a message. It goes
    // straight to find and must not be null.
    const char *reason;  // the reason holds this text
};

const ReasonCase kCases[] = {
    {"NotAZip", notAZip, "not a ZIP archive"},
    {"Empty", [] { return std::string(); }, "The file is empty"},
    {"APdfRenamed", [] { return std::string("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<<>>\nendobj\n"); },
     "not a ZIP archive"},
    {"CutShort", [] { return truncatedPackage(simpleDocument("cut", 2).bytes()); },
     "Package directory not found; 9 entries recovered from their local headers"},
    {"SequenceMissing", [] { return simpleDocument().bytesWithoutDocumentSequence(); },
     "Part /FixedDocSeq.fdseq is missing from the package"},
    {"NoSequenceNamed",
     [] {
         return simpleDocument()
             .replacePart("_rels/.rels",
                          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\""
                          "http://schemas.openxmlformats.org/package/2006/relationships\"/>")
             .bytes();
     },
     "names no FixedDocumentSequence"},
    {"NoPage",
     [] { return simpleDocument().replacePart("Documents/1/FixedDoc.fdoc", fixedDocument("")).bytes(); },
     "The document has no page"},
    {"PageMissing",
     [] {
         // The page list alone is replaced, so that it points at a page part 9 while the rest of
         // the package stays readable.
         return simpleDocument()
             .replacePart("Documents/1/FixedDoc.fdoc",
                          fixedDocument("<PageContent Source=\"/Documents/1/Pages/9.fpage\"/>"))
             .bytes();
     },
     "Page /Documents/1/Pages/9.fpage could not be read"},
    {"PageMarkup",
     [] { return pageWith("<Path Fill=\"#FF000000\"Data=\"M 0,0 L 9,9 Z\"/>").bytes(); },
     "Markup of /Documents/1/Pages/1.fpage broken at line 1, column 163 (not well-formed (invalid "
     "token))"},
    {"DocumentMarkup",
     [] {
         // The PageContent tag is left open. It adds 49 characters to the 102 before it, and the
         // "</" of the closing FixedDocument tag adds two more, so the mismatched name starts
         // after 153 characters, the column expected below.
         return simpleDocument()
             .replacePart("Documents/1/FixedDoc.fdoc",
                          fixedDocument("<PageContent Source=\"/Documents/1/Pages/1.fpage\">"))
             .bytes();
     },
     "Markup of /Documents/1/FixedDoc.fdoc broken at line 1, column 153 (mismatched tag)"},
    {"FontCutToNothingBesideAWarningPng",
     [] {
         XpsPackage package;
         // A part of no bytes: the name resolves, but there is no font in it.
         std::string font = package.addResource("font.ttf", "");
         // The image is drawn before the text, so its warning comes ahead of the font's failure
         // and must not be taken for the reason.
         std::string image =
             package.addResource("warn.png", encodePngWithDamagedProfile(Bitmap::pattern(16, 16, 3)));
         package.addPage(imageRectangle(image, 16, 16, 10, 10, 100, 100) +
                         textRun(font, 96, 300, 24, "Lost"));
         return package.bytes();
     },
     "Font /Resources/font.ttf could not be used"},
    {"PngWithABadHeader",
     [] {
         XpsPackage package;
         std::string image = package.addResource("bad.png", pngWithBadHeader());
         package.addPage(imageRectangle(image, 8, 8, 10, 10, 100, 100));
         return package.bytes();
     },
     "/Resources/bad.png could not be used"},
    {"TiffWithADamagedSampleCount",
     [] {
         XpsPackage package;
         // Tag 277 is the number of samples per pixel. With 60000 of them, at one byte each, a row
         // of 816 pixels would need 48,960,000 bytes and the 1056 rows about 51.7 GB, far beyond
         // the data in the file.
         std::string tiff = withTiffTag(encodeTiff(Bitmap::pattern(816, 1056, 3)), 277, 60000);
         std::string image = package.addResource("big.tif", tiff);
         package.addPage(imageRectangle(image, 816, 1056, 0, 0, 816, 1056));
         return package.bytes();
     },
     "bytes"},
};

// Each case gets its own fixture object and so its own scratch directory, which lets all of them
// use the same file names.
class FailureReason : public testing::TestWithParam<ReasonCase> {
protected:
    ScratchDir scratch_;
};

TEST_P(FailureReason, NamesWhatWentWrong)
{
    std::string in = scratch_ / "damaged.xps";
    writeFile(in, GetParam().bytes());
    // The failure is asserted first, since the reason and the failed input read below describe
    // this call.
    ASSERT_EQ(runEngine(pdfSwitches(scratch_ / "out.pdf") + std::vector<std::string>{in}), -1);
    const std::string &reason = engine::last_reason();
    EXPECT_NE(reason.find(GetParam().reason), std::string::npos)
        << reason << "\n--- messages:\n" << engine::last_messages();
    // These words belong to library warnings and to the engine's closing lines; finding one means
    // that the wrong message was picked as the reason.
    for (const char *generic : {"warning", "interpreter exited", "conversion failed"})
        EXPECT_EQ(reason.find(generic), std::string::npos) << reason;
    // The reason has to fit on one line, even when several messages led to it.
    EXPECT_EQ(reason.find('\n'), std::string::npos) << reason;
    EXPECT_EQ(engine::last_failed_input(), in);
}

INSTANTIATE_TEST_SUITE_P(Kinds, FailureReason, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ReasonCase> &info) {
                             // The test framework accepts only letters, digits and underscores
                             // here and needs unique names, which is why the table's names are
                             // written without spaces.
                             return std::string(info.param.name);
                         });

// Several faults: the first is the reason, and the others are counted.
TEST(FailureReasons, TheFirstFaultNamesTheOthersByCount)
{
    // The faults are on separate pages, the font on the first and the image on the second, so the
    // count also shows that the engine went on after the first fault.
    ScratchDir scratch;
    XpsPackage package;
    std::string font = package.addResource("font.ttf", "");
    std::string image = package.addResource("bad.png", pngWithBadHeader());
    package.addPage(textRun(font, 96, 300, 24, "Lost"));
    package.addPage(imageRectangle(image, 8, 8, 10, 10, 100, 100));
    std::string in = scratch / "two.xps";
    package.write(in);
    ASSERT_EQ(runEngine(pdfSwitches(scratch / "out.pdf") + std::vector<std::string>{in}), -1);
    const std::string &reason = engine::last_reason();
    // Searching backwards from position 0 can match only at the very start, so 0 means that the
    // reason begins with the font's fault.
    EXPECT_EQ(reason.rfind("Font /Resources/font.ttf could not be used", 0), 0u) << reason;
    EXPECT_NE(reason.find("(and 1 more)"), std::string::npos) << reason;
}

// A merge is blamed on the input during which it failed.
TEST(FailureReasons, AMergeNamesTheInputThatFailedIt)
{
    ScratchDir scratch;
    // The bad file goes between two good ones, so naming simply the first or the last input would
    // not pass.
    std::string good = scratch / "good.xps", bad = scratch / "bad.xps";
    simpleDocument().write(good);
    writeFile(bad, notAZip());
    ASSERT_EQ(runEngine(pdfSwitches(scratch / "all.pdf") + std::vector<std::string>{good, bad, good}),
              -1);
    EXPECT_EQ(engine::last_failed_input(), bad);
    EXPECT_NE(engine::last_reason().find("not a ZIP archive"), std::string::npos)
        << engine::last_reason();
}

// A PDF kept from a failed call carries the mark in its document
// information, alone or merged; a whole one does not. The next call with
// the same name replaces a marked file, never numbering its document.
TEST(FailureReasons, AKeptFailedDocumentIsMarkedAndReplacedNextTime)
{
    ScratchDir scratch;
    XpsPackage damaged;
    // The first page is whole and the second has the unusable font. Both are expected in the kept
    // PDF, so the damaged page still counts.
    damaged.addPage(filledRectangle(10, 10, 50, 50));
    damaged.addPage(textRun(damaged.addResource("font.ttf", ""), 96, 300, 24, "Lost"));
    std::string in = scratch / "damaged.xps", good = scratch / "good.xps";
    damaged.write(in);
    simpleDocument().write(good);
    struct Case {
        const char *name;
        std::vector<std::string> inputs;
        int pages;
    };
    // Merged, the page count is 1 + 2 + 1 = 4: the inputs after the failed one are still
    // converted.
    const Case cases[] = {{"alone", {in}, 2}, {"merged", {good, in, good}, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own output name, because the four runs below build on the file the
        // previous run left and a shared name would mix the cases up.
        std::string out = scratch / (std::string(c.name) + ".pdf");
        // With this switch an existing whole file is left alone and the new document gets a
        // numbered name; a marked file is the exception tested here.
        std::vector<std::string> keep = {"-wKeepExisting"};
        ASSERT_EQ(runEngine(pdfSwitches(out) + keep + c.inputs), -1);
        EXPECT_EQ(PdfDocument(out).info()["/XPS2PDFFailed"], "true");
        EXPECT_EQ(PdfDocument(out).pageCount(), c.pages);
        // Failed again: the marked file is replaced.
        ASSERT_EQ(runEngine(pdfSwitches(out) + keep + c.inputs), -1);
        EXPECT_EQ(engine::last_output(), out);
        // Mended: replaced at its own name, without the mark.
        ASSERT_EQ(runEngine(pdfSwitches(out) + keep + std::vector<std::string>{good}), 0)
            << engine::last_messages();
        EXPECT_EQ(engine::last_output(), out);
        EXPECT_EQ(PdfDocument(out).info().count("/XPS2PDFFailed"), 0u);
        // A numbered file here would mean that one of the runs so far had treated the marked PDF
        // as one to keep.
        EXPECT_FALSE(fileExists(scratch / (std::string(c.name) + "001.pdf")));
        // A whole file is kept, as before: the document takes the next name.
        ASSERT_EQ(runEngine(pdfSwitches(out) + keep + std::vector<std::string>{good}), 0);
        // The previous run left an unmarked file at this name, so the same call now writes, for
        // example, alone001.pdf beside alone.pdf.
        EXPECT_EQ(engine::last_output(), scratch / (std::string(c.name) + "001.pdf"));
    }
}

}  // namespace
