/*
 * Keeps running totals for the service and renders them as Prometheus text. The counting methods
 * each take the mutex for a short update, and text() holds the same mutex while it writes every
 * family, so the totals in one answer belong to the same moment. The queue's figures are not kept
 * here but handed in by the caller.
 */
#include "service/service_metrics.h"

namespace xps2pdf {

// Bucket bounds in seconds, rising: a run of 3 seconds lies above 2.5 and within 5. The bound 60
// equals kServiceTimeoutSeconds.
ServiceMetrics::ServiceMetrics()
    : durations_({0.1, 0.25, 0.5, 1, 2.5, 5, 10, 30, 60, 120, 300})
{
}

void ServiceMetrics::answered(int status)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A status starts from zero at its first answer, so one never answered has no sample in
    // text().
    ++answers_[status];
}

void ServiceMetrics::converted(long pages, double seconds)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A negative count adds nothing; cast unchecked, -1 would become the largest 64-bit number and
    // take one off the total.
    pages_ += pages > 0 ? static_cast<std::uint64_t>(pages) : 0;
    durations_.observe(seconds);
}

void ServiceMetrics::conversionFailed(double seconds)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Failed runs share the histogram with successful ones but add no pages.
    durations_.observe(seconds);
}

void ServiceMetrics::received(std::uint64_t bytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    bytesIn_ += bytes;
}

void ServiceMetrics::sent(std::uint64_t bytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    bytesOut_ += bytes;
}

void ServiceMetrics::rejected(const std::string &reason)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Each different reason becomes a label value of its own, so callers should pass fixed words,
    // not free text.
    ++rejections_[reason];
}

std::string ServiceMetrics::text(std::size_t waiting, std::size_t running, unsigned workers) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    MetricsText out;
    out.family("xps2pdf_conversions_total", "counter",
               "Conversion requests answered, by HTTP status.");
    for (const auto &answer : answers_)
        out.sample("xps2pdf_conversions_total", {{"status", std::to_string(answer.first)}},
                   static_cast<double>(answer.second));
    out.family("xps2pdf_pages_total", "counter", "Pages of the PDFs sent.");
    // A double holds whole numbers exactly up to 2^53, and larger totals are rounded.
    out.sample("xps2pdf_pages_total", {}, static_cast<double>(pages_));
    out.family("xps2pdf_received_bytes_total", "counter", "Bytes of documents uploaded.");
    out.sample("xps2pdf_received_bytes_total", {}, static_cast<double>(bytesIn_));
    out.family("xps2pdf_sent_bytes_total", "counter", "Bytes of PDFs sent.");
    out.sample("xps2pdf_sent_bytes_total", {}, static_cast<double>(bytesOut_));
    out.family("xps2pdf_conversion_duration_seconds", "histogram",
               "How long each conversion's worker ran.");
    out.histogram("xps2pdf_conversion_duration_seconds", {}, durations_);
    out.family("xps2pdf_queue_length", "gauge", "Conversions waiting for a worker.");
    out.sample("xps2pdf_queue_length", {}, static_cast<double>(waiting));
    out.family("xps2pdf_running_workers", "gauge", "Workers converting now.");
    out.sample("xps2pdf_running_workers", {}, static_cast<double>(running));
    out.family("xps2pdf_workers", "gauge", "Workers that may convert at once (--jobs).");
    out.sample("xps2pdf_workers", {}, workers);
    out.family("xps2pdf_rejected_requests_total", "counter",
               "Requests turned away before a conversion, by reason.");
    for (const auto &rejection : rejections_)
        out.sample("xps2pdf_rejected_requests_total", {{"reason", rejection.first}},
                   static_cast<double>(rejection.second));
    return out.text();
}

}  // namespace xps2pdf
