// Opening documents: through the program named in XPS2PDF_OPENER, or through
// xdg-open in a graphical session. The opener runs detached, with its
// standard streams on /dev/null, and its outcome is not awaited.
#include "shell_open.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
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

}  // namespace

bool openWithDesktop(const std::string &path)
{
    std::string opener = openerProgram();
    if (opener.empty())
        return false;
    launchDetached(opener, path);
    return true;
}

void openDocument(const std::string &path)
{
    std::string opener = openerProgram();
    if (!opener.empty())
        launchDetached(opener, path);
}

}  // namespace platform
