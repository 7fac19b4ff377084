// The report of a process: its messages, the progress line and the exit
// status they add up to, written to a memory stream.
#include "reporting/report.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace xps2pdf;

namespace {

// A stream in memory; text() is what was written to it so far.
class MemoryStream {
  public:
    // The stream keeps the addresses of buffer_ and size_ and updates both on a flush or close, so
    // the object must stay where it is; that is also why copying is deleted.
    MemoryStream() : file_(open_memstream(&buffer_, &size_)) {}
    MemoryStream(const MemoryStream &) = delete;
    MemoryStream &operator=(const MemoryStream &) = delete;
    ~MemoryStream()
    {
        // Closing comes first, since it may still write to the buffer. The buffer belongs to the
        // caller of open_memstream and is released with free.
        std::fclose(file_);
        std::free(buffer_);
    }

    std::FILE *file() const { return file_; }
    std::string text()
    {
        // Without the flush buffer_ and size_ could be out of date; the buffer may also move as it
        // grows, so the text is copied afresh on each call.
        std::fflush(file_);
        return std::string(buffer_, size_);
    }

  private:
    char *buffer_ = nullptr;
    std::size_t size_ = 0;
    // Declared last, so that buffer_ and size_ have their initial values before open_memstream is
    // given their addresses.
    std::FILE *file_;
};

TEST(Report, TheStatusIsTheMostSevereOfWhatHappened)
{
    struct Case {
        const char *name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*events)(Report &);
        ExitStatus status;
    };
    // The order of severity is Success, Failure, Usage. The last two cases report the same two
    // kinds of trouble in opposite order and both expect Usage, so a later, milder event must not
    // lower the status.
    const Case cases[] = {
        {"nothing", [](Report &) {}, ExitStatus::Success},
        {"a failed document", [](Report &r) { r.conversionFailed("a.xps", "why"); },
         ExitStatus::Failure},
        {"a missing input", [](Report &r) { r.inputMissing("a.xps"); }, ExitStatus::Failure},
        {"an unwritable log", [](Report &r) { r.logNotWritten("/l", "why"); }, ExitStatus::Failure},
        {"no documents", [](Report &r) { r.noDocuments(false); }, ExitStatus::Usage},
        {"a refused output after a failure",
         [](Report &r) {
             r.inputMissing("a.xps");
             r.outputRefused("Invalid output path, please check it!");
         },
         ExitStatus::Usage},
        {"a failure after a refused output",
         [](Report &r) {
             r.outputRefused("Invalid output path, please check it!");
             r.conversionFailed("a.xps", "why");
         },
         ExitStatus::Usage},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MemoryStream stream;
        // The second argument is the width of the terminal in columns; 0 stands for output that is
        // not a terminal.
        Report report(stream.file(), 0);
        c.events(report);
        EXPECT_EQ(report.status(), c.status);
    }
}

TEST(Report, MessagesAreOneLineEachWithThePrefix)
{
    MemoryStream stream;
    Report report(stream.file(), 0);
    report.inputMissing("missing.xps");
    report.notADocument("notes.txt");
    report.inputUnreadable("locked.xps");
    report.conversionFailed("reports/q3.xps", "libpng error: Read Error");
    report.logNotWritten("/var/log/x.log", "Permission denied");
    // With an empty path the message leaves out the name and its space: "cannot write the log: "
    // and then the reason.
    report.logNotWritten("", "no home folder is known");
    // The second argument gives the name used in the hint, which suggests a command with -i.
    report.noDocuments(true, "a.xps");
    report.outputRefused("Invalid output path, please check it!");
    EXPECT_EQ(stream.text(), "xps2pdf: missing.xps: no such file\n"
                             "xps2pdf: notes.txt: not an XPS or OpenXPS document\n"
                             "xps2pdf: locked.xps: cannot be opened for reading\n"
                             "xps2pdf: reports/q3.xps: libpng error: Read Error\n"
                             "xps2pdf: cannot write the log /var/log/x.log: Permission denied\n"
              "xps2pdf: cannot write the log: no home folder is known\n"
                             "xps2pdf: no XPS or OpenXPS documents found (name documents with -i: "
                             "'xps2pdf -i a.xps')\n"
                             "xps2pdf: Invalid output path, please check it!\n");
}

TEST(Report, HiddenTextsNeverAppear)
{
    MemoryStream stream;
    Report report(stream.file(), 0);
    // The empty entry must be passed over, since an empty text is found at every position. The
    // other two are replaced wherever they occur, in the document's name as well as in the reason.
    report.hide({"", "s3cret", "pelmo"});
    report.conversionFailed("s3cret.xps", "Cannot create /out/s3cret/pelmo/s3cret.pdf");
    EXPECT_EQ(stream.text(), "xps2pdf: ***.xps: Cannot create /out/***/***/***.pdf\n");
}

TEST(Report, QuietWritesNothingButKeepsTheStatus)
{
    MemoryStream stream;
    // The width of 80 matters: with 0 the progress line would be missing anyway and the test would
    // not show that quiet suppresses it.
    Report report(stream.file(), 80);
    report.setQuiet(true);
    report.progress(1, 2, "a.xps");
    report.conversionFailed("a.xps", "why");
    report.endProgress();
    EXPECT_EQ(stream.text(), "");
    EXPECT_EQ(report.status(), ExitStatus::Failure);
}

TEST(Report, ProgressIsShownOnlyOnATerminal)
{
    MemoryStream pipe;
    Report piped(pipe.file(), 0);
    piped.progress(1, 1, "a.xps");
    piped.endProgress();
    EXPECT_EQ(pipe.text(), "");

    MemoryStream terminal;
    Report shown(terminal.file(), 80);
    shown.progress(1, 2, "a.xps");
    shown.progress(2, 2, "b.xps");
    shown.conversionFailed("b.xps", "why");
    shown.endProgress();  // the message already removed the line
    // Each line starts with a carriage return and the sequence that erases to the end of the line,
    // so the new text replaces the old. The message erases the same way before it is written, and
    // endProgress then adds nothing.
    EXPECT_EQ(terminal.text(), "\r\033[K[1/2] a.xps"
                               "\r\033[K[2/2] b.xps"
                               "\r\033[Kxps2pdf: b.xps: why\n");

    MemoryStream ended;
    Report finished(ended.file(), 80);
    finished.progress(1, 1, "a.xps");
    finished.endProgress();
    // Here no message came in between, so endProgress itself erases the line that is still
    // showing.
    EXPECT_EQ(ended.text(), "\r\033[K[1/1] a.xps\r\033[K");
}

// From the third finished document on, the line tells the pace and the time
// left at that pace ("N.N/s, M:SS left"); before, only the count.
TEST(Report, ProgressTellsThePaceOnceAFewDocumentsAreDone)
{
    MemoryStream terminal;
    Report report(terminal.file(), 200);
    report.progress(1, 50, "a.xps");
    report.documentFinished();
    report.documentFinished();
    report.progress(2, 50, "b.xps");
    // The pause puts a measurable time between the first progress call and the third finished
    // document, from which a pace can be worked out.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    report.documentFinished();
    report.progress(3, 50, "c.xps");
    std::string text = terminal.text();
    // The last occurrence is taken; what precedes it must be the two earlier lines without a pace,
    // plus the erase sequence of the third.
    std::size_t third = text.rfind("[3/50] ");
    ASSERT_NE(third, std::string::npos) << text;
    EXPECT_EQ(text.substr(0, third), "\r\033[K[1/50] a.xps\r\033[K[2/50] b.xps\r\033[K");
    // The figures depend on the machine's speed, so just their shape is checked: one decimal for
    // the pace, and seconds from 00 to 59.
    std::regex paced("\\[3/50\\] [0-9]+\\.[0-9]/s, [0-9]+:[0-5][0-9] left c\\.xps");
    EXPECT_TRUE(std::regex_match(text.substr(third), paced)) << text.substr(third);
}

TEST(Report, AProgressLineNeverWraps)
{
    // 20 columns leave 19 for the line: "[1/1] " and 13 more.
    MemoryStream terminal;
    Report report(terminal.file(), 20);
    report.progress(1, 1, "folder/inner/long-name.xps");
    report.progress(1, 1, "short.xps");
    report.progress(1, 1, "caf\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9.xps");
    // A name that is too long keeps its end, after three dots: 3 + 10 = 13. Length is counted in
    // bytes: the third name has 13 characters but 19 bytes, so it is cut to its last 10 bytes,
    // three two-byte letters and ".xps".
    EXPECT_EQ(terminal.text(), "\r\033[K[1/1] ...g-name.xps"
                               "\r\033[K[1/1] short.xps"
                               "\r\033[K[1/1] ...\xc3\xa9\xc3\xa9\xc3\xa9.xps");
}

TEST(Report, ShownPathsAreRelativeBelowTheCurrentFolder)
{
    EXPECT_EQ(shownPath("/home/ann/reports/q3.xps", "/home/ann/"), "reports/q3.xps");
    // The folder is passed with its closing slash, so /home/anna does not count as lying below
    // /home/ann/.
    EXPECT_EQ(shownPath("/home/anna/q3.xps", "/home/ann/"), "/home/anna/q3.xps");
    EXPECT_EQ(shownPath("/data/q3.xps", "/home/ann/"), "/data/q3.xps");
    // The folder itself stays whole, since stripping the prefix would leave an empty text.
    EXPECT_EQ(shownPath("/home/ann/", "/home/ann/"), "/home/ann/");
    EXPECT_EQ(shownPath("/q3.xps", ""), "/q3.xps");
}

}  // namespace
