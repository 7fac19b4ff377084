/*
 * Turns the events of a run into one-line messages, a progress line redrawn in place, and an exit
 * status. An event method words its text for message(), and calls raise() as well when the event
 * counts against the run, so quiet silences text without changing the status. Both message() and
 * progress() print through write() and share progressShown_, which tells whether a progress line
 * has to be erased first. The pace comes from the clock that progress() starts and the count that
 * documentFinished() keeps, until endProgress() resets both.
 */
#include "reporting/report.h"

#include "reporting/control_characters.h"

#include <cmath>
#include <cstdio>
#include <sys/ioctl.h>
#include <unistd.h>

namespace xps2pdf {

namespace {

const char kPrefix[] = "xps2pdf: ";

// Back to the start of the line, and everything after the cursor erased.
const char kClearLine[] = "\r\033[K";

}  // namespace

Report::Report(std::FILE *stream, int terminalColumns) : stream_(stream), columns_(terminalColumns)
{
}

Report Report::toStandardError()
{
    // With 0 columns progress() returns before it draws, so standard error sent to a file or a
    // pipe gets no control sequences.
    if (isatty(STDERR_FILENO) != 1)
        return Report(stderr, 0);
    winsize size{};
    // A terminal may answer the call and still give 0 columns, which would read as "no terminal";
    // 80 is assumed then.
    bool known = ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0;
    return Report(stderr, known ? size.ws_col : 80);
}

void Report::inputMissing(const std::string &name)
{
    message(name + ": no such file");
    raise(ExitStatus::Failure);
}

void Report::notADocument(const std::string &name)
{
    message(name + ": not an XPS or OpenXPS document");
    raise(ExitStatus::Failure);
}

void Report::inputUnreadable(const std::string &name)
{
    message(name + ": cannot be opened for reading");
    raise(ExitStatus::Failure);
}

void Report::usageError(const std::string &text)
{
    message(text + " (see 'xps2pdf --help')");
    raise(ExitStatus::Usage);
}

// The document did convert, so the exit status stays as it is.
void Report::pagesFlattened(const std::string &name, unsigned pages)
{
    message(name + ": " + std::to_string(pages) +
            (pages == 1 ? " page with transparency drawn as one image"
                        : " pages with transparency drawn as one image each") +
            ", as PDF/A-1b allows no transparency");
}

void Report::noDocuments(bool withoutInput, const std::string &strayDocument)
{
    if (!withoutInput)
        message("no XPS or OpenXPS documents found");
    else if (!strayDocument.empty())
        message("no XPS or OpenXPS documents found (name documents with -i: 'xps2pdf -i " +
                strayDocument + "')");
    else
        message("no XPS or OpenXPS documents found (name documents and folders with -i, as in "
                "'xps2pdf -i report.xps')");
    // Holds for named folders without a document too, so such a run ends with status 2, not 0.
    raise(ExitStatus::Usage);
}

void Report::outputRefused(const std::string &reason)
{
    message(reason, true);
    raise(ExitStatus::Usage);
}

void Report::conversionFailed(const std::string &name, const std::string &reason)
{
    message(name + ": " + reason);
    raise(ExitStatus::Failure);
}

void Report::serviceListening(const std::string &location)
{
    message("serving " + location);
}

void Report::serviceStopping()
{
    message("stopping: finishing the conversions under way");
}

void Report::logNotWritten(const std::string &path, const std::string &reason)
{
    // The path is empty when writeLog() found no home folder: "cannot write the log: no home
    // folder is known".
    message("cannot write the log" + (path.empty() ? std::string() : " " + path) + ": " + reason);
    raise(ExitStatus::Failure);
}

void Report::textNotWritten(const std::string &what, const std::string &reason)
{
    message("cannot write the " + what + ": " + reason);
    raise(ExitStatus::Failure);
}

void Report::sourceNotDeleted(const std::string &name, const std::string &reason)
{
    message(name + ": not deleted: " + reason);
    raise(ExitStatus::Failure);
}

void Report::outputNotReplaced(const std::string &name, const std::string &existing,
                               const std::string &why, const std::string &written)
{
    message(name + ": cannot replace " + existing + " (" + why + "): written to " + written +
            " instead");
}

void Report::watchedFolderGone(const std::string &name)
{
    message(name + ": the watched folder is gone; waiting for it to come back");
}

void Report::watchedFolderBack(const std::string &name)
{
    message(name + ": the watched folder is back");
}

void Report::notWatched(const std::string &name, const std::string &reason)
{
    message(name + ": cannot be watched: " + reason, true);
    raise(ExitStatus::Failure);
}

void Report::notARegularFile(const std::string &name)
{
    message(name + ": not a regular file");
    raise(ExitStatus::Failure);
}

void Report::standardStreamFailed(const std::string &text)
{
    message(text);
    raise(ExitStatus::Failure);
}

void Report::notOpened(const std::string &text)
{
    message(text);
}

void Report::passedOver(const std::string &name, const std::string &why)
{
    message(name + ": " + why);
}

void Report::upToDate(std::size_t documents)
{
    message(std::to_string(documents) + (documents == 1 ? " document was" : " documents were") +
            " up to date and left alone (--update)");
}

void Report::documentFinished()
{
    ++finished_;
}

void Report::progress(std::size_t number, std::size_t total, const std::string &shownName)
{
    using namespace std::chrono;
    // The clock starts with the first call, even when no line is drawn.
    if (!firstStart_)
        firstStart_ = steady_clock::now();
    if (columns_ <= 0 || quiet_)
        return;
    // Escaped before it is measured, since escapes make the name longer.
    std::string name = escapeControlCharacters(shownName);
    std::string line = "[" + std::to_string(number) + "/" + std::to_string(total) + "] ";
    // Once a few documents have finished: how fast they go, and how long the
    // rest will take at that pace.
    double seconds = duration<double>(steady_clock::now() - *firstStart_).count();
    // The last condition keeps the unsigned subtraction below from wrapping around.
    if (finished_ >= 3 && seconds > 0 && total >= finished_) {
        double rate = static_cast<double>(finished_) / seconds;
        // With 10 of 50 documents finished after 20 seconds, the rate is 0.5/s and the other 40
        // take 80 seconds: "0.5/s, 1:20 left ".
        long left = std::lround(static_cast<double>(total - finished_) / rate);
        char pace[64];
        std::snprintf(pace, sizeof pace, "%.1f/s, %ld:%02ld left ", rate, left / 60, left % 60);
        line += pace;
    }
    // One column stays free, so that the cursor never wraps to a new line.
    std::size_t room = static_cast<std::size_t>(columns_ - 1);
    if (line.size() + name.size() <= room) {
        line += name;
    } else if (line.size() + 3 < room) {
        // With 40 columns, room is 39; after "[2/9] " (6 bytes) and the dots, 30 bytes of the name
        // are kept, so a 50-byte name starts at byte 20. The name is longer than keep here, or the
        // first branch would have taken it. Widths count bytes, so a name beyond ASCII may be cut
        // sooner than its columns require.
        std::size_t keep = room - line.size() - 3;
        std::size_t start = name.size() - keep;
        // Not inside a UTF-8 sequence.
        while (start < name.size() && (static_cast<unsigned char>(name[start]) & 0xC0) == 0x80)
            ++start;
        line += "..." + name.substr(start);
    }
    // No newline follows, so the next call can overwrite the line.
    write(kClearLine + line);
    progressShown_ = true;
}

void Report::endProgress()
{
    // The rate of the next run is its own.
    firstStart_.reset();
    // Reset before the return below, since documents are counted even when no progress line is
    // shown.
    finished_ = 0;
    if (!progressShown_)
        return;
    write(kClearLine);
    progressShown_ = false;
}

void Report::message(const std::string &text, bool evenWhenQuiet)
{
    if (quiet_ && !evenWhenQuiet)
        return;
    // A message takes the progress line's place; the next progress call
    // draws it again below the message.
    std::string line = progressShown_ ? kClearLine : "";
    progressShown_ = false;
    // Secrets are replaced before escaping, because a password holding a control character would
    // no longer match its escaped form. The newline comes last, so it is not escaped itself.
    line += kPrefix + escapeControlCharacters(withSecretsHidden(text, secrets_)) + "\n";
    write(line);
}

void Report::raise(ExitStatus status)
{
    // The higher number wins whatever the order: Usage followed by Failure stays 2.
    if (static_cast<int>(status) > static_cast<int>(status_))
        status_ = status;
}

void Report::write(const std::string &text)
{
    std::fwrite(text.data(), 1, text.size(), stream_);
    // A progress line has no newline, so a buffered stream could hold it back without this.
    std::fflush(stream_);
}

std::string withSecretsHidden(std::string text, const std::vector<std::string> &secrets)
{
    for (const std::string &secret : secrets) {
        // An empty text is found at every position, so replacing it would not end; passwords that
        // were not given arrive here empty.
        if (secret.empty())
            continue;
        // The search goes on behind the three stars just written; otherwise the secret "*" would
        // be found in its own replacement forever.
        for (std::size_t at = text.find(secret); at != std::string::npos;
             at = text.find(secret, at + 3))
            text.replace(at, secret.size(), "***");
    }
    return text;
}

std::string shownPath(const std::string &path, const std::string &folder)
{
    // The closing '/' keeps "/home/ann/" from matching "/home/annex/a.xps", and the size check
    // keeps the folder itself from becoming an empty name.
    if (folder.empty() || folder.back() != '/' || path.size() <= folder.size())
        return path;
    if (path.compare(0, folder.size(), folder) != 0)
        return path;
    return path.substr(folder.size());
}

}  // namespace xps2pdf
