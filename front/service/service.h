// The conversion service (--serve): documents posted over HTTP are converted
// one request at a time each, in workers as the command line converts them,
// and answered with the PDF or with why there is none.
//
//   POST /convert   the body is one document, or a multipart form whose
//                   parts with a file name are documents (merged in order)
//                   and whose other parts are options; options may also be
//                   query parameters
//   GET  /health    200 while the service takes conversions (no token needed)
//   GET  /version   the program's and the engine's versions
//   GET  /metrics   the service's counts in the Prometheus text format
//
// Every answer but a PDF is JSON, {"status": N, "reason": "..."}; every
// answer carries the request's id in X-Request-Id.
#pragma once

#include "command_line/long_options.h"
#include "reporting/report.h"
#include "running/workers.h"
#include "service/http_server.h"
#include "service/listen_address.h"
#include "settings.h"

#include <cstdint>
#include <string>

namespace xps2pdf {

struct ServiceSettings {
    ListenAddress address;
    std::string token;  // the bearer token every endpoint but /health needs; empty: none
    std::uint64_t maxUploadBytes = 256ull << 20;
    unsigned queuePlaces = 2;  // conversions that may wait for a worker
    HttpLimits limits;
};

// The service's default time limit of one conversion, in seconds.
constexpr unsigned kServiceTimeoutSeconds = 60;

// The service's switches of options, for workers conversions at once.
// False after a usage error, which report has told.
bool readServiceSettings(const ProgramOptions &options, unsigned workers, ServiceSettings &service,
                         Report &report);

// Serves until SIGTERM, SIGINT or SIGHUP; then takes no more requests, lets
// the conversions under way finish (for up to their time limit) and returns.
// base holds the settings every request starts from.
ExitStatus runService(const ConversionSettings &base, const ServiceSettings &service,
                      const RunEngine &engine, const WorkerSettings &workerSettings, Report &report);

}  // namespace xps2pdf
