// When a document that arrives is taken: unchanged for the settle time and
// whole, each version once; and which names are not taken at all.
#include "watch/arriving_documents.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

using xps2pdf::ArrivingDocuments;
using xps2pdf::unfinishedName;
using Clock = ArrivingDocuments::Clock;
using namespace std::chrono_literals;

// Files as the tests make them: a version, and whether each is whole.
struct Files {
    std::map<std::string, platform::FileVersion> versions;
    std::set<std::string> whole;

    ArrivingDocuments::LookAt lookAt()
    {
        return [this](const std::string &path, platform::FileVersion &version) {
            auto found = versions.find(path);
            if (found == versions.end())
                return false;
            version = found->second;
            return true;
        };
    }
    ArrivingDocuments::Whole isWhole()
    {
        return [this](const std::string &path) { return whole.count(path) > 0; };
    }
    // path written anew: a new version, whole unless told otherwise.
    void write(const std::string &path, std::uint64_t size, std::int64_t modified, bool isWhole = true)
    {
        versions[path] = {size, modified};
        if (isWhole)
            whole.insert(path);
        else
            whole.erase(path);
    }
};

class ArrivingDocumentsTest : public testing::Test {
  protected:
    std::vector<std::string> takeAt(Clock::duration since)
    {
        return documents.takeSettled(start + since, files.lookAt(), files.isWhole());
    }
    void seeAt(const std::string &path, Clock::duration since)
    {
        documents.seen(path, files.versions[path], start + since);
    }

    Files files;
    ArrivingDocuments documents{2s, 60s};
    Clock::time_point start = Clock::now();
};

using Taken = std::vector<std::string>;

TEST_F(ArrivingDocumentsTest, ADocumentIsTakenOnceItHasSettled)
{
    files.write("/in/a.xps", 100, 1);
    seeAt("/in/a.xps", 0s);
    EXPECT_EQ(takeAt(1s), Taken{});
    EXPECT_EQ(documents.nextLook(), start + 2s);
    EXPECT_EQ(takeAt(2s), Taken{"/in/a.xps"});
    // Handed over: not again, however often it is seen or looked for.
    seeAt("/in/a.xps", 3s);
    EXPECT_EQ(takeAt(10s), Taken{});
    EXPECT_FALSE(documents.nextLook().has_value());
}

TEST_F(ArrivingDocumentsTest, AChangeStartsTheSettleTimeAgain)
{
    files.write("/in/a.xps", 100, 1);
    seeAt("/in/a.xps", 0s);
    // Grown without an event (a writer that keeps the file open): seen when
    // it is looked at.
    files.write("/in/a.xps", 200, 2);
    EXPECT_EQ(takeAt(2s), Taken{});
    EXPECT_EQ(takeAt(3s), Taken{});
    EXPECT_EQ(takeAt(4s), Taken{"/in/a.xps"});
    // A new version after the handover is a document to convert again.
    files.write("/in/a.xps", 300, 3);
    seeAt("/in/a.xps", 5s);
    EXPECT_EQ(takeAt(6s), Taken{});
    EXPECT_EQ(takeAt(7s), Taken{"/in/a.xps"});
}

TEST_F(ArrivingDocumentsTest, AnIncompletePackageWaitsUntilWholeOrUntilTheLimit)
{
    files.write("/in/cut.xps", 100, 1, false);
    files.write("/in/later.xps", 100, 1, false);
    seeAt("/in/cut.xps", 0s);
    seeAt("/in/later.xps", 0s);
    EXPECT_EQ(takeAt(2s), Taken{});
    files.whole.insert("/in/later.xps");  // its end record written at last, same size and time
    EXPECT_EQ(takeAt(4s), Taken{"/in/later.xps"});
    EXPECT_EQ(takeAt(58s), Taken{});
    EXPECT_EQ(takeAt(61s), Taken{"/in/cut.xps"});
}

TEST_F(ArrivingDocumentsTest, GoneAndForgottenDocumentsAreNewWhenTheyComeBack)
{
    files.write("/in/a.xps", 100, 1);
    files.write("/in/b.xps", 100, 1);
    seeAt("/in/a.xps", 0s);
    seeAt("/in/b.xps", 0s);
    files.versions.erase("/in/b.xps");  // removed before it settled
    EXPECT_EQ(takeAt(2s), Taken{"/in/a.xps"});
    EXPECT_EQ(documents.known(), std::vector<std::string>{"/in/a.xps"});
    // Deleted (-s) and the same version written again: converted again.
    documents.forget("/in/a.xps");
    seeAt("/in/a.xps", 3s);
    EXPECT_EQ(takeAt(5s), Taken{"/in/a.xps"});
}

TEST_F(ArrivingDocumentsTest, DocumentsFoundAsTheWatchBeginsAreTakenInNameOrder)
{
    for (const char *path : {"/in/c.xps", "/in/a.xps", "/in/b/z.xps"}) {
        files.write(path, 10, 1);
        documents.seen(path, files.versions[path], start - 2s);
    }
    EXPECT_EQ(takeAt(0s), (Taken{"/in/a.xps", "/in/b/z.xps", "/in/c.xps"}));
}

TEST(UnfinishedName, NamesOfCopiesInProgressAndHiddenFiles)
{
    const struct {
        const char *name;
        bool unfinished;
    } cases[] = {
        {"report.xps", false},        {"report.part.xps", false},  {".report.xps", true},
        {".report.xps.Ab12Cd", true}, {"~$report.xps", true},      {"report.xps.part", true},
        {"report.xps.PART", true},    {"report.xps.tmp", true},    {"report.oxps.crdownload", true},
        {"report.xps.partial", true}, {"report.xps.download", true}, {"~report.xps", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(unfinishedName(c.name), c.unfinished) << c.name;
}

}  // namespace
