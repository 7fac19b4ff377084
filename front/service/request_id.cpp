/*
 * Passes a well-formed id through unchanged and otherwise makes 16 bytes and writes them as
 * hexadecimal digits, high half first.
 */
#include "service/request_id.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <sys/random.h>

namespace xps2pdf {

namespace {

// Lets no blank, line break or quote through, since the id is put into a header and a log line as
// it stands.
bool plainToken(const std::string &text)
{
    if (text.empty() || text.size() > 64)
        return false;
    for (char c : text) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '-' || c == '_' || c == '.';
        if (!plain)
            return false;
    }
    return true;
}

}  // namespace

std::string requestId(const std::string &given)
{
    if (plainToken(given))
        return given;
    unsigned char bytes[16];
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        // Without the random source, the time and a count still tell
        // requests apart.
        static std::atomic<std::uint64_t> count{0};
        std::uint64_t now = static_cast<std::uint64_t>(
            std::chrono::system_clock::now().time_since_epoch().count());
        // The atomic count keeps ids apart that are made within one clock tick, by several threads
        // too; n = 1 gives a second half of 0100000000000000, low byte first.
        std::uint64_t n = ++count;
        for (int i = 0; i < 8; ++i) {
            bytes[i] = static_cast<unsigned char>(now >> (8 * i));
            bytes[8 + i] = static_cast<unsigned char>(n >> (8 * i));
        }
    }
    static const char kDigits[] = "0123456789abcdef";
    std::string id;
    for (unsigned char byte : bytes) {
        id += kDigits[byte >> 4];
        id += kDigits[byte & 15];
    }
    return id;
}

}  // namespace xps2pdf
