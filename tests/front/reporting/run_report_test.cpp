// The report's lines: one JSON object each, texts escaped so that any file
// name (quotes, control characters, bytes that are not UTF-8) gives valid
// JSON.
#include "reporting/run_report.h"

#include "planning/input_lists.h"

#include <gtest/gtest.h>

using namespace xps2pdf;

namespace {

TEST(RunReport, TextsAreJsonStringsWhateverTheirBytes)
{
    struct Case {
        std::string text;
        std::string json;
    };
    const Case cases[] = {
        {"plain.xps", "\"plain.xps\""},
        {"say \"hi\"\\now", "\"say \\\"hi\\\"\\\\now\""},
        {"line\nbreak\ttab", "\"line\\u000abreak\\u0009tab\""},
        {"Zoë 報告.xps", "\"Zoë 報告.xps\""},
        {std::string("bad\xff\xc3", 5), "\"bad\\u00ff\\u00c3\""},
        // An overlong '/' and a surrogate are not UTF-8 either.
        {std::string("\xc0\xaf\xed\xa0\x80", 5), "\"\\u00c0\\u00af\\u00ed\\u00a0\\u0080\""},
        {"", "\"\""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(jsonString(c.text), c.json);
}

TEST(RunReport, ALineHoldsEveryFieldInOrder)
{
    ReportLine converted;
    converted.inputs = {"/in/a.xps"};
    converted.output = "/out/a.pdf";
    converted.status = "converted";
    converted.pages = 3;
    converted.bytes = 12345;
    converted.milliseconds = 67;
    converted.workerExit = 0;
    EXPECT_EQ(reportLine(converted),
              "{\"input\":\"/in/a.xps\",\"output\":\"/out/a.pdf\",\"status\":\"converted\",\"pages\":3,"
              "\"bytes\":12345,\"ms\":67,\"worker_exit\":0,\"reason\":null}\n");

    ReportLine merged;
    merged.inputs = {"/in/a.xps", "/in/b.oxps"};
    merged.output = "/out/all.pdf";
    merged.status = "failed";
    merged.workerExit = 139;
    merged.reason = "crashed (signal 11)";
    EXPECT_EQ(reportLine(merged),
              "{\"input\":[\"/in/a.xps\",\"/in/b.oxps\"],\"output\":\"/out/all.pdf\",\"status\":\"failed\","
              "\"pages\":0,\"bytes\":0,\"ms\":0,\"worker_exit\":139,\"reason\":\"crashed (signal 11)\"}\n");
}

// Names are the very files: a byte that is not UTF-8 is escaped as the log
// escapes a control character, and a name that spells such an escape keeps
// its backslash apart; C1 controls and direction overrides are escaped.
TEST(RunReport, NamesAreWrittenByTheLogsRuleWithBytesThatAreNotUtf8Escaped)
{
    ReportLine line;
    line.inputs = {"/in/r\xE9sum\xE9.xps", "/in/r\\xE9sum\\xE9.xps"};
    line.output = "/out/a\xC2\x9B" "b\xE2\x80\xAE.pdf";
    line.status = "failed";
    line.reason = "/in/r\xE9sum\xE9.xps: damaged";
    EXPECT_EQ(reportLine(line),
              "{\"input\":[\"/in/r\\\\xE9sum\\\\xE9.xps\",\"/in/r\\\\\\\\xE9sum\\\\\\\\xE9.xps\"],"
              "\"output\":\"/out/a\\\\xC2\\\\x9Bb\\\\xE2\\\\x80\\\\xAE.pdf\",\"status\":\"failed\","
              "\"pages\":0,\"bytes\":0,\"ms\":0,\"worker_exit\":null,"
              "\"reason\":\"/in/r\\\\xE9sum\\\\xE9.xps: damaged\"}\n");
}

TEST(InputLists, PathsAreLinesOrNulEnded)
{
    EXPECT_EQ(splitInputList("a.xps\nb c.xps\r\n\n/d/e.oxps", false),
              (std::vector<std::string>{"a.xps", "b c.xps", "/d/e.oxps"}));
    EXPECT_EQ(splitInputList(std::string("a\nb.xps\0c d.xps\0\0", 17), true),
              (std::vector<std::string>{"a\nb.xps", "c d.xps"}));
    EXPECT_EQ(splitInputList("", false), std::vector<std::string>());
}

}  // namespace
