#pragma once
// An HTTP/1.1 server on 127.0.0.1 for tests: serves a folder and scripted
// answers, logs every request, runs on its own threads between start and stop.
// Every connection gets one answer and is closed (Connection: close).

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "loopbackhttp/httpreply.h"
#include "loopbackhttp/httprequest.h"

namespace loopback {

class HttpServer {
public:
    using Handler = std::function<HttpReply(const HttpRequest&)>;
    using Observer = std::function<void(const HttpRequest&, int status)>;

    HttpServer();
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Listens on 127.0.0.1; port 0 picks a free one. False when it cannot listen.
    bool start(uint16_t port = 0);
    // Closes the listener and every open connection (stalled ones too) and joins the threads.
    void stop();
    bool isRunning() const { return _running; }
    uint16_t port() const { return _port; }
    // "http://127.0.0.1:<port>" followed by path.
    std::string url(const std::string& path = "/") const;

    // Files under root answer GET and HEAD of their relative path; ".." is refused.
    void serveFolder(const std::string& root);
    // A fixed answer, or one computed per request, for an exact path (query ignored).
    // Routes win over the folder; a later route for the same path replaces the earlier.
    void route(const std::string& path, const HttpReply& reply);
    void route(const std::string& path, Handler handler);
    void clearRoutes();
    // Answers every request that no route answers, in place of the folder
    // (it may still call folderReply). An empty handler restores the folder.
    void setFallback(Handler handler);
    // The folder's answer to a request: the file, 404, 403 or 405.
    HttpReply folderReply(const HttpRequest& request);
    // Called on a server thread for every answered request (for the manual tool's log).
    void setObserver(Observer observer);

    std::vector<HttpRequest> requests() const;
    std::size_t requestCount() const;
    // Requests for one path so far.
    std::size_t requestCount(const std::string& path) const;
    void clearRequests();
    // Connections currently open (a stalled one counts until it ends).
    int openConnections() const { return _openConnections; }

    // A loopback port on which nothing listens: connecting to it is refused.
    static uint16_t refusedPort();

private:
    struct Connection {
        int fd = -1;
        std::thread thread;
        std::atomic<bool> done{false};
    };

    void acceptLoop();
    void serve(Connection* connection);
    bool readRequest(int fd, HttpRequest& request, bool& malformed);
    HttpReply answer(const HttpRequest& request);
    bool sendAll(int fd, const char* data, std::size_t size);
    bool waitQuietly(int fd, std::chrono::milliseconds span, const std::atomic<bool>* until = nullptr);
    void reapFinished();

    std::atomic<bool> _running{false};
    std::atomic<bool> _stopping{false};
    std::atomic<int> _openConnections{0};
    int _listenFd = -1;
    uint16_t _port = 0;
    std::thread _acceptThread;

    mutable std::mutex _mutex; // guards everything below
    std::string _root;
    std::map<std::string, Handler> _routes;
    Handler _fallback;
    Observer _observer;
    std::vector<HttpRequest> _requests;
    std::vector<std::unique_ptr<Connection>> _connections;
};

} // namespace loopback
