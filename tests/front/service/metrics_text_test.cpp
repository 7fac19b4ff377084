// The metrics text format as scrapers read it: HELP and TYPE lines before a
// family's samples, escaped label values and help texts, numbers that read
// back exactly, and histograms as cumulative buckets ending at +Inf.
#include "service/metrics_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace xps2pdf;

namespace {

TEST(MetricsText, NumbersReadBackExactlyAndSpecialValuesHaveTheirNames)
{
    EXPECT_EQ(metricNumber(0), "0");
    EXPECT_EQ(metricNumber(12345678901234.0), "12345678901234");
    EXPECT_EQ(metricNumber(0.25), "0.25");
    EXPECT_EQ(std::strtod(metricNumber(0.1 + 0.2).c_str(), nullptr), 0.1 + 0.2);
    EXPECT_EQ(metricNumber(std::numeric_limits<double>::infinity()), "+Inf");
    EXPECT_EQ(metricNumber(-std::numeric_limits<double>::infinity()), "-Inf");
    EXPECT_EQ(metricNumber(std::nan("")), "NaN");
}

TEST(MetricsText, FamiliesSamplesAndEscapes)
{
    MetricsText text;
    text.family("jobs_total", "counter", "Jobs\\done\nby status.");
    text.sample("jobs_total", {{"status", "a\"b\\c\nd"}, {"kind", "x"}}, 3);
    text.sample("jobs_total", {}, 1.5);
    EXPECT_EQ(text.text(),
              "# HELP jobs_total Jobs\\\\done\\nby status.\n"
              "# TYPE jobs_total counter\n"
              "jobs_total{status=\"a\\\"b\\\\c\\nd\",kind=\"x\"} 3\n"
              "jobs_total 1.5\n");
}

TEST(MetricsText, HistogramBucketsAreCumulativeUpToInfinity)
{
    Histogram histogram({1, 5});
    for (double value : {0.5, 1.0, 3.0, 9.0})
        histogram.observe(value);
    MetricsText text;
    text.histogram("took_seconds", {{"route", "convert"}}, histogram);
    EXPECT_EQ(text.text(),
              "took_seconds_bucket{route=\"convert\",le=\"1\"} 2\n"
              "took_seconds_bucket{route=\"convert\",le=\"5\"} 3\n"
              "took_seconds_bucket{route=\"convert\",le=\"+Inf\"} 4\n"
              "took_seconds_sum{route=\"convert\"} 13.5\n"
              "took_seconds_count{route=\"convert\"} 4\n");
}

}  // namespace
