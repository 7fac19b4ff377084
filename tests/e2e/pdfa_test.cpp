// PDF/A through the real program, checked by an independent validator
// (Apache PDFBox's Preflight): every level is accepted for every kind of
// content our fixtures and the benchmark corpus hold, PDF/A-3b carries its
// sources byte for byte, PDF/A-1b says which pages it flattened, the
// document information and the XMP metadata agree, and what PDF/A forbids is
// refused on the command line.
#include "images.h"
#include "pdf_inspect.h"
#include "preflight.h"
#include "program_files.h"
#include "run_program.h"
#include "scratch_dir.h"
#include "xps_fixture.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFCryptoImpl.hh>
#include <qpdf/QPDFCryptoProvider.hh>
#include <qpdf/QPDFEFStreamObjectHelper.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFFileSpecObjectHelper.hh>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// What PDF/A-2 (and so PDF/A-3) permits that the PDF/A-1b validator reports,
// by Preflight's codes. Any other code fails a 2b or 3b file.
const std::map<std::string, const char *> kPermittedInPart2 = {
    {"1.4", "cross-reference streams: PDF/A-2 is based on PDF 1.7, which has them"},
    {"3.1.11", "no /CIDSet for a CID font subset: PDF/A-2 makes /CIDSet optional"},
    {"2.2.1", "transparency groups: PDF/A-2 permits transparency"},
    {"4.1.1", "soft masks in graphics states: PDF/A-2 permits transparency"},
    {"4.1.2", "constant opacity (CA, ca) in graphics states: PDF/A-2 permits transparency"},
    {"7.11.2", "pdfaid:part is 2 or 3, not 1: the level the file claims"},
};
// What PDF/A-3 permits beyond that: embedded files of any kind.
const std::map<std::string, const char *> kPermittedInPart3 = {
    {"1.4.7", "an /EmbeddedFiles name tree: PDF/A-3 permits embedded files"},
    {"1.2.9", "an /EF entry naming an attached file's stream: PDF/A-3 permits embedded files"},
};

std::string readBytes(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The SHA-256 digest of bytes, as raw bytes.
std::string sha256(const std::string &bytes)
{
    std::shared_ptr<QPDFCryptoImpl> crypto = QPDFCryptoProvider::getImpl();
    crypto->SHA2_init(256);
    crypto->SHA2_update(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
    crypto->SHA2_finalize();
    return crypto->SHA2_digest();
}

// Documents of every kind of content: text in two flavours, images of every
// colour model (CMYK among them), gradients, a visual brush and an opacity
// mask (transparency), colours with alpha, an outline with an entry that has
// no target, and links.
void writeFixtures(const std::string &folder)
{
    fs::create_directories(folder);
    simpleDocument("Quarterly report", 2).write(folder + "/text.xps");
    simpleDocument("Open", 1, XpsPackage::Flavour::OpenXps).write(folder + "/open.oxps");
    {
        XpsPackage package;
        std::string png = package.addResource("alpha.png", encodePng(Bitmap::pattern(40, 30, 4)));
        std::string jpeg = package.addResource("gray.jpg", encodeJpeg(Bitmap::pattern(40, 30, 1)));
        std::string tiff = package.addResource("cmyk.tif", encodeTiff(Bitmap::pattern(40, 30, 4), 8, true));
        package.addPage(imageRectangle(png, 40, 30, 10, 10, 200, 150) +
                        imageRectangle(jpeg, 40, 30, 10, 200, 200, 150) +
                        imageRectangle(tiff, 40, 30, 250, 10, 200, 150));
        package.write(folder + "/images.xps");
    }
    {
        XpsPackage package;
        package.addPage(linearGradientRectangle(10, 10, 200, 100) + radialGradientRectangle(10, 150, 200, 100) +
                        visualBrushRectangle(10, 300, 200, 100) + opacityMaskedRectangle(10, 450, 200, 100) +
                        filledRectangle(300, 10, 100, 100, "#80FF0000") +
                        filledRectangle(300, 150, 100, 100, "sc#1,0.2,0.4,0.6"));
        package.addPage(filledRectangle(10, 10, 100, 100));
        package.write(folder + "/brushes.xps");
    }
    {
        XpsPackage package;
        std::string font = package.addFont(testFontBytes());
        package.addPage(withAttributes(filledRectangle(20, 20, 100, 40), "Name=\"Top\"") +
                        withAttributes(textRun(font, 20, 120, 14, "Web"),
                                       "FixedPage.NavigateUri=\"https://example.com/\"") +
                        withAttributes(filledRectangle(20, 200, 60, 60),
                                       "FixedPage.NavigateUri=\"../FixedDoc.fdoc#Later\""));
        package.addPage(textRun(font, 20, 60, 14, "Second page"));
        package.addLinkTarget(1, "Later");
        package.addOutlineEntry(1, "One", "../FixedDoc.fdoc#Top")
            .addOutlineEntry(2, "Two", "../FixedDoc.fdoc#Later")
            .addOutlineEntry(1, "Nowhere", "#Missing");
        package.setCoreProperties({"Ährenlese – 報告", "Zoë", "Subject", "Keywords"});
        package.write(folder + "/structure.xps");
    }
}

class PdfaTest : public testing::Test {
  protected:
    void SetUp() override
    {
        if (std::optional<std::string> missing = preflightMissing())
            GTEST_SKIP() << "Preflight cannot run: " << *missing;
    }

    ProgramResult run(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.end(), {"-g", scratch / "run.log"});
        return runProgram(builtProgram("xps2pdf"), arguments, scratch.path(),
                          {{"XPS2PDF_OPENER", "/bin/true"}});
    }

    // Validates every PDF below folder, two at a time.
    static std::map<std::string, PreflightReport> validateAll(const std::string &folder)
    {
        std::vector<std::string> files;
        for (const auto &entry : fs::directory_iterator(folder))
            files.push_back(entry.path().string());
        std::sort(files.begin(), files.end());
        std::map<std::string, PreflightReport> reports;
        for (std::size_t i = 0; i < files.size(); i += 2) {
            std::vector<std::future<PreflightReport>> running;
            for (std::size_t k = i; k < std::min(i + 2, files.size()); ++k)
                running.push_back(std::async(std::launch::async, preflight, files[k]));
            for (std::size_t k = 0; k < running.size(); ++k)
                reports[fs::path(files[i + k]).filename().string()] = running[k].get();
        }
        return reports;
    }

    ScratchDir scratch;
};

// Every document converts at every level, and Preflight accepts it: as
// PDF/A-1b without an error, as 2b and 3b with no error beyond what those
// levels permit (and embedded files only in 3b). In gray too, whose images
// the engine turns gray itself, and linearized, which libqpdf rewrites.
TEST_F(PdfaTest, EveryLevelPassesTheValidatorForEveryKindOfContent)
{
    std::string documents = scratch / "docs";
    writeFixtures(documents);
    ProgramResult corpus =
        runProgram(std::string(XPS2PDF_TOOLS_DIR) + "/make-bench-corpus", {documents}, scratch.path());
    ASSERT_EQ(corpus.exitStatus, 0) << corpus.err;
    std::size_t count = std::distance(fs::directory_iterator(documents), fs::directory_iterator());

    struct Case {
        const char *level;
        const char *option;  // another output switch, or nullptr
    };
    for (const Case &c : {Case{"1b", nullptr}, Case{"2b", nullptr}, Case{"3b", nullptr},
                          Case{"1b", "--gray"}, Case{"2b", "--gray"}, Case{"1b", "--linearize"},
                          Case{"2b", "--linearize"}, Case{"3b", "--linearize"}}) {
        const std::string level = c.level;
        const std::string option = c.option ? c.option : "";
        SCOPED_TRACE(level + " " + option);
        std::string out = scratch / ("pdfa-" + level + option);
        std::vector<std::string> arguments = {"-i", documents, "-o", out, "--pdfa=" + level};
        if (c.option)
            arguments.push_back(option);
        ProgramResult result = run(arguments);
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        std::map<std::string, PreflightReport> reports = validateAll(out);
        ASSERT_EQ(reports.size(), count);
        for (const auto &[name, report] : reports) {
            SCOPED_TRACE(name);
            if (option == "--linearize") {
                PdfDocument pdf(out + "/" + name);
                EXPECT_TRUE(pdf.qpdf().isLinearized());
                EXPECT_TRUE(pdf.qpdf().checkLinearization());
            }
            if (level == "1b") {
                EXPECT_TRUE(report.valid) << report.output;
                continue;
            }
            std::set<std::string> seen;
            for (const std::string &code : report.errors) {
                bool permitted = kPermittedInPart2.count(code) > 0 ||
                                 (level == "3b" && kPermittedInPart3.count(code) > 0);
                EXPECT_TRUE(permitted) << code << " is not permitted at " << level << ":\n"
                                       << report.output;
                seen.insert(code);
            }
            // The file claims its own level, which the PDF/A-1 validator
            // always notes; a 3b file always carries its source.
            EXPECT_EQ(seen.count("7.11.2"), 1u) << report.output;
            EXPECT_EQ(seen.count("1.4.7"), level == "3b" ? 1u : 0u) << report.output;
        }
    }
}

// A PDF/A-3b file carries each of its sources, byte for byte, as an
// associated file of the document marked as its source, with the file's
// media type, size and date; in a merge, every input.
TEST_F(PdfaTest, ThreeBCarriesEachSourceByteForByte)
{
    std::string documents = scratch / "docs";
    fs::create_directories(documents);
    simpleDocument("First", 2).write(documents + "/first.xps");
    simpleDocument("Second", 1, XpsPackage::Flavour::OpenXps).write(documents + "/second.oxps");
    std::string merged = scratch / "merged.pdf";
    ProgramResult result = run({"-i", documents + "/first.xps", "-i", documents + "/second.oxps", "-o",
                                merged, "--pdfa", "3b"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;

    PdfDocument pdf(merged);
    EXPECT_EQ(pdf.pageCount(), 3);
    QPDFEmbeddedFileDocumentHelper attachments(pdf.qpdf());
    // Media types as PDF names, in which the '/' is written #2F.
    std::map<std::string, std::string> expectedTypes = {{"first.xps", "application#2Fvnd.ms-xpsdocument"},
                                                         {"second.oxps", "application#2Foxps"}};
    ASSERT_EQ(attachments.getEmbeddedFiles().size(), 2u);
    for (const auto &[key, attached] : attachments.getEmbeddedFiles()) {
        std::string name = attached->getFilename();
        SCOPED_TRACE(name);
        ASSERT_EQ(expectedTypes.count(name), 1u) << "'" << name << "' listed as '" << key << "'";
        std::string source = readBytes(documents + "/" + name);
        QPDFEFStreamObjectHelper file(attached->getEmbeddedFileStream());
        std::shared_ptr<Buffer> data = file.getObjectHandle().getStreamData(qpdf_dl_all);
        EXPECT_EQ(sha256(std::string(reinterpret_cast<const char *>(data->getBuffer()), data->getSize())),
                  sha256(source));
        EXPECT_EQ(file.getSubtype(), expectedTypes[name]);
        EXPECT_EQ(file.getSize(), source.size());
        EXPECT_FALSE(file.getModDate().empty());
        EXPECT_EQ(attached->getObjectHandle().getKey("/AFRelationship").getName(), "/Source");
    }
    QPDFObjectHandle associated = pdf.qpdf().getRoot().getKey("/AF");
    ASSERT_TRUE(associated.isArray());
    EXPECT_EQ(associated.getArrayNItems(), 2);
    EXPECT_TRUE(preflight(merged).output.find("7.11.2") != std::string::npos);
}

// A source's file name reaches its attachment byte for byte: /F holds the
// name's bytes whatever their encoding, and /UF (and the name the
// attachment is listed under) reads them as UTF-8, a byte that is not part of
// a well-formed sequence standing for its Latin-1 character.
TEST_F(PdfaTest, ThreeBNamesEachAttachmentByTheBytesOfItsFileName)
{
    struct Name {
        std::string bytes, unicode;
    };
    const std::vector<Name> names = {
        {"r\xE9sum\xE9.xps", "r\xC3\xA9sum\xC3\xA9.xps"},   // Latin-1
        {"caf\xC3\xA9.xps", "caf\xC3\xA9.xps"},               // UTF-8
        {"\xF0\x9F\x93\x84 doc.xps", "\xF0\x9F\x93\x84 doc.xps"},  // past the first plane
        // An overlong form of '/', a lone continuation byte and a lead byte
        // cut short by the end of the name's stem: none of them UTF-8.
        {"\xC0\xAF\x80x\xE2\x82.xps", "\xC3\x80\xC2\xAF\xC2\x80x\xC3\xA2\xC2\x82.xps"},
    };
    std::string documents = scratch / "docs";
    fs::create_directories(documents);
    std::vector<std::string> arguments;
    for (const Name &name : names) {
        simpleDocument("Named", 1).write(documents + "/" + name.bytes);
        arguments.insert(arguments.end(), {"-i", documents + "/" + name.bytes});
    }
    std::string merged = scratch / "merged.pdf";
    arguments.insert(arguments.end(), {"-o", merged, "--pdfa", "3b"});
    ProgramResult result = run(arguments);
    ASSERT_EQ(result.exitStatus, 0) << result.err;

    PdfDocument pdf(merged);
    std::map<std::string, std::string> listed;  // /F: (the key it is listed under, /UF)
    for (const auto &[key, attached] : QPDFEmbeddedFileDocumentHelper(pdf.qpdf()).getEmbeddedFiles()) {
        QPDFObjectHandle fileEntry = attached->getObjectHandle();
        ASSERT_TRUE(fileEntry.getKey("/F").isString() && fileEntry.getKey("/UF").isString()) << key;
        EXPECT_EQ(key, fileEntry.getKey("/UF").getUTF8Value());
        listed[fileEntry.getKey("/F").getStringValue()] = fileEntry.getKey("/UF").getUTF8Value();
    }
    ASSERT_EQ(listed.size(), names.size());
    for (const Name &name : names) {
        ASSERT_EQ(listed.count(name.bytes), 1u) << name.unicode;
        EXPECT_EQ(listed[name.bytes], name.unicode);
    }
}

// PDF/A-1 allows no transparency: a page that uses it is drawn as one image
// (at the output resolution, looking as the page would, within a looser
// tolerance than image data passed through: 8 of 255), and the program says
// how many pages were; at 2b the same page keeps its vector drawing and
// nothing is said.
TEST_F(PdfaTest, OneBDrawsPagesWithTransparencyAsImagesAndSaysHowMany)
{
    XpsPackage package;
    package.addPage(filledRectangle(10, 10, 100, 100, "#80FF0000"));
    package.addPage(filledRectangle(10, 10, 100, 100));
    package.addPage(opacityMaskedRectangle(10, 10, 200, 100));
    package.write(scratch / "mixed.xps");

    ProgramResult oneB = run({"-i", scratch / "mixed.xps", "-o", scratch / "1b.pdf", "--pdfa=1b"});
    ASSERT_EQ(oneB.exitStatus, 0) << oneB.err;
    EXPECT_EQ(oneB.err, "xps2pdf: 1b.pdf: 2 pages with transparency drawn as one image each, as "
                        "PDF/A-1b allows no transparency\n");
    PdfDocument flattened(scratch / "1b.pdf");
    std::vector<PdfImage> pageImage = flattened.images(0);
    ASSERT_EQ(pageImage.size(), 1u);
    EXPECT_FALSE(flattened.pageHasVectorPaths(0));
    // 816 x 1056 units at 150 pixels per inch, its rows from the foot of the
    // page up; half-opaque red over white in the square of 10 to 110 units
    // from the top left, white elsewhere.
    const PdfImage &image = pageImage[0];
    ASSERT_EQ(image.width, 1275);
    ASSERT_EQ(image.height, 1650);
    ASSERT_EQ(image.components, 3);
    std::string samples = colourSamples(image);
    auto pixel = [&](double x, double y) {
        std::size_t at = (static_cast<std::size_t>((1056 - y) * 150 / 96) * image.width +
                          static_cast<std::size_t>(x * 150 / 96)) * 3;
        return samples.substr(at, 3);
    };
    EXPECT_LE(largestSampleDifference(pixel(60, 60), std::string("\xff\x80\x80", 3)), 8);
    EXPECT_LE(largestSampleDifference(pixel(400, 600), std::string("\xff\xff\xff", 3)), 8);
    EXPECT_TRUE(flattened.images(1).empty());
    EXPECT_TRUE(flattened.pageHasVectorPaths(1));
    EXPECT_EQ(flattened.images(2).size(), 1u);
    EXPECT_TRUE(preflight(scratch / "1b.pdf").valid);

    ProgramResult twoB = run({"-i", scratch / "mixed.xps", "-o", scratch / "2b.pdf", "--pdfa"});
    ASSERT_EQ(twoB.exitStatus, 0) << twoB.err;
    EXPECT_EQ(twoB.err, "");
    PdfDocument kept(scratch / "2b.pdf");
    EXPECT_TRUE(kept.images(0).empty());
    EXPECT_TRUE(kept.pageHasVectorPaths(0));
}

// The document information and the XMP metadata say the same, non-ASCII
// texts included, for values from the switches and from the document's own
// core properties; Preflight checks dates and texts against each other.
TEST_F(PdfaTest, DocumentInformationAndMetadataAgree)
{
    writeFixtures(scratch / "docs");
    struct Case {
        std::vector<std::string> switches;
        std::string title;
        std::string author;
    };
    const Case cases[] = {
        {{"-t", "Jahresbericht \"Übersicht\" – 2026 ✓", "-a", "Zoë Ångström", "-j", "Ä subject", "-k",
          "één, twee", "-c", "Créateur"},
         "Jahresbericht \"Übersicht\" – 2026 ✓", "Zoë Ångström"},
        {{}, "Ährenlese – 報告", "Zoë"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        std::vector<std::string> arguments = {"-i", scratch / "docs/structure.xps", "-o", scratch / "meta.pdf",
                                              "-w", "--pdfa=1b"};
        arguments.insert(arguments.end(), c.switches.begin(), c.switches.end());
        ProgramResult result = run(arguments);
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        PreflightReport report = preflight(scratch / "meta.pdf");
        EXPECT_TRUE(report.valid) << report.output;

        PdfDocument pdf(scratch / "meta.pdf");
        EXPECT_EQ(pdf.info()["/Title"], c.title);
        EXPECT_EQ(pdf.info()["/Author"], c.author);
        QPDFObjectHandle metadata = pdf.qpdf().getRoot().getKey("/Metadata");
        ASSERT_TRUE(metadata.isStream());
        std::shared_ptr<Buffer> xmp = metadata.getStreamData(qpdf_dl_all);
        std::string text(reinterpret_cast<const char *>(xmp->getBuffer()), xmp->getSize());
        auto escaped = [](std::string value) {
            for (std::size_t at = 0; (at = value.find('"', at)) != std::string::npos; at += 6)
                value.replace(at, 1, "&quot;");
            return value;
        };
        EXPECT_NE(text.find(escaped(c.title)), std::string::npos) << text;
        EXPECT_NE(text.find(escaped(c.author)), std::string::npos) << text;
        EXPECT_NE(text.find("pdfaid:part='1'"), std::string::npos) << text;
    }
}

// A PDF/A file kept from a failed conversion carries the failed mark in its
// XMP metadata as in its document information, with the extension schema
// that declares it: it stays valid PDF/A.
TEST_F(PdfaTest, AFailedDocumentIsMarkedInItsMetadataAndStaysValid)
{
    XpsPackage package;
    package.addPage(filledRectangle(10, 10, 50, 50));
    package.addPage(textRun(package.addResource("font.ttf", ""), 96, 300, 24, "Lost"));
    package.write(scratch / "damaged.xps");
    for (const std::string level : {"1b", "2b"}) {
        SCOPED_TRACE(level);
        std::string out = scratch / ("damaged-" + level + ".pdf");
        ProgramResult result = run({"-i", scratch / "damaged.xps", "-o", out, "--pdfa=" + level});
        ASSERT_EQ(result.exitStatus, 1) << result.err;
        PdfDocument pdf(out);
        EXPECT_EQ(pdf.info()["/XPS2PDFFailed"], "true");
        QPDFObjectHandle metadata = pdf.qpdf().getRoot().getKey("/Metadata");
        ASSERT_TRUE(metadata.isStream());
        std::shared_ptr<Buffer> xmp = metadata.getStreamData(qpdf_dl_all);
        std::string text(reinterpret_cast<const char *>(xmp->getBuffer()), xmp->getSize());
        EXPECT_NE(text.find("<xps2pdf:Failed>True</xps2pdf:Failed>"), std::string::npos) << text;
        EXPECT_NE(text.find("<pdfaSchema:prefix>xps2pdf</pdfaSchema:prefix>"), std::string::npos);
        PreflightReport report = preflight(out);
        if (level == "1b") {
            EXPECT_TRUE(report.valid) << report.output;
            continue;
        }
        for (const std::string &code : report.errors)
            EXPECT_TRUE(kPermittedInPart2.count(code) > 0) << code << ":\n" << report.output;
    }
}

// The sRGB value of a linear (scRGB) colour component.
double srgbEncoded(double linear)
{
    return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

// PDF/A output draws what plain output draws: the same pages, text,
// bookmarks, links and images (CMYK images aside, which PDF/A turns to RGB),
// and colours within a rounding (a linear scRGB colour, which plain output
// keeps in its own space, is written as its sRGB value).
TEST_F(PdfaTest, TwoBDrawsWhatPlainOutputDraws)
{
    writeFixtures(scratch / "docs");
    ASSERT_EQ(run({"-i", scratch / "docs", "-o", scratch / "plain"}).exitStatus, 0);
    ASSERT_EQ(run({"-i", scratch / "docs", "-o", scratch / "pdfa", "--pdfa"}).exitStatus, 0);
    for (const auto &entry : fs::directory_iterator(scratch / "plain")) {
        std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        PdfDocument plain(entry.path().string());
        PdfDocument pdfa(scratch / ("pdfa/" + name));
        ASSERT_EQ(pdfa.pageCount(), plain.pageCount());
        std::vector<PdfBookmark> plainMarks = plain.bookmarks(), pdfaMarks = pdfa.bookmarks();
        ASSERT_EQ(pdfaMarks.size(), plainMarks.size());
        for (std::size_t i = 0; i < plainMarks.size(); ++i) {
            EXPECT_EQ(pdfaMarks[i].title, plainMarks[i].title);
            EXPECT_EQ(pdfaMarks[i].pageIndex, plainMarks[i].pageIndex);
        }
        for (int page = 0; page < plain.pageCount(); ++page) {
            SCOPED_TRACE(page);
            EXPECT_EQ(pdfa.pageText(page), plain.pageText(page));
            EXPECT_EQ(pdfa.links(page).size(), plain.links(page).size());
            std::vector<PdfImage> plainImages = plain.images(page), pdfaImages = pdfa.images(page);
            ASSERT_EQ(pdfaImages.size(), plainImages.size());
            for (std::size_t i = 0; i < plainImages.size(); ++i) {
                if (plainImages[i].components != 3)
                    continue;
                EXPECT_LE(largestSampleDifference(colourSamples(pdfaImages[i]), colourSamples(plainImages[i])),
                          3);
            }
            std::vector<std::vector<double>> plainColours = plain.fillColours(page),
                                             pdfaColours = pdfa.fillColours(page);
            ASSERT_EQ(pdfaColours.size(), plainColours.size());
            for (std::size_t i = 0; i < plainColours.size(); ++i) {
                if (plainColours[i].size() != 3 || pdfaColours[i].size() != 3)
                    continue;
                for (int k = 0; k < 3; ++k) {
                    double written = pdfaColours[i][k], plain = plainColours[i][k];
                    EXPECT_TRUE(std::abs(written - plain) <= 0.02 ||
                                std::abs(written - srgbEncoded(plain)) <= 0.02)
                        << written << " for " << plain;
                }
            }
        }
    }
}

// What PDF/A forbids, or a level that does not exist, is a usage error.
TEST_F(PdfaTest, EncryptionOrAnUnknownLevelIsAUsageError)
{
    simpleDocument().write(scratch / "a.xps");
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const std::string kEncryption =
        "xps2pdf: --pdfa cannot be combined with encryption (-n, -u, -l, -p): PDF/A forbids it "
        "(see 'xps2pdf --help')\n";
    const Case cases[] = {
        {{"--pdfa", "-u", "secret"}, kEncryption},
        {{"-n", "owner", "--pdfa=1b"}, kEncryption},
        {{"--pdfa=3b", "-l", "256"}, kEncryption},
        {{"-p", "4", "--pdfa"}, kEncryption},
        {{"--pdfa=4b"}, "xps2pdf: --pdfa: '4b' is not a PDF/A level (1b, 2b or 3b) (see 'xps2pdf --help')\n"},
        {{"--pdfa", "1a"}, "xps2pdf: --pdfa: '1a' is not a PDF/A level (1b, 2b or 3b) (see 'xps2pdf --help')\n"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> arguments = {"-i", scratch / "a.xps"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        ProgramResult result = run(arguments);
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_EQ(result.err, c.message);
        EXPECT_FALSE(fs::exists(scratch / "a.pdf"));
    }
}

}  // namespace
