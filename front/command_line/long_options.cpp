/*
 * Takes the long options out of the command line and leaves the other words, in their order, for
 * the scanner of short switches. A table links each option's name to how it takes a value and to a
 * function that applies it. Those functions share one contract: check the text, store it in
 * ProgramOptions, and return an empty text, or the reason for refusing it. takeLongOptions walks
 * the words, finds the value each option should get, calls its function and keeps the first
 * problem it meets.
 */
#include "command_line/long_options.h"

#include "command_line/paper_sizes.h"

#include "layout/layout.h"

#include <cctype>
#include <cstring>

namespace xps2pdf {

namespace {

// The scanner's switches that take a value.
bool takesSwitchValue(const std::string &word)
{
    // Only the bare two-character form counts: after "-o" the next word is a value, after
    // "-oout.pdf" it is not.
    static const char kValueLetters[] = "ioajkcetnulpxyzg";
    return word.size() == 2 && word[0] == '-' && std::strchr(kValueLetters, word[1]) != nullptr;
}

bool isLongOptionWord(const std::string &word)
{
    // A lone "--" counts as well; takeLongOptions tells it apart by its name.
    return word.size() >= 2 && word[0] == '-' && word[1] == '-';
}

const LongOption *findOption(const std::vector<LongOption> &table, const std::string &name)
{
    // Names are compared whole, dashes included, so a shortened option is unknown.
    for (const LongOption &option : table) {
        if (name == option.name)
            return &option;
    }
    return nullptr;
}

// An option without a value that turns one setting on.
template <bool ProgramOptions::*flag>
std::string setFlag(ProgramOptions &options, const std::string &)
{
    // The setting is a template argument, so each use of setFlag gives a separate function that
    // fits the table, and one body serves all the plain switches. The unnamed value is ignored.
    options.*flag = true;
    return std::string();
}

// value as a whole decimal number no larger than most. False for anything
// else: signs, blanks, other characters, an empty text, a larger number.
bool readWholeNumber(const std::string &value, std::uint64_t most, std::uint64_t &number)
{
    // Nineteen digits are at most 9999999999999999999, below 2^64, so stoull can neither overflow
    // nor throw. Leading zeros count towards the nineteen.
    if (value.empty() || value.size() > 19 ||
        value.find_first_not_of("0123456789") != std::string::npos)
        return false;
    // number is written even if it then proves too large, so it may be used only when the result
    // is true.
    number = std::stoull(value);
    return number <= most;
}

std::string setJobs(ProgramOptions &options, const std::string &value)
{
    std::uint64_t number = 0;
    // readWholeNumber has an upper limit only; a setter that cannot accept 0 has to test for it,
    // as here.
    if (!readWholeNumber(value, 4096, number) || number == 0)
        return "'" + value + "' is not a number of documents from 1 to 4096";
    options.jobs = static_cast<unsigned>(number);
    return std::string();
}

std::string setTimeout(ProgramOptions &options, const std::string &value)
{
    std::uint64_t number = 0;
    // The limit fits an unsigned of 32 bits (at most 4294967295), so the cast below loses nothing.
    if (!readWholeNumber(value, 4000000000u, number))
        return "'" + value + "' is not a whole number of seconds (0 for no limit)";
    options.timeoutSeconds = static_cast<unsigned>(number);
    // Set for 0 too, so that an explicit "no limit" can be told from an option that was not given.
    options.timeoutGiven = true;
    return std::string();
}

std::string setMemory(ProgramOptions &options, const std::string &value)
{
    std::uint64_t number = 0;
    // 2^40 MiB are 2^60 bytes, so the largest value still fits 64 bits when counted in bytes.
    if (!readWholeNumber(value, std::uint64_t(1) << 40, number))
        return "'" + value + "' is not a whole number of MiB (0 for no limit)";
    options.memoryMiB = number;
    return std::string();
}

// Levels are read without regard to case: "1B" is 1b.
std::string setPdfa(ProgramOptions &options, const std::string &value)
{
    // Reached by "--pdfa" without a level after it and by "--pdfa=".
    if (value.empty()) {
        options.pdfaLevel = "2b";
        return std::string();
    }
    std::string level = value;
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF. The work is done on a copy so that the message can quote the word as typed.
    for (char &c : level)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (level != "1b" && level != "2b" && level != "3b")
        return "'" + value + "' is not a PDF/A level (1b, 2b or 3b)";
    options.pdfaLevel = level;
    return std::string();
}

// A word such as "2", "1a" or "4u" after --pdfa: a level that is none.
bool meantAsPdfaLevel(const std::string &word)
{
    // takeLongOptions uses this to consume such a word and let setPdfa refuse it with a reason,
    // where it would otherwise be left in the arguments. "10" does not qualify, as its second
    // character is no letter.
    return (word.size() == 1 || word.size() == 2) &&
           std::isdigit(static_cast<unsigned char>(word[0])) &&
           (word.size() == 1 || std::isalpha(static_cast<unsigned char>(word[1])));
}

std::string setShard(ProgramOptions &options, const std::string &value)
{
    // Stored as typed, with no check at this point.
    options.shard = value;
    return std::string();
}

std::string setFilesFrom(ProgramOptions &options, const std::string &value)
{
    if (value.empty())
        return "needs a file name, or - for standard input";
    options.filesFrom = value;
    return std::string();
}

std::string setReport(ProgramOptions &options, const std::string &value)
{
    if (value.empty())
        return "needs a file name";
    options.reportPath = value;
    return std::string();
}

// value as seconds with at most three decimals ("2", "0.5"), no more than a
// day, in milliseconds. False for anything else.
bool readSeconds(const std::string &value, std::uint64_t &milliseconds)
{
    std::size_t point = value.find('.');
    std::string whole = value.substr(0, point);
    std::string fraction = point == std::string::npos ? std::string() : value.substr(point + 1);
    std::uint64_t seconds = 0, thousandths = 0;
    // readWholeNumber refuses an empty text, so digits are needed on both sides of a point: ".5"
    // and "2." are both refused.
    if (!readWholeNumber(whole, 86400, seconds) || fraction.size() > 3 ||
        (point != std::string::npos && !readWholeNumber(fraction, 999, thousandths)))
        return false;
    // Scales the digits to thousandths by how many there are: "0.5" gives 5 * 100 = 500, "0.05"
    // gives 5 * 10 = 50, and three digits stand as they are.
    thousandths *= fraction.size() == 1 ? 100 : fraction.size() == 2 ? 10 : 1;
    milliseconds = seconds * 1000 + thousandths;
    // The whole part alone may be 86400, so the sum is tested again: "86400.001" gives 86400001
    // and is refused.
    return milliseconds <= 86400 * 1000;
}

std::string setSettle(ProgramOptions &options, const std::string &value)
{
    if (!readSeconds(value, options.settleMilliseconds))
        return "'" + value + "' is not a number of seconds from 0 to 86400";
    return std::string();
}

std::string setPoll(ProgramOptions &options, const std::string &value)
{
    std::uint64_t milliseconds = 0;
    // The lower limit is in milliseconds: "0.1" gives 100 and passes, "0.099" gives 99 and does
    // not.
    if (!readSeconds(value, milliseconds) || milliseconds < 100)
        return "'" + value + "' is not a number of seconds from 0.1 to 86400";
    options.pollMilliseconds = milliseconds;
    return std::string();
}

std::string setPages(ProgramOptions &options, const std::string &value)
{
    // Only a negative result refuses the list; the text itself is stored.
    if (xps2pdf_page_list_check(value.c_str()) < 0)
        return "'" + value + "' is not a page list (such as 1-3,7,10-N, N-1, odd or even)";
    options.pageList = value;
    return std::string();
}

std::string setDocument(ProgramOptions &options, const std::string &value)
{
    std::uint64_t number = 0;
    if (value == "all") {
        // 0 stands for all documents, which is why the number 0 is refused below and the word has
        // to be used.
        options.document = 0;
        return std::string();
    }
    if (!readWholeNumber(value, 1000000, number) || number == 0)
        return "'" + value + "' is not a document number (from 1) or all";
    options.document = static_cast<unsigned long>(number);
    return std::string();
}

std::string setPaper(ProgramOptions &options, const std::string &value)
{
    std::string problem;
    std::optional<PaperSize> paper = readPaperSize(value, problem);
    // The reason comes from readPaperSize and must not be empty, since an empty text would count
    // as success. Both measures are set only once the size is known to be good.
    if (!paper)
        return problem;
    options.paperWidth = paper->width;
    options.paperHeight = paper->height;
    return std::string();
}

std::string setFit(ProgramOptions &options, const std::string &value)
{
    // Compared with regard to case, unlike the PDF/A levels.
    if (value != "shrink" && value != "expand" && value != "none")
        return "'" + value + "' is not a way to fit (shrink, expand or none)";
    options.fit = value;
    return std::string();
}

std::string setImageDpi(ProgramOptions &options, const std::string &value)
{
    std::uint64_t number = 0;
    if (!readWholeNumber(value, 10000, number) || number < 10)
        return "'" + value + "' is not a number of pixels per inch from 10 to 10000";
    options.imageDpi = static_cast<unsigned>(number);
    return std::string();
}

std::string setJpegQuality(ProgramOptions &options, const std::string &value)
{
    std::uint64_t number = 0;
    if (!readWholeNumber(value, 100, number) || number == 0)
        return "'" + value + "' is not a JPEG quality from 1 to 100";
    options.jpegQuality = static_cast<unsigned>(number);
    return std::string();
}

std::string setMaxPixels(ProgramOptions &options, const std::string &value)
{
    std::uint64_t number = 0;
    if (!readWholeNumber(value, 1000000000000000u, number) || number == 0)
        return "'" + value + "' is not a number of pixels from 1 to 10^15";
    options.maxPixels = number;
    return std::string();
}

// A budget of one path's data or of one part unpacked: the engine keeps a
// part's size in an int, so 2047 MiB is the most a part (or a path in it)
// can hold.
bool readSizeBudget(const std::string &value, unsigned &mebibytes)
{
    std::uint64_t number = 0;
    // 2047 MiB are 2146435072 bytes, below the 2147483647 an int of 32 bits can hold; 2048 MiB
    // would be one byte too many.
    if (!readWholeNumber(value, 2047, number) || number == 0)
        return false;
    // Written only on success, so a refused value leaves the option that the caller passed by
    // reference as it was.
    mebibytes = static_cast<unsigned>(number);
    return true;
}

const char kSizeBudgetRule[] = "' is not a whole number of MiB from 1 to 2047";

std::string setMaxPathSize(ProgramOptions &options, const std::string &value)
{
    return readSizeBudget(value, options.maxPathMiB) ? std::string() : "'" + value + kSizeBudgetRule;
}

std::string setMaxPartSize(ProgramOptions &options, const std::string &value)
{
    return readSizeBudget(value, options.maxPartMiB) ? std::string() : "'" + value + kSizeBudgetRule;
}

// An address is checked by the service itself; the shape is enough here, so
// that a word after --serve that is no address is left to the scanner.
std::string setServe(ProgramOptions &options, const std::string &value)
{
    // The last colon is the one before the port, as an IPv6 address has colons of its own: in
    // "[::1]:8080" the port is "8080". "[::1]" alone is refused, because "1]" is not all digits.
    std::size_t colon = value.rfind(':');
    // An empty value is accepted; it is what a bare "--serve" passes. The port's range is not
    // checked, only that it consists of digits.
    if (!value.empty() && (colon == std::string::npos || colon + 1 == value.size() ||
                           value.find_first_not_of("0123456789", colon + 1) != std::string::npos))
        return "'" + value + "' is not an address and port (such as 127.0.0.1:8080 or [::1]:8080)";
    options.serveAddress = value;
    return std::string();
}

std::string setTokenFile(ProgramOptions &options, const std::string &value)
{
    if (value.empty())
        return "needs a file name";
    options.tokenFile = value;
    return std::string();
}

std::string setMaxUpload(ProgramOptions &options, const std::string &value)
{
    std::uint64_t number = 0;
    if (!readWholeNumber(value, std::uint64_t(1) << 20, number) || number == 0)
        return "'" + value + "' is not a whole number of MiB from 1 to 1048576";
    options.maxUploadMiB = number;
    return std::string();
}

std::string setQueue(ProgramOptions &options, const std::string &value)
{
    std::uint64_t number = 0;
    // 0 is a valid answer here, unlike for the connection limits below.
    if (!readWholeNumber(value, 100000, number))
        return "'" + value + "' is not a number of requests from 0 to 100000";
    options.queue = static_cast<unsigned>(number);
    return std::string();
}

std::string setConnections(ProgramOptions &options, const std::string &value)
{
    std::uint64_t number = 0;
    if (!readWholeNumber(value, 100000, number) || number == 0)
        return "'" + value + "' is not a number of connections from 1 to 100000";
    options.connections = static_cast<unsigned>(number);
    return std::string();
}

std::string setClientConnections(ProgramOptions &options, const std::string &value)
{
    std::uint64_t number = 0;
    if (!readWholeNumber(value, 100000, number) || number == 0)
        return "'" + value + "' is not a number of connections from 1 to 100000";
    options.connectionsPerClient = static_cast<unsigned>(number);
    return std::string();
}

std::string setClientTimeout(ProgramOptions &options, const std::string &value)
{
    std::uint64_t number = 0;
    if (!readWholeNumber(value, 3600, number) || number == 0)
        return "'" + value + "' is not a number of seconds from 1 to 3600";
    options.clientTimeoutSeconds = static_cast<unsigned>(number);
    return std::string();
}

std::string setUploadTimeout(ProgramOptions &options, const std::string &value)
{
    std::uint64_t number = 0;
    if (!readWholeNumber(value, 86400, number) || number == 0)
        return "'" + value + "' is not a number of seconds from 1 to 86400";
    options.uploadTimeoutSeconds = static_cast<unsigned>(number);
    return std::string();
}

}  // namespace

const std::vector<LongOption> &longOptions()
{
    // Built on the first call and kept until the program ends, so pointers from findOption stay
    // valid. Only --pdfa names a function for words that are meant as its value but are wrong.
    static const std::vector<LongOption> table = {
        {"-h", OptionValue::None, setFlag<&ProgramOptions::help>},
        {"--help", OptionValue::None, setFlag<&ProgramOptions::help>},
        {"--version", OptionValue::None, setFlag<&ProgramOptions::version>},
        {"--quiet", OptionValue::None, setFlag<&ProgramOptions::quiet>},
        {"--jobs", OptionValue::Required, setJobs},
        {"--timeout", OptionValue::Required, setTimeout},
        {"--memory", OptionValue::Required, setMemory},
        {"--pdfa", OptionValue::Optional, setPdfa, meantAsPdfaLevel},
        {"--update", OptionValue::None, setFlag<&ProgramOptions::update>},
        {"--shard", OptionValue::Required, setShard},
        {"--files-from", OptionValue::Required, setFilesFrom},
        {"--null", OptionValue::None, setFlag<&ProgramOptions::nulSeparated>},
        {"--report", OptionValue::Required, setReport},
        {"--watch", OptionValue::None, setFlag<&ProgramOptions::watch>},
        {"--settle", OptionValue::Required, setSettle},
        {"--poll", OptionValue::Required, setPoll},
        {"--pages", OptionValue::Required, setPages},
        {"--document", OptionValue::Required, setDocument},
        {"--paper", OptionValue::Required, setPaper},
        {"--fit", OptionValue::Required, setFit},
        {"--gray", OptionValue::None, setFlag<&ProgramOptions::gray>},
        {"--image-dpi", OptionValue::Required, setImageDpi},
        {"--jpeg-quality", OptionValue::Required, setJpegQuality},
        {"--max-pixels", OptionValue::Required, setMaxPixels},
        {"--max-path-size", OptionValue::Required, setMaxPathSize},
        {"--max-part-size", OptionValue::Required, setMaxPartSize},
        {"--linearize", OptionValue::None, setFlag<&ProgramOptions::linearize>},
        {"--serve", OptionValue::Optional, setServe},
        {"--token-file", OptionValue::Required, setTokenFile},
        {"--max-upload", OptionValue::Required, setMaxUpload},
        {"--queue", OptionValue::Required, setQueue},
        {"--connections", OptionValue::Required, setConnections},
        {"--client-connections", OptionValue::Required, setClientConnections},
        {"--client-timeout", OptionValue::Required, setClientTimeout},
        {"--upload-timeout", OptionValue::Required, setUploadTimeout},
    };
    return table;
}

std::string takeLongOptions(std::vector<std::string> &arguments,
                            const std::vector<LongOption> &table, ProgramOptions &options)
{
    std::vector<std::string> kept;
    // Only the first problem is kept. The loop goes on after it, so later options are still
    // applied and the remaining words still sorted.
    std::string problem;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string &word = arguments[i];
        // The word belongs to the short switch before it, even if it looks like an option: in "-o
        // --quiet" the second word is the value of -o and stays for the scanner.
        if (i > 0 && takesSwitchValue(arguments[i - 1])) {
            kept.push_back(word);
            continue;
        }
        std::size_t equals = word.find('=');
        // Only words that begin with "--" are split at '=', so a file name such as "a=b" stays
        // whole. Without a '=', equals is npos and substr returns the full word.
        std::string name = isLongOptionWord(word) ? word.substr(0, equals) : word;
        const LongOption *option = findOption(table, name);
        if (option == nullptr) {
            // Other words are left for the scanner to judge, whereas an unknown long option is
            // reported here and not passed on.
            if (!isLongOptionWord(word))
                kept.push_back(word);
            else if (name != "--" && problem.empty())
                problem = "unknown option " + name;  // a lone "--" is passed over
            continue;
        }

        std::string value;
        if (equals != std::string::npos && isLongOptionWord(word)) {
            // The value starts after the first '=', so "--report=a=b" gives "a=b". It may be
            // empty, which is then for the option's function to accept or refuse.
            value = word.substr(equals + 1);
            if (option->value == OptionValue::None) {
                if (problem.empty())
                    problem = name + " takes no value";
                continue;
            }
        } else if (option->value == OptionValue::Required) {
            if (i + 1 >= arguments.size()) {
                if (problem.empty())
                    problem = name + " needs a value";
                continue;
            }
            // The next word is taken whatever it looks like, and the increment keeps the loop from
            // reading it again as an option.
            value = arguments[++i];
        } else if (option->value == OptionValue::Optional && i + 1 < arguments.size() &&
                   !arguments[i + 1].empty()) {
            // The next word may be a value or something unrelated, so it is tried on a copy, and a
            // refusal leaves options untouched. "--pdfa 3b" takes the word; "--pdfa in.xps" leaves
            // it in place and applies the empty value, which means 2b; "--pdfa 2" takes it and
            // reports it below. An empty word is not tried, because these functions accept an
            // empty text as no value given.
            ProgramOptions trial = options;
            if (option->apply(trial, arguments[i + 1]).empty() ||
                (option->meantAsValue != nullptr && option->meantAsValue(arguments[i + 1])))
                value = arguments[++i];
        }
        // Runs on the real options; an option that takes no value gets the empty text.
        std::string refused = option->apply(options, value);
        if (!refused.empty() && problem.empty())
            problem = name + ": " + refused;
    }
    // Replaced only after the loop, since word refers into arguments and the check of the previous
    // word needs the original list. This happens even when a problem is returned.
    arguments = kept;
    return problem;
}

}  // namespace xps2pdf
