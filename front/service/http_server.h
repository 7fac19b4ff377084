// The HTTP layer of the service, over libmicrohttpd: one thread for each
// connection (so that a request may wait for its conversion where it is),
// limits on connections in total and per client address, an idle timeout,
// and deadlines for a request's headers and for its body that a client
// sending them a byte at a time cannot stretch. A request is an exchange that sees its headers,
// its body in pieces as they arrive (a multipart form's parts one by one),
// and then answers; nothing of a body is kept by this layer.
#pragma once

#include "service/listen_address.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace xps2pdf {

using HttpFields = std::vector<std::pair<std::string, std::string>>;

struct HttpResponse {
    int status = 200;
    HttpFields headers;
    std::string body;
    // When valid, the body is instead this file, from its start, of fileSize
    // bytes; the response owns the descriptor.
    int fileDescriptor = -1;
    std::uint64_t fileSize = 0;
};

struct HttpRequest {
    std::string method;
    std::string path;
    HttpFields query;  // in order, decoded; a name without '=' has an empty value
    std::string clientAddress;
    std::function<std::string(const std::string &)> header;  // empty when absent
};

// A part of a multipart form body.
struct FormPart {
    std::string name;
    std::string fileName;  // empty for a part without one
    bool hasFileName = false;
    std::string contentType;
};

// One request. Each step may answer at once; the rest of the body is then
// read and dropped (or the connection closed when no body was read yet).
class HttpExchange {
  public:
    virtual ~HttpExchange() = default;
    // The headers are in. A multipart/form-data body is then read as parts.
    virtual std::optional<HttpResponse> begin() { return std::nullopt; }
    virtual std::optional<HttpResponse> bodyData(const char *data, std::size_t size) = 0;
    // A piece of a form part; offset counts the part's bytes before it.
    virtual std::optional<HttpResponse> formData(const FormPart &part, std::uint64_t offset,
                                                 const char *data, std::size_t size) = 0;
    // The body cannot be read (a malformed multipart form): the answer.
    virtual HttpResponse malformed(const std::string &reason) = 0;
    // The whole body was read: the answer. It may take its time (a
    // conversion); the connection's idle timeout does not run meanwhile.
    virtual HttpResponse end() = 0;
    // The exchange is over: its answer sent whole (answered true), or the
    // client went away, or its connection was cut.
    virtual void over(bool answered) { (void)answered; }
};

using ExchangeMaker = std::function<std::unique_ptr<HttpExchange>(const HttpRequest &)>;

struct HttpLimits {
    unsigned connections = 256;          // at once, in total
    unsigned connectionsPerClient = 128; // at once, from one address
    unsigned headerSeconds = 10;         // from connection (or the last answer) to whole headers
    unsigned bodySeconds = 300;          // from whole headers to the whole body
    unsigned idleSeconds = 30;           // without a byte read or written
};

// The server, in a module of its own (xps2pdf-http.so beside the engine's
// modules) that is loaded only when the service starts: the HTTP library
// and the libraries it needs would otherwise be loaded at every start of the
// program.
class HttpServer {
  public:
    virtual ~HttpServer() = default;

    // Listens on address and answers with exchanges made by maker. False,
    // with the reason, when it cannot listen.
    virtual bool start(const ListenAddress &address, const HttpLimits &limits, ExchangeMaker maker,
                       std::string &problem) = 0;
    virtual unsigned port() const = 0;

    // Takes no more connections; those open go on.
    virtual void stopAccepting() = 0;
    // The requests begun and not yet over.
    virtual std::size_t openExchanges() const = 0;
    // Ends every connection and the server's threads.
    virtual void stop() = 0;
};

// A server from the module; nothing, with why, when the module cannot be
// loaded. The module's path is fixed relative to the running program, so
// nothing outside the installation can change what is loaded.
std::unique_ptr<HttpServer> makeHttpServer(std::string &problem);

// The module's entry, which makeHttpServer calls: a new server.
extern "C" HttpServer *xps2pdf_make_http_server();

// The JSON answer {"status": N, "reason": "..."} that every answer but a PDF is.
HttpResponse jsonAnswer(int status, const std::string &reason);

}  // namespace xps2pdf
