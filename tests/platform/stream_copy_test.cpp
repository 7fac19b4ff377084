/*
 * Runs copyStream over real pipes and checks both the reason it gives for ending and the error
 * that goes with it. A pipe shows its end only when the last write end is closed, so the tests
 * close ends by hand and the order of closing and joining decides whether they finish. Passing -1
 * as the third descriptor leaves out the interruption.
 */
#include "stream_copy.h"

#include "file_descriptor.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using platform::CopyEnd;
using platform::CopyResult;
using platform::FileDescriptor;
using platform::copyStream;

struct Pipe {
    FileDescriptor read, write;
    // When pipe2 fails neither end is set, and the test that uses the pipe fails later.
    Pipe()
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) == 0) {
            read.reset(fds[0]);
            write.reset(fds[1]);
        }
    }
};

std::string readAll(int fd)
{
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

// More than a pipe holds goes across, in order, up to the writer's end.
TEST(CopyStream, CopiesEverythingUntilTheEnd)
{
    Pipe in, out;
    std::string data;
    // Running numbers make a lost, repeated or swapped piece show up in the comparison.
    for (int i = 0; data.size() < (1u << 20); ++i)
        data += std::to_string(i) + ",";
    // Both far ends need threads of their own: a full pipe blocks its writer, and the copy itself
    // holds this thread.
    std::thread writer([&] {
        EXPECT_TRUE(platform::writeAll(in.write.get(), data));
        in.write.reset();
    });
    std::string received;
    std::thread reader([&] { received = readAll(out.read.get()); });
    CopyResult result = copyStream(in.read.get(), out.write.get(), -1);
    // The reader stops only at the end of the pipe, so joining it before this close would wait
    // forever.
    out.write.reset();
    writer.join();
    reader.join();
    EXPECT_EQ(result.end, CopyEnd::Done);
    EXPECT_EQ(received, data);
}

// A copy that waits on a silent pipe ends when an interruption comes.
TEST(CopyStream, AnInterruptionEndsAWaitingCopy)
{
    // The write end of the source stays open and unused, so neither data nor an end can finish the
    // copy.
    Pipe in, out, interruption;
    std::thread interrupter([&] { EXPECT_TRUE(platform::writeAll(interruption.write.get(), "!")); });
    CopyResult result = copyStream(in.read.get(), out.write.get(), interruption.read.get());
    interrupter.join();
    EXPECT_EQ(result.end, CopyEnd::Interrupted);
}

// A reader that has gone ends the copy with EPIPE, and the process lives on.
TEST(CopyStream, AReaderThatHasGoneIsAWriteFailure)
{
    Pipe in, out;
    out.read.reset();
    // The few bytes fit in the pipe's buffer, so this write returns with nobody reading yet.
    ASSERT_TRUE(platform::writeAll(in.write.get(), "data"));
    in.write.reset();
    CopyResult result = copyStream(in.read.get(), out.write.get(), -1);
    EXPECT_EQ(result.end, CopyEnd::WriteFailed);
    EXPECT_EQ(result.error, EPIPE);
}

TEST(CopyStream, AnUnreadableSourceIsAReadFailure)
{
    Pipe out;
    // A folder can be opened for reading, but read on it fails with EISDIR.
    FileDescriptor folder(open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    CopyResult result = copyStream(folder.get(), out.write.get(), -1);
    EXPECT_EQ(result.end, CopyEnd::ReadFailed);
    EXPECT_EQ(result.error, EISDIR);
}

}  // namespace
