// The Prometheus text exposition format, written by hand: a family's
// "# HELP" and "# TYPE" lines, then its samples, "name{label="value"} number".
// Label values escape backslash, double quote and newline; help texts escape
// backslash and newline; numbers are written so that every whole count reads
// back exactly, and the special values as +Inf, -Inf and NaN. A histogram is
// its cumulative buckets ("_bucket" with "le", ending at "+Inf"), "_sum" and
// "_count".
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace xps2pdf {

using MetricLabels = std::vector<std::pair<std::string, std::string>>;

// Observations counted into buckets by their upper bounds.
struct Histogram {
    explicit Histogram(std::vector<double> upperBounds);
    void observe(double value);

    std::vector<double> bounds;         // ascending, without +Inf
    std::vector<std::uint64_t> counts;  // per bucket, the last one for above every bound
    double sum = 0;
    std::uint64_t count = 0;
};

class MetricsText {
  public:
    // type: "counter", "gauge" or "histogram".
    void family(const std::string &name, const std::string &type, const std::string &help);
    void sample(const std::string &name, const MetricLabels &labels, double value);
    void histogram(const std::string &name, const MetricLabels &labels, const Histogram &histogram);

    const std::string &text() const { return text_; }

  private:
    std::string text_;
};

// A sample's value as the format writes it.
std::string metricNumber(double value);

}  // namespace xps2pdf
