// Whether a document's PDF is already there and up to date (--update): a
// complete PDF at least as new as its source. Looked at without the engine:
// two stat calls and a read of the PDF's last kilobyte.
#pragma once

#include "settings.h"

#include <string>

namespace xps2pdf {

// True when the file at path ends as a whole PDF does: "startxref", an
// offset inside the file, "%%EOF", and at that offset a cross-reference
// table or stream. A file cut short, or still being written, is not.
bool completePdf(const std::string &path);

// True when pdf is a complete PDF whose modification time is not earlier
// than source's.
bool upToDate(const std::string &pdf, const std::string &source);

// True when a PDF of the document's is already there and up to date: at its
// planned name, or at one of the numbered names that follow it, where a new
// version goes when the last one's PDF keeps its name.
bool convertedBefore(const InputEntry &entry, OutputMode mode, const ConversionSettings &settings);

}  // namespace xps2pdf
