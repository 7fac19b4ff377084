// Asks the desktop to open a document with its default application.
#pragma once

#include <string>

namespace platform {

// Opens a document through the opener program (XPS2PDF_OPENER) or, in a
// graphical session, xdg-open. False when there is neither, and nothing was
// started.
bool openWithDesktop(const std::string &path);

// Opens a result document. With neither an opener program nor a graphical
// session, does nothing.
void openDocument(const std::string &path);

}  // namespace platform
