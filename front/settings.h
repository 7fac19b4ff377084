// The records shared by the phases of a run: the conversion settings read
// from the command line, the queue of input documents, and the output modes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace xps2pdf {

// Every setting of one process, filled by the command-line scanner and read
// by all later phases. Texts grow as needed; nothing is cut.
struct ConversionSettings {
    std::string title;
    std::string author;
    std::string subject;
    std::string keywords;
    std::string creator;
    std::string producer;  // empty: the default producer text is sent

    std::string ownerPassword;  // empty: the default owner password is sent
    std::string userPassword;
    bool encrypt = false;
    int keyLength = 128;      // 40 or 128 (RC4), or 256 (AES)
    int permissionCode = 0;   // 0..7: 1 print, 2 copy, 4 modify

    std::string pdfaLevel;  // "1b", "2b" or "3b" for PDF/A; empty: plain PDF

    std::string pageList;        // the pages kept of each document; empty: all
    unsigned long document = 0;  // the document kept of each sequence, from 1; 0: all
    double paperWidth = 0;       // the paper of every page, in points; 0: the page's own size
    double paperHeight = 0;
    std::string fit;             // "shrink", "expand" or "none" onto the paper; empty: shrink
    bool gray = false;         // every colour written as gray
    unsigned imageDpi = 0;     // images above it downsampled to it; 0: none
    unsigned jpegQuality = 0;  // 1..100 for images written as JPEG; 0: the writer's own
    std::uint64_t maxPixels = 0;  // image pixels one document may decode; 0: the engine's default
    unsigned maxPathMiB = 0;      // MiB of one path's data; 0: the engine's default
    unsigned maxPartMiB = 0;      // MiB of one part unpacked; 0: the engine's default
    bool linearize = false;    // fast web view

    int resolutionX = 150;  // 72..600
    int resolutionY = 150;  // 72..600
    int rotation = 0;       // 0, 90, 180 or 270

    std::string outputPath;  // made absolute when the output is classified
    std::string logPath;     // empty: the daily log in the user's state folder
    bool logEnabled = true;

    bool includeSubfolders = false;
    bool mirrorFolders = false;
    bool deleteSources = false;
    bool openResult = false;
    bool overwrite = false;
    bool update = false;       // up-to-date PDFs are kept; others replaced as with overwrite
    unsigned shardIndex = 0;   // the shard converted, from 1; 0: every document
    unsigned shardCount = 0;
    std::string reportPath;    // the JSON-lines report; empty: none
    // Watching folders: each document's log block is written as it ends,
    // documents found up to date are passed over without a word, and SIGHUP
    // does not interrupt.
    bool watching = false;

    std::vector<std::string> inputValues;  // the -i values, in order ("-": standard input)
    // Files that stand in for standard input ("-i -", spooled to it) and
    // standard output ("-o -", copied from it once the PDF is whole); the
    // run names them "-". Empty when not used.
    std::string standardInputFile;
    std::string standardOutputFile;
    std::string lastOutput;                // the latest output a job wrote, or empty
    std::string helpPath;                  // help.html beside the executable or installed
};

// One document to convert: its absolute path, and the folder given with -i
// that it was found in (ending in '/'), or none when it was named directly.
struct InputEntry {
    std::string path;
    std::optional<std::string> scanRoot;

    bool operator==(const InputEntry &other) const
    {
        return path == other.path && scanRoot == other.scanRoot;
    }
};

// The documents of one run, in the order they were found.
using InputQueue = std::vector<InputEntry>;

enum class OutputMode {
    Invalid = 0,        // the run is abandoned
    BesideInput = 1,    // each PDF next to its XPS document
    IntoFolder = 2,     // each PDF into the output folder
    MergeIntoFile = 3,  // all documents into one PDF
};

}  // namespace xps2pdf
