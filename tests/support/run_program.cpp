/*
 * Starts child processes with fork and execv and reports how they ended. One path runs a child to
 * its end, draining both its output pipes before reaping it; the other leaves the child running
 * and keeps its pid, so that it can be polled for its end or killed later. Both share the same
 * last step in the child, so status 127 stands for a failed directory change or exec in either.
 */
#include "run_program.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace testing_support {
namespace {

// In a child: becomes program with args, or ends with status 127.
[[noreturn]] void execute(const std::string &program, const std::vector<std::string> &args)
{
    // The pointers borrow from program and args, which outlive the call; execv needs the null
    // entry to find the end of the list.
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied from
    // the test, which would otherwise run or be flushed twice.
    _exit(127);
}

}  // namespace

ProgramResult runProgram(const std::string &program, const std::vector<std::string> &args,
                         const std::string &workingDir,
                         const std::map<std::string, std::string> &environment)
{
    // Close-on-exec: a program another thread starts meanwhile must not hold
    // the pipes open, or reading them would wait for it to end.
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");

    pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, STDIN_FILENO);
        // dup2 leaves close-on-exec off on the copy, so streams 1 and 2 survive the exec.
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        close(out[0]);
        close(err[0]);
        close(out[1]);
        close(err[1]);
        close(devnull);
        if (!workingDir.empty() && chdir(workingDir.c_str()) != 0)
            _exit(127);
        for (const auto &[name, value] : environment) {
            if (value.empty())
                unsetenv(name.c_str());
            else
                setenv(name.c_str(), value.c_str(), 1);
        }
        execute(program, args);
    }
    // While the parent holds a write end, read would never report end of file and the loop below
    // would not finish.
    close(out[1]);
    close(err[1]);

    ProgramResult result;
    // Both pipes are watched together: a child blocked on a full error pipe would never close its
    // output.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open_streams = 2;
    while (open_streams > 0) {
        if (poll(fds, 2, -1) < 0)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[4096];
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                // poll ignores a negative descriptor, so the other stream can go on alone.
                fds[i].fd = -1;
                --open_streams;
            }
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

BackgroundProgram::BackgroundProgram(const std::string &program,
                                     const std::vector<std::string> &args,
                                     const std::string &workingDir, const std::string &errorFile)
{
    pid_ = fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, STDIN_FILENO);
        dup2(devnull, STDOUT_FILENO);
        // Opened before the chdir below, so a relative errorFile is resolved against the test's
        // directory, not workingDir.
        int errors = errorFile.empty() ? devnull : open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(errors < 0 ? devnull : errors, STDERR_FILENO);
        if (errors >= 0 && errors != devnull)
            close(errors);
        close(devnull);
        // Ignored signals and the signal mask both pass through exec, so each is reset here.
        for (int signal = 1; signal < NSIG; ++signal)
            std::signal(signal, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (!workingDir.empty() && chdir(workingDir.c_str()) != 0)
            _exit(127);
        execute(program, args);
    }
}

BackgroundProgram::~BackgroundProgram()
{
    // A stored status means the child is already reaped and its pid may belong to another process.
    if (!status_) {
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
}

std::optional<int> BackgroundProgram::waitFor(std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // waitpid hands out a status once, so it is kept for later calls. Even a zero timeout looks
    // once.
    while (!status_) {
        int status = 0;
        pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_)
            status_ = status;
        else if (std::chrono::steady_clock::now() >= deadline)
            break;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status_;
}

std::string builtProgram(const std::string &name)
{
    return std::string(XPS2PDF_BIN_DIR) + "/" + name;
}

bool waitUntil(const std::function<bool()> &done, std::chrono::milliseconds limit)
{
    auto end = std::chrono::steady_clock::now() + limit;
    // With a limit of 50 ms, done is tried at about 0, 20, 40 and 60 ms before giving up.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace testing_support
