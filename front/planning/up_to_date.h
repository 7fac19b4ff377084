// Whether a document's PDF is already there and up to date (--update): a
// complete PDF at least as new as its source, that no failed conversion
// left. Looked at without the engine: two stat calls, a read of the PDF's
// last kilobyte, and of its document information.
#pragma once

#include "settings.h"

#include <string>
#include <vector>

namespace xps2pdf {

// True when the file at path ends as a whole PDF does: "startxref", an
// offset inside the file, "%%EOF", and at that offset a cross-reference
// table or stream. A file cut short, or still being written, is not.
bool completePdf(const std::string &path);

// The texts no message may show: every password given, and the built-in owner
// password when it is used. The PDFs of a run open with one of them.
std::vector<std::string> passwordsOf(const ConversionSettings &settings);

// True when the PDF at path is one that a failed conversion left: it carries
// the engine's mark of one (read with one of passwords where it is
// encrypted). Such a PDF is the program's own leftover, replaced by the next
// conversion of its document.
bool failedBefore(const std::string &path, const std::vector<std::string> &passwords);

// True when pdf is a complete PDF whose modification time is not earlier
// than source's, and no failed conversion left it.
bool upToDate(const std::string &pdf, const std::string &source,
              const ConversionSettings &settings);

// True when a PDF of the document's is already there and up to date: at its
// planned name, or at one of the numbered names that follow it, where a new
// version goes when the last one's PDF keeps its name.
bool convertedBefore(const InputEntry &entry, OutputMode mode, const ConversionSettings &settings);

}  // namespace xps2pdf
