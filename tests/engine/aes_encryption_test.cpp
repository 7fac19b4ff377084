// AES-256 encryption of the finished document: the engine switches that ask
// for it, the second temporary file that receives the encrypted document, and
// what is left behind when the encryption fails.
#include "engine_test_support.h"

#include "aes_encryption.h"
#include "output_staging.h"
#include "pdf_inspect.h"
#include "scratch_dir.h"
#include "xps_fixture.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testing_support;
using namespace engine_test;

namespace {

// The names in folder that the engine gives its temporary files.
std::vector<std::string> temporaryFilesIn(const std::string &folder)
{
    std::vector<std::string> found;
    DIR *dir = opendir(folder.c_str());
    // A folder that cannot be opened gives an empty list, the same answer as a folder that holds
    // no such file.
    if (dir == nullptr)
        return found;
    while (dirent *entry = readdir(dir)) {
        std::string name = entry->d_name;
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test.
        if (name.rfind(".xps2pdf-", 0) == 0)
            found.push_back(name);
    }
    closedir(dir);
    return found;
}

// Reads from offset 0 with pread, which leaves the descriptor's own position alone, so the whole
// file is returned wherever the last read or write stopped. The loop ends at end of file (0) and
// on an error (-1) alike.
std::string readAll(int fd)
{
    std::string text;
    char buffer[4096];
    ssize_t length;
    off_t offset = 0;
    while ((length = pread(fd, buffer, sizeof buffer, offset)) > 0) {
        text.append(buffer, static_cast<std::size_t>(length));
        offset += length;
    }
    return text;
}

// Drives the staging by hand: stage() plays the engine's part up to a written temporary file, then
// each test calls rewrite() and checks what is on disk. The scratch folder is declared first
// because the output path is built from it, and it is destroyed last, after the staging object.
class StagedRewrite : public testing::Test {
protected:
    // Stages out.pdf and writes content into the temporary file, as the
    // engine would.
    void stage(const std::string &content)
    {
        args_ = {"xps", "-sOutputFile=" + out_};
        ASSERT_TRUE(staging_.prepare(args_, true, messages_)) << messages_;
        // prepare() changes the switch in place to name the temporary file, so the path is what
        // follows the "-sOutputFile=" prefix in the same argument.
        std::string temporary = args_[1].substr(std::string("-sOutputFile=").size());
        ASSERT_NE(temporary, out_);
        writeFile(temporary, content);
    }

    ScratchDir scratch_;
    std::string out_ = scratch_ / "out.pdf";
    std::vector<std::string> args_;
    std::string messages_;
    engine::OutputStaging staging_;
};

TEST_F(StagedRewrite, WritesASecondPrivateFileBesideTheOutputThatIsCommitted)
{
    stage("plain");
    // The expectations inside the callback count only if it runs, so the flag is checked after
    // rewrite() returns.
    bool called = false;
    ASSERT_TRUE(staging_.rewrite(
        [&](int from, int to, std::string &) {
            called = true;
            struct stat fromInfo, toInfo, folderInfo;
            EXPECT_EQ(fstat(from, &fromInfo), 0);
            EXPECT_EQ(fstat(to, &toInfo), 0);
            EXPECT_EQ(stat(scratch_.path().c_str(), &folderInfo), 0);
            for (const struct stat &info : {fromInfo, toInfo}) {
                EXPECT_TRUE(S_ISREG(info.st_mode));
                // The mask 07777 drops the file type but keeps the set-ID and sticky bits with the
                // permissions, so any bit beyond 0600 fails.
                EXPECT_EQ(info.st_mode & 07777, 0600u) << "readable by its owner alone";
                // A rename cannot cross file systems, so a temporary file can take the output's
                // name that way only from the device of the output's folder.
                EXPECT_EQ(info.st_dev, folderInfo.st_dev);
            }
            EXPECT_EQ(temporaryFilesIn(scratch_.path()).size(), 2u);
            EXPECT_EQ(toInfo.st_size, 0);
            EXPECT_EQ(readAll(from), "plain");
            // The result tells rewrite() whether the new content is complete; a short write of the
            // six bytes counts as failure.
            return write(to, "sealed", 6) == 6;
        },
        messages_));
    EXPECT_TRUE(called);
    // The staging still holds a file after the rewrite, now the second one, and that is what
    // commit() publishes below.
    EXPECT_TRUE(staging_.staged());
    EXPECT_EQ(temporaryFilesIn(scratch_.path()).size(), 1u) << "the first file is gone";
    EXPECT_FALSE(access(out_.c_str(), F_OK) == 0) << "nothing has the output's name yet";

    ASSERT_TRUE(staging_.commit(engine::OutputStaging::Existing::Replace, messages_)) << messages_;
    EXPECT_EQ(readFile(out_), "sealed");
    EXPECT_TRUE(temporaryFilesIn(scratch_.path()).empty());
}

TEST_F(StagedRewrite, AFailedRewriteRemovesBothFilesAndKeepsTheOldOutput)
{
    writeFile(out_, "old");
    stage("plain");
    EXPECT_FALSE(staging_.rewrite(
        [](int, int to, std::string &messages) {
            // Some bytes are written before the failure is reported, so the second file already
            // has content when it has to be removed.
            EXPECT_EQ(write(to, "half", 4), 4);
            messages += "it broke\n";
            return false;
        },
        messages_));
    // Compared as a whole: the callback's message arrives unchanged and the staging adds none of
    // its own.
    EXPECT_EQ(messages_, "it broke\n");
    EXPECT_FALSE(staging_.staged());
    EXPECT_TRUE(temporaryFilesIn(scratch_.path()).empty());
    EXPECT_EQ(readFile(out_), "old");
}

// Calls rewrite_pdf directly on two open descriptors, without staging. The path /x/a.pdf serves
// only as the name expected in the message, and no file is opened there by the test.
TEST(Aes256, ADocumentThatIsNotAPdfFailsWithAMessage)
{
    ScratchDir scratch;
    writeFile(scratch / "in", "not a PDF at all");
    int from = open((scratch / "in").c_str(), O_RDONLY | O_CLOEXEC);
    int to = open((scratch / "out").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(from, 0);
    ASSERT_GE(to, 0);
    std::string messages;
    engine::PdfRewrite request;
    request.aes = engine::Aes256Request{"owner", "user", -3904};
    EXPECT_FALSE(engine::rewrite_pdf(from, to, request, "/x/a.pdf", messages));
    // Only the beginning is compared, which leaves the reason after the colon free to change.
    EXPECT_EQ(messages.rfind("Cannot encrypt the output file /x/a.pdf: ", 0), 0u) << messages;
    close(from);
    close(to);
}

class AesEngine : public testing::Test {
protected:
    std::vector<std::string> aesSwitches(const std::string &user)
    {
        // Title and producer travel with the encryption switches so that a test can see the
        // document information survive the encryption.
        return {"-wAESOwnerPassword=owner", "-wAESUserPassword=" + user,
                "-wAESPermissions=-1852", "-wTitle=(Kept)", "-wProducer=(P)"};
    }

    ScratchDir scratch_;
    std::string out_ = scratch_ / "out.pdf";
};

TEST_F(AesEngine, TheSwitchesEncryptTheDocumentAndReachNothingElse)
{
    simpleDocument("Page", 2).write(scratch_ / "in.xps");
    ASSERT_EQ(runEngine(pdfSwitches(out_) + aesSwitches("reader") +
                        std::vector<std::string>{scratch_ / "in.xps"}),
              0)
        << engine::last_messages();
    EXPECT_EQ(engine::last_messages(), "");
    EXPECT_TRUE(temporaryFilesIn(scratch_.path()).empty());

    PdfDocument pdf(out_, "reader");
    // The permissions expected below work out to -1340: bit 10 is worth 512 and is clear in -1852,
    // so setting it adds 512.
    PdfEncryption encryption = pdf.encryption();
    EXPECT_EQ(encryption.revision, 6);
    EXPECT_TRUE(encryption.aes256);
    // Printing, as asked, and extracting for accessibility (bit 10), which
    // revision 6 always allows.
    EXPECT_EQ(encryption.permissions, -1852 | 512);
    EXPECT_EQ(pdf.pageCount(), 2);
    // The whole map is compared, so an encryption switch that ended up in the document information
    // would fail as an extra entry. The dates vary from run to run and are taken from the document
    // itself; a missing one still fails, because the expected map would hold a key that the actual
    // one lacks.
    EXPECT_EQ(pdf.info(), (std::map<std::string, std::string>{
                              {"/Title", "Kept"},
                              {"/Producer", "P"},
                              {"/CreationDate", pdf.info()["/CreationDate"]},
                              {"/ModDate", pdf.info()["/ModDate"]}}));
    // Opened a second time with the other password, since the checks above went through the user
    // password.
    EXPECT_TRUE(PdfDocument(out_, "owner").encryption().ownerPasswordMatched);
}

TEST_F(AesEngine, AFailedDocumentLeavesNoFileAtAll)
{
    writeFile(scratch_ / "in.xps", notAZip());
    EXPECT_NE(runEngine(pdfSwitches(out_) + aesSwitches("reader") +
                        std::vector<std::string>{scratch_ / "in.xps"}),
              0);
    EXPECT_TRUE(temporaryFilesIn(scratch_.path()).empty());
    EXPECT_NE(access(out_.c_str(), F_OK), 0);
}

TEST_F(AesEngine, AnOutputThatIsNotAFileIsRefused)
{
    // The input is a good document, so the refusal comes from the output name "-" alone.
    simpleDocument().write(scratch_ / "in.xps");
    EXPECT_NE(runEngine(pdfSwitches("-") + aesSwitches("") +
                        std::vector<std::string>{scratch_ / "in.xps"}),
              0);
    EXPECT_EQ(engine::last_messages(), "AES-256 encryption needs an output file\n");
}

}  // namespace
