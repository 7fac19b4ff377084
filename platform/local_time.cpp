/*
 * Reads the clock once and splits it into fields of the local time zone.
 */
#include "local_time.h"

#include <ctime>

namespace platform {

LocalTime localTime()
{
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    LocalTime time;
    // tm counts years from 1900: 125 becomes 2025.
    time.year = parts.tm_year + 1900;
    time.month = parts.tm_mon + 1;
    time.day = parts.tm_mday;
    time.hour = parts.tm_hour;
    time.minute = parts.tm_min;
    time.second = parts.tm_sec;
    return time;
}

}  // namespace platform
