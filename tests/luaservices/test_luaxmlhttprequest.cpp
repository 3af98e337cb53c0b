/*
 * Runs cc.XMLHttpRequest from Lua against an HTTP server on the loopback address. A shared script
 * function opens a request, lets the test adjust it, registers a handler and sends; the handler
 * copies what it sees into the global table seen. The C++ side then steps frames until calls
 * rises, and compares seen with the reply it routed. Replies have to be routed before the request
 * goes out, and results must be read from seen, since the request object may be gone once its
 * handler has run.
 */
#include <gtest/gtest.h>

#include <string>

#include "logcapture.h"
#include "loopbackhttp/httpserver.h"
#include "luaservicesfixture.h"

using loopback::HttpReply;
using loopback::HttpServer;

namespace {

class LuaXhrTest : public LuaServicesFixture {
protected:
    void SetUp() override
    {
        LuaServicesFixture::SetUp();
        // The server has to run first: its port goes into BASE on the next line.
        ASSERT_TRUE(server.start());
        run("BASE = 'http://127.0.0.1:" + std::to_string(server.port()) + "'");
        // One request; the handler copies what the script sees into globals.
        run(R"(
            function request(method, path, setup, body)
                calls, seen = 0, {}
                xhr = cc.XMLHttpRequest:new()
                opened = xhr:open(method, BASE .. path)
                openedState = xhr.readyState
                if setup then setup(xhr) end
                xhr:registerScriptHandler(function()
                    calls = calls + 1
                    seen = { state = xhr.readyState, status = xhr.status, statusText = xhr.statusText,
                             text = xhr.responseText, response = xhr.response,
                             header = xhr:getResponseHeader("x-thing"), all = xhr:getAllResponseHeaders(),
                             main = onMainThread(), frame = insideFrame() }
                end)
                if body then xhr:send(body) else xhr:send() end
            end
        )");
    }

    HttpServer server;
};

TEST_F(LuaXhrTest, GetTextArrivesInTheHandlerOnTheMainThread)
{
    server.route("/hello", HttpReply::text("hello").header("X-Thing", "7"));
    run("request('GET', '/hello', function(x) x.responseType = cc.XMLHTTPREQUEST_RESPONSE_STRING end)");
    EXPECT_TRUE(globalBool("opened"));
    EXPECT_EQ(globalNumber("openedState"), 1);
    ASSERT_TRUE(stepUntilScript("calls > 0"));
    // One more frame, so a second call of the handler would show in the count below.
    services::stepOneFrame();
    EXPECT_EQ(globalNumber("calls"), 1);
    // The header was routed as X-Thing and asked for as x-thing, so the lookup ignores case, while
    // the full list keeps the name as sent. The `true` makes find take the text literally, not as
    // a pattern.
    run("ok = seen.state == 4 and seen.status == 200 and seen.statusText == 'OK' and seen.text == 'hello' "
        "and seen.response == 'hello' and seen.header == '7' and seen.all:find('X-Thing: 7\\r\\n', 1, true) ~= nil");
    EXPECT_TRUE(globalBool("ok"));
    run("main, frame = seen.main, seen.frame");
    EXPECT_TRUE(globalBool("main"));
    EXPECT_TRUE(globalBool("frame"));
    // Nothing holds the finished request any more: the script's reference is dead, not dangling.
    run("dead = tolua.isnull(xhr)");
    EXPECT_TRUE(globalBool("dead"));
    EXPECT_EQ(raised("xhr:abort()"), "invalid 'cobj' in function 'lua_cocos2dx_XMLHttpRequest_abort'");
}

TEST_F(LuaXhrTest, PostSendsTheBodyTheServerSees)
{
    server.route("/form", HttpReply::withStatus(200, "stored"));
    // The raw string passes \0 on to Lua, which turns it into a real zero byte in the middle of
    // the body.
    run(R"(request('POST', '/form', function(x)
            x:setRequestHeader('Content-Type', 'application/x-www-form-urlencoded')
            x:setRequestHeader('X-Token', 'abc')
        end, 'name=quen&mark=\0end'))");
    ASSERT_TRUE(stepUntilScript("calls > 0"));
    // An assert, since at(0) below needs a recorded request.
    ASSERT_EQ(server.requestCount("/form"), 1u);
    const auto seen = server.requests().at(0);
    EXPECT_EQ(seen.method, "POST");
    // The length is given because a plain C string would end at the zero byte: 15 characters, the
    // zero and 'end' make 19.
    EXPECT_EQ(seen.body, std::string("name=quen&mark=\0end", 19));
    EXPECT_EQ(seen.header("x-token"), "abc");
    EXPECT_EQ(seen.header("content-type"), "application/x-www-form-urlencoded");
    run("text, status = seen.text, seen.status");
    EXPECT_EQ(globalString("text"), "stored");
    EXPECT_EQ(globalNumber("status"), 200);
}

// A status reply and the failures all reach the handler once with readyState 4.
TEST_F(LuaXhrTest, NotFoundAndTimeoutReachTheHandler)
{
    server.route("/gone", HttpReply::withStatus(404, "missing"));
    server.route("/stall", HttpReply::stalled("partial", 2));
    // One request and what its handler should see.
    struct Case {
        const char* call;
        int status;
        const char* statusText;
        const char* text;
    };
    // A 404 is a normal reply with status and body. A timeout gives status 0 and empty strings,
    // even though the route was set up with the text 'partial'.
    const Case cases[] = {
        {"request('GET', '/gone')", 404, "Not Found", "missing"},
        {"request('GET', '/stall', function(x) x.timeout = 300 end)", 0, "", ""},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so a message from an earlier request cannot satisfy the
        // check.
        testsupport::LogCapture log;
        run(c.call);
        ASSERT_TRUE(stepUntilScript("calls > 0", std::chrono::seconds(10))) << c.call;
        services::stepOneFrame();
        run("calls_, state, status, statusText, text = calls, seen.state, seen.status, seen.statusText, seen.text");
        EXPECT_EQ(globalNumber("calls_"), 1) << c.call;
        EXPECT_EQ(globalNumber("state"), 4) << c.call;
        EXPECT_EQ(globalNumber("status"), c.status) << c.call;
        EXPECT_EQ(globalString("statusText"), c.statusText) << c.call;
        EXPECT_EQ(globalString("text"), c.text) << c.call;
        // Status 0 means no HTTP reply came through, and that path also writes to the log.
        if (c.status == 0) {
            EXPECT_TRUE(log.contains("XMLHttpRequest::send")) << c.call;
        }
    }
}

TEST_F(LuaXhrTest, ResponseTypesShapeTheResponse)
{
    // The explicit length keeps the zero byte and the 0xff after it.
    server.route("/bytes", HttpReply::text(std::string("A\0\xff", 3)));
    server.route("/json", HttpReply::text("{\"a\":1}", "application/json"));
    run("request('GET', '/bytes', function(x) x.responseType = cc.XMLHTTPREQUEST_RESPONSE_ARRAY_BUFFER end)");
    ASSERT_TRUE(stepUntilScript("calls > 0"));
    // An array buffer reaches the script as a table of byte values counted from 1: 65, 0, 255.
    run("r = seen.response; bytes = type(r) == 'table' and #r == 3 and r[1] == 65 and r[2] == 0 and r[3] == 255");
    EXPECT_TRUE(globalBool("bytes"));
    // The text form is there too, and the zero byte does not cut it short.
    run("t = #seen.text");
    EXPECT_EQ(globalNumber("t"), 3);

    run("request('GET', '/json', function(x) x.responseType = cc.XMLHTTPREQUEST_RESPONSE_JSON end)");
    ASSERT_TRUE(stepUntilScript("calls > 0"));
    // The JSON type hands over the text as received; decoding is left to the script.
    run("json = seen.response");
    EXPECT_EQ(globalString("json"), "{\"a\":1}");
    run("x = cc.XMLHttpRequest:new(); x.responseType = cc.XMLHTTPREQUEST_RESPONSE_BLOB; rt = x.responseType; "
        "x.timeout = 2500; to = x.timeout");
    EXPECT_EQ(globalNumber("rt"), 2);
    EXPECT_EQ(globalNumber("to"), 2500);
}

TEST_F(LuaXhrTest, WrongScriptArgumentsRaiseOrAreRefused)
{
    run("x = cc.XMLHttpRequest:new()");
    EXPECT_EQ(raised("x:open()"), "cc.XMLHttpRequest:open has wrong number of arguments: 0, was expecting 2 \n");
    EXPECT_EQ(raised("x:open({}, 'http://a/')"), "invalid arguments in function 'lua_cocos2dx_XMLHttpRequest_open'");
    EXPECT_EQ(raised("x:send({})"), "invalid arguments in function 'lua_cocos2dx_XMLHttpRequest_send'");
    EXPECT_EQ(raised("x:registerScriptHandler(5)"),
              "invalid arguments in function 'lua_cocos2dx_XMLHttpRequest_registerScriptHandler'");
    // An unknown number, a string and a negative timeout raise at the assignment itself.
    EXPECT_NE(raised("x.responseType = 9"), "");
    EXPECT_NE(raised("x.responseType = 'text'"), "");
    EXPECT_NE(raised("x.timeout = -1"), "");
    testsupport::LogCapture log;
    // Well-typed but refused arguments return false instead of raising: a file address, then the
    // TRACE method. No open has succeeded on x by then, so send is refused too.
    run("a = x:open('GET', 'file:///etc/passwd'); b = x:open('TRACE', BASE .. '/'); c = x:send()");
    EXPECT_FALSE(globalBool("a"));
    EXPECT_FALSE(globalBool("b"));
    EXPECT_FALSE(globalBool("c"));
    // A line break inside a value would start a second header line, so the whole value is refused.
    // The open before it makes sure that the value is the reason, not the state of the request.
    run("x:open('GET', BASE .. '/'); d = x:setRequestHeader('X-A', 'v\\r\\nInjected: 1')");
    EXPECT_FALSE(globalBool("d"));
    EXPECT_TRUE(log.contains("XMLHttpRequest::setRequestHeader"));
}

} // namespace
