#pragma once
// An HTTP request in the shape the scripts know from the browser: open, set
// headers, send, then read the status, the headers and the response once
// readyState is DONE. The transfer runs on a thread of its own (libcurl, http
// and https only, TLS verified); the result and the ready-state callback reach
// the object on the main thread through performFunctionInCocosThread.
//
// The response arrives whole, so the callback runs once per sent request, when
// readyState becomes DONE: after a reply of any status, and after a failure
// (refused, timed out, broken, a body over the size limit), which leaves
// status 0. An aborted request (or one replaced by a new open) calls nothing.
// While a request is in flight the object holds a reference to itself, so a
// script may drop its own.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/ref.h"

namespace cocos2d {
namespace network {

class XMLHttpRequest : public Ref {
public:
    enum class ReadyState { UNSENT = 0, OPENED = 1, HEADERS_RECEIVED = 2, LOADING = 3, DONE = 4 };
    // What `response` gives the scripts; the native data is the same bytes for all.
    enum class ResponseType { STRING = 0, ARRAY_BUFFER = 1, BLOB = 2, DOCUMENT = 3, JSON = 4 };

    static XMLHttpRequest* create();
    XMLHttpRequest();
    ~XMLHttpRequest() override;
    XMLHttpRequest(const XMLHttpRequest&) = delete;
    XMLHttpRequest& operator=(const XMLHttpRequest&) = delete;

    // GET, POST, PUT or DELETE (any case) and an http or https URL. Ends a
    // request in flight, forgets the previous response and request headers,
    // and makes the state OPENED. False (and a log line) on a refused argument.
    bool open(const std::string& method, const std::string& url);
    // Starts the request with an optional body (bytes, not text). Only once
    // per open, in state OPENED.
    bool send(const std::string& body = std::string());
    // Ends a request in flight without a callback; the state becomes UNSENT.
    void abort();

    // Between open and send. A header set twice is sent once with both values
    // joined by ", ". A name that is not an HTTP token, or a value holding a
    // line break or NUL, is refused, so no caller can add lines to the request.
    bool setRequestHeader(const std::string& field, const std::string& value);

    // The value of a response header (any case; repeated headers joined by
    // ", "), "" when absent.
    std::string getResponseHeader(const std::string& field) const;
    // Every response header as "name: value\r\n" lines in arrival order.
    std::string getAllResponseHeaders() const;

    ReadyState getReadyState() const { return _readyState; }
    // The HTTP status of the final reply; 0 before it and after a failure.
    int getStatus() const { return _status; }
    // The reason phrase of the final status line ("OK", "Not Found"), "" when none.
    const std::string& getStatusText() const { return _statusText; }
    // The body as received.
    const std::string& getResponseData() const { return _responseData; }

    ResponseType getResponseType() const { return _responseType; }
    void setResponseType(ResponseType type) { _responseType = type; }

    // Milliseconds for the whole request, from send to the last byte; 0: no limit.
    uint32_t getTimeout() const { return _timeoutMs; }
    void setTimeout(uint32_t milliseconds) { _timeoutMs = milliseconds; }

    // The largest response body accepted, in bytes. A reply that announces or
    // sends more fails the request (status 0, a log line), so a server cannot
    // make the client hold an unbounded body.
    static constexpr size_t DEFAULT_MAX_RESPONSE_SIZE = 16 * 1024 * 1024;
    size_t getMaxResponseSize() const { return _maxResponseSize; }
    void setMaxResponseSize(size_t bytes) { _maxResponseSize = bytes; }

    // Called on the main thread when readyState becomes DONE.
    void setOnReadyStateChange(std::function<void()> callback) { _onReadyStateChange = std::move(callback); }

    // Internal per-request state shared with the transfer thread; defined in
    // the implementation.
    struct Exchange;

private:
    void cancelCurrent();
    void finish(Exchange* exchange);
    void resetResponse();

    ReadyState _readyState = ReadyState::UNSENT;
    ResponseType _responseType = ResponseType::STRING;
    uint32_t _timeoutMs = 0;
    size_t _maxResponseSize = DEFAULT_MAX_RESPONSE_SIZE;
    std::function<void()> _onReadyStateChange;

    std::string _method;
    std::string _url;
    std::vector<std::pair<std::string, std::string>> _requestHeaders;
    bool _sent = false;

    int _status = 0;
    std::string _statusText;
    std::vector<std::pair<std::string, std::string>> _responseHeaders;
    std::string _responseData;

    std::shared_ptr<char> _alive = std::make_shared<char>(0); // seen by queued results
    Exchange* _current = nullptr;                    // the request whose result counts
    std::vector<std::unique_ptr<Exchange>> _running; // every transfer not yet collected
};

} // namespace network
} // namespace cocos2d
