/*
 * Runs XMLHttpRequest against a loopback server that each test starts afresh, covering success,
 * failure, size limits, abort and refused arguments. A transfer runs on its own thread, but its
 * result reaches the callback only inside a frame, so the tests must keep stepping frames until
 * the callback or a state change is seen. Callbacks write into counters on the test's stack.
 * Requests are reference counted, and tests that retain one release it at the end.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "base/ref.h"
#include "frameloop.h"
#include "logcapture.h"
#include "loopbackhttp/httpserver.h"
#include "network/xmlhttprequest.h"

using cocos2d::network::XMLHttpRequest;
using loopback::HttpReply;
using loopback::HttpServer;
using namespace std::chrono_literals;
using State = XMLHttpRequest::ReadyState;

namespace {

// What the callback saw, gathered here and asserted by the test after the frames have run. The two
// middle counters must stay at 0 for a callback delivered on the main thread within a frame.
struct Calls {
    int count = 0;
    int offMainThread = 0;
    int outsideFrame = 0;
    State stateSeen = State::UNSENT;
};

class XhrTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.start()); }

    // A request the test owns (one reference besides the autorelease pool's).
    XMLHttpRequest* makeRequest(Calls& calls)
    {
        XMLHttpRequest* request = XMLHttpRequest::create();
        // Without this reference the request could be gone once the pool lets go of it, while the
        // test still reads its results. The caller balances it with release.
        request->retain();
        auto mainThread = std::this_thread::get_id();
        // The lambda holds calls by reference, so the Calls object must outlive the last possible
        // callback. The request is captured as a plain pointer, which adds no reference and leaves
        // getReferenceCount meaningful to the tests.
        request->setOnReadyStateChange([request, &calls, mainThread] {
            ++calls.count;
            if (std::this_thread::get_id() != mainThread) ++calls.offMainThread;
            if (!services::insideFrame()) ++calls.outsideFrame;
            calls.stateSeen = request->getReadyState();
        });
        return request;
    }

    // A new server for each test means its request log starts empty, which is why requests().at(0)
    // is the test's own first request.
    HttpServer server;
};

TEST_F(XhrTest, GetDeliversStatusHeadersAndTextOnTheMainThread)
{
    // Two names that differ only in case count as one header when looked up, giving "one, two",
    // yet the full header listing keeps them as separate lines.
    server.route("/hello", HttpReply::text("hello there").header("X-Thing", "one").header("x-thing", "two"));
    Calls calls;
    XMLHttpRequest* request = makeRequest(calls);
    EXPECT_EQ(request->getReadyState(), State::UNSENT);
    // The lower-case method is accepted and reaches the server as "GET", as checked below.
    ASSERT_TRUE(request->open("get", server.url("/hello")));
    EXPECT_EQ(request->getReadyState(), State::OPENED);
    ASSERT_TRUE(request->send());

    ASSERT_TRUE(services::stepUntil([&] { return calls.count > 0; }));
    // One more frame gives a mistaken second callback the chance to show before the count is
    // checked.
    services::stepOneFrame();
    EXPECT_EQ(calls.count, 1);
    EXPECT_EQ(calls.offMainThread, 0);
    EXPECT_EQ(calls.outsideFrame, 0);
    EXPECT_EQ(calls.stateSeen, State::DONE);
    EXPECT_EQ(request->getStatus(), 200);
    EXPECT_EQ(request->getStatusText(), "OK");
    EXPECT_EQ(request->getResponseData(), "hello there");
    EXPECT_EQ(request->getResponseHeader("content-type"), "text/plain");
    EXPECT_EQ(request->getResponseHeader("X-THING"), "one, two");
    EXPECT_EQ(request->getResponseHeader("absent"), "");
    EXPECT_NE(request->getAllResponseHeaders().find("X-Thing: one\r\n"), std::string::npos);
    EXPECT_EQ(server.requests().at(0).method, "GET");
    request->release();
}

TEST_F(XhrTest, PostSendsItsBodyAndHeaders)
{
    server.route("/submit", HttpReply::withStatus(201, "made"));
    Calls calls;
    XMLHttpRequest* request = makeRequest(calls);
    // The length is given because of the NUL: 6 + 1 + 6 = 13 bytes. Without it the body would end
    // at "a=1&b=".
    const std::string body("a=1&b=\0binary", 13);
    ASSERT_TRUE(request->open("POST", server.url("/submit")));
    ASSERT_TRUE(request->setRequestHeader("Content-Type", "application/octet-stream"));
    ASSERT_TRUE(request->setRequestHeader("X-Multi", "a"));
    ASSERT_TRUE(request->setRequestHeader("x-multi", "b"));
    ASSERT_TRUE(request->send(body));

    ASSERT_TRUE(services::stepUntil([&] { return calls.count > 0; }));
    ASSERT_EQ(server.requestCount("/submit"), 1u);
    const auto seen = server.requests().at(0);
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.body, body);
    EXPECT_EQ(seen.header("content-type"), "application/octet-stream");
    // Setting a header again under another case appends to it, so the server sees one combined
    // value.
    EXPECT_EQ(seen.header("x-multi"), "a, b");
    EXPECT_EQ(request->getStatus(), 201);
    EXPECT_EQ(request->getResponseData(), "made");
    request->release();
}

// Every ending reaches the callback once, with DONE; failures leave status 0.
TEST_F(XhrTest, StatusesAndFailuresAllEndInDone)
{
    server.route("/missing", HttpReply::withStatus(404, "no such page"));
    server.route("/stall", HttpReply::stalled("partial body", 3));
    struct Case {
        std::string url;
        uint32_t timeoutMs;
        int status;
        std::string statusText;
        std::string data;
    };
    // A 404 is a completed reply and keeps its status and body. The stalled route is ended by the
    // 300 ms timeout, and the part that had already arrived is discarded, so its data is empty
    // like that of the refused connection.
    const Case cases[] = {
        {server.url("/missing"), 0, 404, "Not Found", "no such page"},
        {server.url("/stall"), 300, 0, "", ""},
        {"http://127.0.0.1:" + std::to_string(HttpServer::refusedPort()) + "/x", 0, 0, "", ""},
    };
    for (const Case& c : cases) {
        // Counters are made anew for each case, so a count of 1 belongs to this request alone.
        Calls calls;
        XMLHttpRequest* request = makeRequest(calls);
        request->setTimeout(c.timeoutMs);
        ASSERT_TRUE(request->open("GET", c.url));
        ASSERT_TRUE(request->send());
        ASSERT_TRUE(services::stepUntil([&] { return calls.count > 0; }, 10s)) << c.url;
        services::stepOneFrame();
        EXPECT_EQ(calls.count, 1) << c.url;
        EXPECT_EQ(calls.stateSeen, State::DONE) << c.url;
        EXPECT_EQ(request->getStatus(), c.status) << c.url;
        EXPECT_EQ(request->getStatusText(), c.statusText) << c.url;
        EXPECT_EQ(request->getResponseData(), c.data) << c.url;
        request->release();
    }
}

// A body over the request's limit fails it like a broken transfer; one at
// the limit arrives whole. Announced (Content-Length) or streamed in drips.
TEST_F(XhrTest, ABodyOverTheSizeLimitFailsTheRequest)
{
    EXPECT_EQ(XMLHttpRequest::create()->getMaxResponseSize(), XMLHttpRequest::DEFAULT_MAX_RESPONSE_SIZE);
    const std::string body(1000, 'x');
    server.route("/whole", HttpReply::text(body));
    server.route("/drip", HttpReply::drip(body, 300, 5ms));
    struct Case {
        const char* path;
        size_t limit;
        int status;
        bool whole;
    };
    // The body is 1000 bytes, so 999 is the largest limit that must fail and 1000 the smallest
    // that must pass, for both ways of sending it.
    const Case cases[] = {
        {"/whole", 999, 0, false}, {"/whole", 1000, 200, true}, {"/drip", 999, 0, false}, {"/drip", 1000, 200, true}};
    for (const Case& c : cases) {
        // Capturing per case keeps a message logged by an earlier failure from satisfying the
        // check below.
        testsupport::LogCapture logs;
        Calls calls;
        XMLHttpRequest* request = makeRequest(calls);
        request->setMaxResponseSize(c.limit);
        ASSERT_TRUE(request->open("GET", server.url(c.path)));
        ASSERT_TRUE(request->send());
        ASSERT_TRUE(services::stepUntil([&] { return calls.count > 0; }, 10s)) << c.path << " " << c.limit;
        EXPECT_EQ(calls.stateSeen, State::DONE);
        EXPECT_EQ(request->getStatus(), c.status) << c.path << " " << c.limit;
        EXPECT_EQ(request->getResponseData(), c.whole ? body : "") << c.path << " " << c.limit;
        // Both failing cases use the limit 999, so the number can be fixed in the text. The
        // comparison also demands that the message is absent when the body arrives whole.
        EXPECT_EQ(logs.contains("the response body is larger than 999 bytes"), !c.whole) << c.path << " " << c.limit;
        request->release();
    }
}

// The request keeps itself alive while in flight, so a caller may drop it.
TEST_F(XhrTest, ARequestNobodyHoldsStillCompletes)
{
    server.route("/slow", HttpReply::drip("abcdef", 2, 30ms));
    bool called = false;
    std::string data;
    {
        XMLHttpRequest* request = XMLHttpRequest::create(); // only the pool holds it
        // The plain pointer is valid inside the callback because the request still holds itself
        // then. The text is copied out here, as the test has no reference that would let it read
        // the request afterwards.
        request->setOnReadyStateChange([request, &called, &data] {
            called = true;
            data = request->getResponseData();
        });
        ASSERT_TRUE(request->open("GET", server.url("/slow")));
        ASSERT_TRUE(request->send());
    }
    ASSERT_TRUE(services::stepUntil([&] { return called; }));
    EXPECT_EQ(data, "abcdef");
}

TEST_F(XhrTest, AbortCallsNothingAndTheRequestCanBeReused)
{
    server.route("/stall", HttpReply::stalled("abc", 1));
    server.route("/ok", HttpReply::text("fine"));
    Calls calls;
    XMLHttpRequest* request = makeRequest(calls);
    ASSERT_TRUE(request->open("GET", server.url("/stall")));
    ASSERT_TRUE(request->send());
    // Waits until the server has logged the request, so that abort meets a transfer that is really
    // under way rather than one that has not started.
    ASSERT_TRUE(services::stepUntil([&] { return server.requestCount("/stall") == 1; }));
    request->abort();
    EXPECT_EQ(request->getReadyState(), State::UNSENT);

    // A new request on the same object while the aborted one winds down.
    ASSERT_TRUE(request->open("GET", server.url("/ok")));
    ASSERT_TRUE(request->send());
    ASSERT_TRUE(services::stepUntil([&] { return calls.count > 0; }));
    // The aborted transfer ends too (its connection closes) without a call.
    // Its thread closes the connection before it hands its reference back
    // through a later frame, so the wait covers both.
    ASSERT_TRUE(services::stepUntil([&] { return server.openConnections() == 0 && request->getReferenceCount() == 1; }))
        << "the in-flight references are returned";
    services::stepOneFrame();
    // Had the aborted transfer called back as well, the count would be 2, since both transfers
    // share this object and its callback.
    EXPECT_EQ(calls.count, 1);
    EXPECT_EQ(request->getResponseData(), "fine");
    EXPECT_EQ(request->getReferenceCount(), 1u);
    request->release();
}

TEST_F(XhrTest, RefusedArgumentsAreLoggedAndChangeNothing)
{
    testsupport::LogCapture log;
    XMLHttpRequest* request = XMLHttpRequest::create();
    request->retain();
    EXPECT_FALSE(request->send()) << "send before open";
    EXPECT_FALSE(request->setRequestHeader("X", "1")) << "header before open";
    // Method names are refused when unsupported, empty or malformed; "GET " fails for its trailing
    // space alone.
    for (const char* method : {"TRACE", "CONNECT", "", "GET "}) {
        EXPECT_FALSE(request->open(method, server.url("/"))) << method;
    }
    for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/", "", "http://127.0.0.1/a b",
                            "http://127.0.0.1/\r\nX: y", "gopher://x"}) {
        EXPECT_FALSE(request->open("GET", url)) << url;
    }
    // None of the refused calls moved the request on, so the open that follows starts from a fresh
    // state.
    EXPECT_EQ(request->getReadyState(), State::UNSENT);

    ASSERT_TRUE(request->open("GET", server.url("/")));
    EXPECT_FALSE(request->setRequestHeader("X-Evil", "a\r\nInjected: yes"));
    EXPECT_FALSE(request->setRequestHeader("Bad Name", "v"));
    EXPECT_FALSE(request->setRequestHeader("", "v"));
    // The explicit length of 3 keeps the NUL inside the value; a plain literal would pass just
    // "a", with nothing to refuse.
    EXPECT_FALSE(request->setRequestHeader("X", std::string("a\0b", 3)));
    // Refused headers leave the opened request usable, so it can still be sent.
    ASSERT_TRUE(request->send());
    EXPECT_FALSE(request->send()) << "a second send";
    EXPECT_FALSE(request->setRequestHeader("X", "late"));
    EXPECT_TRUE(log.contains("XMLHttpRequest::open"));
    EXPECT_TRUE(log.contains("XMLHttpRequest::setRequestHeader"));
    EXPECT_TRUE(log.contains("XMLHttpRequest::send"));
    // No callback was set on this request, so the test watches the state itself.
    ASSERT_TRUE(services::stepUntil([&] { return request->getReadyState() == State::DONE; }));
    // A header that was not received reads as empty, which shows that the refused value added no
    // line to the request.
    EXPECT_EQ(server.requests().at(0).header("injected"), "");
    request->release();
}

} // namespace
