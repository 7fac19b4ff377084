// Opening documents: through the command named in XPS2PDF_OPENER, or through
// xdg-open in a graphical session. The opener runs detached, with its
// standard streams on /dev/null, and its outcome is not awaited; whether it
// could be started at all comes back through a pipe that closes when it
// does.
#include "shell_open.h"

#include "file_descriptor.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

namespace {

std::string environmentValue(const char *name)
{
    const char *value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// Starts the command with path as its last argument, detached. Returns 0
// once the command runs, or the error that kept it from running. The
// command is started by a short-lived intermediate child, so it is adopted
// by the system and never left as a zombie of ours.
int launchDetached(const std::vector<std::string> &command, const std::string &path)
{
    // Prepared before forking: the children only call async-signal-safe
    // functions.
    std::vector<char *> arguments;
    for (const std::string &word : command)
        arguments.push_back(const_cast<char *>(word.c_str()));
    arguments.push_back(const_cast<char *>(path.c_str()));
    arguments.push_back(nullptr);
    long openLimit = sysconf(_SC_OPEN_MAX);
    int lastDescriptor =
        openLimit > 0 && openLimit < 65536 ? static_cast<int>(openLimit) - 1 : 65535;
    // The opener's end closes as it starts; an error that stops it is
    // written there first.
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return errno;
    FileDescriptor told(ends[0]), telling(ends[1]);
    std::fflush(stdout);
    std::fflush(stderr);

    pid_t intermediate = fork();
    if (intermediate < 0)
        return errno;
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
        int keep = telling.get();
        if (dup2(keep, 3) == 3) {
            fcntl(3, F_SETFD, FD_CLOEXEC);
            keep = 3;
        }
        if (close_range(keep + 1, ~0U, 0) != 0) {
            for (int descriptor = keep + 1; descriptor <= lastDescriptor; ++descriptor)
                close(descriptor);
        }
        execvp(arguments[0], arguments.data());
        int error = errno;
        ssize_t ignored = write(keep, &error, sizeof error);
        (void)ignored;
        _exit(127);
    }
    telling.reset();
    while (waitpid(intermediate, nullptr, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t got;
    while ((got = read(told.get(), &error, sizeof error)) < 0 && errno == EINTR) {
    }
    return got == static_cast<ssize_t>(sizeof error) ? error : 0;
}

}  // namespace

std::optional<std::vector<std::string>> shellWords(const std::string &text)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
            continue;
        }
        inWord = true;
        if (c == '\\') {
            if (++i < text.size())
                word += text[i];
        } else if (c == '\'') {
            std::size_t end = text.find('\'', i + 1);
            if (end == std::string::npos)
                return std::nullopt;
            word += text.substr(i + 1, end - i - 1);
            i = end;
        } else if (c == '"') {
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                if (text[i] == '\\' && i + 1 < text.size() &&
                    std::strchr("\"\\$`", text[i + 1]) != nullptr)
                    ++i;
                word += text[i];
            }
            if (i >= text.size())
                return std::nullopt;
        } else {
            word += c;
        }
    }
    if (inWord)
        words.push_back(word);
    return words;
}

Opened openDocument(const std::string &path, std::string &problem)
{
    std::string opener = environmentValue("XPS2PDF_OPENER");
    std::vector<std::string> command;
    if (!opener.empty()) {
        std::optional<std::vector<std::string>> words = shellWords(opener);
        if (!words || words->empty()) {
            problem = "cannot open " + path + ": XPS2PDF_OPENER (" + opener +
                      ") is no command: " + (words ? "it names no program" : "a quote is left open");
            return Opened::Failed;
        }
        command = *words;
    } else if (!environmentValue("DISPLAY").empty() ||
               !environmentValue("WAYLAND_DISPLAY").empty()) {
        command = {"xdg-open"};
    } else {
        problem = "cannot open " + path +
                  ": no opener (XPS2PDF_OPENER is not set, and there is no graphical session)";
        return Opened::NoOpener;
    }
    int error = launchDetached(command, path);
    if (error == 0)
        return Opened::Started;
    problem = "cannot open " + path + " with " + command.front() + ": " + std::strerror(error);
    return Opened::Failed;
}

}  // namespace platform
