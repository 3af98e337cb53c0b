/*
 * Exercises the loopback HTTP server with plain sockets rather than an HTTP client, so the exact
 * bytes and the moment of closing can be checked. Each test registers its routes, starts the
 * server, then talks to it through helpers that connect to the loopback address. One helper reads
 * until the server closes; the other returns with the connection still open, which the held and
 * stalled replies need.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>

#include "loopbackhttp/httpserver.h"
#include "tempfolder.h"

using loopback::HttpReply;
using loopback::HttpRequest;
using loopback::HttpServer;

namespace {

// Returns a connected socket that the caller must close, or -1 when the connection fails, in which
// case the socket is already closed here.
int connectTo(uint16_t port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Sends a raw request and reads until the server closes the connection.
std::string exchange(uint16_t port, const std::string& request)
{
    int fd = connectTo(port);
    if (fd < 0) return "";
    // MSG_NOSIGNAL turns a write to a connection the server has closed into an error return
    // instead of a SIGPIPE that would end the test process.
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string answer;
    char buffer[4096];
    ssize_t n;
    while ((n = recv(fd, buffer, sizeof(buffer), 0)) > 0) answer.append(buffer, static_cast<size_t>(n));
    close(fd);
    return answer;
}

// Connects, sends GET PATH and reads until the head and the first part of the
// body, "abc", have arrived (the routes below hold back the rest); -1 when
// the connection fails or closes first. The part read so far is in answer.
int requestUntilAbc(uint16_t port, const std::string& path, std::string& answer)
{
    int fd = connectTo(port);
    if (fd < 0) return -1;
    std::string request = "GET " + path + " HTTP/1.1\r\n\r\n";
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    char buffer[256];
    // Searches everything received so far, because recv may split the reply anywhere, even inside
    // the blank line. Including that blank line in the pattern ties "abc" to the start of the
    // body.
    while (answer.find("\r\n\r\nabc") == std::string::npos) {
        ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0) {
            close(fd);
            return -1;
        }
        answer.append(buffer, static_cast<size_t>(n));
    }
    return fd;
}

TEST(LoopbackHttp, ServesFilesRoutesAndLogsRequests)
{
    services::TempFolder folder;
    services::writeFile(folder.file("hello.txt"), "hello");
    HttpServer server;
    server.serveFolder(folder.path());
    server.route("/echo", [](const HttpRequest& r) { return HttpReply::text(r.method + ":" + r.body); });
    server.route("/teapot", HttpReply::withStatus(418, "short and stout"));
    ASSERT_TRUE(server.start());
    EXPECT_EQ(server.url("/a"), "http://127.0.0.1:" + std::to_string(server.port()) + "/a");

    std::string file = exchange(server.port(), "GET /hello.txt?x=1 HTTP/1.1\r\nHost: h\r\nX-Probe: Yes\r\n\r\n");
    // rfind with position 0 can match only at the start, so a result of 0 means the answer begins
    // with this status line.
    EXPECT_EQ(file.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << file;
    EXPECT_NE(file.find("Content-Length: 5\r\n"), std::string::npos);
    EXPECT_EQ(file.substr(file.size() - 5), "hello");

    std::string echo = exchange(server.port(), "POST /echo HTTP/1.1\r\nContent-Length: 4\r\n\r\nbody");
    // "POST:body" is 4 + 1 + 4 = 9 characters, so the last 9 of the answer are the whole echoed
    // body.
    EXPECT_EQ(echo.substr(echo.size() - 9), "POST:body");
    EXPECT_EQ(exchange(server.port(), "GET /teapot HTTP/1.1\r\n\r\n").rfind("HTTP/1.1 418 ", 0), 0u);
    EXPECT_EQ(exchange(server.port(), "GET /../etc/passwd HTTP/1.1\r\n\r\n").rfind("HTTP/1.1 404 ", 0), 0u);
    EXPECT_EQ(exchange(server.port(), "nonsense\r\n\r\n").rfind("HTTP/1.1 400 ", 0), 0u);

    auto requests = server.requests();
    // Five requests were sent. The one answered with 404 counts among the four, and only the one
    // answered with 400 is left out.
    ASSERT_EQ(requests.size(), 4u) << "the malformed request is not logged";
    EXPECT_EQ(requests[0].method, "GET");
    // The target keeps the query string while the path drops it, and it was the path that found
    // hello.txt above.
    EXPECT_EQ(requests[0].target, "/hello.txt?x=1");
    EXPECT_EQ(requests[0].path, "/hello.txt");
    EXPECT_EQ(requests[0].header("x-probe"), "Yes");
    EXPECT_EQ(requests[1].body, "body");
    EXPECT_EQ(server.requestCount("/teapot"), 1u);
    server.stop();
    // The port number can still be read after stop, but nothing listens on it any more.
    EXPECT_LT(connectTo(server.port()), 0);
}

TEST(LoopbackHttp, TruncatedRepliesAnnounceMoreThanTheySend)
{
    HttpServer server;
    server.route("/cut", HttpReply::truncated("12345", 100));
    ASSERT_TRUE(server.start());
    std::string answer = exchange(server.port(), "GET /cut HTTP/1.1\r\n\r\n");
    EXPECT_NE(answer.find("Content-Length: 100\r\n"), std::string::npos);
    // The answer ends after 5 of the announced 100 bytes, and exchange returns because the server
    // closes the connection.
    EXPECT_EQ(answer.substr(answer.size() - 5), "12345");
}

TEST(LoopbackHttp, AHeldReplySendsTheRestOnlyOnceReleased)
{
    HttpServer server;
    // Shared ownership keeps the flag alive for both the route and the test, and the atomic lets
    // the test set it while the server is waiting on it.
    auto release = std::make_shared<std::atomic<bool>>(false);
    server.route("/held", HttpReply::held("abcdef", 3, release));
    ASSERT_TRUE(server.start());
    std::string answer;
    int fd = requestUntilAbc(server.port(), "/held", answer);
    ASSERT_GE(fd, 0);
    char buffer[256];
    // The helper may have read beyond "abc", so this checks that the answer ends there, before the
    // flag is set.
    EXPECT_EQ(answer.substr(answer.size() - 3), "abc") << "nothing past the hold before the release";
    release->store(true);
    ssize_t n;
    while ((n = recv(fd, buffer, sizeof(buffer), 0)) > 0) answer.append(buffer, static_cast<size_t>(n));
    close(fd);
    EXPECT_NE(answer.find("Content-Length: 6\r\n"), std::string::npos);
    EXPECT_EQ(answer.substr(answer.size() - 6), "abcdef");
}

TEST(LoopbackHttp, StopEndsStalledConnectionsAndRefusedPortRefuses)
{
    HttpServer server;
    server.route("/stall", HttpReply::stalled("abcdef", 3));
    ASSERT_TRUE(server.start());
    std::string answer;
    int fd = requestUntilAbc(server.port(), "/stall", answer);
    ASSERT_GE(fd, 0);
    char buffer[256];
    EXPECT_EQ(server.openConnections(), 1);
    server.stop(); // returns although the client still holds the connection
    // A return of 0 is an orderly close. Had the server sent "def" while stopping, recv would
    // return a positive count instead.
    EXPECT_EQ(recv(fd, buffer, sizeof(buffer), 0), 0) << "nothing after the stall, then the end";
    close(fd);

    EXPECT_LT(connectTo(HttpServer::refusedPort()), 0);
    EXPECT_EQ(HttpServer::refusedPort(), HttpServer::refusedPort());
}

} // namespace
