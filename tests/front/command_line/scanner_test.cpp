// The command-line scanner: one table of command lines with the settings,
// outcome and help calls each must give, and a few focused cases.
#include "command_line/scanner.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using xps2pdf::ConversionSettings;
using xps2pdf::scan;
using xps2pdf::ScanOutcome;

// Every field the scanner may touch, one per line, so that a failure shows
// which setting differs.
std::string describe(const ConversionSettings &s)
{
    // Strings stand in brackets so that an empty value or a stray space shows. The table test
    // compares nothing but this text, so a setting left out here could be wrong in every row
    // without a failure; a new field has to be added by hand.
    std::ostringstream text;
    text << "title=[" << s.title << "]\nauthor=[" << s.author << "]\nsubject=[" << s.subject
         << "]\nkeywords=[" << s.keywords << "]\ncreator=[" << s.creator << "]\nproducer=["
         << s.producer << "]\nownerPassword=[" << s.ownerPassword << "]\nuserPassword=["
         << s.userPassword << "]\nencrypt=" << s.encrypt << "\nkeyLength=" << s.keyLength
         << "\npermissionCode=" << s.permissionCode << "\nresolutionX=" << s.resolutionX
         << "\nresolutionY=" << s.resolutionY << "\nrotation=" << s.rotation
         << "\noutputPath=[" << s.outputPath << "]\nlogPath=[" << s.logPath
         << "]\nlogEnabled=" << s.logEnabled << "\nincludeSubfolders=" << s.includeSubfolders
         << "\nmirrorFolders=" << s.mirrorFolders << "\ndeleteSources=" << s.deleteSources
         << "\nopenResult=" << s.openResult << "\noverwrite=" << s.overwrite
         << "\ninputValues=";
    for (const std::string &value : s.inputValues)
        text << "[" << value << "]";
    text << "\n";
    return text.str();
}

struct ScanRun {
    ScanOutcome outcome;
    ConversionSettings settings;
    int helpCalls = 0;
};

// Scans one line into settings fresh from their defaults, so nothing carries over between cases.
// The callback refers to the local run, so a help call counts only if scan makes it before
// returning.
ScanRun runScan(const std::string &commandLine)
{
    ScanRun run;
    run.outcome = scan(commandLine, run.settings, [&run] { ++run.helpCalls; });
    return run;
}

// One row of the table. expect is applied to default settings, so a row states just the
// differences, and a setting it leaves out is still checked against its default.
struct ScanCase {
    std::string name;
    std::string commandLine;
    // Turns default settings into the expected ones.
    std::function<void(ConversionSettings &)> expect;
    int helpCalls = 0;
    ScanOutcome outcome = ScanOutcome::Scanned;
};

// Shown in test names and failures instead of the object's bytes.
void PrintTo(const ScanCase &row, std::ostream *out)
{
    *out << "command line [" << row.commandLine << "]";
}

// Expectation for rows that must end with default settings. That includes rows that set something
// and then clear it, such as "-g a.log -gx".
void unchanged(ConversionSettings &) {}

// The name of a row becomes part of a gtest test name, so it must be unique and made of letters
// and digits.
std::vector<ScanCase> scanCases()
{
    return {
        // Empty lines ask for help; anything else is scanned.
        {"Empty", "", unchanged, 1, ScanOutcome::NothingToDo},
        {"BlankOnly", "     ", unchanged, 1, ScanOutcome::NothingToDo},
        {"StrayWordOnly", "a.xps", unchanged},
        {"LoneMinusOnly", "-", unchanged},
        {"StrayWordsBetweenSwitches", "-i a.xps extra words -w",
         [](ConversionSettings &s) {
             s.inputValues = {"a.xps"};
             s.overwrite = true;
         }},

        // Help.
        {"HelpThenInput", "-? -i a.xps",
         [](ConversionSettings &s) { s.inputValues = {"a.xps"}; }, 1},
        {"HelpTwice", "-? -?", unchanged, 2},
        {"HelpGluedIsDropped", "-?x -i a.xps",
         [](ConversionSettings &s) { s.inputValues = {"a.xps"}; }, 0},

        // Values and their words.
        {"InputThenOutput", "-i a.xps -o out",
         [](ConversionSettings &s) {
             s.inputValues = {"a.xps"};
             s.outputPath = "out";
         }},
        {"OutputThenInput", "-o out -i a.xps",
         [](ConversionSettings &s) {
             s.inputValues = {"a.xps"};
             s.outputPath = "out";
         }},
        {"InputsAccumulate", "-i a.xps -i b -i c/d.oxps",
         [](ConversionSettings &s) { s.inputValues = {"a.xps", "b", "c/d.oxps"}; }},
        {"UnquotedValueEndsAtSpace", "-i C:\\My Docs\\a.xps",
         [](ConversionSettings &s) { s.inputValues = {"C:\\My"}; }},
        {"SpacesAroundValueIgnored", "-o    out    -w",
         [](ConversionSettings &s) {
             s.outputPath = "out";
             s.overwrite = true;
         }},
        {"ValueSwitchAtEnd", "-w -i", [](ConversionSettings &s) { s.overwrite = true; }},
        {"ValueMissingBeforeSwitch", "-o -i a.xps",
         [](ConversionSettings &s) { s.inputValues = {"a.xps"}; }},
        // A lone '-' is a value of -i and -o only: standard input and output.
        {"LoneMinusNamesStandardStreams", "-i - -o - -w",
         [](ConversionSettings &s) {
             s.inputValues = {"-"};
             s.outputPath = "-";
             s.overwrite = true;
         }},
        {"LoneMinusAtEndNamesStandardOutput", "-i a.xps -o -",
         [](ConversionSettings &s) {
             s.inputValues = {"a.xps"};
             s.outputPath = "-";
         }},
        {"MinusWordIsNoStream", "-o -x 300 -i -w",
         [](ConversionSettings &s) {
             // -o finds "-x", a word that starts with a minus and is longer than one character, so
             // it gets no value and -x is scanned as a switch of its own with 300. In the same way
             // -i leaves -w alone.
             s.resolutionX = 300;
             s.overwrite = true;
         }},
        {"LoneMinusOfOtherSwitchesIgnored", "-t - -n - -g a.log -g - -v",
         [](ConversionSettings &s) { s.openResult = true; }},
        {"ValueGluedToLetterDropped", "-ofile.pdf -i a.xps",
         [](ConversionSettings &s) { s.inputValues = {"a.xps"}; }},
        {"DoubleMinusDropsWord", "--i a.xps", unchanged},
        {"LettersAreCaseSensitive", "-I a.xps -O out -V -W", unchanged},

        // Quoted values.
        {"QuotedKeepsInnerSpaces", "-t \"  My  title \" -v",
         [](ConversionSettings &s) {
             s.title = "  My  title ";
             s.openResult = true;
         }},
        {"GluedToClosingQuoteDropped", "-i \"C:\\My Docs\\a.xps\"x-w -v",
         [](ConversionSettings &s) {
             // Text glued to the closing quote is dropped up to the next space, so the "-w" inside
             // "x-w" must not set overwrite, while -v after the space counts.
             s.inputValues = {"C:\\My Docs\\a.xps"};
             s.openResult = true;
         }},
        {"UnclosedQuoteTakesRest", "-t \"My title -v -w",
         [](ConversionSettings &s) { s.title = "My title -v -w"; }},
        {"EmptyQuotedValueNotTaken", "-t Old -t \"\" -v",
         [](ConversionSettings &s) {
             // An empty pair of quotes counts as no value and does not blank an earlier one, so
             // the title stays "Old".
             s.title = "Old";
             s.openResult = true;
         }},
        {"QuotedValueMayStartWithMinus", "-t \"-v x\" -w",
         [](ConversionSettings &s) {
             s.title = "-v x";
             s.overwrite = true;
         }},
        {"QuotedPasswordStartingWithMinus", "-u \"-secret-\" -v",
         [](ConversionSettings &s) {
             s.userPassword = "-secret-";
             s.encrypt = true;
             s.openResult = true;
         }},
        {"QuotedMinusAlone", "-n \"-\"",
         [](ConversionSettings &s) {
             s.ownerPassword = "-";
             s.encrypt = true;
         }},
        {"QuotedNegativeNumberIsRead", "-x \"-300\" -z 90 -z \"-90\"",
         [](ConversionSettings &s) {
             // The quoted "-300" is read as a number and clamped to the lower bound 72. The quoted
             // "-90" is no accepted angle and resets the earlier 90 to 0; unquoted, as a row under
             // rotation shows, it would leave the earlier angle alone.
             s.resolutionX = 72;
             s.rotation = 0;
         }},
        {"UnquotedMinusWordStaysASwitch", "-u -secret- -v",
         [](ConversionSettings &s) { s.openResult = true; }},
        {"EmptyQuotedValueKeepsItsPlace", "-t \"\" stray -a \"\" -v",
         [](ConversionSettings &s) { s.openResult = true; }},
        {"QuoteWithSpaceThenMinusIsValue", "-t \" -v\"",
         [](ConversionSettings &s) { s.title = " -v"; }},

        // Flags.
        {"AllFlags", "-d -# -w -s -v",
         [](ConversionSettings &s) {
             s.includeSubfolders = true;
             s.mirrorFolders = true;
             s.overwrite = true;
             s.deleteSources = true;
             s.openResult = true;
         }},
        {"FlagGluedDropped", "-dx -w", [](ConversionSettings &s) { s.overwrite = true; }},
        {"FlagAtEndWithoutSpace", "-i a.xps -s",
         [](ConversionSettings &s) {
             s.inputValues = {"a.xps"};
             s.deleteSources = true;
         }},

        // Lone minus signs.
        {"TrailingLoneMinus", "-i a.xps -",
         [](ConversionSettings &s) { s.inputValues = {"a.xps"}; }},
        {"LoneMinusBetweenSwitches", "-i a.xps - -w",
         [](ConversionSettings &s) {
             s.inputValues = {"a.xps"};
             s.overwrite = true;
         }},

        // Document information.
        {"AllTexts", "-t T -a A -j J -k K -c C -e E",
         [](ConversionSettings &s) {
             s.title = "T";
             s.author = "A";
             s.subject = "J";
             s.keywords = "K";
             s.creator = "C";
             s.producer = "E";
         }},
        {"LaterTextWins", "-a first -a second",
         [](ConversionSettings &s) { s.author = "second"; }},

        // Encryption.
        {"Passwords", "-n own -u usr",
         [](ConversionSettings &s) {
             // A password also switches encryption on. The next two rows show that a password
             // switch that got no value leaves it off.
             s.ownerPassword = "own";
             s.userPassword = "usr";
             s.encrypt = true;
         }},
        {"OwnerPasswordMissing", "-n -v", [](ConversionSettings &s) { s.openResult = true; }},
        {"UserPasswordGluedNoEncrypt", "-usecret", unchanged},
        {"KeyLength40", "-l 40",
         [](ConversionSettings &s) {
             s.keyLength = 40;
             s.encrypt = true;
         }},
        {"KeyLength256", "-l 256",
         [](ConversionSettings &s) {
             s.keyLength = 256;
             s.encrypt = true;
         }},
        {"KeyLengthNear256Gives128", "-l 256 -l 255",
         [](ConversionSettings &s) {
             // Lengths such as 255 and 64 fall back to 128 and are not moved to the nearest
             // accepted one. The earlier -l 256 makes sure that the second switch really writes
             // 128.
             s.keyLength = 128;
             s.encrypt = true;
         }},
        {"KeyLengthOtherGives128", "-l 40 -l 64",
         [](ConversionSettings &s) {
             s.keyLength = 128;
             s.encrypt = true;
         }},
        {"KeyLengthAboveIntRange", "-l 40 -l 4294967336",
         [](ConversionSettings &s) {
             // 4294967336 is 2^32 + 40. Cut to 32 bits it would read as 40, so the expected 128
             // shows that the number does not wrap.
             s.keyLength = 128;
             s.encrypt = true;
         }},
        {"Permissions", "-p 5",
         [](ConversionSettings &s) {
             s.permissionCode = 5;
             s.encrypt = true;
         }},
        {"PermissionsOutOfRange", "-p 5 -p 9",
         [](ConversionSettings &s) {
             // 9 is no accepted code and replaces the earlier 5 with 0, yet encryption is on
             // because a value was given. The next row uses 4294967301, which is 2^32 + 5 and
             // would pass as 5 if it wrapped.
             s.permissionCode = 0;
             s.encrypt = true;
         }},
        {"PermissionsAboveIntRange", "-p 4294967301",
         [](ConversionSettings &s) { s.encrypt = true; }},
        {"PermissionsMissingNoEncrypt", "-p -w",
         [](ConversionSettings &s) { s.overwrite = true; }},

        // Resolution.
        {"ResolutionInRange", "-x 300 -y 96",
         [](ConversionSettings &s) {
             s.resolutionX = 300;
             s.resolutionY = 96;
         }},
        {"ResolutionClamped", "-x 50 -y 900",
         [](ConversionSettings &s) {
             s.resolutionX = 72;
             s.resolutionY = 600;
         }},
        {"ResolutionTrailingText", "-x 300dpi -y +200",
         [](ConversionSettings &s) {
             // Digits are read up to the first other character, so "300dpi" is 300, and a leading
             // plus is accepted. A word without digits, as in the next row, ends at the lower
             // bound 72.
             s.resolutionX = 300;
             s.resolutionY = 200;
         }},
        {"ResolutionNoDigits", "-x abc", [](ConversionSettings &s) { s.resolutionX = 72; }},
        {"ResolutionAboveIntRange", "-x 4294967596 -y 99999999999999999999",
         [](ConversionSettings &s) {
             // 4294967596 is 2^32 + 300 and would look like a valid 300 after wrapping; it must
             // give the upper bound 600, and so must a number too long even for 64 bits. The next
             // row mirrors this below zero: -4294966996 is 300 - 2^32 and has to give 72.
             s.resolutionX = 600;
             s.resolutionY = 600;
         }},
        {"ResolutionBelowIntRange", "-y \" -4294966996\"",
         [](ConversionSettings &s) { s.resolutionY = 72; }},

        // Rotation.
        {"Rotation90", "-z 90", [](ConversionSettings &s) { s.rotation = 90; }},
        {"Rotation270", "-z 270", [](ConversionSettings &s) { s.rotation = 270; }},
        {"RotationOddAngle", "-z 180 -z 45", [](ConversionSettings &s) { s.rotation = 0; }},
        {"RotationAboveIntRange", "-z 4294967386",
         [](ConversionSettings &s) { s.rotation = 0; }},
        {"RotationNegativeDropped", "-z -90 -w",
         [](ConversionSettings &s) { s.overwrite = true; }},
        {"RotationNegativeKeepsEarlier", "-z 180 -z -90",
         [](ConversionSettings &s) { s.rotation = 180; }},

        // Log.
        {"LogPath", "-g /var/tmp/a.log",
         [](ConversionSettings &s) { s.logPath = "/var/tmp/a.log"; }},
        {"LogWithoutValueClearsPath", "-g D:\\logs\\a.log -g -v",
         [](ConversionSettings &s) { s.openResult = true; }},
        {"LogGluedClearsPath", "-g a.log -gx", unchanged},
        {"LogEmptyQuotedClearsPath", "-g a.log -g \"\"", unchanged},
        {"LogOffAnyCase", "-g OFF", [](ConversionSettings &s) { s.logEnabled = false; }},
        {"LogOffFirst", "-g off -i a.xps",
         [](ConversionSettings &s) {
             // Here "off" is not a file name: it clears logEnabled and leaves logPath at its
             // default.
             s.logEnabled = false;
             s.inputValues = {"a.xps"};
         }},
        {"LogOffStaysOff", "-g a.log -g oFf -g b.log",
         [](ConversionSettings &s) {
             // Once off, logging is not turned on again by a later -g, though the path is still
             // stored: b.log ends up in logPath with logEnabled false.
             s.logEnabled = false;
             s.logPath = "b.log";
         }},
        {"LogOffOnlyWhole", "-g offline", [](ConversionSettings &s) { s.logPath = "offline"; }},
        {"UpperCaseLogUnrecognised", "-G off", unchanged},
    };
}

class ScannerTable : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScannerTable, GivesExpectedSettings)
{
    const ScanCase &row = GetParam();
    ScanRun run = runScan(row.commandLine);

    ConversionSettings expected;
    row.expect(expected);
    // Comparing two texts lets gtest show which lines differ, and also catches a switch that
    // changes a setting it should not touch.
    EXPECT_EQ(describe(run.settings), describe(expected)) << "command line: " << row.commandLine;
    EXPECT_EQ(run.helpCalls, row.helpCalls);
    EXPECT_EQ(run.outcome, row.outcome);
}

INSTANTIATE_TEST_SUITE_P(Scanner, ScannerTable, ::testing::ValuesIn(scanCases()),
                         [](const ::testing::TestParamInfo<ScanCase> &info) {
                             return info.param.name;
                         });

TEST(Scanner, HelpOpensAtOnceWhileScanningGoesOn)
{
    ConversionSettings settings;
    std::vector<std::size_t> inputsSeenByHelp;
    // The lambda reads settings while scan is still filling it, so the recorded size shows how far
    // the line had been taken when help was asked for.
    ScanOutcome outcome = scan("-i a.xps -? -i b.xps", settings, [&] {
        inputsSeenByHelp.push_back(settings.inputValues.size());
    });
    EXPECT_EQ(outcome, ScanOutcome::Scanned);
    // One element with the value 1: help was called once, after a.xps was stored and before b.xps.
    // A call held back to the end would record 2.
    EXPECT_EQ(inputsSeenByHelp, std::vector<std::size_t>{1});
    EXPECT_EQ(settings.inputValues, (std::vector<std::string>{"a.xps", "b.xps"}));
}

TEST(Scanner, LongValueTakenWhole)
{
    std::string title;
    // Each round adds five characters, so the title ends at exactly 300 with a trailing space,
    // which the quotes must preserve.
    while (title.size() < 300)
        title += "word ";
    ScanRun run = runScan("-t \"" + title + "\" -o " + std::string(400, 'o'));
    EXPECT_EQ(run.settings.title, title);
    EXPECT_EQ(run.settings.outputPath, std::string(400, 'o'));
}

TEST(Scanner, LongCommandLineReadToTheEnd)
{
    std::string line;
    std::vector<std::string> expectedInputs;
    for (int i = 0; i < 250; ++i) {
        std::string name = "document" + std::to_string(i) + ".xps";
        line += "-i " + name + " ";
        expectedInputs.push_back(name);
    }
    line += "-w";
    // The inputs add up to 4640 characters and "-w" makes it 4642. The check stops the test if an
    // edit to the loop leaves the line too short to prove anything.
    ASSERT_GT(line.size(), 2000u);

    ScanRun run = runScan(line);
    EXPECT_EQ(run.settings.inputValues, expectedInputs);
    EXPECT_TRUE(run.settings.overwrite);
}

}  // namespace
