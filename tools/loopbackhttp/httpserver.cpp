/*
 * Runs one accept thread that hands each connection to a thread of its own, where serve() reads
 * one request, logs it, picks an answer and sends it with the stall, drip, filler or reset the
 * reply asks for. Sockets are non-blocking and waits are cut into short polls, so setting
 * _stopping ends them soon. _mutex guards the routes, the log and the connection list; it is not
 * recursive, so handlers and the observer are copied under it and called without it. A connection
 * thread marks itself done, and the accept thread or stop() joins it.
 */
#include "loopbackhttp/httpserver.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace loopback {

namespace {

using Millis = std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

// Every wait polls in short slices so that stop() is noticed quickly.
constexpr int kPollSliceMs = 20;
// Checked before each further read while the blank line is still missing, so the buffer can pass
// this by one 8192-byte read at most.
constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
constexpr std::size_t kMaxBodyBytes = 64 * 1024 * 1024;
// One deadline covers head and body together. When it passes the connection ends without a 400,
// since a late request is not marked malformed.
constexpr Millis kRequestDeadline{10000};
// A stalled reply holds its connection at most this long.
constexpr Millis kStallCap{60000};
// Upper bound for the last wait in serve(), which ends sooner when the client closes.
constexpr Millis kDrainCap{500};
// Filler of a huge body goes out in pieces of this size.
constexpr std::size_t kFillChunk = 64 * 1024;

// A code outside this list still needs some text in the status line: 299 goes out as "299 Status".
const char* reasonOf(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// The lambda takes unsigned char because tolower() is undefined for negative values, which a plain
// char above 127 can be.
std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string trim(const std::string& text)
{
    std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return "";
    std::size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "%41" gives 4 * 16 + 1 = 65, the letter A. An incomplete or non-hex escape such as "%4" or "%zz"
// is kept as it stands, and '+' is not turned into a space.
std::string percentDecode(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int hi = hexValue(text[i + 1]);
            int lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

// A relative path inside the served folder, or "" when the path leaves it.
std::string safeRelative(const std::string& path)
{
    // A decoded "%00" would end the C string given to stat() early, so the file checked would not
    // be the one named.
    if (path.find('\0') != std::string::npos) return "";
    std::string out;
    std::stringstream parts(path);
    std::string part;
    while (std::getline(parts, part, '/')) {
        // Empty parts and "." add nothing: "//a/./b" becomes "a/b".
        if (part.empty() || part == ".") continue;
        // Any ".." part refuses the whole path, even "/a/../b", which would stay inside. The path
        // is already percent-decoded here, so "%2e%2e" is caught too.
        if (part == "..") return "";
        if (!out.empty()) out += '/';
        out += part;
    }
    return out;
}

bool setNonBlocking(int fd)
{
    int flags = fcntl(fd, F_GETFL, 0);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

} // namespace

HttpServer::HttpServer() = default;

HttpServer::~HttpServer() { stop(); }

// stop() keeps the routes, the folder and the request log, so a server started again still has
// them.
bool HttpServer::start(uint16_t port)
{
    if (_running) {
        std::fprintf(stderr, "HttpServer::start: already running on port %u\n", _port);
        return false;
    }
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        std::fprintf(stderr, "HttpServer::start: socket failed: %s\n", std::strerror(errno));
        return false;
    }
    int on = 1;
    // Lets a fixed port be bound again while connections of an earlier run are still in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    // The listener is non-blocking because a client may give up between poll() and accept4(); a
    // blocking accept would then hang the accept thread, and stop() with it.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(fd, 128) != 0
        || !setNonBlocking(fd)) {
        std::fprintf(stderr, "HttpServer::start: cannot listen on 127.0.0.1:%u: %s\n", port,
                     std::strerror(errno));
        close(fd);
        return false;
    }
    // With port 0 the system picks the port at bind, so the real one has to be read back for
    // port() and url().
    socklen_t length = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    _port = ntohs(address.sin_port);
    _listenFd = fd;
    _stopping = false;
    _running = true;
    _acceptThread = std::thread([this] { acceptLoop(); });
    return true;
}

// Must not be called from a handler or the observer: they run on a connection thread, which this
// joins.
void HttpServer::stop()
{
    if (!_running) return;
    _stopping = true;
    // The accept thread goes first. After that nobody polls the listening descriptor, so it can be
    // closed, and no connection can be added behind the swap below.
    if (_acceptThread.joinable()) _acceptThread.join();
    close(_listenFd);
    _listenFd = -1;
    std::vector<std::unique_ptr<Connection>> connections;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        connections.swap(_connections);
    }
    // Joined without the lock, because the connection threads take _mutex themselves and would
    // otherwise never finish.
    for (auto& connection : connections) {
        if (connection->thread.joinable()) connection->thread.join();
    }
    _running = false;
}

std::string HttpServer::url(const std::string& path) const
{
    std::string out = "http://127.0.0.1:" + std::to_string(_port);
    if (path.empty() || path[0] != '/') out += '/';
    return out + path;
}

void HttpServer::serveFolder(const std::string& root)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _root = root;
}

// The reply is captured by value and copied for each request, but the copies share one release
// flag: setting it lets go of all held connections of this route.
void HttpServer::route(const std::string& path, const HttpReply& reply)
{
    route(path, [reply](const HttpRequest&) { return reply; });
}

void HttpServer::route(const std::string& path, Handler handler)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _routes[path] = std::move(handler);
}

void HttpServer::clearRoutes()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _routes.clear();
}

void HttpServer::setFallback(Handler handler)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _fallback = std::move(handler);
}

void HttpServer::setObserver(Observer observer)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _observer = std::move(observer);
}

// Returns a copy, so the caller can walk it while connection threads go on adding requests.
std::vector<HttpRequest> HttpServer::requests() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _requests;
}

std::size_t HttpServer::requestCount() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _requests.size();
}

std::size_t HttpServer::requestCount(const std::string& path) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return static_cast<std::size_t>(std::count_if(_requests.begin(), _requests.end(),
                                                  [&](const HttpRequest& r) { return r.path == path; }));
}

void HttpServer::clearRequests()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _requests.clear();
}

// The port is chosen once, on the first call, and later calls return the same one. Port 1 is the
// fallback when no socket can be made or bound.
uint16_t HttpServer::refusedPort()
{
    // A socket bound but never listening keeps the port taken by us, so a
    // connection attempt is refused for the whole process lifetime.
    static uint16_t port = [] {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return static_cast<uint16_t>(1);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t length = sizeof(address);
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
            || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            close(fd);
            return static_cast<uint16_t>(1);
        }
        return ntohs(address.sin_port);
    }();
    return port;
}

void HttpServer::acceptLoop()
{
    while (!_stopping) {
        pollfd p{_listenFd, POLLIN, 0};
        int ready = poll(&p, 1, kPollSliceMs);
        // Runs on idle rounds too, so finished threads are collected even when no new client
        // arrives.
        reapFinished();
        if (ready <= 0) continue;
        int fd = accept4(_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) continue;
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        Connection* raw = connection.get();
        // Counted before the thread starts, so its decrement can never come first and
        // openConnections() does not drop below zero.
        ++_openConnections;
        // Held until the connection is in the list. The raw pointer stays valid because moving the
        // unique_ptr does not move the Connection.
        std::lock_guard<std::mutex> lock(_mutex);
        connection->thread = std::thread([this, raw] { serve(raw); });
        _connections.push_back(std::move(connection));
    }
}

// Runs on the accept thread. Live connections are moved to the front in their old order and the
// finished tail is taken out; one that finishes meanwhile is picked up on a later round.
void HttpServer::reapFinished()
{
    std::vector<std::unique_ptr<Connection>> finished;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        auto split = std::stable_partition(_connections.begin(), _connections.end(),
                                           [](const std::unique_ptr<Connection>& c) { return !c->done; });
        std::move(split, _connections.end(), std::back_inserter(finished));
        _connections.erase(split, _connections.end());
    }
    // These threads have set done as their last step, so the joins are short; they still happen
    // outside the lock so that other users of _mutex need not wait.
    for (auto& connection : finished) connection->thread.join();
}

// Returns true only when all bytes have been handed to the socket. A full send buffer leads to
// another poll, and _stopping is checked each round so that a client that does not read cannot
// hold up stop().
bool HttpServer::sendAll(int fd, const char* data, std::size_t size)
{
    std::size_t sent = 0;
    while (sent < size) {
        if (_stopping) return false;
        // Without MSG_NOSIGNAL, writing to a connection the client has closed would raise SIGPIPE
        // and by default end the process.
        ssize_t n = send(fd, data + sent, size - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
        pollfd p{fd, POLLOUT, 0};
        poll(&p, 1, kPollSliceMs);
    }
    return true;
}

// Returns true when the span has passed or until is set, and false when the client has left or the
// server is stopping. Callers that pass until have to read the flag again to know which of the
// first two it was.
bool HttpServer::waitQuietly(int fd, Millis span, const std::atomic<bool>* until)
{
    auto deadline = SteadyClock::now() + span;
    char scratch[4096];
    while (SteadyClock::now() < deadline) {
        if (_stopping) return false;
        if (until && until->load()) return true;
        // The deadline may pass between the loop's check and here (a busy
        // machine can hold the thread that long): a negative time-out would
        // make poll wait for ever, for a client that is waiting for us.
        auto left = std::chrono::duration_cast<Millis>(deadline - SteadyClock::now()).count();
        pollfd p{fd, POLLIN, 0};
        int ready = poll(&p, 1, static_cast<int>(std::clamp<long long>(left, 0, kPollSliceMs)));
        if (ready <= 0) continue;
        // Input is read and dropped, because unread bytes would make poll() return at once each
        // time and would hide the client's close behind them.
        ssize_t n = recv(fd, scratch, sizeof(scratch), 0);
        if (n == 0) return false; // the client went away
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
    }
    return !_stopping;
}

// False with malformed set means serve() should answer 400; false without it means a lost
// connection, a time-out or a stop, where no answer is sent.
bool HttpServer::readRequest(int fd, HttpRequest& request, bool& malformed)
{
    malformed = false;
    auto deadline = SteadyClock::now() + kRequestDeadline;
    std::string buffer;
    std::size_t headerEnd = std::string::npos;
    char chunk[8192];

    auto readSome = [&]() -> bool {
        while (SteadyClock::now() < deadline) {
            if (_stopping) return false;
            ssize_t n = recv(fd, chunk, sizeof(chunk), 0);
            if (n > 0) {
                buffer.append(chunk, static_cast<std::size_t>(n));
                return true;
            }
            if (n == 0) return false;
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
            pollfd p{fd, POLLIN, 0};
            poll(&p, 1, kPollSliceMs);
        }
        return false;
    };

    // The whole buffer is searched after every read, since the blank line may be split across two
    // reads. Whatever follows it stays in the buffer as the start of the body.
    while ((headerEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
        if (buffer.size() > kMaxHeaderBytes) {
            malformed = true;
            return false;
        }
        if (!readSome()) return false;
    }

    std::istringstream head(buffer.substr(0, headerEnd));
    std::string line;
    std::getline(head, line);
    std::istringstream requestLine(trim(line));
    std::string version;
    requestLine >> request.method >> request.target >> version;
    // The rfind at position 0 is a prefix test: HTTP/1.0 and HTTP/1.1 pass, HTTP/2 does not.
    if (request.method.empty() || request.target.empty() || version.rfind("HTTP/1.", 0) != 0) {
        malformed = true;
        return false;
    }
    // The query is cut off before decoding, so an escaped question mark stays in the path:
    // "/a%3Fb?x=1" becomes "/a?b". Without a '?' find() gives npos and the whole target is kept.
    request.path = percentDecode(request.target.substr(0, request.target.find('?')));
    while (std::getline(head, line)) {
        std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        request.headers.emplace_back(lower(trim(line.substr(0, colon))), trim(line.substr(colon + 1)));
    }

    if (!request.header("transfer-encoding").empty()) {
        // Request bodies come with a length from every client the tests use.
        malformed = true;
        return false;
    }
    std::size_t bodyLength = 0;
    std::string lengthText = request.header("content-length");
    if (!lengthText.empty()) {
        char* end = nullptr;
        unsigned long long value = std::strtoull(lengthText.c_str(), &end, 10);
        // Trailing text as in "12x" leaves end short of the terminator. A number too large for the
        // type comes back as its maximum and so fails the size check.
        if (*end != '\0' || value > kMaxBodyBytes) {
            malformed = true;
            return false;
        }
        bodyLength = static_cast<std::size_t>(value);
    }
    // Such a client may hold its body back until it sees this interim answer, so it has to go out
    // before the body is waited for.
    if (lower(request.header("expect")) == "100-continue") {
        static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
        if (!sendAll(fd, kContinue, sizeof(kContinue) - 1)) return false;
    }
    std::size_t bodyStart = headerEnd + 4;
    while (buffer.size() - bodyStart < bodyLength) {
        if (!readSome()) return false;
    }
    // Bytes beyond the announced length are dropped, as the connection serves one request.
    request.body = buffer.substr(bodyStart, bodyLength);
    return true;
}

HttpReply HttpServer::folderReply(const HttpRequest& request)
{
    std::string root;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Copied so that the lock is not held while the file is read.
        root = _root;
    }
    if (request.method != "GET" && request.method != "HEAD") return HttpReply::withStatus(405);
    std::string relative = safeRelative(request.path);
    // The path "/" gives an empty relative path and so a 404: there is no index page or folder
    // listing.
    if (root.empty() || relative.empty()) return HttpReply::withStatus(404);
    std::string full = root + "/" + relative;
    struct stat info {};
    if (stat(full.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return HttpReply::withStatus(404);
    std::ifstream in(full, std::ios::binary);
    if (!in) return HttpReply::withStatus(403);
    std::ostringstream content;
    // For an empty file this sets the fail bit on content, but str() still gives the right, empty
    // body.
    content << in.rdbuf();
    HttpReply reply;
    reply.body = content.str();
    reply.header("Content-Type", "application/octet-stream");
    return reply;
}

// An exact route comes first, then the fallback, then the folder. The handler is copied and runs
// without the lock, so it may call route() or requests(), and it may run on several connection
// threads at once.
HttpReply HttpServer::answer(const HttpRequest& request)
{
    Handler handler;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        auto found = _routes.find(request.path);
        if (found != _routes.end()) handler = found->second;
    }
    if (!handler) {
        std::lock_guard<std::mutex> lock(_mutex);
        handler = _fallback;
    }
    if (handler) return handler(request);
    return folderReply(request);
}

void HttpServer::serve(Connection* connection)
{
    int fd = connection->fd;
    HttpRequest request;
    bool malformed = false;
    if (readRequest(fd, request, malformed)) {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            // Logged before the answer is computed, so a handler already finds its own request in
            // requests(). Malformed requests are not logged.
            _requests.push_back(request);
        }
        HttpReply reply = answer(request);
        Observer observer;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            observer = _observer;
        }
        // Called before the delay and the sending, so it reports the chosen status, not that the
        // client received it.
        if (observer) observer(request, reply.status);

        bool alive = reply.delay.count() <= 0 || waitQuietly(fd, reply.delay);
        if (alive) {
            // An explicit contentLength wins. Otherwise a 5-byte body with 100 fill bytes
            // announces 105.
            long long announced = reply.contentLength >= 0
                                      ? reply.contentLength
                                      : static_cast<long long>(reply.body.size()) + std::max(0LL, reply.fillBytes);
            std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + reasonOf(reply.status) + "\r\n";
            for (const auto& h : reply.headers) head += h.first + ": " + h.second + "\r\n";
            if (reply.announceLength) head += "Content-Length: " + std::to_string(announced) + "\r\n";
            head += "Connection: close\r\n\r\n";
            alive = sendAll(fd, head.data(), head.size());

            // HEAD keeps the announced length but sends no body, so the loops below have nothing
            // to do.
            const std::size_t whole = request.method == "HEAD" ? 0 : reply.body.size();
            std::size_t limit = whole;
            if (reply.stallAfter >= 0) limit = std::min(limit, static_cast<std::size_t>(reply.stallAfter));
            if (reply.resetAfter >= 0) limit = std::min(limit, static_cast<std::size_t>(reply.resetAfter));
            // Without a drip the whole part goes out in one pass. A 10-byte body with dripBytes 4
            // goes out as 4, 4 and 2, with a pause before the second and third. If limit is 0 the
            // loop is not entered, so a zero piece cannot spin.
            std::size_t piece = reply.dripBytes > 0 ? reply.dripBytes : limit;
            for (std::size_t sent = 0; alive && sent < limit; sent += piece) {
                if (sent > 0 && reply.dripInterval.count() > 0) alive = waitQuietly(fd, reply.dripInterval);
                if (alive) alive = sendAll(fd, reply.body.data() + sent, std::min(piece, limit - sent));
            }
            if (reply.resetAfter >= 0) {
                // SO_LINGER with a zero time makes close() send a reset.
                linger resetNow{1, 0};
                setsockopt(fd, SOL_SOCKET, SO_LINGER, &resetNow, sizeof(resetNow));
                close(fd);
                --_openConnections;
                connection->done = true;
                return;
            }
            if (alive && request.method != "HEAD" && reply.fillBytes > 0) {
                static const std::string zeros(kFillChunk, '\0');
                // For 100000 bytes this sends 65536 and then 34464; left then goes negative and
                // ends the loop.
                for (long long left = reply.fillBytes; alive && left > 0; left -= static_cast<long long>(kFillChunk)) {
                    alive = sendAll(fd, zeros.data(), static_cast<std::size_t>(std::min<long long>(left, kFillChunk)));
                }
            }
            if (alive && reply.stallAfter >= 0) alive = waitQuietly(fd, kStallCap, reply.release.get());
            // The wait also returns true when kStallCap runs out, so the flag is read again: the
            // rest goes out only if it was really released.
            if (alive && reply.release && reply.release->load() && limit < whole) {
                sendAll(fd, reply.body.data() + limit, whole - limit);
            }
        }
    } else if (malformed) {
        static const char kBad[] = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        sendAll(fd, kBad, sizeof(kBad) - 1);
    }
    // Let the client read everything before the socket goes, so it sees an
    // orderly end (or a short body) rather than a reset.
    shutdown(fd, SHUT_WR);
    // Closing with unread input would make Linux send a reset; this wait reads and drops it, and
    // ends as soon as the client closes.
    waitQuietly(fd, kDrainCap);
    close(fd);
    // Lowered after close(), so a count of zero means the counted sockets are closed.
    --_openConnections;
    // Has to stay the last step: once it is seen, the accept thread joins this thread and then
    // frees the Connection.
    connection->done = true;
}

} // namespace loopback
