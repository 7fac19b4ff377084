// Temporary files registered for removal: an interrupting signal removes
// them and then ends the process as it would have; an ignored signal stays
// ignored. Each case runs in a child process, which the signal ends.
#include "temporary_files.h"

#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using testing_support::ScratchDir;
using testing_support::fileExists;
using testing_support::writeFile;

// Runs body in a child process that starts with the default action for
// every signal, and returns its wait status.
template <typename Body>
int inChild(Body body)
{
    pid_t child = fork();
    if (child == 0) {
        for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
            std::signal(signal, SIG_DFL);
        body();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

TEST(TemporaryFiles, AnInterruptingSignalRemovesTheRegisteredFilesAndEndsTheProcess)
{
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        ScratchDir scratch;
        const std::string held = scratch / ".xps2pdf-held";
        const std::string released = scratch / ".xps2pdf-released";
        const std::string other = scratch / "other.pdf";
        for (const std::string &path : {held, released, other})
            writeFile(path, "x");

        int status = inChild([&] {
            engine::TemporaryFileRegistration first, second;
            first.hold(held);
            second.hold(released);
            second.release();
            raise(signal);
            _exit(3);  // not reached: the signal ends the process
        });

        EXPECT_TRUE(WIFSIGNALED(status)) << status;
        if (WIFSIGNALED(status)) {
            EXPECT_EQ(WTERMSIG(status), signal);
        }
        EXPECT_FALSE(fileExists(held));
        EXPECT_TRUE(fileExists(released));
        EXPECT_TRUE(fileExists(other));
    }
}

// A worker tells the process that started it of each file it registers; when
// that process is gone, the telling writes to a pipe nobody reads. The file
// is created and registered with interruptions held, so the write fails
// there and its signal ends the worker once the step is done, the file
// removed first.
int g_closedPipe = -1;

void tellClosedPipe(const char *path, bool)
{
    ssize_t written = write(g_closedPipe, path, std::strlen(path));
    static_cast<void>(written);
}

TEST(TemporaryFiles, AWorkerWhosePipeIsClosedRemovesWhatItRegistersAsItEnds)
{
    ScratchDir scratch;
    const std::string held = scratch / ".xps2pdf-held";

    int status = inChild([&] {
        int ends[2];
        if (pipe(ends) != 0)
            _exit(5);
        close(ends[0]);
        g_closedPipe = ends[1];
        engine::watchRegistrations(tellClosedPipe);
        engine::TemporaryFileRegistration registration;
        {
            engine::InterruptionsHeld held_;
            writeFile(held, "x");
            registration.hold(held);
        }
        _exit(3);  // not reached: the broken pipe ends the process
    });

    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
    EXPECT_FALSE(fileExists(held));
}

TEST(TemporaryFiles, AnIgnoredSignalStaysIgnored)
{
    ScratchDir scratch;
    const std::string held = scratch / ".xps2pdf-held";
    writeFile(held, "x");

    int status = inChild([&] {
        std::signal(SIGHUP, SIG_IGN);
        engine::TemporaryFileRegistration registration;
        registration.hold(held);
        raise(SIGHUP);
        _exit(fileExists(held) ? 0 : 4);
    });

    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(fileExists(held));
}

TEST(TemporaryFiles, RemovingTakesEveryRegisteredFileAndNothingElse)
{
    ScratchDir scratch;
    const std::string a = scratch / "a", b = scratch / "b", c = scratch / "c";
    for (const std::string &path : {a, b, c})
        writeFile(path, "x");
    {
        engine::TemporaryFileRegistration first, second;
        first.hold(a);
        second.hold(b);
        engine::removeTemporaryFiles();
    }
    EXPECT_FALSE(fileExists(a));
    EXPECT_FALSE(fileExists(b));
    EXPECT_TRUE(fileExists(c));

    // Gone out of scope, the registrations no longer name anything.
    writeFile(a, "x");
    engine::removeTemporaryFiles();
    EXPECT_TRUE(fileExists(a));
}

}  // namespace
