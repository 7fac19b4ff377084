/*
 * Turns HOST:PORT text into a socket address that can be bound, and writes such an address back as
 * an http URL. Reading splits at the last colon, checks the port, then lets inet_pton judge the
 * host. The brackets alone decide between IPv6 and IPv4, and are put back when the URL is written.
 */
#include "service/listen_address.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>

namespace xps2pdf {

std::optional<ListenAddress> readListenAddress(const std::string &text, std::string &problem)
{
    // The last colon, because an IPv6 host holds colons itself: [::1]:8080 splits into [::1] and
    // 8080.
    std::size_t colon = text.rfind(':');
    if (colon == std::string::npos) {
        problem = "'" + text + "' is not an address and port (such as 127.0.0.1:8080 or [::1]:8080)";
        return std::nullopt;
    }
    ListenAddress address;
    address.host = text.substr(0, colon);
    std::string port = text.substr(colon + 1);
    bool bracketed = address.host.size() >= 2 && address.host.front() == '[' && address.host.back() == ']';
    if (bracketed)
        address.host = address.host.substr(1, address.host.size() - 2);
    // The digit and length tests come first, so that std::stoul neither throws nor overflows:
    // 99999 is read and then refused as above 65535.
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
        std::stoul(port) > 65535) {
        problem = "'" + port + "' is not a port from 0 to 65535";
        return std::nullopt;
    }
    address.port = static_cast<unsigned>(std::stoul(port));

    if (bracketed) {
        sockaddr_in6 socket{};
        socket.sin6_family = AF_INET6;
        socket.sin6_port = htons(static_cast<std::uint16_t>(address.port));
        if (inet_pton(AF_INET6, address.host.c_str(), &socket.sin6_addr) != 1) {
            problem = "'" + address.host + "' is not a numeric IPv6 address";
            return std::nullopt;
        }
        std::memcpy(&address.socket, &socket, sizeof socket);
        address.length = sizeof socket;
        address.ipv6 = true;
        return address;
    }
    sockaddr_in socket{};
    socket.sin_family = AF_INET;
    socket.sin_port = htons(static_cast<std::uint16_t>(address.port));
    if (inet_pton(AF_INET, address.host.c_str(), &socket.sin_addr) != 1) {
        problem = "'" + address.host + "' is not a numeric IPv4 address (an IPv6 one goes in brackets)";
        return std::nullopt;
    }
    std::memcpy(&address.socket, &socket, sizeof socket);
    address.length = sizeof socket;
    return address;
}

// boundPort is passed apart from address, whose port stays 0 when the system chose one.
std::string serviceLocation(const ListenAddress &address, unsigned boundPort)
{
    std::string host = address.ipv6 ? "[" + address.host + "]" : address.host;
    return "http://" + host + ":" + std::to_string(boundPort) + "/";
}

}  // namespace xps2pdf
