// The reader of the "-w" switches and the store it fills.
#include "entry/entry.h"

#include <climits>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::string text(DocumentInfoField field)
{
    return docinfo_text(field, nullptr);
}

struct SwitchCase {
    std::vector<std::string> switches;  // what follows "-w", in order
    DocumentInfoField field;
    std::string expected;
};

class SwitchReading : public testing::TestWithParam<SwitchCase> {};

TEST_P(SwitchReading, StoresTheValueOfTheKeyItBeginsWith)
{
    docinfo_reset();
    for (const std::string &text : GetParam().switches)
        EXPECT_EQ(docinfo_take_switch(text.c_str()), 0) << text;
    EXPECT_EQ(text(GetParam().field), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, SwitchReading,
    testing::Values(
        SwitchCase{{"Title=(Report)"}, DOCINFO_TITLE, "(Report)"},
        SwitchCase{{"Author=(Ann)"}, DOCINFO_AUTHOR, "(Ann)"},
        SwitchCase{{"Subject=(S)"}, DOCINFO_SUBJECT, "(S)"},
        SwitchCase{{"Keywords=(a, b)"}, DOCINFO_KEYWORDS, "(a, b)"},
        SwitchCase{{"Creator=(C)"}, DOCINFO_CREATOR, "(C)"},
        SwitchCase{{"Producer=(P)"}, DOCINFO_PRODUCER, "(P)"},
        // The key is matched as a prefix of the switch text.
        SwitchCase{{"TitleX=(A)"}, DOCINFO_TITLE, "(A)"},
        // A later switch of the same key replaces the earlier value.
        SwitchCase{{"Title=(First)", "Title=(Second)"}, DOCINFO_TITLE, "(Second)"},
        // The value is everything after the first "=".
        SwitchCase{{"Title=(a=b)"}, DOCINFO_TITLE, "(a=b)"},
        // Keys compare case-sensitively; an unknown key changes nothing.
        SwitchCase{{"title=(lower)"}, DOCINFO_TITLE, ""},
        SwitchCase{{"Colour=(x)"}, DOCINFO_TITLE, ""},
        // Texts are not cut at any length.
        SwitchCase{{"Title=(" + std::string(5000, 'x') + ")"}, DOCINFO_TITLE,
                   "(" + std::string(5000, 'x') + ")"}));

TEST(SwitchReading, ReadsTheRotationAsLeadingDigitsWithASign)
{
    struct {
        const char *value;
        int expected;
    } cases[] = {
        {"90", 90},   {"-90", -90},  {"+180", 180},  {"45", 45},          {"270deg", 270},
        {"abc", 0},   {"", 0},       {"99999999999", INT_MAX},            {"-99999999999", INT_MIN},
    };
    for (const auto &c : cases) {
        docinfo_reset();
        std::string text = std::string("Rotate=") + c.value;
        EXPECT_EQ(docinfo_take_switch(text.c_str()), 0);
        EXPECT_EQ(docinfo_rotation(), c.expected) << c.value;
    }
}

// The size budgets are whole MiB from 1 to 2047; a value refused leaves
// the budget as it was.
TEST(SwitchReading, ReadsTheSizeBudgetsInMiB)
{
    docinfo_reset();
    EXPECT_EQ(docinfo_max_path_bytes(), 16LL << 20);
    EXPECT_EQ(docinfo_max_part_bytes(), 512LL << 20);
    EXPECT_EQ(docinfo_take_switch("MaxPathSize=1"), 0);
    EXPECT_EQ(docinfo_take_switch("MaxPartSize=2047"), 0);
    for (const char *refused : {"MaxPathSize=0", "MaxPathSize=2048", "MaxPartSize=", "MaxPartSize=1M",
                                "MaxPartSize=-1", "MaxPathSize=99999999999999999999"})
        EXPECT_EQ(docinfo_take_switch(refused), -8) << refused;
    EXPECT_NE(docinfo_switch_usage(-8), nullptr);
    EXPECT_EQ(docinfo_max_path_bytes(), 1LL << 20);
    EXPECT_EQ(docinfo_max_part_bytes(), 2047LL << 20);
    docinfo_reset();
    EXPECT_EQ(docinfo_max_part_bytes(), 512LL << 20);
}

TEST(SwitchReading, RefusesASwitchWithoutEquals)
{
    docinfo_reset();
    EXPECT_EQ(docinfo_take_switch("Title"), -1);
    EXPECT_EQ(text(DOCINFO_TITLE), "");
}

TEST(SwitchReading, ResetEmptiesEveryValue)
{
    docinfo_take_switch("Title=(T)");
    docinfo_take_switch("Producer=(P)");
    docinfo_take_switch("Rotate=90");
    docinfo_set_complete_pages(3);
    docinfo_count_interpreter_error();
    docinfo_reset();
    for (int field = 0; field < DOCINFO_TEXT_COUNT; ++field)
        EXPECT_EQ(text(static_cast<DocumentInfoField>(field)), "");
    EXPECT_EQ(docinfo_rotation(), 0);
    EXPECT_EQ(docinfo_complete_pages(), 0);
    EXPECT_EQ(docinfo_interpreter_errors(), 0);
}

}  // namespace
