/*
 * Builds one JSON line per document and appends it to the report file. RunReport::open() comes
 * first, as add() returns false without a file. add() formats through reportLine() and
 * jsonString(), and keeps the reason of the first failed write for takeFailure().
 */
#include "reporting/run_report.h"

#include "reporting/control_characters.h"
#include "reporting/pdf_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace xps2pdf {

std::string jsonString(const std::string &text)
{
    std::string out = "\"";
    for (std::size_t at = 0; at < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[at]);
        std::size_t length = utf8SequenceAt(text, at);
        char escape[8];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || length == 0) {
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            // Copies the whole sequence, so a character of several bytes is not split.
            out.append(text, at, length);
            at += length;
            continue;
        }
        ++at;
    }
    return out + "\"";
}

std::string reportLine(const ReportLine &line)
{
    // Names (and the reasons that hold them) as the log writes them, with the
    // bytes that are not UTF-8 escaped too: the very file, byte for byte.
    auto text = [](const std::string &name) { return jsonString(escapeToUtf8(name)); };
    std::string inputs;
    // One input is a plain string; several, or none, make an array.
    if (line.inputs.size() == 1) {
        inputs = text(line.inputs.front());
    } else {
        inputs = "[";
        for (std::size_t i = 0; i < line.inputs.size(); ++i)
            inputs += (i > 0 ? "," : "") + text(line.inputs[i]);
        inputs += "]";
    }
    return "{\"input\":" + inputs + ",\"output\":" + text(line.output) +
           ",\"status\":" + jsonString(line.status) + ",\"pages\":" + std::to_string(line.pages) +
           ",\"bytes\":" + std::to_string(line.bytes) + ",\"ms\":" + std::to_string(line.milliseconds) +
           ",\"worker_exit\":" + (line.workerExit ? std::to_string(*line.workerExit) : "null") +
           ",\"reason\":" + (line.reason ? text(*line.reason) : "null") +
           (line.requestId ? ",\"request_id\":" + jsonString(*line.requestId) : std::string()) + "}\n";
}

bool RunReport::open(const std::string &path, std::string &problem)
{
    // O_APPEND puts each write at the file's current end, so lines already there stay.
    file_ = platform::FileDescriptor(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
    if (!file_.valid())
        problem = "cannot open the report " + path + ": " + std::strerror(errno);
    return file_.valid();
}

bool RunReport::add(const ReportLine &line)
{
    if (!file_.valid())
        return false;
    // One write: appending runs never tear each other's lines.
    std::string text = reportLine(line);
    ssize_t written;
    do {
        // Repeated only when a signal came before anything was written. A short write is not
        // continued, since the rest could land behind another run's line; it counts as a failure.
        written = ::write(file_.get(), text.data(), text.size());
    } while (written < 0 && errno == EINTR);
    if (written == static_cast<ssize_t>(text.size()))
        return true;
    // Keeps the first reason; later failures still return false but do not replace it.
    if (!failed_) {
        failed_ = true;
        failure_ = written < 0 ? std::string(std::strerror(errno))
                               : "only " + std::to_string(written) + " of " +
                                     std::to_string(text.size()) + " bytes written";
    }
    return false;
}

std::optional<std::string> RunReport::takeFailure()
{
    std::optional<std::string> failure;
    // The swap leaves failure_ empty while failed_ stays set, so a later failure is not handed out
    // as a second reason.
    failure.swap(failure_);
    return failure;
}

}  // namespace xps2pdf
