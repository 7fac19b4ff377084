// Long options: the words of the argument vector that start with "--" (and a
// few single-letter aliases such as "-h"). They are taken out of the
// arguments before the rest is joined into the command line that the
// single-letter scanner reads, so the scanner's rules stay as they are.
//
// To add an option: give ProgramOptions a field, and longOptions() a row that
// names the option, says whether it takes a value ("--name VALUE" or
// "--name=VALUE"), none, or may take one, and sets the field, returning a
// message for a value it refuses. Then describe it in help.html's table of
// switches.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace xps2pdf {

// What the long options ask for.
struct ProgramOptions {
    bool help = false;     // -h, --help: print the usage text and stop
    bool version = false;  // --version: print the versions and stop
    bool quiet = false;    // --quiet: no progress, no messages
    unsigned jobs = 0;     // --jobs N: documents converted at once; 0: one per processor
    unsigned timeoutSeconds = 600;  // --timeout SECONDS: limit of one document; 0: none
    bool timeoutGiven = false;      // --timeout was given (the service's default is shorter)
    // --memory MIB: memory of one document's worker; 0: none; nothing: the
    // default share of the machine's memory.
    std::optional<std::uint64_t> memoryMiB;
    // --pdfa[=LEVEL]: the PDF/A level written, "1b", "2b" or "3b"; empty:
    // plain PDF.
    std::string pdfaLevel;
    bool update = false;          // --update: up-to-date PDFs are kept, not made again
    std::string shard;            // --shard K/N, auto or auto/N; empty: every document
    std::string filesFrom;        // --files-from FILE ("-": standard input)
    bool nulSeparated = false;    // --null: the list's paths end in NUL bytes
    std::string reportPath;       // --report FILE: a JSON line for each document
    bool watch = false;           // --watch: convert documents as they arrive in the folders
    std::uint64_t settleMilliseconds = 2000;  // --settle SECONDS: unchanged this long first
    std::uint64_t pollMilliseconds = 0;       // --poll SECONDS: look this often; 0: notifications
    std::string pageList;         // --pages LIST: the pages of each document; empty: all
    unsigned long document = 0;   // --document N: the document of each sequence; 0: all
    double paperWidth = 0;        // --paper SIZE, in points; 0: each page its own size
    double paperHeight = 0;
    std::string fit;              // --fit shrink|expand|none; empty: not given
    // What the PDF's colours and images become.
    bool gray = false;        // --gray: every colour written as gray
    unsigned imageDpi = 0;    // --image-dpi N: images above N pixels per inch downsampled; 0: none
    unsigned jpegQuality = 0; // --jpeg-quality Q: 1..100 for images written as JPEG; 0: the writer's own
    std::uint64_t maxPixels = 0;  // --max-pixels N: image pixels a document may decode; 0: the engine's default
    unsigned maxPathMiB = 0;  // --max-path-size MIB: data of one path; 0: the engine's default
    unsigned maxPartMiB = 0;  // --max-part-size MIB: one part unpacked; 0: the engine's default
    bool linearize = false;   // --linearize: fast web view
    // The conversion service.
    std::optional<std::string> serveAddress;  // --serve [ADDRESS:PORT]; empty: the default address
    std::string tokenFile;                    // --token-file FILE: the bearer token requests need
    std::uint64_t maxUploadMiB = 256;         // --max-upload MIB: the largest request body
    std::optional<unsigned> queue;            // --queue N: conversions waiting; nothing: twice --jobs
    unsigned connections = 256;               // --connections N: open connections at once
    unsigned connectionsPerClient = 128;      // --client-connections N: from one address at once
    unsigned clientTimeoutSeconds = 10;       // --client-timeout SECONDS: for headers, and idle
    unsigned uploadTimeoutSeconds = 300;      // --upload-timeout SECONDS: for a request's body
};

// Whether an option takes a value. One that may take one takes
// "--name=VALUE", or the next word when that word is a value it accepts (or
// one meant as its value); alone it is given an empty value.
enum class OptionValue { None, Required, Optional };

struct LongOption {
    const char *name;  // as typed: "--help", or an alias such as "-h"
    OptionValue value;
    // Sets the option; returns an empty text, or why value is refused.
    std::string (*apply)(ProgramOptions &options, const std::string &value);
    // For an option that may take a value: whether a next word it refuses
    // was meant as its value all the same (it is then taken, and refused),
    // rather than being the next word of the command line. nullptr: never.
    bool (*meantAsValue)(const std::string &word) = nullptr;
};

// The program's long options.
const std::vector<LongOption> &longOptions();

// Takes every long option out of arguments (the program name not included)
// and applies those of table to options; unknown "--" words are dropped. A
// word right after a switch that takes a value (such as -t or -u) is that
// switch's business and stays. Returns an empty text, or a message for a
// value that is missing or refused (the first one met).
std::string takeLongOptions(std::vector<std::string> &arguments,
                            const std::vector<LongOption> &table, ProgramOptions &options);

}  // namespace xps2pdf
