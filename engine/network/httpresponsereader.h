#pragma once
// Collects one HTTP reply as libcurl hands it over: header lines (a status
// line starts a fresh set, so redirects and interim replies leave only the
// final reply's) and body bytes up to a size limit. Past the limit, or when
// the reply announces a longer body, the reader refuses more and the transfer
// is to be failed: a server cannot make the client hold an unbounded body.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace cocos2d {
namespace network {

class HttpResponseReader {
public:
    explicit HttpResponseReader(size_t maxBodySize) : _maxBodySize(maxBodySize) {}

    // One header line, line break included or not. False when the line
    // announces a body (Content-Length) above the limit.
    bool addHeaderLine(const char* bytes, size_t size);
    // Appends body bytes. False, appending nothing, when the body would
    // pass the limit.
    bool appendBody(const char* bytes, size_t size);

    // Whether more than the limit was announced or sent.
    bool isOverLimit() const { return _overLimit; }
    size_t getMaxBodySize() const { return _maxBodySize; }
    const std::string& getStatusText() const { return _statusText; }
    const std::vector<std::pair<std::string, std::string>>& getHeaders() const { return _headers; }
    const std::string& getBody() const { return _body; }

    std::string takeStatusText() { return std::move(_statusText); }
    std::vector<std::pair<std::string, std::string>> takeHeaders() { return std::move(_headers); }
    std::string takeBody() { return std::move(_body); }

private:
    size_t _maxBodySize;
    bool _overLimit = false;
    std::string _statusText;
    std::vector<std::pair<std::string, std::string>> _headers;
    std::string _body;
};

} // namespace network
} // namespace cocos2d
