// What the service counts for /metrics: the answers to conversion requests
// by status, the pages and bytes that went in and out, how long conversions
// took, and the requests turned away by reason. Shared by every connection's
// thread, so each change is made under one lock.
#pragma once

#include "service/metrics_text.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace xps2pdf {

class ServiceMetrics {
  public:
    ServiceMetrics();

    // A conversion request was answered with status (200, 422, 504...);
    // seconds is how long its conversion ran, when one ran.
    void answered(int status);
    void converted(long pages, double seconds);
    void conversionFailed(double seconds);
    void received(std::uint64_t bytes);
    void sent(std::uint64_t bytes);
    // A request turned away before it was converted ("queue_full",
    // "too_large", "bad_request", "unauthorized", "shutting_down", "timeout").
    void rejected(const std::string &reason);

    // The metrics in the text format, with the queue's state as it is now.
    std::string text(std::size_t waiting, std::size_t running, unsigned workers) const;

  private:
    mutable std::mutex mutex_;
    std::map<int, std::uint64_t> answers_;
    std::map<std::string, std::uint64_t> rejections_;
    std::uint64_t pages_ = 0;
    std::uint64_t bytesIn_ = 0;
    std::uint64_t bytesOut_ = 0;
    Histogram durations_;
};

}  // namespace xps2pdf
