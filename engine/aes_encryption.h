// AES-256 encryption of a finished PDF (the standard security handler,
// revision 6), done with libqpdf after the PDF writer, which writes only the
// older RC4 encryption, has written the document unencrypted; and, in the
// same rewrite, its linearization.
//
// The permissions are given as the /P value the PDF writer takes for RC4, and
// each of its bits keeps its meaning, so that a reader is allowed the same
// actions whichever encryption was chosen. Passwords are taken as UTF-8 and
// prepared as revision 6 asks (SASLprep: other spaces become the space,
// characters that mean nothing are dropped, NFKC normalisation), as readers
// prepare the password that is typed in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {

struct Aes256Request {
    std::string owner_password;
    std::string user_password;
    std::int32_t permissions = 0;  // the /P value: bit 3 print, 4 modify, 5 copy...
};

// Replaces both passwords of request by their prepared form. Returns false,
// with a message, when one is not UTF-8 or holds a character that a password
// may not hold (control characters, for one).
bool prepare_passwords(Aes256Request &request, std::string &messages);

// One rewrite of a finished PDF through libqpdf: encrypted with AES-256,
// linearized (fast web view: the first page can be shown before the rest of
// the file has arrived), or both. A PDF that the writer encrypted itself is
// opened with password and keeps its encryption.
struct PdfRewrite {
    std::optional<Aes256Request> aes;
    bool linearize = false;
    std::string password;
    // The PDF is PDF/A, which asks for an end of line before every
    // "endstream" (the rest of what it asks for, the rewrite keeps as it is).
    bool archival = false;
};

// Reads the PDF that fills the open file from_fd and writes it, rewritten as
// request asks, to the empty open file to_fd. Neither descriptor is closed;
// the streams keep their data as the PDF writer compressed it. Returns false,
// with a message naming output_name, when the PDF cannot be read or written.
bool rewrite_pdf(int from_fd, int to_fd, const PdfRewrite &request,
                 const std::string &output_name, std::string &messages);

// The message line of a rewrite that failed, for why.
inline std::string rewrite_failure(const PdfRewrite &request, const std::string &output_name,
                                   const std::string &why)
{
    return std::string(request.aes ? "Cannot encrypt" : "Cannot linearize") + " the output file " +
           output_name + ": " + why + "\n";
}

// True when the regular file at path (not followed if it is a link) is a PDF
// that carries the mark of a failed conversion (XPS2PDF_FAILED_MARK_KEY),
// read with one of passwords where it is encrypted. False when it carries
// none or cannot be read.
bool carries_failed_mark(const std::string &path, const std::vector<std::string> &passwords);

}  // namespace engine
