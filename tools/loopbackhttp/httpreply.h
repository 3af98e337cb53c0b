#pragma once
// A scripted answer of the loopback HTTP server: a status, headers, a body and
// how the body goes out (at once, stalled, truncated or in a slow drip).

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace loopback {

struct HttpReply {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // Content-Length announced; negative means body.size(). A value above the
    // body size gives a truncated reply: the body is sent and the connection closed.
    long long contentLength = -1;
    // Body bytes sent before the connection falls silent (it stays open until
    // the client leaves or the server stops). Negative: no stall.
    long long stallAfter = -1;
    // Body sent in pieces of dripBytes with dripInterval between them; 0 sends at once.
    std::size_t dripBytes = 0;
    std::chrono::milliseconds dripInterval{0};
    // Silence before the status line.
    std::chrono::milliseconds delay{0};
    // With stallAfter: the rest of the body follows once the test sets this
    // (a reply held mid-body for as long as the test needs, however slowly
    // the machine runs).
    std::shared_ptr<std::atomic<bool>> release;
    // Body bytes sent before the connection is reset (an abortive close, RST)
    // instead of ending in order. Negative: no reset.
    long long resetAfter = -1;
    // Zero bytes sent after the body, counted in the announced length when
    // contentLength is negative: a huge body that costs the server no memory.
    // The sending ends early when the client leaves.
    long long fillBytes = 0;
    // False: no Content-Length at all; the body ends when the connection does.
    bool announceLength = true;

    static HttpReply withStatus(int code, std::string body = "");
    static HttpReply text(std::string body, const std::string& contentType = "text/plain");
    static HttpReply stalled(std::string body, std::size_t afterBytes);
    static HttpReply truncated(std::string body, std::size_t announcedLength);
    static HttpReply drip(std::string body, std::size_t bytes, std::chrono::milliseconds interval);
    // afterBytes of the body, then the rest once release is set.
    static HttpReply held(std::string body, std::size_t afterBytes, std::shared_ptr<std::atomic<bool>> release);
    // afterBytes of the body, then a reset.
    static HttpReply reset(std::string body, std::size_t afterBytes);
    // A 200 sending bytes zero bytes, announced or not.
    static HttpReply huge(long long bytes, bool announced = true);

    HttpReply& header(const std::string& name, const std::string& value);
};

} // namespace loopback
