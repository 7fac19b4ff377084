// Long options taken out of the arguments before the scanner sees them.
#include "command_line/long_options.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using namespace xps2pdf;

namespace {

using Words = std::vector<std::string>;

// The words, each in brackets, for the trace of a failed case.
std::string shown(const Words &words)
{
    std::string text;
    for (const std::string &word : words)
        text += "[" + word + "]";
    return text;
}

TEST(LongOptions, TakesTheProgramsOptions)
{
    struct Case {
        Words arguments;
        Words left;
        bool help, version, quiet;
    };
    const Case cases[] = {
        {{"--help"}, {}, true, false, false},
        {{"-h"}, {}, true, false, false},
        {{"--version", "-i", "a.xps"}, {"-i", "a.xps"}, false, true, false},
        {{"-i", "a.xps", "--quiet", "-o", "out"}, {"-i", "a.xps", "-o", "out"}, false, false, true},
        // A lone "--" is passed over.
        {{"-i", "a.xps", "--"}, {"-i", "a.xps"}, false, false, false},
        // Glued letters and words that merely contain the names stay.
        {{"-hx", "a--help", "-?"}, {"-hx", "a--help", "-?"}, false, false, false},
        // A word right after a switch that takes a value is that switch's.
        {{"-u", "--help", "-t", "-h", "-w", "--quiet"},
         {"-u", "--help", "-t", "-h", "-w"},
         false,
         false,
         true},
        {{"-g", "--version", "-d", "--version"}, {"-g", "--version", "-d"}, false, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(shown(c.arguments));
        Words arguments = c.arguments;
        ProgramOptions options;
        EXPECT_EQ(takeLongOptions(arguments, longOptions(), options), "");
        EXPECT_EQ(arguments, c.left);
        EXPECT_EQ(options.help, c.help);
        EXPECT_EQ(options.version, c.version);
        EXPECT_EQ(options.quiet, c.quiet);
    }
}

// An unknown long option is a usage error, as GNU tools have it: a mistyped
// --quiet must not pass unnoticed. The first problem is the one told.
TEST(LongOptions, AnUnknownOneIsRefused)
{
    const std::pair<Words, std::string> cases[] = {
        {{"-i", "a.xps", "--quite"}, "unknown option --quite"},
        {{"--frobnicate=1", "--jobs", "0"}, "unknown option --frobnicate"},
        {{"--jobs", "0", "--frobnicate"}, "--jobs: '0' is not a number of documents from 1 to 4096"},
    };
    for (const auto &[arguments, problem] : cases) {
        SCOPED_TRACE(shown(arguments));
        Words left = arguments;
        ProgramOptions options;
        EXPECT_EQ(takeLongOptions(left, longOptions(), options), problem);
    }
}

TEST(LongOptions, WorkerOptionsTakeWholeNumbers)
{
    struct Case {
        Words arguments;
        std::string problem;
        unsigned jobs;
        unsigned timeout;
        std::optional<std::uint64_t> memory;
    };
    const Case cases[] = {
        {{}, "", 0, 600, std::nullopt},
        {{"--jobs", "4", "--timeout=30", "--memory", "512"}, "", 4, 30, 512},
        {{"--jobs=1", "--timeout", "0", "--memory=0"}, "", 1, 0, 0},
        {{"--jobs", "4096"}, "", 4096, 600, std::nullopt},
        {{"--jobs", "0"},
         "--jobs: '0' is not a number of documents from 1 to 4096",
         0,
         600,
         std::nullopt},
        {{"--jobs", "4097"},
         "--jobs: '4097' is not a number of documents from 1 to 4096",
         0,
         600,
         std::nullopt},
        {{"--jobs=-2"},
         "--jobs: '-2' is not a number of documents from 1 to 4096",
         0,
         600,
         std::nullopt},
        {{"--timeout", "1.5"},
         "--timeout: '1.5' is not a whole number of seconds (0 for no limit)",
         0,
         600,
         std::nullopt},
        {{"--timeout", "99999999999999999999"},
         "--timeout: '99999999999999999999' is not a whole number of seconds (0 for no limit)",
         0,
         600,
         std::nullopt},
        {{"--memory", "2G"},
         "--memory: '2G' is not a whole number of MiB (0 for no limit)",
         0,
         600,
         std::nullopt},
        {{"--memory="},
         "--memory: '' is not a whole number of MiB (0 for no limit)",
         0,
         600,
         std::nullopt},
        {{"--memory"}, "--memory needs a value", 0, 600, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(shown(c.arguments));
        Words arguments = c.arguments;
        ProgramOptions options;
        EXPECT_EQ(takeLongOptions(arguments, longOptions(), options), c.problem);
        EXPECT_EQ(arguments, Words());
        EXPECT_EQ(options.jobs, c.jobs);
        EXPECT_EQ(options.timeoutSeconds, c.timeout);
        EXPECT_EQ(options.memoryMiB, c.memory);
    }
}

// The budgets of one path's data and of one part unpacked: whole MiB from 1
// to 2047, the most a part of the engine's can hold.
TEST(LongOptions, SizeBudgetsTakeMiBFromOneTo2047)
{
    struct Case {
        Words arguments;
        std::string problem;
        unsigned path, part;
    };
    const std::string kRule = "' is not a whole number of MiB from 1 to 2047";
    const Case cases[] = {
        {{}, "", 0, 0},
        {{"--max-path-size", "1", "--max-part-size=2047"}, "", 1, 2047},
        {{"--max-part-size", "1"}, "", 0, 1},
        {{"--max-path-size=0"}, "--max-path-size: '0" + kRule, 0, 0},
        {{"--max-part-size", "2048"}, "--max-part-size: '2048" + kRule, 0, 0},
        {{"--max-path-size", "16M"}, "--max-path-size: '16M" + kRule, 0, 0},
        {{"--max-part-size="}, "--max-part-size: '" + kRule, 0, 0},
        {{"--max-path-size"}, "--max-path-size needs a value", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(shown(c.arguments));
        Words arguments = c.arguments;
        ProgramOptions options;
        EXPECT_EQ(takeLongOptions(arguments, longOptions(), options), c.problem);
        EXPECT_EQ(options.maxPathMiB, c.path);
        EXPECT_EQ(options.maxPartMiB, c.part);
    }
}

// A table with an option that takes a value, as options such as a count of
// workers will.
std::string setCount(ProgramOptions &options, const std::string &value)
{
    if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos)
        return "'" + value + "' is not a number";
    options.quiet = value == "0";  // stands in for a field of its own
    return std::string();
}

const std::vector<LongOption> kTable = {
    {"--quiet", OptionValue::None,
     [](ProgramOptions &o, const std::string &) {
         o.help = true;
         return std::string();
     }},
    {"--count", OptionValue::Required, setCount},
};

TEST(LongOptions, ValuesFollowAfterASpaceOrAnEqualsSign)
{
    struct Case {
        Words arguments;
        Words left;
        std::string problem;
        bool set;
    };
    const Case cases[] = {
        {{"--count", "0", "-i", "a.xps"}, {"-i", "a.xps"}, "", true},
        {{"--count=0", "-i", "a.xps"}, {"-i", "a.xps"}, "", true},
        {{"--count=7"}, {}, "", false},
        {{"--count=x7"}, {}, "--count: 'x7' is not a number", false},
        {{"--count", "-w"}, {}, "--count: '-w' is not a number", false},
        {{"-i", "a.xps", "--count"}, {"-i", "a.xps"}, "--count needs a value", false},
        {{"--quiet=yes", "--count=x", "--count", "0"}, {}, "--quiet takes no value", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(shown(c.arguments));
        Words arguments = c.arguments;
        ProgramOptions options;
        EXPECT_EQ(takeLongOptions(arguments, kTable, options), c.problem);
        EXPECT_EQ(arguments, c.left);
        EXPECT_EQ(options.quiet, c.set);
    }
}

// --pdfa may take a level, in any case: after "=", or as the next word when
// that word is a level; alone it asks for 2b, a word that is no level stays
// where it is, and one that looks like a level is refused.
TEST(LongOptions, PdfaTakesALevelWhenOneFollows)
{
    struct Case {
        Words arguments;
        Words left;
        std::string level;
        std::string problem;
    };
    const Case cases[] = {
        {{"--pdfa"}, {}, "2b", ""},
        {{"--pdfa="}, {}, "2b", ""},
        {{"--pdfa=1b", "-i", "a.xps"}, {"-i", "a.xps"}, "1b", ""},
        {{"--pdfa", "3b", "-i", "a.xps"}, {"-i", "a.xps"}, "3b", ""},
        {{"--pdfa", "-i", "a.xps"}, {"-i", "a.xps"}, "2b", ""},
        {{"--pdfa", "a.xps"}, {"a.xps"}, "2b", ""},
        {{"-t", "--pdfa"}, {"-t", "--pdfa"}, "", ""},
        {{"--pdfa=4b"}, {}, "", "--pdfa: '4b' is not a PDF/A level (1b, 2b or 3b)"},
        {{"--pdfa=2u"}, {}, "", "--pdfa: '2u' is not a PDF/A level (1b, 2b or 3b)"},
        // Levels in any case.
        {{"--pdfa=2B"}, {}, "2b", ""},
        {{"--pdfa", "1B", "-i", "a.xps"}, {"-i", "a.xps"}, "1b", ""},
        // A next word meant as a level that is none is refused, not left
        // behind as a stray word with the level 2b.
        {{"--pdfa", "1a", "-i", "a.xps"}, {"-i", "a.xps"}, "", "--pdfa: '1a' is not a PDF/A level (1b, 2b or 3b)"},
        {{"--pdfa", "2"}, {}, "", "--pdfa: '2' is not a PDF/A level (1b, 2b or 3b)"},
        {{"--pdfa", "4b"}, {}, "", "--pdfa: '4b' is not a PDF/A level (1b, 2b or 3b)"},
        {{"--pdfa", "2u"}, {}, "", "--pdfa: '2u' is not a PDF/A level (1b, 2b or 3b)"},
        {{"--pdfa", "2bx"}, {"2bx"}, "2b", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(shown(c.arguments));
        Words arguments = c.arguments;
        ProgramOptions options;
        EXPECT_EQ(takeLongOptions(arguments, longOptions(), options), c.problem);
        EXPECT_EQ(arguments, c.left);
        EXPECT_EQ(options.pdfaLevel, c.level);
    }
}

}  // namespace

// --settle and --poll take seconds with up to three decimals, up to a day;
// --poll at least a tenth of a second.
TEST(LongOptions, SettleAndPollTakeSeconds)
{
    struct Case {
        Words arguments;
        std::uint64_t settle;
        std::uint64_t poll;
        std::string problem;
    };
    const Case cases[] = {
        {{"--watch"}, 2000, 0, ""},
        {{"--settle", "0.5", "--poll", "1"}, 500, 1000, ""},
        {{"--settle=0", "--poll=0.1"}, 0, 100, ""},
        {{"--settle", "1.125", "--poll", "86400"}, 1125, 86400000, ""},
        {{"--settle", "0.25"}, 250, 0, ""},
        {{"--settle", "86401"}, 2000, 0, "--settle: '86401' is not a number of seconds from 0 to 86400"},
        {{"--settle", "1.2345"}, 2000, 0, "--settle: '1.2345' is not a number of seconds from 0 to 86400"},
        {{"--settle", "-1"}, 2000, 0, "--settle: '-1' is not a number of seconds from 0 to 86400"},
        {{"--settle", ".5"}, 2000, 0, "--settle: '.5' is not a number of seconds from 0 to 86400"},
        {{"--settle", "1."}, 2000, 0, "--settle: '1.' is not a number of seconds from 0 to 86400"},
        {{"--poll", "0"}, 2000, 0, "--poll: '0' is not a number of seconds from 0.1 to 86400"},
        {{"--poll", "0.05"}, 2000, 0, "--poll: '0.05' is not a number of seconds from 0.1 to 86400"},
        {{"--poll"}, 2000, 0, "--poll needs a value"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(shown(c.arguments));
        Words arguments = c.arguments;
        ProgramOptions options;
        EXPECT_EQ(takeLongOptions(arguments, longOptions(), options), c.problem);
        EXPECT_EQ(options.settleMilliseconds, c.settle);
        EXPECT_EQ(options.pollMilliseconds, c.poll);
    }
}
