// Asks the desktop to open a document with its default application.
#pragma once

#include <string>

namespace platform {

// Opens the help document. With neither an opener program (XPS2PDF_OPENER)
// nor a graphical session, prints it as plain text to standard output.
void openHelpDocument(const std::string &helpPath);

// Opens a result document. With neither an opener program nor a graphical
// session, does nothing.
void openDocument(const std::string &path);

}  // namespace platform
