// Opening documents: through the program named in XPS2PDF_OPENER, or through
// xdg-open in a graphical session. The opener runs detached, with its
// standard streams on /dev/null, and its outcome is not awaited.
#include "shell_open.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

std::string environmentValue(const char *name)
{
    const char *value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// The program that opens documents, or an empty text when there is none.
std::string openerProgram()
{
    std::string opener = environmentValue("XPS2PDF_OPENER");
    if (!opener.empty())
        return opener;
    if (!environmentValue("DISPLAY").empty() || !environmentValue("WAYLAND_DISPLAY").empty())
        return "xdg-open";
    return std::string();
}

// Starts program with path as its only argument and returns at once. The
// program is started by a short-lived intermediate child, so it is adopted
// by the system and never left as a zombie of ours.
void launchDetached(const std::string &program, const std::string &path)
{
    // Prepared before forking: the children only call async-signal-safe
    // functions.
    std::vector<char *> arguments = {const_cast<char *>(program.c_str()),
                                     const_cast<char *>(path.c_str()), nullptr};
    long openLimit = sysconf(_SC_OPEN_MAX);
    int lastDescriptor =
        openLimit > 0 && openLimit < 65536 ? static_cast<int>(openLimit) - 1 : 65535;
    std::fflush(stdout);
    std::fflush(stderr);

    pid_t intermediate = fork();
    if (intermediate < 0)
        return;
    if (intermediate == 0) {
        setsid();
        pid_t opener = fork();
        if (opener != 0)
            _exit(0);
        int devNull = open("/dev/null", O_RDWR);
        if (devNull >= 0) {
            dup2(devNull, STDIN_FILENO);
            dup2(devNull, STDOUT_FILENO);
            dup2(devNull, STDERR_FILENO);
        }
        // No other descriptor of ours stays open in the opener: a pipe
        // reader waiting for our end would otherwise wait for the opener.
        if (close_range(3, ~0U, 0) != 0) {
            for (int descriptor = 3; descriptor <= lastDescriptor; ++descriptor)
                close(descriptor);
        }
        execvp(arguments[0], arguments.data());
        _exit(127);
    }
    while (waitpid(intermediate, nullptr, 0) < 0 && errno == EINTR) {
    }
}

bool startsWithAt(const std::string &text, std::size_t position, const char *prefix)
{
    return text.compare(position, std::char_traits<char>::length(prefix), prefix) == 0;
}

// The lowercase name of the tag that starts at text[position] ('<'), without
// a leading '/'.
std::string tagName(const std::string &text, std::size_t position)
{
    std::size_t start = position + 1;
    if (start < text.size() && text[start] == '/')
        ++start;
    std::string name;
    for (std::size_t i = start; i < text.size(); ++i) {
        char c = text[i];
        bool letterOrDigit =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letterOrDigit)
            break;
        name += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return name;
}

// Tags whose content starts a line of its own.
bool isLineTag(const std::string &name)
{
    return name == "li" || name == "tr" || name == "br" || name == "dt" || name == "dd";
}

// Tags whose content stands apart, with a blank line before and after.
bool isParagraphTag(const std::string &name)
{
    static const char *const paragraphTags[] = {
        "p",  "div", "ul", "ol",    "dl", "h1",      "h2",     "h3",     "h4",   "h5",
        "h6", "pre", "hr", "table", "nav", "section", "header", "footer", "main", "blockquote"};
    for (const char *tag : paragraphTags) {
        if (name == tag)
            return true;
    }
    return false;
}

// The character an entity such as "&amp;" at text[position] stands for, and
// its length; a '&' that starts no known entity stands for itself.
std::pair<std::string, std::size_t> decodeEntity(const std::string &text, std::size_t position)
{
    static const std::pair<const char *, const char *> entities[] = {
        {"&amp;", "&"},   {"&lt;", "<"},  {"&gt;", ">"},
        {"&quot;", "\""}, {"&#39;", "'"}, {"&nbsp;", " "}};
    for (const auto &[entity, replacement] : entities) {
        if (startsWithAt(text, position, entity))
            return {replacement, std::char_traits<char>::length(entity)};
    }
    return {"&", 1};
}

// Removes spaces at both ends of every line, and leaves at most one blank
// line between two lines of text and none at the ends.
std::string tidyLines(const std::string &text)
{
    std::istringstream lines(text);
    std::string line;
    std::string result;
    bool blankPending = false;
    while (std::getline(lines, line)) {
        std::size_t first = line.find_first_not_of(' ');
        if (first == std::string::npos) {
            blankPending = !result.empty();
            continue;
        }
        line = line.substr(first, line.find_last_not_of(' ') - first + 1);
        if (blankPending)
            result += '\n';
        blankPending = false;
        result += line;
        result += '\n';
    }
    return result;
}

// The help document as plain text: tags dropped, the entities it uses
// decoded, paragraphs, headings, list items and table rows on lines of their
// own, and the text of <head> left out.
std::string helpAsPlainText(const std::string &html)
{
    std::string text;
    bool inHead = false;
    bool inPre = false;
    for (std::size_t i = 0; i < html.size();) {
        char c = html[i];
        if (c == '<') {
            std::size_t end = html.find('>', i);
            if (end == std::string::npos)
                break;
            std::string name = tagName(html, i);
            bool closing = html[i + 1] == '/';
            if (name == "head")
                inHead = !closing;
            else if (name == "pre")
                inPre = !closing;
            if (isLineTag(name)) {
                if (!text.empty() && text.back() != '\n')
                    text += '\n';
                if (name == "li" && !closing)
                    text += "- ";
            } else if ((name == "td" || name == "th") && !closing) {
                text += "  ";
            } else if (isParagraphTag(name)) {
                text += "\n\n";
            }
            i = end + 1;
            continue;
        }
        if (inHead) {
            ++i;
            continue;
        }
        if (c == '&') {
            auto [replacement, length] = decodeEntity(html, i);
            text += replacement;
            i += length;
            continue;
        }
        bool whiteSpace = c == ' ' || c == '\n' || c == '\t' || c == '\r';
        if (whiteSpace && !inPre) {
            // Runs of white space in running text read as one space.
            if (!text.empty() && text.back() != ' ' && text.back() != '\n')
                text += ' ';
        } else if (c != '\r') {
            text += c;
        }
        ++i;
    }
    return tidyLines(text);
}

}  // namespace

void openHelpDocument(const std::string &helpPath)
{
    std::string opener = openerProgram();
    if (!opener.empty()) {
        launchDetached(opener, helpPath);
        return;
    }
    std::ifstream file(helpPath, std::ios::binary);
    if (!file)
        return;
    std::ostringstream html;
    if (!(html << file.rdbuf()))
        return;  // nothing could be read, as from a folder
    std::string text = helpAsPlainText(html.str());
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void openDocument(const std::string &path)
{
    std::string opener = openerProgram();
    if (!opener.empty())
        launchDetached(opener, path);
}

}  // namespace platform
