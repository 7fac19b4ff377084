/*
 * Turns the name a client gives its upload into names to show and to send back. pdfNameFor cleans
 * the name through shownUploadName before it swaps the extension, and attachmentDisposition writes
 * a name in the header's two filename forms.
 */
#include "service/download_names.h"

#include <cctype>

namespace xps2pdf {

namespace {

bool endsWithIgnoringCase(const std::string &text, const std::string &end)
{
    if (text.size() < end.size())
        return false;
    for (std::size_t i = 0; i < end.size(); ++i) {
        // Only text is lowered, so end has to be given in lower case.
        if (std::tolower(static_cast<unsigned char>(text[text.size() - end.size() + i])) != end[i])
            return false;
    }
    return true;
}

}  // namespace

std::string shownUploadName(const std::string &uploadName)
{
    std::size_t slash = uploadName.find_last_of("/\\");
    std::string last = slash == std::string::npos ? uploadName : uploadName.substr(slash + 1);
    std::string name;
    for (char c : last) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7f)
            name += c;
    }
    std::size_t first = name.find_first_not_of(' ');
    name = first == std::string::npos ? std::string() : name.substr(first, name.find_last_not_of(' ') - first + 1);
    // A name such as "scans/" has nothing after its last slash and ends up here.
    if (name.empty() || name == "." || name == "..")
        return "document";
    return name;
}

std::string pdfNameFor(const std::string &uploadName)
{
    std::string name = shownUploadName(uploadName);
    for (const char *extension : {".xps", ".oxps"}) {
        // A name that is nothing but the extension keeps it: ".xps" becomes ".xps.pdf".
        if (endsWithIgnoringCase(name, extension) && name.size() > std::string(extension).size()) {
            name.erase(name.size() - std::string(extension).size());
            break;
        }
    }
    return name + ".pdf";
}

std::string attachmentDisposition(const std::string &name)
{
    std::string plain, encoded;
    static const char kDigits[] = "0123456789ABCDEF";
    for (char c : name) {
        unsigned char byte = static_cast<unsigned char>(c);
        bool safe = std::isalnum(byte) || c == '.' || c == '-' || c == '_';
        // c is one byte, not one character: "é" in UTF-8 is C3 A9, which gives "__" here and
        // "%C3%A9" in encoded.
        plain += byte < 0x80 && c != '"' && c != '\\' ? c : '_';
        if (safe) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kDigits[byte >> 4];
            encoded += kDigits[byte & 15];
        }
    }
    return "attachment; filename=\"" + plain + "\"; filename*=UTF-8''" + encoded;
}

}  // namespace xps2pdf
