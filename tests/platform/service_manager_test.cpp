// The notices to the service manager reach the socket NOTIFY_SOCKET names,
// by path or in the abstract namespace, and nothing is sent without one.
#include "service_manager.h"

#include "file_descriptor.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A datagram socket bound where NOTIFY_SOCKET says, as the manager's is.
class ManagerSocket {
  public:
    // A datagram socket keeps each notice whole, so one recv in received() gives exactly one
    // notice.
    explicit ManagerSocket(const std::string &name) : socket_(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The name must be non-empty and fit in sun_path; the zeroed address ends a path for it.
        std::memcpy(address.sun_path, name.data(), name.size());
        // An abstract address begins with a zero byte, which the environment cannot hold, so '@'
        // stands for it there.
        if (name[0] == '@')
            address.sun_path[0] = '\0';
        // The length counts only the bytes of the name. In an abstract name every counted byte
        // matters, so the zeros that follow would make it a different name.
        bound_ = bind(socket_.get(), reinterpret_cast<const sockaddr *>(&address),
                      static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size())) == 0;
        // This is set even when bind failed, so a test checks bound() first.
        setenv("NOTIFY_SOCKET", name.c_str(), 1);
    }
    ~ManagerSocket() { unsetenv("NOTIFY_SOCKET"); }
    bool bound() const { return bound_; }

    std::string received()
    {
        std::string message(256, '\0');
        // A local datagram is queued once its send returns, so there is no need to wait; a notice
        // that never came gives an empty string instead of a hang.
        ssize_t length = recv(socket_.get(), &message[0], message.size(), MSG_DONTWAIT);
        message.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
        return message;
    }

  private:
    platform::FileDescriptor socket_;
    bool bound_ = false;
};

TEST(ServiceManager, NoticesReachTheSocketByPathOrAbstractName)
{
    testing_support::ScratchDir scratch;
    // The process id keeps abstract names of test runs side by side apart.
    for (const std::string &name : {scratch / "notify", "@xps2pdf-test-" + std::to_string(getpid())}) {
        ManagerSocket manager(name);
        ASSERT_TRUE(manager.bound()) << name;
        EXPECT_TRUE(platform::notifyServiceManager("READY=1"));
        EXPECT_EQ(manager.received(), "READY=1") << name;
        EXPECT_TRUE(platform::notifyServiceManager("STOPPING=1\nSTATUS=finishing"));
        EXPECT_EQ(manager.received(), "STOPPING=1\nSTATUS=finishing");
    }
}

TEST(ServiceManager, WithoutASocketNothingIsSentAndAMissingOneFails)
{
    // Having no manager counts as success, unlike having one that cannot be reached.
    unsetenv("NOTIFY_SOCKET");
    EXPECT_TRUE(platform::notifyServiceManager("READY=1"));
    testing_support::ScratchDir scratch;
    setenv("NOTIFY_SOCKET", (scratch / "nobody-listens").c_str(), 1);
    EXPECT_FALSE(platform::notifyServiceManager("READY=1"));
    // A name that starts with neither '/' nor '@' is refused.
    setenv("NOTIFY_SOCKET", "relative/name", 1);
    EXPECT_FALSE(platform::notifyServiceManager("READY=1"));
    unsetenv("NOTIFY_SOCKET");
}

}  // namespace
