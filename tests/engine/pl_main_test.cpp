// The engine entry: document information, page rotation, encryption, and
// what a failed call leaves behind.
#include "engine_test_support.h"

#include "images.h"
#include "pdf_inspect.h"
#include "scratch_dir.h"
#include "xps_fixture.h"

#include <filesystem>
#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <optional>
#include <qpdf/QPDFExc.hh>

using namespace testing_support;
using namespace engine_test;

namespace {

// Runs the engine on XPS packages written for the purpose and reads the resulting PDF back to
// compare it with the switches given. Each test follows one path: document() writes an input,
// pdfSwitches(output()) opens the argument list, the test's own switches and the input paths
// follow, and runEngine returns 0 or -1. A test that expects failure also looks at what stands at
// the output name, since the return value alone does not tell. Encryption and DamagedInput reuse
// the fixture and run their tests once for each row of parameters.
class EngineTest : public testing::Test {
protected:
    // A simple document of the given pages, written into the scratch folder.
    std::string document(const std::string &name, int pages = 1)
    {
        std::string path = scratch_ / name;
        simpleDocument("Page", pages).write(path);
        return path;
    }

    // Only composes a path and creates nothing, so a file found there comes from the engine or
    // from the test itself. Repeated calls with the same name give the same path, which lets a
    // test write, convert and inspect without keeping the string.
    std::string output(const std::string &name = "out.pdf") { return scratch_ / name; }

    // GoogleTest constructs a new fixture object for each test, so this member is constructed anew
    // as well. Both helpers build their paths from it, and a test may therefore reuse plain names
    // such as in.xps.
    ScratchDir scratch_;
};

TEST_F(EngineTest, WritesTheDocumentInformationInItsOrder)
{
    std::string in = document("in.xps");
    // The switches arrive in another order than the entries are written.
    ASSERT_EQ(runEngine(pdfSwitches(output()) +
                        std::vector<std::string>{"-wTitle=(The title)", "-wCreator=(Maker)",
                                                 "-wAuthor=(Ann Author)", "-wSubject=(About)",
                                                 "-wKeywords=(one, two)", "-wProducer=(Our tool)",
                                                 in}),
              0)
        << engine::last_messages();

    PdfDocument pdf(output());
    // The keys are compared as a list, so a wrong order, an extra key or a missing one fails here.
    // The values are checked separately below.
    EXPECT_EQ(pdf.infoKeysInFileOrder(),
              (std::vector<std::string>{"/Title", "/Author", "/Subject", "/Keywords", "/Creator",
                                        "/Producer", "/CreationDate", "/ModDate"}));
    auto info = pdf.info();
    EXPECT_EQ(info["/Title"], "The title");
    EXPECT_EQ(info["/Author"], "Ann Author");
    EXPECT_EQ(info["/Subject"], "About");
    EXPECT_EQ(info["/Keywords"], "one, two");
    EXPECT_EQ(info["/Creator"], "Maker");
    EXPECT_EQ(info["/Producer"], "Our tool");
    // rfind with position 0 can match only at the start, so the result is 0 for a date such as
    // D:2031... and npos for text that merely contains D:20 further on.
    EXPECT_EQ(info["/CreationDate"].rfind("D:20", 0), 0u) << info["/CreationDate"];
    // Compared as whole text: two separate clock readings that fell on either side of a second
    // would differ here.
    EXPECT_EQ(info["/CreationDate"], info["/ModDate"]);
    EXPECT_FALSE(pdf.hasMetadataStream());
    EXPECT_TRUE(pdfCheckPasses(output()));
}

TEST_F(EngineTest, WithOnlyAProducerTheInformationHoldsProducerAndDates)
{
    std::string in = document("in.xps");
    ASSERT_EQ(runEngine(pdfSwitches(output()) + std::vector<std::string>{"-wProducer=(Ours)", in}), 0);
    PdfDocument pdf(output());
    // Switches that were not given must leave no key at all, not a key with an empty value.
    EXPECT_EQ(pdf.infoKeysInFileOrder(),
              (std::vector<std::string>{"/Producer", "/CreationDate", "/ModDate"}));
    EXPECT_EQ(pdf.info()["/Producer"], "Ours");
    EXPECT_FALSE(pdf.hasMetadataStream());
}

TEST_F(EngineTest, TheWritersOwnProducerNeverAppears)
{
    std::string in = document("in.xps");
    ASSERT_EQ(runEngine(pdfSwitches(output()) + std::vector<std::string>{in}), 0);
    PdfDocument pdf(output());
    // No -wProducer is passed here, so a /Producer key could only be one the engine added of its
    // own accord. The count tells an absent key from an empty one.
    EXPECT_EQ(pdf.info().count("/Producer"), 0u);
    EXPECT_FALSE(pdf.hasMetadataStream());
}

TEST_F(EngineTest, TitleSwitchesMatchByPrefixAndTheLastOneWins)
{
    std::string in = document("in.xps");
    // -wTitleX is longer than the switch it stands for, yet its value A must land in /Title. The
    // two calls write to different files, so neither check can read the result of the other.
    ASSERT_EQ(runEngine(pdfSwitches(output("prefix.pdf")) +
                        std::vector<std::string>{"-wTitleX=(A)", "-wProducer=(P)", in}),
              0);
    EXPECT_EQ(PdfDocument(output("prefix.pdf")).info()["/Title"], "A");

    ASSERT_EQ(runEngine(pdfSwitches(output("twice.pdf")) +
                        std::vector<std::string>{"-wTitle=(First)", "-wTitle=(Second)",
                                                 "-wProducer=(P)", in}),
              0);
    EXPECT_EQ(PdfDocument(output("twice.pdf")).info()["/Title"], "Second");
}

TEST_F(EngineTest, TextsThatAreNotLiteralStringsStillMakeAValidDictionary)
{
    std::string in = document("in.xps");
    // The value has no outer parentheses. Put between a pair unescaped, it would read (a) /Author
    // (b), which closes the title early and begins an /Author entry; the checks below want the
    // whole text back as the title and no such key.
    ASSERT_EQ(runEngine(pdfSwitches(output()) +
                        std::vector<std::string>{"-wTitle=a) /Author (b", "-wProducer=(P)", in}),
              0);
    PdfDocument pdf(output());
    EXPECT_EQ(pdf.info()["/Title"], "a) /Author (b");
    EXPECT_EQ(pdf.info().count("/Author"), 0u);
    EXPECT_TRUE(pdfCheckPasses(output()));
}

TEST_F(EngineTest, ASwitchWithoutEqualsFailsTheCall)
{
    std::string in = document("in.xps");
    // The call must be refused before an output appears: -1 together with no file at the output
    // name.
    EXPECT_EQ(runEngine(pdfSwitches(output()) + std::vector<std::string>{"-wTitle", in}), -1);
    EXPECT_FALSE(fileExists(output()));
}

// Document information of any length, and paths up to the system's limit,
// pass the engine's argument reader.
TEST_F(EngineTest, LongValuesAndLongPathsAreTaken)
{
    std::string title(100000, 'x');
    // Five characters replace five, so the length stays 100000. The distinct beginning makes a
    // title cut off at the front differ in more than its length.
    title.replace(0, 5, "Start");
    std::string folder = scratch_.path();
    // Each turn adds a slash and 200 letters, 201 characters in all. The length has to come from
    // depth, because file systems commonly limit a single name to 255 bytes. A scratch path of 30
    // characters, for example, takes 20 turns and ends at 4050.
    while (folder.size() < 3900)
        folder += "/" + std::string(200, 'd');
    std::filesystem::create_directories(folder);
    std::string in = folder + "/in.xps", out = folder + "/out.pdf";
    simpleDocument().write(in);

    ASSERT_EQ(runEngine(pdfSwitches(out) + std::vector<std::string>{"-wTitle=(" + title + ")", in}), 0)
        << engine::last_messages().substr(0, 500);
    EXPECT_EQ(PdfDocument(out).info()["/Title"], title);
}

TEST_F(EngineTest, EveryPageOfAMergeCarriesTheRotation)
{
    // The inputs have 2, 1 and 3 pages, which makes the 6 expected below. Indexes 1, 4 and 5 are
    // later pages of their input, so a rotation set just on the first page of each input would be
    // noticed.
    std::string a = document("a.xps", 2), b = document("b.xps"), c = document("c.xps", 3);
    ASSERT_EQ(runEngine(pdfSwitches(output()) +
                        std::vector<std::string>{"-wProducer=(P)", "-wRotate=90", a, b, c}),
              0);
    PdfDocument pdf(output());
    ASSERT_EQ(pdf.pageCount(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(pdf.pageRotation(i), 90) << "page " << i;
    // /Rotate is inherited through the PDF page tree, so a value at the root would turn the pages
    // too. The rotation has to stand on the pages themselves.
    EXPECT_FALSE(pdf.pageTreeRootHasRotate());
}

TEST_F(EngineTest, RotationIsWrittenOnlyAboveZeroAndAsGiven)
{
    std::string in = document("in.xps");
    // An empty optional means the page has no rotation entry, which is different from an entry of
    // 0. Text that is no number counts like 0, and 45 is passed through although PDF asks for
    // multiples of 90.
    struct {
        const char *value;
        std::optional<long long> expected;
    } cases[] = {{"0", std::nullopt}, {"-90", std::nullopt}, {"abc", std::nullopt},
                 {"45", 45},          {"180", 180},          {"270", 270}};
    for (const auto &c : cases) {
        // The value becomes part of the name, as in rotate-90.pdf, so every case is read from its
        // own file and not from what an earlier case left.
        std::string out = output(std::string("rotate") + c.value + ".pdf");
        ASSERT_EQ(runEngine(pdfSwitches(out) + std::vector<std::string>{
                                                   "-wProducer=(P)",
                                                   std::string("-wRotate=") + c.value, in}),
                  0);
        PdfDocument pdf(out);
        EXPECT_EQ(pdf.pageRotation(0), c.expected) << c.value;
        EXPECT_FALSE(pdf.pageTreeRootHasRotate());
    }
}

TEST_F(EngineTest, TheStoreIsEmptiedAtEveryCall)
{
    std::string in = document("in.xps", 3);
    // The first call sets a title, a rotation, a page choice and a paper size. The second, in the
    // same process, gives none of them, and each must be back at its default.
    ASSERT_EQ(runEngine(pdfSwitches(output("first.pdf")) +
                        std::vector<std::string>{"-wTitle=(First)", "-wRotate=90",
                                                 "-wPages=2", "-wPaper=100,200",
                                                 "-wProducer=(P)", in}),
              0);
    // Shows that -wPages=2 really took effect, one page out of three. Without that, the page count
    // of the second file would prove nothing about values carried over.
    ASSERT_EQ(PdfDocument(output("first.pdf")).pageCount(), 1);
    ASSERT_EQ(runEngine(pdfSwitches(output("second.pdf")) +
                        std::vector<std::string>{"-wProducer=(P)", in}),
              0);
    PdfDocument second(output("second.pdf"));
    EXPECT_EQ(second.info().count("/Title"), 0u);
    EXPECT_EQ(second.pageRotation(0), std::nullopt);
    EXPECT_EQ(second.pageCount(), 3);
    // The width of the first page is the right edge less the left edge of its media box. It must
    // not come from the -wPaper=100,200 of the first call; the tolerance of 0.01 allows for
    // rounded decimals.
    QPDFObjectHandle::Rectangle box =
        QPDFPageDocumentHelper(second.qpdf()).getAllPages().at(0).getMediaBox().getArrayAsRectangle();
    EXPECT_NEAR(box.urx - box.llx, 612, 0.01);
}

// One row of the encryption test. Both numbers are used twice, first to build the switches and
// then as the values expected in the file.
struct EncryptionCase {
    // In bits.
    int keyLength;
    // A sum of permission bits: 12 is 4 + 8, and 28 is 4 + 8 + 16.
    int permissions;
};

class Encryption : public EngineTest, public testing::WithParamInterface<EncryptionCase> {};

TEST_P(Encryption, EncryptsWithRevisionThreeAndTheGivenKeyAndPermissions)
{
    std::string in = document("in.xps");
    // Each element is one argument and no shell splits it, so the space inside the owner password
    // needs no quoting.
    ASSERT_EQ(runEngine(pdfSwitches(output()) +
                        std::vector<std::string>{
                            "-sOwnerPassword=owner secret", "-sUserPassword=reader",
                            "-dEncryptionR=3", "-dKeyLength=" + std::to_string(GetParam().keyLength),
                            "-dPermissions=" + std::to_string(GetParam().permissions),
                            "-wTitle=(Hidden title)", "-wProducer=(P)", in}),
              0)
        << engine::last_messages();

    PdfDocument asOwner(output(), "owner secret");
    PdfEncryption encryption = asOwner.encryption();
    EXPECT_TRUE(encryption.encrypted);
    EXPECT_EQ(encryption.revision, 3);
    EXPECT_EQ(encryption.keyLength, GetParam().keyLength);
    EXPECT_EQ(encryption.permissions, GetParam().permissions);
    EXPECT_TRUE(encryption.ownerPasswordMatched);
    // The document information is encrypted like every other string.
    EXPECT_EQ(asOwner.info()["/Title"], "Hidden title");

    // The file is opened again with the other password, as one PdfDocument object reports just the
    // password it was opened with.
    PdfDocument asReader(output(), "reader");
    EXPECT_TRUE(asReader.encryption().userPasswordMatched);
    EXPECT_EQ(asReader.pageCount(), 1);
    // Proves that a password is needed at all: if the file opened with anything, the checks above
    // would pass without protecting it.
    EXPECT_THROW(PdfDocument(output(), "wrong"), QPDFExc);
}

INSTANTIATE_TEST_SUITE_P(KeysAndPermissions, Encryption,
                         testing::Values(EncryptionCase{40, 0}, EncryptionCase{40, 4},
                                         EncryptionCase{128, 12}, EncryptionCase{128, 28}));

TEST_F(EngineTest, AnOwnerPasswordAloneLeavesTheDocumentOpenToRead)
{
    std::string in = document("in.xps");
    ASSERT_EQ(runEngine(pdfSwitches(output()) +
                        std::vector<std::string>{"-sOwnerPassword=owner", "-sUserPassword=",
                                                 "-dEncryptionR=3", "-dKeyLength=128",
                                                 "-dPermissions=0", "-wProducer=(P)", in}),
              0);
    // Opened without a password argument. The document must report itself as encrypted and still
    // show its page.
    PdfDocument pdf(output());
    EXPECT_TRUE(pdf.encryption().encrypted);
    EXPECT_EQ(pdf.pageCount(), 1);
}

TEST_F(EngineTest, AUserPasswordWithoutOwnerPasswordFails)
{
    std::string in = document("in.xps");
    // The input is sound and the key switches are there, so the missing owner password is what
    // makes the call fail.
    EXPECT_EQ(runEngine(pdfSwitches(output()) +
                        std::vector<std::string>{"-sUserPassword=reader", "-dEncryptionR=3",
                                                 "-wProducer=(P)", in}),
              -1);
    EXPECT_FALSE(fileExists(output()));
}

TEST_F(EngineTest, AMissingInputFailsAndCreatesNothing)
{
    EXPECT_EQ(runEngine(pdfSwitches(output()) +
                        std::vector<std::string>{"-wProducer=(P)", scratch_ / "missing.xps"}),
              -1);
    EXPECT_FALSE(fileExists(output()));
}

TEST_F(EngineTest, AMergeWhoseLaterInputIsMissingLeavesNoPartialFile)
{
    std::string a = document("a.xps");
    // The good input comes first, so the failure concerns a later one. This differs from a damaged
    // input, where the pages of the others are kept: a missing input leaves no output at all.
    EXPECT_EQ(runEngine(pdfSwitches(output()) +
                        std::vector<std::string>{"-wProducer=(P)", a, scratch_ / "missing.xps"}),
              -1);
    EXPECT_FALSE(fileExists(output()));
}

TEST_F(EngineTest, AnOutputInAMissingFolderFails)
{
    std::string in = document("in.xps");
    EXPECT_EQ(runEngine(pdfSwitches(scratch_ / "no/such/folder/out.pdf") +
                        std::vector<std::string>{"-wProducer=(P)", in}),
              -1);
}

// Whatever is no regular file at the output name, a folder as much as a link, is a
// taken name: the document takes the next free one and the folder stays.
TEST_F(EngineTest, AFolderAtTheOutputNameSendsTheDocumentToTheNextFreeName)
{
    std::string in = document("in.xps");
    // Puts a folder at out.pdf itself. The document then goes to out001.pdf, the number standing
    // before the extension.
    makeFolders(output());
    EXPECT_EQ(runEngine(pdfSwitches(output()) + std::vector<std::string>{"-wProducer=(P)", in}), 0);
    EXPECT_TRUE(std::filesystem::is_directory(output()));
    EXPECT_GT(PdfDocument(output("out001.pdf")).pageCount(), 0);
}

// One kind of damage, shared by the merge test and the test of the damaged file alone.
struct DamagedCase {
    const char *name;
    // A plain function pointer, so the bytes are made when the test runs. A lambda in the table
    // converts to it only as long as it captures nothing.
    std::string (*bytes)();
    int pages;  // what the damaged input keeps
};

class DamagedInput : public EngineTest, public testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedInput, FailsTheCallButKeepsThePagesOfTheOtherInputs)
{
    std::string good1 = document("good1.xps", 2), good2 = document("good2.xps");
    std::string damaged = scratch_ / "damaged.xps";
    writeFile(damaged, GetParam().bytes());

    // The damaged file stands between two good ones, so the pages of good2 show that the engine
    // went on after the damage. The result is still -1, which means a caller cannot conclude from
    // -1 that no output was written.
    EXPECT_EQ(runEngine(pdfSwitches(output()) +
                        std::vector<std::string>{"-wProducer=(P)", good1, damaged, good2}),
              -1);
    ASSERT_TRUE(fileExists(output()));
    EXPECT_TRUE(pdfCheckPasses(output()));
    // good1 brings 2 pages and good2 brings 1, hence the 3. Truncated adds its one recovered page
    // and makes 4; the other kinds add none.
    EXPECT_EQ(PdfDocument(output()).pageCount(), 3 + GetParam().pages);
}

TEST_P(DamagedInput, AloneFailsAndLeavesTheExistingFileAsItWas)
{
    std::string damaged = scratch_ / "damaged.xps";
    writeFile(damaged, GetParam().bytes());
    std::string before = "an earlier file that must survive\n";
    writeFile(output(), before);

    // Holds for Truncated as well: its page is kept in a merge, but when it is the sole input the
    // earlier file is not replaced.
    EXPECT_EQ(runEngine(pdfSwitches(output()) + std::vector<std::string>{"-wProducer=(P)", damaged}),
              -1);
    EXPECT_EQ(readFile(output()), before);
}

// The last argument names each instance after its row, so a failure shows NotAZip and not an
// index. GoogleTest requires these names to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Kinds, DamagedInput,
    testing::Values(DamagedCase{"NotAZip", notAZip, 0},
                    DamagedCase{"NoDocumentSequence",
                                [] { return simpleDocument().bytesWithoutDocumentSequence(); }, 0},
                    // Its page is recovered from the entries' local headers.
                    DamagedCase{"Truncated", [] { return truncatedPackage(simpleDocument().bytes()); }, 1}),
    [](const testing::TestParamInfo<DamagedCase> &info) { return std::string(info.param.name); });

TEST_F(EngineTest, AFailedCallLeavesAnExistingOutputByteForByte)
{
    // The start of a font file serves as binary content, so a change that plain text would not
    // reveal, such as one to line ends or zero bytes, shows in the comparison.
    std::string before = readFile(XPS2PDF_TEST_FONT).substr(0, 10000);
    writeFile(output(), before);
    EXPECT_EQ(runEngine(pdfSwitches(output()) +
                        std::vector<std::string>{"-wProducer=(P)", scratch_ / "missing.xps"}),
              -1);
    EXPECT_EQ(readFile(output()), before);
}

TEST_F(EngineTest, ASuccessfulCallReplacesAnExistingOutput)
{
    std::string in = document("in.xps");
    writeFile(output(), "old content");
    ASSERT_EQ(runEngine(pdfSwitches(output()) + std::vector<std::string>{"-wProducer=(P)", in}), 0);
    // The old content is no PDF, so a page can be counted only if the new document has taken its
    // place.
    EXPECT_EQ(PdfDocument(output()).pageCount(), 1);
}

TEST_F(EngineTest, NamesWithPercentSignsAreTakenLiterally)
{
    // "% d" in the folder and "%d" in the file names are both valid printf conversions, so a path
    // used as a format or as a page number pattern would come out changed. Opening the literal
    // name below shows that it did not.
    makeFolders(scratch_ / "100% done");
    std::string in = scratch_ / "100% done/report %d.xps";
    simpleDocument("Page", 2).write(in);
    std::string out = scratch_ / "100% done/report %d.pdf";
    ASSERT_EQ(runEngine(pdfSwitches(out) + std::vector<std::string>{"-wProducer=(P)", in}), 0)
        << engine::last_messages();
    EXPECT_EQ(PdfDocument(out).pageCount(), 2);
}

TEST_F(EngineTest, NoTemporaryFileIsLeftBehind)
{
    std::string in = document("in.xps");
    ASSERT_EQ(runEngine(pdfSwitches(output()) + std::vector<std::string>{"-wProducer=(P)", in}), 0);
    EXPECT_EQ(runEngine(pdfSwitches(output("failed.pdf")) +
                        std::vector<std::string>{"-wProducer=(P)", scratch_ / "missing.xps"}),
              -1);
    // Counted after one successful and one failed call, so both ways out are covered. The iterator
    // does not descend into folders, which suffices because both outputs lie directly in the
    // scratch folder.
    int files = 0;
    for (const auto &entry : std::filesystem::directory_iterator(scratch_.path()))
        files += entry.path().filename().string().rfind(".xps2pdf-", 0) == 0;
    EXPECT_EQ(files, 0);
}

TEST_F(EngineTest, PrintsNothingOnTheStandardStreams)
{
    XpsPackage package;
    // The colour profile inside this PNG is damaged, which gives the image code something to
    // complain about while the conversion still succeeds.
    std::string image = package.addResource(
        "profile.png", encodePngWithDamagedProfile(Bitmap::pattern(32, 32, 3)));
    package.addPage(imageRectangle(image, 32, 32, 50, 50, 200, 200));
    std::string in = scratch_ / "warns.xps";
    package.write(in);

    // Between here and the two reads of the captured text only results are stored. GoogleTest
    // prints failures on standard output, so an EXPECT in between would put its own message into
    // the text under test.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int converted = runEngine(pdfSwitches(output()) + std::vector<std::string>{"-wProducer=(P)", in});
    int unknownSwitch = runEngine({"-Qbogus", in});
    int nothing = runEngine({});
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(converted, 0) << engine::last_messages();
    EXPECT_EQ(unknownSwitch, -1);
    EXPECT_EQ(nothing, -1);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
}

TEST_F(EngineTest, KeepsTheMessagesOfTheLastCall)
{
    // The unknown switch has to be named in the messages. The successful call that follows must
    // then clear them, so last_messages() speaks of one call and does not accumulate.
    EXPECT_EQ(runEngine({"-Qbogus", scratch_ / "missing.xps"}), -1);
    EXPECT_NE(engine::last_messages().find("-Qbogus"), std::string::npos) << engine::last_messages();
    std::string in = document("in.xps");
    ASSERT_EQ(runEngine(pdfSwitches(output()) + std::vector<std::string>{"-wProducer=(P)", in}), 0);
    EXPECT_EQ(engine::last_messages().find("-Qbogus"), std::string::npos);
}

}  // namespace
