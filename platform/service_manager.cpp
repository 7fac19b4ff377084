/*
 * Turns the name from the environment into a Unix socket address and sends the state there as a
 * single datagram.
 */
#include "service_manager.h"

#include "file_descriptor.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>

namespace platform {

bool notifyServiceManager(const std::string &state)
{
    const char *name = std::getenv("NOTIFY_SOCKET");
    if (name == nullptr || *name == '\0')
        return true;
    std::string path = name;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The strict limit leaves at least one zero byte after a path.
    if ((path[0] != '/' && path[0] != '@') || path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    if (path[0] == '@')
        address.sun_path[0] = '\0';
    // Each byte within the length counts in an abstract name, so "@ab" passes exactly 3; the whole
    // structure's size would add zeros to the name.
    socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size());
    FileDescriptor socket(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!socket.valid())
        return false;
    ssize_t sent = sendto(socket.get(), state.data(), state.size(), MSG_NOSIGNAL,
                          reinterpret_cast<const sockaddr *>(&address), length);
    return sent == static_cast<ssize_t>(state.size());
}

}  // namespace platform
