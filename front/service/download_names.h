// The name of the PDF an answer carries, made from the name of the upload:
// only the last part of a path, without control characters, with .pdf in
// place of the document's extension. The name goes into the answer's
// Content-Disposition header and the log, never into a path: uploads are
// spooled under names the service makes.
#pragma once

#include <string>

namespace xps2pdf {

// "report.pdf" for "C:\\Scans\\report.xps" or "../report.oxps"; "document.pdf"
// for a name that is left empty.
std::string pdfNameFor(const std::string &uploadName);

// The uploaded document's name as the log and the report show it: the last
// part of the name, without control characters; "document" when empty.
std::string shownUploadName(const std::string &uploadName);

// The Content-Disposition header for an attachment named name: a plain
// filename for every client, and the exact name in UTF-8 as filename*.
std::string attachmentDisposition(const std::string &name);

}  // namespace xps2pdf
