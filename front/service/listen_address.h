// Where the service listens: "HOST:PORT" as given to --serve, with the host a
// numeric IPv4 address or a bracketed IPv6 one ("[::1]:8080"). Names are not
// looked up, so that the address the service binds is exactly the one the
// command line shows. Port 0 lets the system choose a free port.
#pragma once

#include <optional>
#include <string>
#include <sys/socket.h>

namespace xps2pdf {

struct ListenAddress {
    sockaddr_storage socket{};  // sockaddr_in or sockaddr_in6
    socklen_t length = 0;
    bool ipv6 = false;
    std::string host;  // as typed, without brackets
    unsigned port = 0;
};

// The address --serve takes when it is given no value.
constexpr const char *kDefaultListenAddress = "127.0.0.1:8080";

// Reads text; nothing, with the reason in problem, when it is no address.
std::optional<ListenAddress> readListenAddress(const std::string &text, std::string &problem);

// "http://HOST:PORT/" for the address with its port as bound.
std::string serviceLocation(const ListenAddress &address, unsigned boundPort);

}  // namespace xps2pdf
