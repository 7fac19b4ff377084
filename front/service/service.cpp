/*
 * Runs the HTTP conversion service: reads its settings, starts the server, and answers each
 * request through an exchange object until an interruption arrives. A conversion request has its
 * options checked first, then its body spooled to disk piece by piece, then waits for a place in
 * the queue, is converted, and gets the PDF back from an open descriptor. Answers pass through one
 * method that adds the request's id and keeps the counts and records. All exchanges share one
 * Service, whose stopping flag and queue are also how runService winds them down.
 */
#include "service/service.h"

#include "build_settings.h"
#include "reporting/control_characters.h"
#include "reporting/run_report.h"
#include "service/bearer_token.h"
#include "service/conversion_queue.h"
#include "service/download_names.h"
#include "service/request_id.h"
#include "service/request_options.h"
#include "service/service_conversion.h"
#include "service/service_metrics.h"
#include "service/upload_spool.h"

#include "interruptions.h"
#include "local_time.h"
#include "private_temporary_folder.h"
#include "service_manager.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace xps2pdf {

namespace {

using Clock = std::chrono::steady_clock;

// The longest value of one form field, and the most fields of a request.
constexpr std::size_t kMostFieldBytes = 64 * 1024;
constexpr std::size_t kMostFields = 64;
// What a client turned away for a full queue is told to wait, in seconds.
constexpr unsigned kRetryAfterSeconds = 2;
// How long the service waits for the answers of finished conversions to be
// sent once it stops, beyond the conversions' own time limit.
constexpr std::chrono::seconds kGraceOnStop(5);

// The media type of a Content-Type header, without its parameters, in lower case.
std::string mediaType(const std::string &header)
{
    // Multipart/Form-Data; boundary=x becomes multipart/form-data. Without a semicolon find gives
    // npos and substr takes the whole header; a header of blanks alone becomes empty.
    std::string type = header.substr(0, header.find(';'));
    std::size_t first = type.find_first_not_of(" \t");
    std::size_t last = type.find_last_not_of(" \t");
    type = first == std::string::npos ? std::string() : type.substr(first, last - first + 1);
    for (char &c : type)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return type;
}

bool isDocumentType(const std::string &type)
{
    return type.empty() || type == "application/vnd.ms-xpsdocument" || type == "application/oxps" ||
           type == "application/octet-stream";
}

class Service;

// One request to the service.
class ServiceExchange : public HttpExchange {
  public:
    ServiceExchange(Service &service, const HttpRequest &request);
    std::optional<HttpResponse> begin() override;
    std::optional<HttpResponse> bodyData(const char *data, std::size_t size) override;
    std::optional<HttpResponse> formData(const FormPart &part, std::uint64_t offset, const char *data,
                                         std::size_t size) override;
    HttpResponse malformed(const std::string &reason) override;
    HttpResponse end() override;
    void over(bool answered) override;

  private:
    std::optional<HttpResponse> beginConversion();
    HttpResponse convert();
    // answer, with the request's id, counted as the answer to a conversion
    // request when it is one.
    HttpResponse finish(HttpResponse answer);
    // A conversion request turned away for reason (a metric's label) with text.
    HttpResponse refuse(int status, const std::string &label, const std::string &text);
    std::optional<HttpResponse> keep(const char *data, std::size_t size);
    std::optional<HttpResponse> endField();

    Service &service_;
    HttpRequest request_;
    std::string id_;
    bool conversion_ = false;  // a POST /convert
    bool form_ = false;        // its body is a multipart form
    UploadSpool spool_;
    // One name for each document started in spool_, in the same order; convert hands both lists on
    // side by side.
    std::vector<std::string> uploadNames_;
    // Query options first, then form fields as their parts end. The two are one list, so an option
    // given in both is refused as given twice.
    HttpFields options_;
    // The form part being read.
    bool inPart_ = false;
    FormPart part_;
    std::uint64_t partBytes_ = 0;
    std::string fieldValue_;
    // Stays 0 unless a PDF is the answer, so over counts no other answer as PDF bytes sent.
    std::uint64_t bytesOut_ = 0;
    bool conversionRan_ = false;  // its record was kept with the conversion's
};

// What the exchanges of one service share. The references are to objects owned by the caller of
// runService, which must outlive it and every exchange.
class Service {
  public:
    Service(const ConversionSettings &base, const ServiceSettings &settings, const RunEngine &engine,
            const WorkerSettings &workerSettings, Report &report)
        : base(base), settings(settings), engine(engine), workerSettings(workerSettings),
          queue(workerSettings.parallel, settings.queuePlaces), records(base, report)
    {
    }

    const ConversionSettings &base;
    const ServiceSettings &settings;
    const RunEngine &engine;
    const WorkerSettings &workerSettings;
    ConversionQueue queue;
    ServiceMetrics metrics;
    ServiceRecords records;
    // Atomic because runService sets it in its own thread while exchanges read it in the server's.
    std::atomic<bool> stopping{false};
};

ServiceExchange::ServiceExchange(Service &service, const HttpRequest &request)
    : service_(service), request_(request), id_(requestId(request.header("X-Request-Id"))),
      spool_(service.settings.maxUploadBytes)
{
}

HttpResponse ServiceExchange::finish(HttpResponse answer)
{
    answer.headers.emplace_back("X-Request-Id", id_);
    if (conversion_) {
        service_.metrics.answered(answer.status);
        if (!conversionRan_) {
            // A conversion request that got no PDF still leaves its record.
            RunLog block;
            block.appendLine(timeStampLine(platform::localTime()));
            block.appendLine("Request=" + id_);
            // Names come from the client; escaped, a line break in one cannot start a log line of
            // its own.
            for (const std::string &name : uploadNames_)
                block.appendLine("Input=" + escapeControlCharacters(name));
            block.appendLine("Status=Refused " + std::to_string(answer.status));
            service_.records.keep(block, nullptr);
        }
    }
    return answer;
}

HttpResponse ServiceExchange::refuse(int status, const std::string &label, const std::string &text)
{
    service_.metrics.rejected(label);
    HttpResponse answer = jsonAnswer(status, text);
    if (status == 429)
        answer.headers.emplace_back("Retry-After", std::to_string(kRetryAfterSeconds));
    return finish(std::move(answer));
}

std::optional<HttpResponse> ServiceExchange::begin()
{
    const std::string &path = request_.path;
    bool readOnly = request_.method == "GET" || request_.method == "HEAD";
    // Answered ahead of the token check, so a monitor needs no token.
    if (path == "/health") {
        if (!readOnly)
            return finish(jsonAnswer(405, "/health answers GET and HEAD"));
        if (service_.stopping)
            return finish(jsonAnswer(503, "the service is shutting down"));
        // A worker starts in a temporary folder of its own, and an upload
        // needs one: without it nothing can be converted.
        platform::PrivateTemporaryFolder probe("xps2pdf-health-");
        if (!probe.made())
            return finish(jsonAnswer(503, probe.problem()));
        HttpResponse up;
        up.headers.emplace_back("Content-Type", "application/json");
        up.body = "{\"status\":\"up\"}\n";
        return finish(std::move(up));
    }
    // An empty token switches the check off. It stands before the other paths are looked at, so
    // without the token an unknown path gets 401 and not 404.
    if (!service_.settings.token.empty() &&
        !bearerTokenMatches(request_.header("Authorization"), service_.settings.token)) {
        service_.metrics.rejected("unauthorized");
        HttpResponse refused = jsonAnswer(401, "this service needs Authorization: Bearer and its token");
        refused.headers.emplace_back("WWW-Authenticate", "Bearer");
        return finish(std::move(refused));
    }
    if (path == "/version" || path == "/metrics") {
        if (!readOnly)
            return finish(jsonAnswer(405, path + " answers GET and HEAD"));
        HttpResponse answer;
        if (path == "/version") {
            answer.headers.emplace_back("Content-Type", "application/json");
            answer.body = std::string("{\"version\": ") + jsonString(kProgramVersion) +
                          ", \"engine\": " + jsonString(kEngineVersion) + "}\n";
        } else {
            answer.headers.emplace_back("Content-Type", "text/plain; version=0.0.4; charset=utf-8");
            answer.body = service_.metrics.text(service_.queue.waiting(), service_.queue.running(),
                                                service_.queue.workers());
        }
        return finish(std::move(answer));
    }
    if (path != "/convert")
        return finish(jsonAnswer(404, "no such endpoint: /convert, /health, /version and /metrics are"));
    if (request_.method != "POST") {
        HttpResponse refused = jsonAnswer(405, "/convert answers POST");
        refused.headers.emplace_back("Allow", "POST");
        return finish(std::move(refused));
    }
    // Set only now: answers given before this point are not counted as answers to conversions and
    // leave no record.
    conversion_ = true;
    return beginConversion();
}

std::optional<HttpResponse> ServiceExchange::beginConversion()
{
    if (service_.stopping)
        return refuse(503, "shutting_down", "the service is shutting down");
    std::string length = request_.header("Content-Length");
    // A first test on what the client announces, before the body is read. Nineteen digits always
    // fit 64 bits, so std::stoull cannot throw; longer numbers are too large outright. A missing
    // or unreadable length passes, and the spool's own limit applies while the body is written.
    if (!length.empty() && length.find_first_not_of("0123456789") == std::string::npos &&
        (length.size() > 19 || std::stoull(length) > service_.settings.maxUploadBytes))
        return refuse(413, "too_large",
                      "the request is larger than " +
                          std::to_string(service_.settings.maxUploadBytes >> 20) + " MiB (--max-upload)");
    std::string type = mediaType(request_.header("Content-Type"));
    form_ = type == "multipart/form-data";
    if (!form_ && !isDocumentType(type))
        return refuse(400, "bad_request",
                      "Content-Type " + type +
                          " is neither a document (application/vnd.ms-xpsdocument, application/oxps, "
                          "application/octet-stream) nor multipart/form-data");
    std::string uploadName = "document";
    for (const auto &field : request_.query) {
        // Only a bare document takes its name from the query. With a form, filename stays among
        // the options and is refused there as unknown.
        if (field.first == "filename" && !form_)
            uploadName = field.second;
        else
            options_.push_back(field);
    }
    // Options are checked before a byte of the body is read.
    ConversionSettings trial = service_.base;
    // The trial copy is thrown away: a form can still add options, so convert applies the whole
    // list again, starting from the base settings.
    std::string refused = applyRequestOptions(options_, trial);
    if (!refused.empty())
        return refuse(400, "bad_request", refused);
    // Only an early look that spares the client a useless upload. It reserves nothing, so convert
    // can still find the queue full.
    if (service_.queue.full())
        return refuse(429, "queue_full", "every worker is busy and the queue is full; try again later");
    if (!form_) {
        std::string problem;
        if (!spool_.startDocument(problem))
            return refuse(503, "no_space", problem);
        uploadNames_.push_back(shownUploadName(uploadName));
    }
    return std::nullopt;
}

std::optional<HttpResponse> ServiceExchange::keep(const char *data, std::size_t size)
{
    std::string problem;
    switch (spool_.write(data, size, problem)) {
    case UploadSpool::Written::Kept:
        service_.metrics.received(size);
        return std::nullopt;
    case UploadSpool::Written::TooLarge:
        return refuse(413, "too_large",
                      "the documents are larger than " +
                          std::to_string(service_.settings.maxUploadBytes >> 20) + " MiB (--max-upload)");
    case UploadSpool::Written::Failed:
        break;
    }
    return refuse(503, "no_space", problem);
}

std::optional<HttpResponse> ServiceExchange::bodyData(const char *data, std::size_t size)
{
    if (!conversion_ || form_)
        return std::nullopt;
    return keep(data, size);
}

std::optional<HttpResponse> ServiceExchange::endField()
{
    if (!inPart_ || part_.hasFileName)
        return std::nullopt;
    // Cleared so that a second call, such as the one from end, does not add the same field again.
    inPart_ = false;
    // Options from the query count too: with 64 held, the next field is refused.
    if (options_.size() >= kMostFields)
        return refuse(400, "bad_request", "the form has more than " + std::to_string(kMostFields) + " fields");
    options_.emplace_back(part_.name, fieldValue_);
    fieldValue_.clear();
    return std::nullopt;
}

std::optional<HttpResponse> ServiceExchange::formData(const FormPart &part, std::uint64_t offset,
                                                      const char *data, std::size_t size)
{
    if (!conversion_)
        return std::nullopt;
    // A piece at offset 0 starts a part, unless it follows an empty first
    // piece of that same part.
    bool samePart = inPart_ && part.name == part_.name && part.hasFileName == part_.hasFileName &&
                    part.fileName == part_.fileName && (offset > 0 || partBytes_ == 0);
    // The next part is the only sign that the last one is complete, so the field before it is
    // stored now; end does this for the final part.
    if (!samePart) {
        if (std::optional<HttpResponse> refused = endField())
            return refused;
        inPart_ = true;
        part_ = part;
        partBytes_ = 0;
        if (part.hasFileName) {
            std::string problem;
            if (!spool_.startDocument(problem))
                return refuse(503, "no_space", problem);
            uploadNames_.push_back(shownUploadName(part.fileName));
        }
    }
    partBytes_ += size;
    if (part.hasFileName)
        return keep(data, size);
    // Tested before the append, so the buffer never grows past 65536 bytes: 65000 held and 600
    // more are refused.
    if (fieldValue_.size() + size > kMostFieldBytes)
        return refuse(400, "bad_request", part.name + ": longer than " + std::to_string(kMostFieldBytes) + " bytes");
    fieldValue_.append(data, size);
    return std::nullopt;
}

HttpResponse ServiceExchange::malformed(const std::string &reason)
{
    return refuse(400, "bad_request", reason);
}

HttpResponse ServiceExchange::end()
{
    if (!conversion_)
        return finish(jsonAnswer(400, "this request takes no body"));
    if (std::optional<HttpResponse> refused = endField())
        return *refused;
    return convert();
}

HttpResponse ServiceExchange::convert()
{
    if (spool_.documents().empty())
        return refuse(400, "bad_request", "the form holds no document (a part with a file name)");
    // A bare document was already started in beginConversion, so the list above is never empty for
    // it and the byte count has to tell.
    if (!form_ && spool_.bytes() == 0)
        return refuse(400, "bad_request", "the request's body is empty: it is to be the document");
    ConversionSettings settings = service_.base;
    std::string refused = applyRequestOptions(options_, settings);
    if (!refused.empty())
        return refuse(400, "bad_request", refused);

    ConversionQueue::Ticket ticket;
    // The place is taken only once the upload is complete, so a slow client holds up no
    // conversion.
    switch (service_.queue.enter(ticket)) {
    case ConversionQueue::Entry::Entered:
        break;
    case ConversionQueue::Entry::Full:
        return refuse(429, "queue_full", "every worker is busy and the queue is full; try again later");
    case ConversionQueue::Entry::Closed:
        return refuse(503, "shutting_down", "the service is shutting down");
    }
    // Blocks this exchange until a worker is free; false means the queue was closed meanwhile.
    if (!ticket.waitForTurn())
        return refuse(503, "shutting_down", "the service is shutting down");

    UploadedJob job;
    job.files = spool_.documents();
    job.names = uploadNames_;
    job.output = spool_.outputPath();
    // front() is valid because a document exists by now, and a name is stored whenever one is
    // started.
    job.pdfName = pdfNameFor(uploadNames_.front());
    job.requestId = id_;
    // Set before the call, so that finish does not write a second record beside the one kept with
    // the conversion.
    conversionRan_ = true;
    UploadedOutcome outcome =
        convertUploaded(job, settings, service_.engine, service_.workerSettings, service_.records);
    // Dropping the ticket here, and not at the end of the method, frees the place before the PDF
    // is opened and sent.
    ticket = ConversionQueue::Ticket();
    double seconds = static_cast<double>(outcome.milliseconds) / 1000.0;
    if (!outcome.converted) {
        service_.metrics.conversionFailed(seconds);
        spool_.remove();
        return finish(jsonAnswer(outcome.timedOut ? 504 : 422, outcome.reason));
    }
    // O_NOFOLLOW refuses a symbolic link at the output path, and O_CLOEXEC keeps the descriptor
    // out of programs that other threads start meanwhile.
    int pdf = open(job.output.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat status;
    if (pdf < 0 || fstat(pdf, &status) != 0) {
        // The text is built first because close may change errno.
        std::string problem = std::string("cannot read the PDF made: ") + std::strerror(errno);
        if (pdf >= 0)
            close(pdf);
        spool_.remove();
        return finish(jsonAnswer(503, problem));
    }
    service_.metrics.converted(outcome.pages, seconds);
    // The PDF is read from its descriptor: nothing of the request stays on disk.
    spool_.remove();
    HttpResponse answer;
    // Nothing here closes the descriptor after this: it goes with the answer. The size comes from
    // the same open file, so both describe one PDF.
    answer.fileDescriptor = pdf;
    answer.fileSize = static_cast<std::uint64_t>(status.st_size);
    bytesOut_ = answer.fileSize;
    answer.headers.emplace_back("Content-Type", "application/pdf");
    answer.headers.emplace_back("Content-Disposition", attachmentDisposition(job.pdfName));
    return finish(std::move(answer));
}

void ServiceExchange::over(bool answered)
{
    // Also covers refused and broken-off requests, whose upload is still on disk. After convert it
    // is a second call, which remove has to bear.
    spool_.remove();
    if (answered && bytesOut_ > 0)
        service_.metrics.sent(bytesOut_);
}

}  // namespace

// Fills service from the options and stops at the first bad one, reporting it as a usage error and
// returning false with service partly filled.
bool readServiceSettings(const ProgramOptions &options, unsigned workers, ServiceSettings &service,
                         Report &report)
{
    std::string problem;
    std::optional<ListenAddress> address = readListenAddress(
        options.serveAddress && !options.serveAddress->empty() ? *options.serveAddress
                                                               : kDefaultListenAddress,
        problem);
    if (!address) {
        report.usageError("--serve: " + problem);
        return false;
    }
    service.address = *address;
    if (!options.tokenFile.empty()) {
        std::optional<std::string> token = readTokenFile(options.tokenFile, problem);
        if (!token) {
            report.usageError("--token-file: " + problem);
            return false;
        }
        service.token = *token;
    }
    service.maxUploadBytes = options.maxUploadMiB << 20;
    // A queue of 0 that was asked for stays 0; only when none was given do 4 workers get 8 places.
    service.queuePlaces = options.queue ? *options.queue : 2 * workers;
    service.limits.connections = options.connections;
    service.limits.connectionsPerClient = options.connectionsPerClient;
    service.limits.headerSeconds = options.clientTimeoutSeconds;
    service.limits.idleSeconds = options.clientTimeoutSeconds;
    service.limits.bodySeconds = options.uploadTimeoutSeconds;
    return true;
}

ExitStatus runService(const ConversionSettings &base, const ServiceSettings &settings,
                      const RunEngine &engine, const WorkerSettings &workerSettings, Report &report)
{
    // Held from here on, in this thread and every thread the server starts,
    // and read by this thread alone.
    platform::InterruptionWatch interruptions;
    // Declared before the server, so it is destroyed after it: the factory below keeps a reference
    // to it.
    Service service(base, settings, engine, workerSettings, report);
    std::string problem;
    if (!service.records.open(problem)) {
        report.outputRefused(problem);
        return report.status();
    }
    std::unique_ptr<HttpServer> server = makeHttpServer(problem);
    if (!server) {
        report.outputRefused(problem);
        return report.status();
    }
    if (!server->start(settings.address, settings.limits,
                       [&service](const HttpRequest &request) {
                           return std::make_unique<ServiceExchange>(service, request);
                       },
                       problem)) {
        report.outputRefused("cannot listen on " + serviceLocation(settings.address, settings.address.port) +
                             ": " + problem);
        return report.status();
    }
    // The port as bound, which differs from the one asked for when that was 0.
    std::string location = serviceLocation(settings.address, server->port());
    report.serviceListening(location);
    // Sent only once start has succeeded, since READY=1 tells the service manager that clients may
    // connect.
    platform::notifyServiceManager("READY=1\nSTATUS=serving " + location);

    while (interruptions.received() == 0) {
        pollfd watched{interruptions.descriptor(), POLLIN, 0};
        // Without a descriptor poll ignores the negative entry, so it wakes every 1000 ms to look
        // at received again; with one it sleeps until a signal. EINTR is no failure and loops.
        if (poll(&watched, 1, interruptions.descriptor() >= 0 ? -1 : 1000) < 0 && errno != EINTR)
            break;
    }
    report.serviceStopping();
    platform::notifyServiceManager("STOPPING=1\nSTATUS=finishing the conversions under way");
    // The order matters: the flag turns away requests on connections still open, then no new
    // connections are accepted, and then the queue is closed, which sends waiting exchanges off
    // with 503 while running conversions go on.
    service.stopping = true;
    server->stopAccepting();
    service.queue.close();
    // A timeout of 0 means no limit, and the wait is then capped at 24 hours (86400 s) plus the 5
    // s of grace.
    unsigned limit = workerSettings.timeoutSeconds > 0 ? workerSettings.timeoutSeconds : 24 * 3600;
    service.queue.waitUntilIdle(Clock::now() + std::chrono::seconds(limit) + kGraceOnStop);
    // The answers of the last conversions are given time to go out.
    Clock::time_point sendBy = Clock::now() + kGraceOnStop;
    // Looks every 50 ms and gives up after 5 s, so a client that reads slowly cannot hold up the
    // stop.
    while (server->openExchanges() > 0 && Clock::now() < sendBy)
        usleep(50 * 1000);
    server->stop();
    return report.status();
}

}  // namespace xps2pdf
