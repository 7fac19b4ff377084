// Asks the desktop to open a document with its default application.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class Opened {
    Started,   // the opener runs, detached
    NoOpener,  // neither XPS2PDF_OPENER nor a graphical session
    Failed,    // the opener could not be started
};

// Opens a document through the opener command (XPS2PDF_OPENER, a program
// and its first arguments, split into words as a shell would, though no
// shell runs it) or, in a graphical session, xdg-open, with the document's
// path as the last argument. The opener runs detached and is not awaited;
// only whether it started is known. For NoOpener and Failed, problem says
// why, naming the opener.
Opened openDocument(const std::string &path, std::string &problem);

// text split into words as a shell splits them, without expanding
// anything: blanks separate words; single quotes keep what they enclose;
// double quotes too, but for a backslash before '"', '\\', '$' or '`'; a
// backslash outside quotes keeps the next character. Nothing for a quote
// left open.
std::optional<std::vector<std::string>> shellWords(const std::string &text);

}  // namespace platform
