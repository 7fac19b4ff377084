/*
 * Runs an HTTP server on libmicrohttpd and passes each request to an HttpExchange. The library
 * calls handle several times for one request: the first call makes the Request, later ones feed it
 * the body, and the last queues the answer; completedCallback then frees it. Beside the connection
 * threads, a watcher thread cuts connections that stay too long in one phase. Both sides meet in
 * ServerState, whose mutex guards the set of connections, their phases and the stopping flag.
 */
#include "service/http_server.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <microhttpd.h>
#include <mutex>
#include <netinet/in.h>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace xps2pdf {

namespace {

using Clock = std::chrono::steady_clock;

// The buffer in which the post processor gathers a form's part headers.
constexpr std::size_t kFormBuffer = 64 * 1024;

// A connection as the deadlines of its requests watch it: the time since
// it began to wait for a request's headers, or for its body.
struct Connection {
    // The watcher holds Headers to headerSeconds and Body to bodySeconds; Answer has no deadline
    // there, since a conversion may take long.
    enum class Phase { Headers, Body, Answer };
    // -1 when the descriptor is not known or the watcher has already shut it down.
    int socket = -1;
    Phase phase = Phase::Headers;
    Clock::time_point since = Clock::now();
};

// One request from its headers to its end.
struct Request {
    // Empty until the maker returns; from then on handle, formPiece and completedCallback use it
    // without a check.
    std::unique_ptr<HttpExchange> exchange;
    MHD_PostProcessor *form = nullptr;
    std::optional<HttpResponse> early;  // answered before the body's end
    bool queued = false;                // an answer was queued
    ~Request()
    {
        // This runs before the members are destroyed, so the exchange that the post processor's
        // callback uses still exists.
        if (form)
            MHD_destroy_post_processor(form);
    }
};

std::string clientAddressOf(MHD_Connection *connection)
{
    const MHD_ConnectionInfo *info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (!info || !info->client_addr)
        return std::string();
    // Long enough for either family; with any other family the text stays empty.
    char text[INET6_ADDRSTRLEN] = "";
    const sockaddr *address = info->client_addr;
    if (address->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(address)->sin_addr, text, sizeof text);
    else if (address->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 *>(address)->sin6_addr, text,
                  sizeof text);
    return text;
}

// Called once for each query argument; MHD_YES asks for the next. value is null for an argument
// without '=', which is stored as an empty string.
MHD_Result addQueryField(void *fields, MHD_ValueKind, const char *key, const char *value)
{
    static_cast<HttpFields *>(fields)->emplace_back(key ? key : "", value ? value : "");
    return MHD_YES;
}

// Takes the file descriptor out of response in either outcome, so the caller must not close it.
// False means that nothing was queued.
bool queueResponse(MHD_Connection *connection, HttpResponse &response)
{
    MHD_Response *made = nullptr;
    if (response.fileDescriptor >= 0) {
        // Once made, the library's response owns the descriptor and closes it when it is itself
        // destroyed; only a failure leaves the closing to this function.
        made = MHD_create_response_from_fd64(response.fileSize, response.fileDescriptor);
        if (!made)
            close(response.fileDescriptor);
        response.fileDescriptor = -1;
    } else {
        // The body is copied because the caller's HttpResponse is gone before the library has sent
        // it.
        made = MHD_create_response_from_buffer(response.body.size(),
                                               const_cast<char *>(response.body.data()),
                                               MHD_RESPMEM_MUST_COPY);
    }
    if (!made)
        return false;
    for (const auto &field : response.headers)
        MHD_add_response_header(made, field.first.c_str(), field.second.c_str());
    MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(response.status), made);
    // Gives up this function's reference only; a queued response is kept by the connection until
    // it is sent.
    MHD_destroy_response(made);
    return queued == MHD_YES;
}

// Finds the record that connectionCallback stored for this connection, or null when there is none.
Connection *connectionOf(MHD_Connection *connection)
{
    const MHD_ConnectionInfo *info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info ? static_cast<Connection *>(info->socket_context) : nullptr;
}

}  // namespace

struct ServerState {
    MHD_Daemon *daemon = nullptr;
    ExchangeMaker maker;
    HttpLimits limits;
    unsigned port = 0;
    // Atomic because connection threads change it while openExchanges reads it without the mutex.
    std::atomic<std::size_t> open{0};

    // The connections, watched for the deadline of their headers.
    std::mutex mutex;
    std::set<Connection *> connections;
    std::condition_variable stopWatch;
    bool stopping = false;
    std::thread watcher;

    void watchHeaders()
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (!stopping) {
            // The wait releases the mutex, so connections can come, go and change phase meanwhile.
            // A deadline is noticed at the next round: 10 seconds take effect after about 10 to
            // 10.25. Waking early only means one more look.
            stopWatch.wait_for(lock, std::chrono::milliseconds(250));
            Clock::time_point now = Clock::now();
            for (Connection *connection : connections) {
                // The connection's thread then reads the end of the stream
                // and closes it; the socket is still open while it is in
                // the set, so the descriptor is the connection's own.
                unsigned seconds = connection->phase == Connection::Phase::Headers ? limits.headerSeconds
                                                                                   : limits.bodySeconds;
                if (connection->phase != Connection::Phase::Answer &&
                    now - connection->since > std::chrono::seconds(seconds) && connection->socket >= 0) {
                    // shutdown and not close: the number stays taken until the library closes it,
                    // so it cannot pass to another connection in between.
                    shutdown(connection->socket, SHUT_RDWR);
                    connection->socket = -1;
                }
            }
        }
    }

    // Starts the clock of a new phase. It takes the mutex itself, so it must not be called with
    // the mutex held.
    void enter(MHD_Connection *connection, Connection::Phase phase)
    {
        if (Connection *watched = connectionOf(connection)) {
            std::lock_guard<std::mutex> lock(mutex);
            watched->phase = phase;
            watched->since = Clock::now();
        }
    }

    // The library calls this first with *context null once the headers are in, then with each
    // piece of the body, and at last with *size 0 when the body is complete. MHD_NO makes it close
    // the connection.
    MHD_Result handle(MHD_Connection *connection, const char *url, const char *method,
                      const char *data, std::size_t *size, void **context)
    {
        Request *request = static_cast<Request *>(*context);
        if (!request) {
            enter(connection, Connection::Phase::Body);
            HttpRequest made;
            made.method = method ? method : "";
            made.path = url ? url : "";
            MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, addQueryField, &made.query);
            made.clientAddress = clientAddressOf(connection);
            // The function holds the bare connection pointer, so an exchange that keeps a copy
            // must not call it once the request is over.
            made.header = [connection](const std::string &name) {
                const char *value = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name.c_str());
                return std::string(value ? value : "");
            };
            auto fresh = std::make_unique<Request>();
            fresh->exchange = maker(made);
            // From here *context owns the request, and completedCallback deletes it. The count
            // goes up only after that, to match the one decrease there.
            request = fresh.release();
            *context = request;
            ++open;
            std::optional<HttpResponse> answer = request->exchange->begin();
            if (answer) {
                // An answer queued before the request is whole closes the
                // connection after it: right for a body that is not to be
                // read, needless for a request without one, which is
                // answered on the next call, the connection kept.
                std::string length = made.header(MHD_HTTP_HEADER_CONTENT_LENGTH);
                // A chunked body has no length, hence the look at Transfer-Encoding.
                // "Content-Length: 0" counts as no body.
                bool body = !made.header(MHD_HTTP_HEADER_TRANSFER_ENCODING).empty() ||
                            (!length.empty() && length != "0");
                if (!body) {
                    request->early = std::move(answer);
                    return MHD_YES;
                }
                request->queued = true;
                enter(connection, Connection::Phase::Answer);
                return queueResponse(connection, *answer) ? MHD_YES : MHD_NO;
            }
            std::string type = made.header(MHD_HTTP_HEADER_CONTENT_TYPE);
            // 19 is the length of "multipart/form-data", so the boundary parameter that follows is
            // not compared.
            if (strncasecmp(type.c_str(), "multipart/form-data", 19) == 0) {
                request->form = MHD_create_post_processor(connection, kFormBuffer, formPiece, request);
                if (!request->form) {
                    HttpResponse refused = request->exchange->malformed("the multipart/form-data body has no boundary");
                    request->queued = true;
                    enter(connection, Connection::Phase::Answer);
                    return queueResponse(connection, refused) ? MHD_YES : MHD_NO;
                }
            }
            return MHD_YES;
        }
        if (*size != 0) {
            // Saved first, because setting *size to 0 is how the library is told that the whole
            // piece was taken.
            std::size_t length = *size;
            *size = 0;
            if (request->queued || request->early)
                return MHD_YES;  // the answer is known: the rest is dropped
            if (request->form) {
                // formPiece returns MHD_NO when the exchange answers early, which makes this call
                // fail too. The check of early keeps that answer from being replaced by the
                // malformed one.
                if (MHD_post_process(request->form, data, length) != MHD_YES && !request->early)
                    request->early = request->exchange->malformed("the multipart/form-data body is malformed");
            } else {
                // Stays empty while the exchange wants more; a value makes the following pieces be
                // dropped.
                request->early = request->exchange->bodyData(data, length);
            }
            return MHD_YES;
        }
        if (request->queued)
            return MHD_YES;
        // Set before end() runs, or the watcher would cut the connection during a conversion
        // longer than bodySeconds.
        enter(connection, Connection::Phase::Answer);
        HttpResponse answer;
        if (request->early) {
            answer = std::move(*request->early);
        } else {
            // The conversion may run longer than the idle timeout; the
            // connection's clock starts again once it is done.
            MHD_set_connection_option(connection, MHD_CONNECTION_OPTION_TIMEOUT, 0u);
            answer = request->exchange->end();
            // Put back because the connection may carry further requests, and 0 means no timeout
            // at all.
            MHD_set_connection_option(connection, MHD_CONNECTION_OPTION_TIMEOUT, limits.idleSeconds);
        }
        request->queued = true;
        return queueResponse(connection, answer) ? MHD_YES : MHD_NO;
    }

    // Runs inside MHD_post_process, on the thread that is in handle, so it may set early without a
    // lock. A part can come in several pieces: 1000 bytes and then 500 arrive with offsets 0 and
    // 1000.
    static MHD_Result formPiece(void *context, MHD_ValueKind, const char *key, const char *fileName,
                                const char *contentType, const char *, const char *data,
                                std::uint64_t offset, std::size_t size)
    {
        Request *request = static_cast<Request *>(context);
        FormPart part;
        part.name = key ? key : "";
        part.hasFileName = fileName != nullptr;
        part.fileName = fileName ? fileName : "";
        part.contentType = contentType ? contentType : "";
        request->early = request->exchange->formData(part, offset, data, size);
        return request->early ? MHD_NO : MHD_YES;
    }
};

namespace {

MHD_Result answerCallback(void *state, MHD_Connection *connection, const char *url, const char *method,
                          const char *, const char *data, std::size_t *size, void **context)
{
    return static_cast<ServerState *>(state)->handle(connection, url, method, data, size, context);
}

// Called at the end of a request, whether answered or cut off. *context is null when handle never
// made a Request, and then there is nothing to free or count.
void completedCallback(void *state, MHD_Connection *connection, void **context,
                       MHD_RequestTerminationCode how)
{
    Request *request = static_cast<Request *>(*context);
    *context = nullptr;
    if (request) {
        request->exchange->over(how == MHD_REQUEST_TERMINATED_COMPLETED_OK);
        delete request;
    }
    auto *server = static_cast<ServerState *>(state);
    // Lowered after the delete, so an exchange still counts as open while over() or its destructor
    // runs.
    if (request)
        --server->open;
    // The next request on the connection has its own deadline for its headers.
    server->enter(connection, Connection::Phase::Headers);
}

void connectionCallback(void *state, MHD_Connection *connection, void **socketContext,
                        MHD_ConnectionNotificationCode event)
{
    auto *server = static_cast<ServerState *>(state);
    // Held for the whole change, so the watcher cannot be looking at a record while it is deleted.
    std::lock_guard<std::mutex> lock(server->mutex);
    if (event == MHD_CONNECTION_NOTIFY_STARTED) {
        auto *watched = new Connection;
        const MHD_ConnectionInfo *info =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        watched->socket = info ? info->connect_fd : -1;
        server->connections.insert(watched);
        *socketContext = watched;
    } else if (event == MHD_CONNECTION_NOTIFY_CLOSED) {
        auto *watched = static_cast<Connection *>(*socketContext);
        server->connections.erase(watched);
        delete watched;
        *socketContext = nullptr;
    }
}

// The daemon and the watcher keep pointers into state_, so the object must outlive both; the
// destructor's stop sees to that.
class MicroHttpServer : public HttpServer {
  public:
    ~MicroHttpServer() override { stop(); }
    bool start(const ListenAddress &address, const HttpLimits &limits, ExchangeMaker maker,
               std::string &problem) override;
    unsigned port() const override { return state_.port; }
    void stopAccepting() override;
    std::size_t openExchanges() const override { return state_.open.load(); }
    void stop() override;

  private:
    ServerState state_;
};

bool MicroHttpServer::start(const ListenAddress &address, const HttpLimits &limits, ExchangeMaker maker,
                            std::string &problem)
{
    // Set before the daemon starts, since a request may arrive at once. Connection threads call
    // the maker in parallel, so it has to allow that.
    state_.maker = std::move(maker);
    state_.limits = limits;
    // A thread for each connection lets end() block without holding up the others. MHD_USE_ITC
    // gives the library a way to wake its listening thread, which stopAccepting relies on.
    unsigned flags = MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL |
                     MHD_USE_ITC | (address.ipv6 ? MHD_USE_IPv6 : 0);
    // Cleared so that a failure which sets no errno gets the fixed text below and not the message
    // of some earlier error.
    errno = 0;
    state_.daemon = MHD_start_daemon(
        flags, 0, nullptr, nullptr, answerCallback, &state_, MHD_OPTION_SOCK_ADDR,
        reinterpret_cast<const sockaddr *>(&address.socket), MHD_OPTION_CONNECTION_LIMIT,
        limits.connections, MHD_OPTION_PER_IP_CONNECTION_LIMIT, limits.connectionsPerClient,
        MHD_OPTION_CONNECTION_TIMEOUT, limits.idleSeconds, MHD_OPTION_NOTIFY_COMPLETED,
        completedCallback, &state_, MHD_OPTION_NOTIFY_CONNECTION, connectionCallback, &state_,
        MHD_OPTION_LISTEN_BACKLOG_SIZE, 128u, MHD_OPTION_END);
    if (!state_.daemon) {
        problem = errno ? std::strerror(errno) : "the HTTP server did not start";
        return false;
    }
    const MHD_DaemonInfo *info = MHD_get_daemon_info(state_.daemon, MHD_DAEMON_INFO_BIND_PORT);
    // When port 0 was asked for, the system picks one, and only the daemon knows which.
    state_.port = info ? info->port : address.port;
    // Connections accepted before this thread runs are already in the set with their own start
    // times, so their deadlines still hold.
    state_.watcher = std::thread([this] { state_.watchHeaders(); });
    return true;
}

void MicroHttpServer::stopAccepting()
{
    if (!state_.daemon)
        return;
    // Hands the listening socket back to the caller, who has to close it. A second call gets
    // MHD_INVALID_SOCKET and closes nothing.
    MHD_socket listening = MHD_quiesce_daemon(state_.daemon);
    if (listening != MHD_INVALID_SOCKET)
        close(listening);
}

// The daemon goes first: stopping it waits for the connection threads, whose callbacks still use
// the mutex and the set. A second call finds no daemon and no thread to join, so the destructor
// may follow an explicit stop.
void MicroHttpServer::stop()
{
    if (state_.daemon) {
        MHD_stop_daemon(state_.daemon);
        state_.daemon = nullptr;
    }
    if (state_.watcher.joinable()) {
        {
            std::lock_guard<std::mutex> lock(state_.mutex);
            // Changed under the mutex so that the watcher cannot miss it between its test and its
            // wait, which would delay the join by up to 250 ms.
            state_.stopping = true;
        }
        state_.stopWatch.notify_all();
        state_.watcher.join();
    }
}

}  // namespace

// C linkage keeps the name exactly as makeHttpServer looks it up with dlsym. The caller owns the
// returned server.
extern "C" HttpServer *xps2pdf_make_http_server()
{
    return new MicroHttpServer;
}

}  // namespace xps2pdf
