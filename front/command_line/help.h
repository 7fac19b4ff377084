// The help a person asks for on the command line: the usage text (-h,
// --help), the versions (--version) and the help document (-?, or an empty
// command line).
#pragma once

#include <string>

namespace xps2pdf {

// Prints the usage text, made from help.html when the program was built, to
// standard output. False, with errno set, when it could not be written.
bool printUsage();

// Prints the program's version and the engine's to standard output. False,
// with errno set, when it could not be written.
bool printVersion();

// The help document of this program: beside the executable (a build tree),
// else where an installation puts it, relative to the executable's folder.
// The first place when it is in neither.
std::string helpDocumentPath(const std::string &moduleFolder);

// Opens the help document on the desktop; without one (or when the opener
// could not be started), prints it as plain text to standard output, or the
// usage text when it cannot be read, unless standard output is taken (it
// carries the PDF). Returns an empty text, or why the document could not be
// opened when that deserves a word: the opener failed, or nothing was
// printed in its place.
std::string showHelpDocument(const std::string &helpPath, bool standardOutputTaken);

}  // namespace xps2pdf
