// The conversion service through the real program, started in the
// background on a free loopback port, and real HTTP clients: curl, and
// Python's standard library (service_client.py). Conversions raw and
// multipart, with every option; every refusal with its status and body; the
// token; health, version and metrics; limits of time, size and queue; a
// stop during a conversion; and, bounded in time and count, load and
// misbehaving clients.
#include "pdf_inspect.h"
#include "run_program.h"
#include "scratch_dir.h"
#include "xps_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace testing_support;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char kCurl[] = "/usr/bin/curl";
const char kPython[] = "/usr/bin/python3";
const char kDocumentType[] = "Content-Type: application/vnd.ms-xpsdocument";

std::vector<std::string> entriesOf(const std::string &folder)
{
    std::vector<std::string> found;
    for (const fs::directory_entry &entry : fs::directory_iterator(folder))
        found.push_back(entry.path().filename().string());
    return found;
}

// What curl saw of one answer.
struct Answer {
    int status = 0;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;                            // empty when saved to a file
    std::string curlErrors;
};

// The status and headers of the last answer of a header dump.
void readHeaderDump(const std::string &dump, Answer &answer)
{
    std::istringstream lines(dump);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind("HTTP/", 0) == 0) {
            answer.headers.clear();
            answer.status = std::stoi(line.substr(line.find(' ') + 1, 3));
            continue;
        }
        std::size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string name = line.substr(0, colon);
        for (char &c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        answer.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
    }
}

class ServiceTest : public testing::Test {
  protected:
    ServiceTest()
    {
        fs::create_directories(uploads);
        simpleDocument("One", 1).write(scratch / "one.xps");
        simpleDocument("Two", 2).write(scratch / "two.xps");
        simpleDocument("Three", 3, XpsPackage::Flavour::OpenXps).write(scratch / "three.oxps");
        writeFile(scratch / "damaged.xps", truncatedPackage(simpleDocument("Damaged", 2).bytes()));
    }

    ~ServiceTest() override
    {
        if (server)
            kill(server->pid(), SIGKILL);
    }

    // Starts the service with the given options on a port the system picks.
    void start(std::vector<std::string> options = {}, const std::string &program = "xps2pdf",
               const std::string &address = "127.0.0.1:0")
    {
        std::vector<std::string> arguments = {"TMPDIR=" + uploads};
        arguments.insert(arguments.end(), environment.begin(), environment.end());
        arguments.insert(arguments.end(), {builtProgram(program), "--serve", address, "-g", logPath});
        arguments.insert(arguments.end(), options.begin(), options.end());
        fs::remove(errorsPath);  // a service started before named its own port there
        server = std::make_unique<BackgroundProgram>("/usr/bin/env", arguments, scratch.path(), errorsPath);
        std::regex serving("serving (http://[^ ]+:[0-9]+/)");
        std::smatch found;
        ASSERT_TRUE(waitUntil([&] {
            std::string errors = fs::exists(errorsPath) ? readFile(errorsPath) : "";
            if (!std::regex_search(errors, found, serving))
                return false;
            base = found[1];
            return true;
        })) << readFile(errorsPath);
        port = base.substr(base.rfind(':') + 1);
        port.pop_back();
    }

    // Stops the service with SIGTERM; it must end with status 0.
    void stop()
    {
        ASSERT_EQ(kill(server->pid(), SIGTERM), 0);
        std::optional<int> status = server->waitFor(60s);
        ASSERT_TRUE(status.has_value()) << "the service did not end";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
        server.reset();
    }

    // Runs curl with arguments against the service (path relative to its
    // address); the body goes to bodyFile when one is named.
    Answer curl(const std::string &path, std::vector<std::string> arguments,
                const std::string &bodyFile = "")
    {
        std::string dump = scratch / ("headers-" + std::to_string(++curls));
        std::string body = bodyFile.empty() ? scratch / ("body-" + std::to_string(curls)) : bodyFile;
        std::vector<std::string> all = {"-sS", "-D", dump, "-o", body, "--max-time", "120"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        all.push_back(base + path.substr(1));
        ProgramResult result = runProgram(kCurl, all, scratch.path());
        Answer answer;
        answer.curlErrors = result.err;
        if (fs::exists(dump))
            readHeaderDump(readFile(dump), answer);
        if (bodyFile.empty() && fs::exists(body))
            answer.body = readFile(body);
        return answer;
    }

    Answer postRaw(const std::string &document, const std::string &query = "", const std::string &out = "")
    {
        return curl("/convert" + query, {"-H", kDocumentType, "--data-binary", "@" + document}, out);
    }

    ProgramResult client(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), XPS2PDF_SERVICE_CLIENT);
        return runProgram(kPython, arguments, scratch.path());
    }

    void expectRefusal(Answer answer, int status, const std::string &reasonPart)
    {
        EXPECT_EQ(answer.status, status) << answer.body << answer.curlErrors;
        EXPECT_EQ(answer.headers["content-type"], "application/json");
        std::regex json("\\{\"status\": ([0-9]+), \"reason\": \"(.*)\"\\}\n");
        std::smatch parts;
        ASSERT_TRUE(std::regex_match(answer.body, parts, json)) << answer.body;
        EXPECT_EQ(parts[1], std::to_string(status));
        EXPECT_NE(parts[2].str().find(reasonPart), std::string::npos) << answer.body;
        EXPECT_FALSE(answer.headers["x-request-id"].empty());
    }

    ScratchDir scratch;
    std::string uploads = scratch / "uploads";
    std::string logPath = scratch / "run.log";
    std::string errorsPath = scratch / "errors.txt";
    std::vector<std::string> environment;  // NAME=VALUE for the service, beside TMPDIR
    std::unique_ptr<BackgroundProgram> server;
    std::string base;  // "http://127.0.0.1:PORT/"
    std::string port;
    int curls = 0;
};

TEST_F(ServiceTest, ListensOnTheIpv6Loopback)
{
    ProgramResult probe = runProgram(kPython, {"-c", "import socket; socket.socket(socket.AF_INET6).bind(('::1', 0))"}, "/");
    if (probe.exitStatus != 0)
        GTEST_SKIP() << "this machine has no IPv6 loopback";
    start({}, "xps2pdf", "[::1]:0");
    EXPECT_EQ(base.rfind("http://[::1]:", 0), 0u) << base;
    EXPECT_EQ(postRaw(scratch / "one.xps").status, 200);
    stop();
}

TEST_F(ServiceTest, RawAndMultipartConversionsGiveThePdfWithItsProperties)
{
    start({"--report", scratch / "report.jsonl"});
    std::string raw = scratch / "raw.pdf";
    Answer answer = postRaw(scratch / "two.xps",
                            "?filename=C%3A%5CScans%5CInvoice%20May.xps&title=Invoice&author=Ann"
                            "&subject=Bills&keywords=may&creator=Desk&producer=Press",
                            raw);
    ASSERT_EQ(answer.status, 200) << readFile(raw);
    EXPECT_EQ(answer.headers["content-type"], "application/pdf");
    EXPECT_EQ(answer.headers["content-disposition"].rfind("attachment; filename=\"Invoice May.pdf\"", 0), 0u)
        << answer.headers["content-disposition"];
    EXPECT_EQ(answer.headers["content-length"], std::to_string(fs::file_size(raw)));
    std::string id = answer.headers["x-request-id"];
    EXPECT_EQ(id.size(), 32u);
    {
        PdfDocument pdf(raw);
        EXPECT_EQ(pdf.pageCount(), 2);
        std::map<std::string, std::string> info = pdf.info();
        EXPECT_EQ(info["/Title"], "Invoice");
        EXPECT_EQ(info["/Author"], "Ann");
        EXPECT_EQ(info["/Subject"], "Bills");
        EXPECT_EQ(info["/Keywords"], "may");
        EXPECT_EQ(info["/Creator"], "Desk");
        EXPECT_EQ(info["/Producer"], "Press");
    }

    // Three documents merge in their order; fields are options; a proxy's
    // request id is kept.
    std::string merged = scratch / "merged.pdf";
    answer = curl("/convert",
                  {"-H", "X-Request-Id: proxy-7", "-F", "a=@" + scratch / "one.xps", "-F",
                   "b=@" + scratch / "two.xps", "-F", "c=@" + scratch / "three.oxps", "-F", "rotate=90",
                   "-F", "user-password=open", "-F", "key-length=256"},
                  merged);
    ASSERT_EQ(answer.status, 200) << readFile(merged);
    EXPECT_EQ(answer.headers["x-request-id"], "proxy-7");
    EXPECT_EQ(answer.headers["content-disposition"].rfind("attachment; filename=\"one.pdf\"", 0), 0u);
    {
        PdfDocument pdf(merged, "open");
        EXPECT_EQ(pdf.pageCount(), 6);
        EXPECT_EQ(pdf.pageRotation(0).value_or(0), 90);
        PdfEncryption encryption = pdf.encryption();
        EXPECT_TRUE(encryption.encrypted);
        EXPECT_TRUE(encryption.aes256);
        EXPECT_TRUE(encryption.userPasswordMatched);
    }

    // Python's urllib, as an application would post.
    std::string fromPython = scratch / "python.pdf";
    ProgramResult python = client({"post", base + "convert?pages=1", scratch / "two.xps", fromPython});
    EXPECT_NE(python.out.find("status 200"), std::string::npos) << python.out << python.err;
    EXPECT_NE(python.out.find("filename=\"document.pdf\""), std::string::npos) << python.out;
    EXPECT_EQ(PdfDocument(fromPython).pageCount(), 1);

    // The log and the report name the uploads and the request, never the
    // spooled files, and nothing of them is left.
    std::string log = readFile(logPath);
    EXPECT_NE(log.find("Request=" + id + "\r\nInput=Invoice May.xps\r\nOutput=Invoice May.pdf\r\nStatus=Succeed"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Request=proxy-7\r\nInput=one.xps\r\nInput=two.xps\r\nInput=three.oxps"), std::string::npos);
    EXPECT_EQ(log.find("xps2pdf-upload"), std::string::npos);
    std::string report = readFile(scratch / "report.jsonl");
    EXPECT_NE(report.find("\"input\":\"Invoice May.xps\",\"output\":\"Invoice May.pdf\",\"status\":\"converted\""),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("\"request_id\":\"" + id + "\""), std::string::npos);
    EXPECT_EQ(report.find("open"), std::string::npos) << "a password in the report";
    EXPECT_TRUE(waitUntil([&] { return entriesOf(uploads).empty(); }, 10s));
    stop();
}

TEST_F(ServiceTest, EveryOptionIsTakenOnceWithAValueOfItsSet)
{
    start();
    const std::vector<std::string> options = {
        "title=T",       "author=A",         "subject=S",        "keywords=K",     "creator=C",
        "producer=P",    "rotate=180",       "resolution=300",   "pdfa=2b",        "pages=1",
        "document=1",    "paper=A4",         "fit=expand",       "gray=true",      "image-dpi=150",
        "jpeg-quality=80", "linearize=true", "owner-password=o", "user-password=u", "key-length=128",
        "permissions=print,copy"};
    for (const std::string &option : options) {
        std::vector<std::string> fields = {"-F", "document=@" + scratch / "two.xps", "-F", option};
        if (option == "fit=expand")
            fields.insert(fields.end(), {"-F", "paper=A5"});
        std::string out = scratch / "option.pdf";
        Answer answer = curl("/convert", fields, out);
        EXPECT_EQ(answer.status, 200) << option << ": " << readFile(out);
        if (answer.status != 200)
            continue;
        std::string password = option.rfind("user-password", 0) == 0 ? "u" : "";
        PdfDocument pdf(out, password);
        EXPECT_EQ(pdf.pageCount(), option == "pages=1" ? 1 : 2) << option;
        if (option == "rotate=180") {
            EXPECT_EQ(pdf.pageRotation(0).value_or(0), 180);
        }
        if (option == "title=T") {
            EXPECT_EQ(pdf.info()["/Title"], "T");
        }
        if (option == "owner-password=o" || option == "key-length=128" || option == "permissions=print,copy") {
            EXPECT_TRUE(pdf.encryption().encrypted) << option;
        }
    }
    stop();
}

TEST_F(ServiceTest, RefusalsHaveTheirStatusAndAJsonReason)
{
    // The budgets of the service's command line hold for every conversion:
    // a page of 2 MiB, a few kilobytes packed, is past --max-part-size 1.
    start({"--max-upload", "1", "--max-part-size", "1"});
    std::string big = scratch / "big.bin";
    writeFile(big, std::string(3 << 20, 'x'));
    XpsPackage().addPage("<!-- " + std::string(2 << 20, 'x') + " -->").write(scratch / "large-part.xps");
    struct Case {
        std::string path;
        std::vector<std::string> arguments;
        int status;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"/convert?rotate=45", {"-H", kDocumentType, "--data-binary", "@" + scratch / "one.xps"}, 400,
         "rotate: '45' is not a rotation"},
        {"/convert?colour=red", {"-H", kDocumentType, "--data-binary", "@" + scratch / "one.xps"}, 400,
         "colour: unknown option"},
        {"/convert", {"-F", "document=@" + scratch / "one.xps", "-F", "gray=maybe"}, 400, "gray: 'maybe'"},
        {"/convert", {"-F", "title=only a field"}, 400, "holds no document"},
        {"/convert", {"-H", "Content-Type: text/plain", "--data-binary", "hello"}, 400, "Content-Type text/plain"},
        {"/convert", {"-H", kDocumentType, "-X", "POST"}, 400, "body is empty"},
        {"/convert", {}, 405, "/convert answers POST"},
        {"/elsewhere", {}, 404, "no such endpoint"},
        {"/convert", {"-H", kDocumentType, "--data-binary", "@" + scratch / "damaged.xps"}, 422, ""},
        {"/convert", {"-H", kDocumentType, "--data-binary", "@" + big}, 413, "larger than 1 MiB"},
        {"/convert", {"-H", kDocumentType, "--data-binary", "@" + scratch / "large-part.xps"}, 422,
         "the budget of a part's unpacked size (--max-part-size)"},
        {"/convert", {"-H", kDocumentType, "-H", "Transfer-Encoding: chunked", "--data-binary", "@" + big}, 413,
         "larger than 1 MiB"},
    };
    for (const Case &refused : cases) {
        SCOPED_TRACE(refused.path + " " + std::to_string(refused.status));
        expectRefusal(curl(refused.path, refused.arguments), refused.status, refused.reason);
    }
    // The damaged document's reason is the command line's.
    ProgramResult direct = runProgram(builtProgram("xps2pdf"), {"-i", scratch / "damaged.xps", "-o", scratch / "d.pdf"},
                                      scratch.path());
    std::string lineEnd = direct.err.substr(direct.err.find(": ", direct.err.find("damaged.xps")) + 2);
    std::string reason = lineEnd.substr(0, lineEnd.find('\n'));
    Answer damaged = postRaw(scratch / "damaged.xps");
    expectRefusal(damaged, 422, reason);
    EXPECT_TRUE(waitUntil([&] { return entriesOf(uploads).empty(); }, 10s));
    stop();
    // A request refused before its conversion still leaves its block.
    std::string log = readFile(logPath);
    EXPECT_NE(log.find("Status=Refused 413"), std::string::npos) << log;
    EXPECT_NE(log.find("Input=document\r\nStatus=Refused 400"), std::string::npos) << log;
}

TEST_F(ServiceTest, AGibibyteUploadPastTheLimitIsRefusedWithoutBeingRead)
{
    start({"--max-upload", "8"});
    std::string huge = scratch / "huge.bin";
    {
        std::ofstream file(huge, std::ios::binary);
        file.seekp((std::streamoff(1) << 30) - 1);
        file.put('\0');
    }
    Answer answer = curl("/convert", {"-H", kDocumentType, "-X", "POST", "-T", huge});
    expectRefusal(answer, 413, "larger than 8 MiB");
    EXPECT_TRUE(entriesOf(uploads).empty());
    stop();
}

TEST_F(ServiceTest, ATokenIsNeededEverywhereButHealthAndIsNeverLogged)
{
    writeFile(scratch / "token", "s3cret-token\n");
    start({"--token-file", scratch / "token"});
    Answer none = curl("/version", {});
    expectRefusal(none, 401, "Bearer");
    EXPECT_EQ(none.headers["www-authenticate"], "Bearer");
    expectRefusal(curl("/convert", {"-H", "Authorization: Bearer s3cret-tokeN", "-H", kDocumentType,
                                    "--data-binary", "@" + scratch / "one.xps"}),
                  401, "Bearer");
    expectRefusal(curl("/metrics", {"-H", "Authorization: Bearer s3cret-token-and-more"}), 401, "Bearer");
    EXPECT_EQ(curl("/health", {}).status, 200);
    Answer version = curl("/version", {"-H", "Authorization: Bearer s3cret-token"});
    EXPECT_EQ(version.status, 200);
    EXPECT_NE(version.body.find("\"version\": \"" XPS2PDF_VERSION "\""), std::string::npos) << version.body;
    Answer converted = curl("/convert", {"-H", "Authorization: bearer s3cret-token", "-H", kDocumentType,
                                         "--data-binary", "@" + scratch / "one.xps"});
    EXPECT_EQ(converted.status, 200);
    stop();
    EXPECT_EQ(readFile(logPath).find("s3cret"), std::string::npos);
    EXPECT_EQ(readFile(errorsPath).find("s3cret"), std::string::npos);
}

TEST_F(ServiceTest, HealthVersionAndMetricsAfterAKnownSequence)
{
    start();
    Answer health = curl("/health", {});
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.body, "{\"status\":\"up\"}\n");
    // Without a temporary folder no worker can start.
    fs::permissions(uploads, fs::perms::owner_read | fs::perms::owner_exec);
    bool writable = access(uploads.c_str(), W_OK) == 0;  // root writes anyway
    if (!writable)
        expectRefusal(curl("/health", {}), 503, "temporary folder");
    fs::permissions(uploads, fs::perms::owner_all);
    EXPECT_EQ(curl("/health", {"-I"}).status, 200);
    Answer version = curl("/version", {});
    EXPECT_NE(version.body.find("\"engine\": \"" XPS2PDF_ENGINE_VERSION "\""), std::string::npos) << version.body;

    ASSERT_EQ(postRaw(scratch / "one.xps").status, 200);
    ASSERT_EQ(postRaw(scratch / "two.xps").status, 200);
    ASSERT_EQ(postRaw(scratch / "damaged.xps").status, 422);
    ASSERT_EQ(postRaw(scratch / "one.xps", "?rotate=45").status, 400);

    ProgramResult metrics = client({"metrics", base + "metrics"});
    EXPECT_EQ(metrics.out.find("problem"), std::string::npos) << metrics.out;
    std::map<std::string, double> samples;
    std::istringstream lines(metrics.out);
    std::string word, name, value;
    while (lines >> word >> name >> value)
        samples[name] = std::stod(value);
    EXPECT_EQ(samples["xps2pdf_conversions_total{status=\"200\"}"], 2);
    EXPECT_EQ(samples["xps2pdf_conversions_total{status=\"422\"}"], 1);
    EXPECT_EQ(samples["xps2pdf_conversions_total{status=\"400\"}"], 1);
    EXPECT_EQ(samples["xps2pdf_rejected_requests_total{reason=\"bad_request\"}"], 1);
    EXPECT_EQ(samples["xps2pdf_pages_total"], 3);
    EXPECT_EQ(samples["xps2pdf_received_bytes_total"],
              fs::file_size(scratch / "one.xps") + fs::file_size(scratch / "two.xps") +
                  fs::file_size(scratch / "damaged.xps"))
        << "the refused request's body is not read";
    EXPECT_GT(samples["xps2pdf_sent_bytes_total"], 0);
    EXPECT_EQ(samples["xps2pdf_conversion_duration_seconds_count"], 3);
    EXPECT_EQ(samples["xps2pdf_conversion_duration_seconds_bucket{le=\"+Inf\"}"], 3);
    EXPECT_EQ(samples["xps2pdf_queue_length"], 0);
    EXPECT_EQ(samples["xps2pdf_running_workers"], 0);
    stop();
}

TEST_F(ServiceTest, LimitsOfTimeAndQueueAnswer504And429)
{
    start({"--jobs", "1", "--queue", "0", "--timeout", "1"}, "xps2pdf-misbehaving");
    expectRefusal(postRaw(scratch / "one.xps", "?subject=hang"), 504, "--timeout");
    stop();
    start({"--jobs", "1", "--queue", "0", "--memory", "200"}, "xps2pdf-misbehaving");
    expectRefusal(postRaw(scratch / "one.xps", "?subject=hog"), 422, "--memory");

    // One slow conversion holds the only worker; with no place to wait, the
    // next request is turned away at once, and told when to come back.
    std::string slowOut = scratch / "slow.pdf";
    std::thread slow([&] { postRaw(scratch / "one.xps", "?subject=slow", slowOut); });
    ASSERT_TRUE(waitUntil([&] {
        Answer metrics = curl("/metrics", {});
        return metrics.body.find("xps2pdf_running_workers 1") != std::string::npos;
    }));
    Answer busy = postRaw(scratch / "one.xps");
    expectRefusal(busy, 429, "queue is full");
    EXPECT_FALSE(busy.headers["retry-after"].empty());
    slow.join();
    stop();
}

TEST_F(ServiceTest, StoppingLetsTheConversionUnderWayFinishAndExitsZero)
{
    // The service manager's socket, as systemd gives it to a unit of Type=notify.
    struct Socket {
        int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ~Socket() { close(fd); }
        int get() const { return fd; }
    } manager;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string managerPath = scratch / "notify";
    std::memcpy(address.sun_path, managerPath.c_str(), managerPath.size());
    ASSERT_EQ(bind(manager.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    auto notice = [&manager] {
        std::string message(512, '\0');
        ssize_t length = -1;
        waitUntil([&] { return (length = recv(manager.get(), &message[0], message.size(), MSG_DONTWAIT)) > 0; }, 30s);
        message.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
        return message;
    };
    environment.push_back("NOTIFY_SOCKET=" + managerPath);
    start({"--jobs", "1", "--queue", "1"}, "xps2pdf-misbehaving");
    EXPECT_EQ(notice(), "READY=1\nSTATUS=serving " + base);
    std::string slowOut = scratch / "slow.pdf";
    Answer slowAnswer, waitingAnswer;
    std::thread slow([&] { slowAnswer = postRaw(scratch / "two.xps", "?subject=slow", slowOut); });
    ASSERT_TRUE(waitUntil([&] {
        return curl("/metrics", {}).body.find("xps2pdf_running_workers 1") != std::string::npos;
    }));
    std::thread waiting([&] { waitingAnswer = postRaw(scratch / "one.xps"); });
    ASSERT_TRUE(waitUntil([&] {
        return curl("/metrics", {}).body.find("xps2pdf_queue_length 1") != std::string::npos;
    }));
    ASSERT_EQ(kill(server->pid(), SIGTERM), 0);
    EXPECT_EQ(notice().rfind("STOPPING=1\n", 0), 0u);
    slow.join();
    waiting.join();
    EXPECT_EQ(slowAnswer.status, 200) << slowAnswer.curlErrors;
    EXPECT_EQ(PdfDocument(slowOut).pageCount(), 2);
    expectRefusal(waitingAnswer, 503, "shutting down");
    std::optional<int> status = server->waitFor(60s);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    server.reset();
    EXPECT_NE(curl("/health", {}).curlErrors, "") << "still answering after the stop";
    EXPECT_TRUE(entriesOf(uploads).empty());
}

TEST_F(ServiceTest, UnderLoadOnlyConversionsAndQueueRefusalsAndTheHostileDocumentFailsAlone)
{
    start({"--jobs", "2", "--queue", "4"});
    std::string outputs = scratch / "load";
    fs::create_directories(outputs);
    ProgramResult load = client({"load", base, scratch / "two.xps", scratch / "damaged.xps", "200", "16", outputs});
    std::map<std::string, int> statuses;
    std::istringstream lines(load.out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("status ", 0) == 0) {
            std::size_t last = line.rfind(' ');
            statuses[line.substr(7, last - 7)] = std::stoi(line.substr(last + 1));
        }
    }
    EXPECT_NE(load.out.find("hostile 422"), std::string::npos) << load.out << load.err;
    int total = 0;
    for (const auto &status : statuses) {
        EXPECT_TRUE(status.first == "200" || status.first == "429" || status.first == "422") << status.first;
        total += status.second;
    }
    EXPECT_EQ(total, 200) << load.out;
    EXPECT_LE(statuses["422"], 1);
    EXPECT_GT(statuses["200"], 0);
    int pdfs = 0;
    for (const std::string &name : entriesOf(outputs)) {
        EXPECT_EQ(PdfDocument(outputs + "/" + name).pageCount(), 2) << name;
        ++pdfs;
    }
    EXPECT_EQ(pdfs, statuses["200"]);
    EXPECT_EQ(curl("/health", {}).status, 200);
    EXPECT_TRUE(waitUntil([&] { return entriesOf(uploads).empty(); }, 10s));
    stop();
}

TEST_F(ServiceTest, OneClientHoldsSixtyFourConnectionsByDefaultAndNoMoreThanTheLimits)
{
    start();
    ProgramResult held = client({"hold", "127.0.0.1", port, "64"});
    EXPECT_NE(held.out.find("answered 64\nrefused 0\n"), std::string::npos) << held.out << held.err;
    stop();
    start({"--client-connections", "4"});
    held = client({"hold", "127.0.0.1", port, "6"});
    EXPECT_NE(held.out.find("answered 4\nrefused 2\n"), std::string::npos) << held.out << held.err;
    stop();
    start({"--connections", "3"});
    held = client({"hold", "127.0.0.1", port, "5"});
    EXPECT_NE(held.out.find("answered 3\nrefused 2\n"), std::string::npos) << held.out << held.err;
    stop();
}

TEST_F(ServiceTest, MisbehavingClientsAreCutOffAndLeaveNothing)
{
    start({"--client-timeout", "2", "--upload-timeout", "3"});
    // A body a byte every half second is cut off at its deadline, and
    // what came of it is removed.
    ProgramResult slowBody = client({"slow-body", "127.0.0.1", port});
    std::smatch bodyClosed;
    ASSERT_TRUE(std::regex_search(slowBody.out, bodyClosed, std::regex("closed after ([0-9.]+) s")))
        << slowBody.out << slowBody.err;
    EXPECT_GE(std::stod(bodyClosed[1]), 2.5);
    EXPECT_LT(std::stod(bodyClosed[1]), 20.0);
    EXPECT_TRUE(waitUntil([&] { return entriesOf(uploads).empty(); }, 20s)) << "a slow upload was left";

    // Headers a byte a second are cut off at the deadline while others are served.
    ProgramResult slowHeaders;
    std::thread slow([&] { slowHeaders = client({"slow-headers", "127.0.0.1", port}); });
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(postRaw(scratch / "one.xps").status, 200);
    slow.join();
    std::smatch closed;
    ASSERT_TRUE(std::regex_search(slowHeaders.out, closed, std::regex("closed after ([0-9.]+) s")))
        << slowHeaders.out << slowHeaders.err;
    EXPECT_LT(std::stod(closed[1]), 10.0);

    ProgramResult cut = client({"cut-upload", "127.0.0.1", port, scratch / "two.xps"});
    EXPECT_NE(cut.out.find("gone"), std::string::npos) << cut.err;
    EXPECT_TRUE(waitUntil([&] { return entriesOf(uploads).empty(); }, 20s)) << "an upload was left";
    cut = client({"cut-download", "127.0.0.1", port, scratch / "three.oxps"});
    EXPECT_NE(cut.out.find("gone"), std::string::npos) << cut.err;
    EXPECT_TRUE(waitUntil([&] { return entriesOf(uploads).empty(); }, 20s)) << "a PDF was left";
    EXPECT_EQ(curl("/health", {}).status, 200);
    stop();
}

TEST(ServiceDeployment, TheKubernetesExampleOfTheHelpDocumentIsValidYaml)
{
    if (runProgram(kPython, {"-c", "import yaml"}, "/").exitStatus != 0)
        GTEST_SKIP() << "python3-yaml is not installed (scripts/setup-system.sh installs it)";
    std::string help = readFile(XPS2PDF_BIN_DIR "/help.html");
    std::size_t start = help.find("<pre>apiVersion: apps/v1");
    ASSERT_NE(start, std::string::npos);
    start += 5;
    std::string example = help.substr(start, help.find("</pre>", start) - start);
    ScratchDir scratch;
    writeFile(scratch / "example.yaml", example);
    ProgramResult parsed = runProgram(
        kPython,
        {"-c",
         "import sys, yaml\n"
         "for d in yaml.safe_load_all(open(sys.argv[1])):\n"
         "    print(d['kind'])\n"
         "    if d['kind'] == 'Deployment':\n"
         "        c = d['spec']['template']['spec']['containers'][0]\n"
         "        print('ready', c['readinessProbe']['httpGet']['path'])\n"
         "        print('live', c['livenessProbe']['httpGet']['path'])\n"
         "        print('args', ' '.join(c['args']))\n",
         scratch / "example.yaml"},
        scratch.path());
    ASSERT_EQ(parsed.exitStatus, 0) << parsed.err;
    EXPECT_EQ(parsed.out.find("Deployment\nready /health\nlive /health\nargs --serve 0.0.0.0:8080"), 0u) << parsed.out;
    EXPECT_NE(parsed.out.find("\nService\n"), std::string::npos);
    EXPECT_NE(parsed.out.find("\nHorizontalPodAutoscaler\n"), std::string::npos);
}

}  // namespace
