/*
 * Reads the service's token from a file and checks a request's header against it:
 * bearerTokenMatches takes off the scheme and leaves the comparison of the rest to sameSecret.
 */
#include "service/bearer_token.h"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace xps2pdf {

std::optional<std::string> readTokenFile(const std::string &path, std::string &problem)
{
    std::ifstream file(path);
    if (!file) {
        problem = path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::string line;
    std::getline(file, line);
    std::size_t first = line.find_first_not_of(" \t\r");
    std::size_t last = line.find_last_not_of(" \t\r");
    // For "  abc \r" first is 2 and last is 4, so substr(2, 3) gives "abc". A line of blanks alone
    // gives npos, on which substr would throw.
    std::string token = first == std::string::npos ? std::string() : line.substr(first, last - first + 1);
    if (token.empty()) {
        problem = path + ": holds no token on its first line";
        return std::nullopt;
    }
    return token;
}

bool sameSecret(const std::string &a, const std::string &b)
{
    // A difference in length is noted here and not returned at once, so the loop still runs over
    // the whole of b.
    unsigned char differ = a.size() == b.size() ? 0 : 1;
    for (std::size_t i = 0; i < b.size(); ++i) {
        unsigned char fromA = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        differ |= static_cast<unsigned char>(fromA ^ static_cast<unsigned char>(b[i]));
    }
    return differ == 0;
}

bool bearerTokenMatches(const std::string &header, const std::string &token)
{
    static const std::string kScheme = "Bearer ";
    if (header.size() < kScheme.size() || strncasecmp(header.c_str(), kScheme.c_str(), kScheme.size()) != 0)
        return false;
    return sameSecret(header.substr(kScheme.size()), token);
}

}  // namespace xps2pdf
