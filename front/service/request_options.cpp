/*
 * Checks request options by name and writes them into a ConversionSettings, answering with an
 * empty string or the reason for a refusal. Options that the command line has as long options run
 * through its own reader into scratch ProgramOptions, from which the one setting is copied; the
 * others are read here. A refusal can leave settings partly changed, so callers should pass a copy
 * they can drop. Rules that join several options are tested after the last one is applied, which
 * makes the order of options irrelevant to them.
 */
#include "service/request_options.h"

#include "command_line/long_options.h"

#include <algorithm>
#include <set>

namespace xps2pdf {

namespace {

// The options that are long options of the command line, read by the same
// code as there, and the setting each one fills.
void copyLongOption(const std::string &name, const ProgramOptions &from, ConversionSettings &to)
{
    if (name == "pdfa")
        to.pdfaLevel = from.pdfaLevel;
    else if (name == "pages")
        to.pageList = from.pageList;
    else if (name == "document")
        to.document = from.document;
    else if (name == "paper") {
        // One paper value sets both sides, and the width is what the check of fit looks at later.
        to.paperWidth = from.paperWidth;
        to.paperHeight = from.paperHeight;
    } else if (name == "fit")
        to.fit = from.fit;
    else if (name == "image-dpi")
        to.imageDpi = from.imageDpi;
    else if (name == "jpeg-quality")
        to.jpegQuality = from.jpegQuality;
}

// Has to match the branches of copyLongOption: a name listed here without a branch there would be
// checked and accepted, and its value then lost.
const char *const kLongOptionNames[] = {"pdfa",      "pages",        "document", "paper",
                                        "fit",       "image-dpi",    "jpeg-quality"};

bool isLongOptionName(const std::string &name)
{
    return std::find(std::begin(kLongOptionNames), std::end(kLongOptionNames), name) !=
           std::end(kLongOptionNames);
}

std::string applyLongOption(const std::string &name, const std::string &value,
                            ConversionSettings &settings)
{
    for (const LongOption &option : longOptions()) {
        if (option.name != "--" + name)
            continue;
        // Fresh options for each call, so that a refused value never reaches settings.
        ProgramOptions options;
        std::string refused = option.apply(options, value);
        if (!refused.empty())
            return refused;
        copyLongOption(name, options, settings);
        return std::string();
    }
    return "unknown option";
}

// A whole decimal number, without sign or blanks.
bool readNumber(const std::string &value, unsigned long &number)
{
    // At most nine digits, so 999999999 is the largest number and std::stoul cannot overflow, even
    // where unsigned long has 32 bits.
    if (value.empty() || value.size() > 9 || value.find_first_not_of("0123456789") != std::string::npos)
        return false;
    number = std::stoul(value);
    return true;
}

// "true", "1" or nothing turn a setting on; "false" or "0" leave it off.
std::string readSwitch(const std::string &value, bool &setting)
{
    if (value.empty() || value == "true" || value == "1") {
        setting = true;
        return std::string();
    }
    if (value == "false" || value == "0") {
        setting = false;
        return std::string();
    }
    return "'" + value + "' is not true or false";
}

std::string readResolution(const std::string &value, ConversionSettings &settings)
{
    std::size_t cross = value.find('x');
    unsigned long x = 0, y = 0;
    // 300 alone sets both directions, 300x600 sets them apart. Only the first x splits, so
    // 300x600x1 fails on its second half, as 300x does on an empty one.
    bool read = cross == std::string::npos
                    ? readNumber(value, x) && ((y = x), true)
                    : readNumber(value.substr(0, cross), x) && readNumber(value.substr(cross + 1), y);
    if (!read || x < 72 || x > 600 || y < 72 || y > 600)
        return "'" + value + "' is not a resolution from 72 to 600 (N or NxM)";
    settings.resolutionX = static_cast<int>(x);
    settings.resolutionY = static_cast<int>(y);
    return std::string();
}

// Permissions as the number of -p (1 print, 2 copy, 4 modify, added up) or
// as those words separated by commas; "none" for no permission.
std::string readPermissions(const std::string &value, ConversionSettings &settings)
{
    unsigned long number = 0;
    if (readNumber(value, number)) {
        if (number > 7)
            return "'" + value + "' is not a permission code from 0 to 7";
        settings.permissionCode = static_cast<int>(number);
        return std::string();
    }
    // print,modify gives 1 | 4 = 5, and a repeated word changes nothing. An empty value or a
    // trailing comma leaves an empty word, which is refused; none passes only as the whole value
    // and leaves the code 0.
    int code = 0;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = value.find(',', start);
        std::string word = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (word == "print")
            code |= 1;
        else if (word == "copy")
            code |= 2;
        else if (word == "modify")
            code |= 4;
        else if (!(word == "none" && value == "none"))
            return "'" + value + "' is not a list of print, copy and modify (or none, or 0 to 7)";
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    settings.permissionCode = code;
    return std::string();
}

// Points into settings at the text the name stands for, or is null when the option is not a plain
// text, which tells the caller to try the other kinds.
std::string *textSetting(const std::string &name, ConversionSettings &settings)
{
    if (name == "title")
        return &settings.title;
    if (name == "author")
        return &settings.author;
    if (name == "subject")
        return &settings.subject;
    if (name == "keywords")
        return &settings.keywords;
    if (name == "creator")
        return &settings.creator;
    if (name == "producer")
        return &settings.producer;
    return nullptr;
}

}  // namespace

const std::vector<std::string> &requestOptionNames()
{
    // applyRequestOption does not consult this list but tests the names itself, so a new option
    // has to be added in both places.
    static const std::vector<std::string> names = {
        "title",    "author", "subject", "keywords",  "creator",        "producer",
        "rotate",   "resolution", "pdfa", "pages",    "document",       "paper",
        "fit",      "gray",   "image-dpi", "jpeg-quality", "linearize", "owner-password",
        "user-password", "key-length", "permissions"};
    return names;
}

std::string applyRequestOption(const std::string &name, const std::string &value,
                               ConversionSettings &settings)
{
    if (std::string *text = textSetting(name, settings)) {
        *text = value;
        return std::string();
    }
    if (isLongOptionName(name))
        return applyLongOption(name, value, settings);
    if (name == "gray")
        return readSwitch(value, settings.gray);
    if (name == "linearize")
        return readSwitch(value, settings.linearize);
    if (name == "resolution")
        return readResolution(value, settings);
    if (name == "rotate") {
        unsigned long degrees = 0;
        if (!readNumber(value, degrees) || (degrees != 0 && degrees != 90 && degrees != 180 && degrees != 270))
            return "'" + value + "' is not a rotation (0, 90, 180 or 270)";
        settings.rotation = static_cast<int>(degrees);
        return std::string();
    }
    if (name == "owner-password" || name == "user-password") {
        if (value.empty())
            return "needs a password";
        (name == "owner-password" ? settings.ownerPassword : settings.userPassword) = value;
        // Any of the encryption options turns encryption on, even without a password; the pdfa
        // check depends on this flag.
        settings.encrypt = true;
        return std::string();
    }
    if (name == "key-length") {
        if (value != "40" && value != "128" && value != "256")
            return "'" + value + "' is not a key length (40, 128 or 256)";
        settings.keyLength = std::stoi(value);
        settings.encrypt = true;
        return std::string();
    }
    if (name == "permissions") {
        settings.encrypt = true;
        return readPermissions(value, settings);
    }
    return "unknown option";
}

std::string applyRequestOptions(const std::vector<std::pair<std::string, std::string>> &options,
                                ConversionSettings &settings)
{
    std::set<std::string> given;
    for (const auto &option : options) {
        // insert reports false in second for a name already present, so the repeat is refused
        // before it can overwrite the first value.
        if (!given.insert(option.first).second)
            return option.first + ": given twice";
        std::string refused = applyRequestOption(option.first, option.second, settings);
        if (!refused.empty())
            return option.first + ": " + refused;
    }
    // Tested after the loop, so fit may come before paper. Values that settings held beforehand
    // count as well.
    if (!settings.fit.empty() && settings.paperWidth <= 0)
        return "fit goes with paper";
    if (!settings.pdfaLevel.empty() && settings.encrypt)
        return "pdfa cannot be combined with encryption (owner-password, user-password, "
               "key-length, permissions): PDF/A forbids it";
    return std::string();
}

}  // namespace xps2pdf
