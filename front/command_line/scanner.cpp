// The command-line scanner. It walks the command line from left to right,
// keeping the part not yet read in `rest`. Words that do not start with '-'
// are skipped; a '-' introduces a switch whose letter decides what follows:
// nothing (a flag) or one value. Only the space character separates words.
#include "command_line/scanner.h"

#include <climits>
#include <optional>

namespace xps2pdf {

namespace {

void trimSpaces(std::string &text)
{
    std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        text.clear();
        return;
    }
    text.erase(text.find_last_not_of(' ') + 1);
    text.erase(0, first);
}

// Removes the first word: what is left is the text from its first space on,
// trimmed, or nothing when there is no space.
void dropWord(std::string &rest)
{
    std::size_t space = rest.find(' ');
    if (space == std::string::npos) {
        rest.clear();
        return;
    }
    rest.erase(0, space);
    trimSpaces(rest);
}

bool equalsIgnoringCase(const std::string &text, const std::string &lowerCase)
{
    if (text.size() != lowerCase.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != lowerCase[i])
            return false;
    }
    return true;
}

bool isWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads a number the way the switches expect it: optional white space and
// sign, then the digits up to the first other character. No digits read as
// 0; a number outside the int range reads as the nearest end of it.
int readNumber(const std::string &text)
{
    std::size_t position = 0;
    while (position < text.size() && isWhiteSpace(text[position]))
        ++position;
    bool negative = false;
    if (position < text.size() && (text[position] == '+' || text[position] == '-')) {
        negative = text[position] == '-';
        ++position;
    }
    // Accumulated as a magnitude; stops growing once past the int range.
    const long long limit = static_cast<long long>(INT_MAX) + 1;
    long long magnitude = 0;
    for (; position < text.size() && text[position] >= '0' && text[position] <= '9';
         ++position) {
        if (magnitude <= limit)
            magnitude = magnitude * 10 + (text[position] - '0');
    }
    if (negative)
        return magnitude >= limit ? INT_MIN : static_cast<int>(-magnitude);
    return magnitude > INT_MAX ? INT_MAX : static_cast<int>(magnitude);
}

int clamp(int value, int low, int high)
{
    return value < low ? low : (value > high ? high : value);
}

// Reads a flag whose letter is the first character of rest. Returns whether
// the flag takes effect: only when the letter stands alone.
bool readFlag(std::string &rest)
{
    if (rest.size() == 1 || rest[1] == ' ') {
        rest.erase(0, 1);
        trimSpaces(rest);
        return true;
    }
    dropWord(rest);
    return false;
}

// Reads the value of a switch whose letter is the first character of rest.
// Returns nothing when no value was read. An unquoted value never begins with
// '-': the rest is then left for the next switch. A quoted one may, and so
// may a lone '-' where dashMayBeValue: "-i -" and "-o -" name standard input
// and output.
std::optional<std::string> readValue(std::string &rest, bool dashMayBeValue = false)
{
    if (rest.size() == 1) {
        rest.clear();
        return std::nullopt;
    }
    if (rest[1] != ' ') {
        dropWord(rest);
        return std::nullopt;
    }
    rest.erase(0, 1);
    trimSpaces(rest);

    if (dashMayBeValue && (rest == "-" || rest.compare(0, 2, "- ") == 0)) {
        rest.erase(0, 1);
        trimSpaces(rest);
        return std::string("-");
    }
    bool quoted = false;
    if (!rest.empty() && rest[0] == '"') {
        rest.erase(0, 1);  // what follows the quote is kept as it is
        quoted = true;
    }
    if (rest.empty() || (rest[0] == '-' && !quoted))
        return std::nullopt;

    std::string value;
    std::size_t end = rest.find(quoted ? '"' : ' ');
    // Inside quotes, two quotes stand for one that belongs to the value (the
    // joined command line writes an argument's own quotes so).
    while (quoted && end != std::string::npos && end + 1 < rest.size() && rest[end + 1] == '"') {
        value += rest.substr(0, end + 1);
        rest.erase(0, end + 2);
        end = rest.find('"');
    }
    if (end == std::string::npos) {
        value += rest;
        rest.clear();
    } else {
        value += rest.substr(0, end);
        rest.erase(0, end);  // a closing quote stays in front of the rest
        trimSpaces(rest);
    }
    if (value.empty())
        return std::nullopt;
    return value;
}

// Reads the switch whose letter is the first character of rest (its '-'
// already removed) and applies it to settings.
void readSwitch(std::string &rest, ConversionSettings &settings,
                const std::function<void()> &openHelp)
{
    auto setText = [&rest](std::string &target) {
        if (std::optional<std::string> value = readValue(rest))
            target = *value;
    };
    auto setFlag = [&rest](bool &target) {
        if (readFlag(rest))
            target = true;
    };
    auto readNumberValue = [&rest]() -> std::optional<int> {
        if (std::optional<std::string> value = readValue(rest))
            return readNumber(*value);
        return std::nullopt;
    };

    switch (rest[0]) {
    case 'i':
        if (std::optional<std::string> value = readValue(rest, true))
            settings.inputValues.push_back(*value);
        break;
    case 'o':
        if (std::optional<std::string> value = readValue(rest, true))
            settings.outputPath = *value;
        break;
    case 'd': setFlag(settings.includeSubfolders); break;
    case '#': setFlag(settings.mirrorFolders); break;
    case 'w': setFlag(settings.overwrite); break;
    case 's': setFlag(settings.deleteSources); break;
    case 'v': setFlag(settings.openResult); break;
    case '?':
        if (readFlag(rest))
            openHelp();
        break;
    case 't': setText(settings.title); break;
    case 'a': setText(settings.author); break;
    case 'j': setText(settings.subject); break;
    case 'k': setText(settings.keywords); break;
    case 'c': setText(settings.creator); break;
    case 'e': setText(settings.producer); break;
    case 'n':
        if (std::optional<std::string> value = readValue(rest)) {
            settings.ownerPassword = *value;
            settings.encrypt = true;
        }
        break;
    case 'u':
        if (std::optional<std::string> value = readValue(rest)) {
            settings.userPassword = *value;
            settings.encrypt = true;
        }
        break;
    case 'l':
        if (std::optional<int> number = readNumberValue()) {
            settings.keyLength = (*number == 40 || *number == 256) ? *number : 128;
            settings.encrypt = true;
        }
        break;
    case 'p':
        if (std::optional<int> number = readNumberValue()) {
            settings.permissionCode = (*number >= 0 && *number <= 7) ? *number : 0;
            settings.encrypt = true;
        }
        break;
    case 'x':
        if (std::optional<int> number = readNumberValue())
            settings.resolutionX = clamp(*number, 72, 600);
        break;
    case 'y':
        if (std::optional<int> number = readNumberValue())
            settings.resolutionY = clamp(*number, 72, 600);
        break;
    case 'z':
        if (std::optional<int> number = readNumberValue()) {
            bool rightAngle = *number == 90 || *number == 180 || *number == 270;
            settings.rotation = rightAngle ? *number : 0;
        }
        break;
    case 'g': {
        // Without a value the log goes back to the daily file; "off" stops
        // logging for good, whatever -g follows.
        std::optional<std::string> value = readValue(rest);
        if (!value)
            settings.logPath.clear();
        else if (equalsIgnoringCase(*value, "off"))
            settings.logEnabled = false;
        else
            settings.logPath = *value;
        break;
    }
    default:
        // Unrecognised: skipped up to the next space. A '-' followed by a
        // space thereby drops nothing.
        rest.erase(0, rest.find(' '));
        break;
    }
}

}  // namespace

ScanOutcome scan(const std::string &commandLine, ConversionSettings &settings,
                 const std::function<void()> &openHelp)
{
    std::string rest = commandLine;
    trimSpaces(rest);
    if (rest.empty()) {
        openHelp();
        return ScanOutcome::NothingToDo;
    }

    while (!rest.empty()) {
        if (rest == "-") {
            rest.clear();
        } else if (rest[0] == '-') {
            rest.erase(0, 1);
            readSwitch(rest, settings, openHelp);
            trimSpaces(rest);
        } else {
            dropWord(rest);
        }
    }
    return ScanOutcome::Scanned;
}

}  // namespace xps2pdf
