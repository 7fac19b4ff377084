/*
 * Builds a metrics page by appending lines to one string in the order of the calls, so a family's
 * header has to be written before its samples. Sample lines share the same label and number
 * writers, also those a histogram is broken into. A Histogram counts an observation in one bucket
 * only; the running totals are made when it is written.
 */
#include "service/metrics_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace xps2pdf {

namespace {

std::string escaped(const std::string &text, bool quotes)
{
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '"' && quotes)
            out += "\\\"";
        else
            out += c;
    }
    return out;
}

std::string labelText(const MetricLabels &labels)
{
    if (labels.empty())
        return std::string();
    std::string text = "{";
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (i > 0)
            text += ',';
        text += labels[i].first + "=\"" + escaped(labels[i].second, true) + "\"";
    }
    return text + "}";
}

}  // namespace

// bounds is declared before counts and so is filled first, which lets counts take its size from
// it.
Histogram::Histogram(std::vector<double> upperBounds)
    : bounds(std::move(upperBounds)), counts(bounds.size() + 1, 0)
{
}

void Histogram::observe(double value)
{
    std::size_t bucket = 0;
    // A bound belongs to its own bucket: with bounds 1 and 5, the value 5 lands in bucket 1 and 7
    // in bucket 2, the last.
    while (bucket < bounds.size() && value > bounds[bucket])
        ++bucket;
    ++counts[bucket];
    sum += value;
    ++count;
}

std::string metricNumber(double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "+Inf" : "-Inf";
    char text[64];
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        std::snprintf(text, sizeof text, "%.0f", value);
    else {
        // The shortest of the usual precisions that reads back as the same number.
        std::snprintf(text, sizeof text, "%.15g", value);
        // 0.1 + 0.2 prints as 0.3 with 15 digits, which reads back as another number, so 17 digits
        // are used.
        if (std::strtod(text, nullptr) != value)
            std::snprintf(text, sizeof text, "%.17g", value);
    }
    return text;
}

void MetricsText::family(const std::string &name, const std::string &type, const std::string &help)
{
    text_ += "# HELP " + name + " " + escaped(help, false) + "\n";
    text_ += "# TYPE " + name + " " + type + "\n";
}

void MetricsText::sample(const std::string &name, const MetricLabels &labels, double value)
{
    text_ += name + labelText(labels) + " " + metricNumber(value) + "\n";
}

void MetricsText::histogram(const std::string &name, const MetricLabels &labels,
                            const Histogram &histogram)
{
    std::uint64_t cumulative = 0;
    for (std::size_t i = 0; i <= histogram.bounds.size(); ++i) {
        // Counts 2, 3, 1 are written as 2, 5, 6, the last under +Inf.
        cumulative += histogram.counts[i];
        MetricLabels bucket = labels;
        bucket.emplace_back("le", i < histogram.bounds.size() ? metricNumber(histogram.bounds[i]) : "+Inf");
        sample(name + "_bucket", bucket, static_cast<double>(cumulative));
    }
    sample(name + "_sum", labels, histogram.sum);
    sample(name + "_count", labels, static_cast<double>(histogram.count));
}

}  // namespace xps2pdf
