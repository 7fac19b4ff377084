// The engine arguments of a job, the log lines it writes, and which sources
// it deletes.
#include "running/conversion_jobs.h"

#include "build_settings.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

using namespace xps2pdf;
using namespace testing_support;

namespace {

using Arguments = std::vector<std::string>;

// The engine arguments that come first under default settings, for the output /out/a.pdf. Tests
// below rely on the positions: the output file is at index 3, the resolution at index 4, and the
// arguments that vary start at index 6.
const Arguments kFixedStart = {"xps", "-dNOPAUSE", "-sDEVICE=pdfwrite", "-sOutputFile=/out/a.pdf",
                               "-r150x150", "-wKeepExisting"};

// Whole lists are compared, so a test fails on a wrong order or an extra argument as well as on a
// missing one.
Arguments withFixedStart(const Arguments &rest)
{
    Arguments all = kFixedStart;
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
}

// The text is wrapped in parentheses because document information is passed in PDF literal-string
// syntax.
const std::string kProducer = std::string("-wProducer=(") + kDefaultProducer + ")";

// One row of the table. The name becomes part of the test's name, so it must be unique and hold no
// spaces or punctuation.
struct ArgumentCase {
    const char *name;
    void (*configure)(ConversionSettings &);
    Arguments expected;  // after the fixed start
};

class EngineArguments : public testing::TestWithParam<ArgumentCase> {};

TEST_P(EngineArguments, FollowTheSettings)
{
    ConversionSettings settings;
    // The settings start from their defaults, so a case lists just what it changes.
    GetParam().configure(settings);
    EXPECT_EQ(engineArguments(settings, "/out/a.pdf", {"/in/a.xps"}),
              withFixedStart(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EngineArguments,
    testing::Values(
        // Without encryption the producer comes right after the resolution.
        ArgumentCase{"Defaults", [](ConversionSettings &) {}, {kProducer, "/in/a.xps"}},
        ArgumentCase{"UserPasswordAlone",
                     [](ConversionSettings &s) {
                         // With no owner password given, the default one takes its place; the user
                         // password alone does not leave the owner password empty.
                         s.encrypt = true;
                         s.userPassword = "reader";
                     },
                     {std::string("-sOwnerPassword=") + kDefaultOwnerPassword,
                      "-sUserPassword=reader", "-dEncryptionR=3", "-dKeyLength=128",
                      "-dPermissions=-3904", kProducer, "/in/a.xps"}},
        ArgumentCase{"OwnerPasswordAlone",
                     [](ConversionSettings &s) {
                         // The reverse does not hold: a missing user password is passed on as an
                         // empty value, not replaced by a default.
                         s.encrypt = true;
                         s.ownerPassword = "boss";
                     },
                     {"-sOwnerPassword=boss", "-sUserPassword=", "-dEncryptionR=3",
                      "-dKeyLength=128", "-dPermissions=-3904", kProducer, "/in/a.xps"}},
        ArgumentCase{"ShortKeyAndPermissions",
                     [](ConversionSettings &s) {
                         // The key length changes to 40 while the revision stays 3. Permission
                         // code 5 is 1 + 4, print and modify, which gives -820.
                         s.encrypt = true;
                         s.keyLength = 40;
                         s.permissionCode = 5;
                     },
                     {std::string("-sOwnerPassword=") + kDefaultOwnerPassword, "-sUserPassword=",
                      "-dEncryptionR=3", "-dKeyLength=40", "-dPermissions=-820", kProducer,
                      "/in/a.xps"}},
        ArgumentCase{"Aes256GoesToTheEngineAloneNotToThePdfWriter",
                     [](ConversionSettings &s) {
                         // A length of 256 switches to the -wAES arguments; the -s passwords, the
                         // revision, the key length and -dPermissions all disappear. The
                         // permission number itself is worked out as for the shorter keys.
                         s.encrypt = true;
                         s.keyLength = 256;
                         s.userPassword = "reader";
                         s.permissionCode = 5;
                     },
                     {std::string("-wAESOwnerPassword=") + kDefaultOwnerPassword,
                      "-wAESUserPassword=reader", "-wAESPermissions=-820", kProducer,
                      "/in/a.xps"}},
        ArgumentCase{"DocumentInformationInItsOrder",
                     [](ConversionSettings &s) {
                         // The expected order differs from the order of assignment: the creator
                         // comes second, before the author, and the rotation follows the producer.
                         s.title = "T";
                         s.author = "A";
                         s.subject = "S";
                         s.keywords = "K";
                         s.creator = "C";
                         s.producer = "P";
                         s.rotation = 90;
                     },
                     {"-wTitle=(T)", "-wCreator=(C)", "-wAuthor=(A)", "-wSubject=(S)",
                      "-wKeywords=(K)", "-wProducer=(P)", "-wRotate=90", "/in/a.xps"}},
        ArgumentCase{"PagesDocumentAndPaper",
                     [](ConversionSettings &s) {
                         // The paper size is written with six decimals, so 612 becomes 612.000000.
                         // These arguments come after the producer and before the input.
                         s.pageList = "1-3,N";
                         s.document = 2;
                         s.paperWidth = 612;
                         s.paperHeight = 792;
                         s.fit = "expand";
                     },
                     {kProducer, "-wPages=1-3,N", "-wDocument=2", "-wPaper=612.000000,792.000000",
                      "-wFit=expand", "/in/a.xps"}},
        ArgumentCase{"TextsAreEscaped",
                     [](ConversionSettings &s) { s.title = "a) /Author (b\\"; },
                     {"-wTitle=(a\\) /Author \\(b\\\\)", kProducer, "/in/a.xps"}}),
    [](const testing::TestParamInfo<ArgumentCase> &info) { return std::string(info.param.name); });

TEST(EngineArguments, ResolutionIsHorizontalThenVertical)
{
    ConversionSettings settings;
    settings.resolutionX = 300;
    settings.resolutionY = 72;
    // Different values for the two directions show a swap, which the default 150x150 would hide.
    EXPECT_EQ(engineArguments(settings, "/out/a.pdf", {"/in/a.xps"})[4], "-r300x72");
}

// The reserved bits 7, 8 and 13 to 32 are always set; print is bits 3 and
// 12, copy bits 5 and 10, modify bits 4 and 11.
TEST(EngineArguments, PermissionCodesBecomePdfPermissionBits)
{
    // The code adds 1 for print, 2 for copy and 4 for modify. With none, bits 13 to 32 give -4096
    // and bits 7 and 8 add 64 + 128, which makes -3904. Print adds 4 + 2048 = 2052, copy 16 + 512
    // = 528 and modify 8 + 1024 = 1032. Code 5 is therefore -3904 + 2052 + 1032 = -820.
    const int expected[8] = {-3904, -1852, -3376, -1324, -2872, -820, -2344, -292};
    for (int code = 0; code < 8; ++code) {
        ConversionSettings settings;
        settings.encrypt = true;
        settings.permissionCode = code;
        Arguments arguments = engineArguments(settings, "/out/a.pdf", {"/in/a.xps"});
        // Index 10 follows from the order: six fixed arguments, then the owner password, user
        // password, revision and key length at 6 to 9. A new argument before the permissions
        // shifts it.
        EXPECT_EQ(arguments[10], "-dPermissions=" + std::to_string(expected[code])) << code;
    }
}

TEST(EngineArguments, AMergePutsEveryInputLastInQueueOrder)
{
    ConversionSettings settings;
    settings.rotation = 180;
    Arguments arguments = engineArguments(settings, "/out/a.pdf", {"/in/1.xps", "/in/2.xps", "/in/3.xps"});
    // The rotation is set to show that the inputs come after the optional arguments too; the
    // engine gets them in the order of the list.
    EXPECT_EQ(arguments, withFixedStart({kProducer, "-wRotate=180", "/in/1.xps", "/in/2.xps",
                                         "/in/3.xps"}));
}

// A file at the planned name is replaced only when the user asks for it
// (-w); otherwise the engine keeps a file that took the name meanwhile.
TEST(EngineArguments, OverwritingLetsTheEngineReplaceAFileAtTheName)
{
    ConversionSettings settings;
    settings.overwrite = true;
    Arguments arguments = engineArguments(settings, "/out/a.pdf", {"/in/a.xps"});
    EXPECT_EQ(std::count(arguments.begin(), arguments.end(), "-wKeepExisting"), 0);
}

// An engine that records its calls and answers with a fixed code; when it
// succeeds, it writes its output file.
struct FakeEngine {
    // 0 means success and the tests use -1 for failure. The value is read when the engine is
    // called, so a test can change it between two jobs.
    int answer = 0;
    std::vector<Arguments> calls;

    EngineCall call()
    {
        // The lambda holds a pointer to this object, so the FakeEngine must outlive the call
        // object made from it.
        return [this](Arguments &arguments) {
            // A copy is kept, so the record stays as it was at the moment of the call, whatever
            // happens to the job's list afterwards.
            calls.push_back(arguments);
            const std::string output = "-sOutputFile=";
            for (const std::string &argument : arguments) {
                // The output path is found by its prefix, not by its position. On failure no file
                // is written, as if the engine had produced nothing.
                if (answer == 0 && argument.compare(0, output.size(), output) == 0)
                    writeFile(argument.substr(output.size()), "%PDF");
            }
            return answer;
        };
    }
};

class Jobs : public testing::Test {
protected:
    std::string source(const std::string &name, mode_t mode = 0644)
    {
        std::string path = scratch_ / name;
        writeFile(path, "document");
        // The mode is set after writing, since a file made read-only first could not be filled.
        // Unlike the mode given at creation, chmod is not narrowed by the process's umask.
        chmod(path.c_str(), mode);
        return path;
    }

    // An output path in the scratch folder.
    std::string out(const std::string &name) { return scratch_ / name; }

    // The test framework builds a new fixture for each test, so folder, settings, log and recorded
    // calls start afresh and nothing carries over.
    ScratchDir scratch_;
    ConversionSettings settings_;
    RunLog log_;
    FakeEngine engine_;
};

TEST_F(Jobs, ASingleJobLogsInputOutputAndOutcome)
{
    std::string in = source("a.xps");
    EXPECT_TRUE(singleJob(in, out("a.pdf"), settings_, log_, engine_.call()));
    engine_.answer = -1;
    EXPECT_FALSE(singleJob(in, out("a001.pdf"), settings_, log_, engine_.call()));
    // Both jobs write to one log, and the second block simply follows the first. A failed job
    // still names the output it was meant to write.
    EXPECT_EQ(log_.text(), "Input=" + in + "\r\nOutput=" + out("a.pdf") + "\r\nStatus=Succeed\r\n" +
                               "Input=" + in + "\r\nOutput=" + out("a001.pdf") +
                               "\r\nStatus=Failed\r\n");
    // Must hold before the list is indexed below; it also shows that each job called the engine
    // once.
    ASSERT_EQ(engine_.calls.size(), 2u);
    EXPECT_EQ(engine_.calls[0].back(), in);
    EXPECT_EQ(engine_.calls[0][3], "-sOutputFile=" + out("a.pdf"));
}

TEST_F(Jobs, AMergeJobLogsEveryInputThenOutputAndOutcome)
{
    // The second entry carries a folder as well, which must change neither the log nor the engine
    // arguments: both use just the path.
    InputQueue queue = {{source("1.xps"), std::nullopt}, {source("2.xps"), scratch_.path() + "/"}};
    EXPECT_TRUE(mergeJob(out("all.pdf"), queue, settings_, log_, engine_.call()));
    engine_.answer = -1;
    EXPECT_FALSE(mergeJob(out("all001.pdf"), queue, settings_, log_, engine_.call()));
    std::string inputs = "Input=" + queue[0].path + "\r\nInput=" + queue[1].path + "\r\n";
    // The status lines say "Merge Succeed" and "Merge Failed", unlike those of a single job.
    EXPECT_EQ(log_.text(), inputs + "Output=" + out("all.pdf") + "\r\nStatus=Merge Succeed\r\n" +
                               inputs + "Output=" + out("all001.pdf") +
                               "\r\nStatus=Merge Failed\r\n");
    ASSERT_EQ(engine_.calls.size(), 2u);
    // The last two arguments are compared as a list, which checks the order of the inputs and that
    // nothing follows them.
    EXPECT_EQ(Arguments(engine_.calls[0].end() - 2, engine_.calls[0].end()),
              (Arguments{queue[0].path, queue[1].path}));
}

TEST_F(Jobs, SourcesAreDeletedOnlyAfterSuccessAndOnlyWhenWritable)
{
    settings_.deleteSources = true;
    std::string converted = source("converted.xps");
    std::string failed = source("failed.xps");
    std::string readOnly = source("read-only.xps", 0444);

    EXPECT_TRUE(singleJob(converted, out("c.pdf"), settings_, log_, engine_.call()));
    // The job succeeds although its source is read-only and stays; not being able to delete the
    // source does not turn the result into a failure.
    EXPECT_TRUE(singleJob(readOnly, out("r.pdf"), settings_, log_, engine_.call()));
    engine_.answer = -1;
    EXPECT_FALSE(singleJob(failed, out("f.pdf"), settings_, log_, engine_.call()));

    EXPECT_FALSE(fileExists(converted));
    EXPECT_TRUE(fileExists(readOnly));  // also when running as root
    EXPECT_TRUE(fileExists(failed));
}

TEST_F(Jobs, WithoutTheSwitchNoSourceIsDeleted)
{
    std::string in = source("a.xps");
    EXPECT_TRUE(singleJob(in, out("a.pdf"), settings_, log_, engine_.call()));
    EXPECT_TRUE(fileExists(in));
}

TEST_F(Jobs, AMergeDeletesEverySourceAfterSuccessAndNoneAfterFailure)
{
    settings_.deleteSources = true;
    InputQueue kept = {{source("k1.xps"), std::nullopt}, {source("k2.xps"), std::nullopt}};
    // The failure comes first, with deletion switched on, so the sources can have survived only
    // because of the engine's answer.
    engine_.answer = -1;
    EXPECT_FALSE(mergeJob(out("all.pdf"), kept, settings_, log_, engine_.call()));
    for (const InputEntry &entry : kept)
        EXPECT_TRUE(fileExists(entry.path));

    InputQueue gone = {{source("g1.xps"), std::nullopt}, {source("g2.xps"), std::nullopt}};
    // The answer has to be set back to 0, or the second merge would fail like the first and keep
    // its sources.
    engine_.answer = 0;
    EXPECT_TRUE(mergeJob(out("all.pdf"), gone, settings_, log_, engine_.call()));
    for (const InputEntry &entry : gone)
        EXPECT_FALSE(fileExists(entry.path));
}

}  // namespace
