// What a process tells the person or script that started it: one-line
// messages on standard error, each starting with "xps2pdf: ", a progress line
// while documents convert (only on a terminal), and the exit status that all
// of it adds up to. Every phase reports through one Report; main returns its
// status.
#pragma once

#include <chrono>
#include <optional>

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace xps2pdf {

// The process's exit statuses. A later status only ever replaces an earlier
// one of a lower number.
enum class ExitStatus : int {
    Success = 0,  // every named input existed and every queued document converted
    Failure = 1,  // a document failed, a named input was missing, the log was not written
    Usage = 2,    // no run took place because of the command line
};

class Report {
  public:
    // Writes to stream. A progress line is shown only when the stream is a
    // terminal of terminalColumns columns; 0 stands for no terminal.
    Report(std::FILE *stream, int terminalColumns);

    // The process's report, on standard error.
    static Report toStandardError();

    // Quiet: no progress and no messages. The exit status is kept all the same.
    void setQuiet(bool quiet) { quiet_ = quiet; }

    // No progress line: standard output is the PDF, and the progress would
    // share its terminal.
    void hideProgress() { columns_ = 0; }

    // Texts that no message shows (passwords): each is written as "***".
    void hide(const std::vector<std::string> &secrets) { secrets_ = secrets; }

    // A named input that does not exist: "NAME: no such file".
    void inputMissing(const std::string &name);
    // A named input that is neither a folder nor a document.
    void notADocument(const std::string &name);
    // A named document that cannot be opened for reading.
    void inputUnreadable(const std::string &name);
    // A command line the program refuses, with why.
    void usageError(const std::string &text);
    // A PDF/A-1b document converted with pages drawn as one image each for
    // their transparency.
    void pagesFlattened(const std::string &name, unsigned pages);
    // Documents --update found up to date and left alone.
    void upToDate(std::size_t documents);
    // A document's worker ended: the progress shows the rate and the time
    // left from a few finished documents on.
    void documentFinished();
    // Nothing to convert. withoutInput: no input was named at all, so the
    // message adds how to name one, with strayDocument (a document name that
    // was given without -i) as the example when there is one.
    void noDocuments(bool withoutInput, const std::string &strayDocument = std::string());
    // The output path was refused, for the reason given: said even when
    // quiet, since nothing else tells why nothing ran.
    void outputRefused(const std::string &reason);
    // A document (or a merge) that did not convert, with the reason in a few words.
    void conversionFailed(const std::string &name, const std::string &reason);
    // The log file could not be written; the run's record is lost.
    void logNotWritten(const std::string &path, const std::string &reason);
    // The help or version text could not be written to standard output.
    void textNotWritten(const std::string &what, const std::string &reason);
    // -s could not delete a converted document's source.
    void sourceNotDeleted(const std::string &name, const std::string &reason);
    // With -w, the file at a document's output name could not be replaced
    // (why), and its PDF was written to the name written instead: a message
    // only, the document converted.
    void outputNotReplaced(const std::string &name, const std::string &existing,
                           const std::string &why, const std::string &written);
    // A watched folder was removed, renamed or unmounted, and is waited for.
    void watchedFolderGone(const std::string &name);
    // A watched folder that was gone is there again.
    void watchedFolderBack(const std::string &name);
    // A folder for which no change notifications can be had, with why; said
    // even when quiet.
    void notWatched(const std::string &name, const std::string &reason);
    // Standard input could not be read, standard output not written, or
    // their stand-in files not made: "cannot read standard input: why".
    void standardStreamFailed(const std::string &text);
    // A document (the result, the help) could not be opened, with why; the
    // exit status stays as it is.
    void notOpened(const std::string &text);
    // The service listens at location and answers requests until it is
    // asked to stop.
    void serviceListening(const std::string &location);
    // The service was asked to stop: it takes no more requests and lets
    // those converting finish.
    void serviceStopping();

    // A named input that is a FIFO, a socket or a device.
    void notARegularFile(const std::string &name);
    // A link, or a document held by another process, that is passed over,
    // with why: a message only, which changes neither the exit status nor
    // the log.
    void passedOver(const std::string &name, const std::string &why);

    // Shows "[number/total] name" in place of the previous progress line, the
    // name shortened at its start to fit the terminal's width.
    void progress(std::size_t number, std::size_t total, const std::string &name);
    // Removes the progress line.
    void endProgress();

    ExitStatus status() const { return status_; }

  private:
    void message(const std::string &text, bool evenWhenQuiet = false);
    void raise(ExitStatus status);
    void write(const std::string &text);

    std::FILE *stream_;
    int columns_;
    bool quiet_ = false;
    bool progressShown_ = false;
    // For the rate and the time left: when the first document started, and
    // how many have finished.
    std::optional<std::chrono::steady_clock::time_point> firstStart_;
    std::size_t finished_ = 0;
    ExitStatus status_ = ExitStatus::Success;
    std::vector<std::string> secrets_;
};

// text with every non-empty text of secrets in it written as "***".
std::string withSecretsHidden(std::string text, const std::vector<std::string> &secrets);

// path as a person would name it from folder (the current folder, ending in
// '/'): relative when it lies below folder, else unchanged.
std::string shownPath(const std::string &path, const std::string &folder);

}  // namespace xps2pdf
