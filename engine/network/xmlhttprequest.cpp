/*
 * Runs each sent request on its own thread and brings the outcome back to the object on the main
 * thread. send copies the request into an Exchange, starts the thread and keeps the Exchange in
 * _running. When the transfer ends, the thread queues finish, which joins it and, if that Exchange
 * is still _current, takes over the result and calls the callback. Cancelling only sets a flag and
 * clears _current, so old transfers may still wind down in _running beside a new one. Apart from
 * that atomic flag the fields need no lock, because thread start and join order the access.
 */
#include "network/xmlhttprequest.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <system_error>
#include <thread>

#include "base/director.h"
#include "base/log.h"
#include "base/scheduler.h"
#include "network/curllibrary.h"
#include "network/downloadercurl.h"
#include "network/httpresponsereader.h"

namespace cocos2d {
namespace network {

// Owned by _running from send until finish. The thread works through a raw pointer to it, so it
// must not be destroyed before the thread is joined.
struct XMLHttpRequest::Exchange {
    // The request, fixed before the thread starts.
    std::string method;
    std::string url;
    std::string body;
    std::vector<std::string> headerLines;
    uint32_t timeoutMs = 0;
    Scheduler* scheduler = nullptr; // retained until the result is collected

    std::atomic<bool> cancelled{false};

    // The result, written by the thread, read on the main thread after join.
    CURLcode result = CURLE_OK;
    long status = 0;
    HttpResponseReader response;
    char errorText[CURL_ERROR_SIZE] = {0};

    std::thread thread;

    explicit Exchange(size_t maxResponseSize) : response(maxResponseSize) {}

    // A false answer from the reader stops the transfer (curl then fails it).
    static size_t write(char* bytes, size_t size, size_t count, void* user)
    {
        return static_cast<Exchange*>(user)->response.appendBody(bytes, size * count) ? size * count : 0;
    }

    static size_t header(char* bytes, size_t size, size_t count, void* user)
    {
        return static_cast<Exchange*>(user)->response.addHeaderLine(bytes, size * count) ? size * count : 0;
    }

    // libcurl calls this during the transfer and aborts on a nonzero return. A cancelled request
    // therefore ends at the next such call, not at once.
    static int watch(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        return static_cast<Exchange*>(user)->cancelled.load() ? 1 : 0;
    }

    void perform()
    {
        const CurlEntries& curl = CurlLibrary::api();
        CURL* easy = curl.easy_init();
        if (!easy) {
            result = CURLE_FAILED_INIT;
            return;
        }
        curl.easy_setopt(easy, CURLOPT_URL, url.c_str());
        DownloaderCurl::applyCommonOptions(easy);
        if (method == "POST") {
            curl.easy_setopt(easy, CURLOPT_POST, 1L);
        } else if (method != "GET") {
            curl.easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
        }
        // Setting the post fields makes libcurl build a POST; the custom verb set above keeps PUT
        // or DELETE on the request line. The explicit size lets a body contain NUL bytes. libcurl
        // does not copy the data, so body has to stay unchanged until the transfer ends. For GET,
        // a body passed to send is ignored.
        if (method != "GET") {
            curl.easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
            curl.easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
        }
        curl_slist* list = nullptr;
        for (const auto& line : headerLines) list = curl.slist_append(list, line.c_str());
        if (list) curl.easy_setopt(easy, CURLOPT_HTTPHEADER, list);
        if (timeoutMs > 0) curl.easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutMs));
        // Progress calls are off by default; without this line watch would not run and a cancelled
        // transfer would go on to its normal end.
        curl.easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl.easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Exchange::watch);
        curl.easy_setopt(easy, CURLOPT_XFERINFODATA, this);
        curl.easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Exchange::header);
        curl.easy_setopt(easy, CURLOPT_HEADERDATA, this);
        curl.easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Exchange::write);
        curl.easy_setopt(easy, CURLOPT_WRITEDATA, this);
        curl.easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
        result = curl.easy_perform(easy);
        // Read before the cleanup, which frees the handle. The header list is freed last because
        // the handle refers to it without a copy.
        curl.easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        curl.easy_cleanup(easy);
        curl.slist_free_all(list);
    }
};

namespace {

std::string upper(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string lower(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool isToken(const std::string& text)
{
    static const std::string extra = "!#$%&'*+-.^_`|~";
    if (text.empty()) return false;
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        if (!std::isalnum(u) && extra.find(c) == std::string::npos) return false;
    }
    return true;
}

bool hasLineBreakOrNul(const std::string& text)
{
    // The explicit length 3 keeps the NUL in the search set; built from the literal alone, the
    // string would end before it.
    return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

bool isHttpUrl(const std::string& url)
{
    std::string scheme = lower(url.substr(0, 8));
    if (scheme.compare(0, 7, "http://") != 0 && scheme != "https://") return false;
    // Refuses spaces and control bytes anywhere in the URL. The cast keeps bytes from 0x80 up
    // positive, so they pass.
    for (char c : url) {
        auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7f) return false;
    }
    return true;
}

} // namespace

XMLHttpRequest* XMLHttpRequest::create()
{
    auto* request = new (std::nothrow) XMLHttpRequest();
    if (request) request->autorelease();
    return request;
}

XMLHttpRequest::XMLHttpRequest() = default;

XMLHttpRequest::~XMLHttpRequest()
{
    // Only an unbalanced release gets here while a transfer runs (it holds a
    // reference); its queued result then finds _alive gone and does nothing.
    _alive.reset();
    // A thread uses its Exchange and scheduler up to its last step, so it is joined before either
    // is let go. The join blocks until the transfer has ended, which the flag hastens.
    for (auto& exchange : _running) {
        exchange->cancelled = true;
        if (exchange->thread.joinable()) exchange->thread.join();
        exchange->scheduler->release();
    }
}

// Both arguments are checked before anything changes, so a refused call leaves a running request
// and the previous response as they were. The time-out, size limit and callback carry over from
// one open to the next.
bool XMLHttpRequest::open(const std::string& method, const std::string& url)
{
    std::string verb = upper(method);
    if (verb != "GET" && verb != "POST" && verb != "PUT" && verb != "DELETE") {
        log("XMLHttpRequest::open: method '%s' is not supported", method.c_str());
        return false;
    }
    if (!isHttpUrl(url)) {
        log("XMLHttpRequest::open: '%s' is not an http or https URL", url.c_str());
        return false;
    }
    cancelCurrent();
    resetResponse();
    _method = verb;
    _url = url;
    _requestHeaders.clear();
    _sent = false;
    _readyState = ReadyState::OPENED;
    return true;
}

bool XMLHttpRequest::setRequestHeader(const std::string& field, const std::string& value)
{
    // The state stays OPENED after send until the result is collected, so _sent is what tells the
    // two phases apart.
    if (_readyState != ReadyState::OPENED || _sent) {
        log("XMLHttpRequest::setRequestHeader: only allowed between open and send");
        return false;
    }
    if (!isToken(field) || hasLineBreakOrNul(value)) {
        log("XMLHttpRequest::setRequestHeader: refused header '%s'", field.c_str());
        return false;
    }
    std::string key = lower(field);
    // The first spelling of the name is kept: "Accept" set to "a", then "accept" set to "b", gives
    // the one line "Accept: a, b".
    for (auto& header : _requestHeaders) {
        if (lower(header.first) == key) {
            header.second += ", " + value;
            return true;
        }
    }
    _requestHeaders.emplace_back(field, value);
    return true;
}

bool XMLHttpRequest::send(const std::string& body)
{
    if (_readyState != ReadyState::OPENED || _sent) {
        log("XMLHttpRequest::send: the request is not opened, or was sent already");
        return false;
    }
    // The settings are copied here, so changing the time-out or the size limit afterwards affects
    // only a later send.
    auto exchange = std::make_unique<Exchange>(_maxResponseSize);
    exchange->method = _method;
    exchange->url = _url;
    exchange->body = body;
    exchange->timeoutMs = _timeoutMs;
    for (const auto& header : _requestHeaders) {
        // "Name;" is libcurl's form of a header sent with an empty value.
        exchange->headerLines.push_back(header.second.empty() ? header.first + ";"
                                                              : header.first + ": " + header.second);
    }
    exchange->scheduler = Director::getInstance()->getScheduler();
    exchange->scheduler->retain();
    retain(); // released when the result is collected

    Exchange* raw = exchange.get();
    // The thread itself does not dereference this; only the queued function does, on the main
    // thread, once lock has shown that the destructor has not begun.
    std::weak_ptr<char> alive = _alive;
    try {
        raw->thread = std::thread([this, raw, alive] {
            raw->perform();
            raw->scheduler->performFunctionInCocosThread([this, raw, alive] {
                if (alive.lock()) finish(raw);
            });
        });
    } catch (const std::system_error& error) {
        // No thread exists, so both references are given back here and the Exchange goes with its
        // unique_ptr. _sent is still false, so send can be tried again without a new open.
        log("XMLHttpRequest::send: cannot start the transfer thread: %s", error.what());
        raw->scheduler->release();
        release();
        return false;
    }
    // The transfer may have ended already, but finish runs on the main thread, so as long as send
    // is called there too, it cannot look for the Exchange before it is stored.
    _current = raw;
    _sent = true;
    _running.push_back(std::move(exchange));
    return true;
}

void XMLHttpRequest::abort()
{
    cancelCurrent();
    resetResponse();
    _sent = false;
    _readyState = ReadyState::UNSENT;
}

std::string XMLHttpRequest::getResponseHeader(const std::string& field) const
{
    std::string key = lower(field);
    std::string out;
    bool found = false;
    for (const auto& header : _responseHeaders) {
        if (lower(header.first) != key) continue;
        // Testing the flag and not whether out is empty keeps the separator after an empty first
        // value: "" and "b" give ", b".
        if (found) out += ", ";
        out += header.second;
        found = true;
    }
    return out;
}

std::string XMLHttpRequest::getAllResponseHeaders() const
{
    std::string out;
    for (const auto& header : _responseHeaders) out += header.first + ": " + header.second + "\r\n";
    return out;
}

// Does not wait for the thread: the Exchange stays in _running until its queued finish collects
// it. Clearing _current also discards a result that is already queued.
void XMLHttpRequest::cancelCurrent()
{
    if (!_current) return;
    _current->cancelled = true;
    _current = nullptr;
}

void XMLHttpRequest::resetResponse()
{
    _status = 0;
    _statusText.clear();
    _responseHeaders.clear();
    _responseData.clear();
}

void XMLHttpRequest::finish(Exchange* exchange)
{
    auto found = std::find_if(_running.begin(), _running.end(),
                              [exchange](const std::unique_ptr<Exchange>& e) { return e.get() == exchange; });
    if (found == _running.end()) return;
    // Moved out of _running before the callback, which may call send and so change the vector.
    std::unique_ptr<Exchange> done = std::move(*found);
    _running.erase(found);
    // Queuing this function was the thread's last step, so the wait is brief. The join also makes
    // the thread's writes to the result visible here.
    done->thread.join();
    Scheduler* scheduler = done->scheduler;

    if (done.get() == _current) {
        // Cleared before the callback, which may open and send again and thereby set a new
        // _current.
        _current = nullptr;
        if (done->result == CURLE_OK) {
            _status = static_cast<int>(done->status);
            _statusText = done->response.takeStatusText();
            _responseHeaders = done->response.takeHeaders();
            _responseData = done->response.takeBody();
        } else if (done->response.isOverLimit()) {
            log("XMLHttpRequest::send: %s %s failed: the response body is larger than %zu bytes", done->method.c_str(),
                done->url.c_str(), done->response.getMaxBodySize());
            resetResponse();
        } else {
            log("XMLHttpRequest::send: %s %s failed: %s", done->method.c_str(), done->url.c_str(),
                done->errorText[0] ? done->errorText : CurlLibrary::api().easy_strerror(done->result));
            resetResponse();
        }
        _readyState = ReadyState::DONE;
        // Called through a copy, because the callback may replace _onReadyStateChange, which would
        // otherwise destroy the function while it runs.
        std::function<void()> callback = _onReadyStateChange;
        if (callback) callback();
    }
    // This destroys the Exchange, which is why the scheduler pointer was saved above. The object's
    // own reference goes last: the callback may have dropped the script's, and then no member can
    // be used afterwards.
    done.reset();
    scheduler->release();
    release(); // the reference send took; may be the last
}

} // namespace network
} // namespace cocos2d
