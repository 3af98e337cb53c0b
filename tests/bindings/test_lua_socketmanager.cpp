// SocketManager as the scripts use it against the loopback game server: the
// synchronous connect and sending, the asynchronous connect of the extra
// method (its handler on a later frame, stops and newer starts that drop it,
// the release of every handler), its texts, and script-made managers.
#include <chrono>
#include <string>
#include <thread>

#include "logcapture.h"
#include "luanetfixture.h"

namespace {

// Each test gets the script helpers anew, on top of what LuaNetTest sets up. A test passes
// handler('x') to startSocketAsync, then reads #results.x for how often it was called and
// released('x') for whether anything still holds it.
class LuaSocketManagerTest : public LuaNetTest {
protected:
    // After handler(name) returns, only the weak table and whoever received the function refer to
    // it, so released(name) turns true once the binding lets go. It collects twice because the
    // first pass may only run finalizers that drop a reference; what that reference held goes in
    // the second. The handler looks up results[name] when it runs, so use each name once per test,
    // or the counts of two handlers mix.
    void SetUp() override
    {
        LuaNetTest::SetUp();
        // A handler per call that records its results under a name, and a
        // weak table that tells whether the scripts still hold it.
        run(R"(
            results = {}
            held = setmetatable({}, {__mode = 'v'})
            function handler(name)
                results[name] = {}
                local h = function(ok) table.insert(results[name], ok) end
                held[name] = h
                return h
            end
            function released(name)
                collectgarbage('collect'); collectgarbage('collect')
                return held[name] == nil
            end
        )");
    }

    // The scripts are fixed raw strings, so a port reaches them as a global. Call this before the
    // script that reads the name.
    void setPort(const char* name, int port)
    {
        lua_pushnumber(L, port);
        lua_setglobal(L, name);
    }
};

// One manager goes through connect, send, receive, refusal and stop. Its steps build on each
// other: m stays a global between the run calls, and the frame counts include what earlier steps
// sent.
TEST_F(LuaSocketManagerTest, ASyncConnectSendsWhatTheScriptWroteByteExact)
{
    auto& server = startServer();
    setPort("port", server.port());
    run(R"(
        m = cc.SocketManager:new()
        assert(m ~= cc.SocketManager:getInstance())
        assert(cc.SocketManager:getInstance() == cc.SocketManager:getInstance())
        assert(not m:checkSocket())
        -- The port is 16-bit: 65536 more is the same port.
        assert(m:startSocket('127.0.0.1', port + 65536) == true)
        assert(m:checkSocket())
        local out = m:getSendByteArray()
        assert(tolua.type(out) == 'ByteArray')
        assert(out:writeShort(0x7123):writeInt(-2):writeString('hi'):writeUByte(255) == out)
        assert(m:sendPacket() == m)
        assert(m:getSendByteArray():getLen() == 0)
        assert(m:update(0.016) == m and m:onUpdate() == m)
    )");
    // The server sees the connection and the frame in its own time, so the test waits. r.empty()
    // comes first because r[0] does not exist until a connection is recorded.
    ASSERT_TRUE(server.waitUntil([](const auto& r) { return !r.empty() && !r[0].frames.empty(); }));
    // Numbers go out low byte first: 0x7123 is 23 71 and -2 as an int is FE FF FF FF. The text
    // 'hi' ends in a zero byte and has no length before it; the last FF is the unsigned byte 255.
    const loopback::Bytes expected{0x23, 0x71, 0xFE, 0xFF, 0xFF, 0xFF, 'h', 'i', 0, 0xFF};
    EXPECT_EQ(expected, server.connection(0).frames[0]);

    // A frame from the server, popped by getRecvByte without a frame step
    // (the pump would take it first); none is left after it.
    server.sendFrame(loopback::WireCodec::message(0x7124, {1}));
    ASSERT_TRUE(server.sync());
    bool popped = false;
    // getRecvByte does not wait, it gives false while no frame is there. The 5000 tries with 1 ms
    // pauses bound the wait, so a lost frame fails the test instead of hanging it.
    for (int i = 0; i < 5000 && !popped; ++i) {
        popped = eval("m:getRecvByte()") == "true";
        if (!popped) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(popped);
    EXPECT_EQ("false", eval("m:getRecvByte()"));

    // A message too long for one frame is refused with a line, not sent.
    testsupport::LogCapture log;
    // 3300 ints of 4 bytes make the 13200 bytes named in the log line. The refusal still empties
    // the send buffer, so the next message does not carry the old bytes along.
    run("local out = m:getSendByteArray() for i = 1, 3300 do out:writeInt(i) end m:sendPacket() "
        "assert(out:getLen() == 0) m:onUpdate()");
    EXPECT_TRUE(log.contains("SocketManager::sendPacket: the message of 13200 bytes cannot be framed, not sent"));
    run("m:getSendByteArray():writeShort(0x7125) m:sendPacket() m:onUpdate()");
    // The second frame is the short 0x7125 message; the refused one adds nothing to the count, and
    // the connection is still usable after it.
    ASSERT_TRUE(server.waitUntil([](const auto& r) { return r[0].frames.size() == 2; }));
    EXPECT_FALSE(server.connection(0).badFrame);

    // stopSocket(true) is stopSocket(): the connection closes.
    run("assert(m:stopSocket(true) == m and not m:checkSocket())");
    EXPECT_TRUE(server.waitUntil([](const auto& r) { return r[0].closedByClient; }));
    // A manager that never connected sends nothing and keeps the message.
    run("n = cc.SocketManager:new(); out = n:getSendByteArray(); out:writeShort(1); n:sendPacket(); "
        "assert(out:getLen() == 2)");
}

TEST_F(LuaSocketManagerTest, SocketErrorsReachEvent3AndStopTheConnection)
{
    auto& server = startServer();
    setPort("port", server.port());
    // The script function onSocketError is found by its global name through event 3, while
    // m:onSocketError is the manager's own method. The code 10054 given to the method must arrive
    // in the listener exactly once.
    run(R"(
        errors = {}
        function onSocketError(code) errors[#errors + 1] = code end
        cc.LuaEventListener:addLuaEventListener(3, 'onSocketError')
        m = cc.SocketManager:new()
        assert(m:startSocket('127.0.0.1', port))
        assert(m:onSocketError(10054) == m)
        assert(#errors == 1 and errors[1] == 10054)
        -- Stopped: nothing more is flushed.
        m:getSendByteArray():writeShort(0x7001)
        m:sendPacket()
    )");
    // Frame steps are what would flush a waiting message, so a few of them must pass before an
    // empty frame list means anything.
    for (int i = 0; i < 3; ++i) stepFrame();
    EXPECT_TRUE(server.latest().frames.empty());
}

TEST_F(LuaSocketManagerTest, TheClassSwitchesReturnTheClassTableAndTheGatewayHeaderRefusesUnsafeHosts)
{
    auto& server = startServer();
    setPort("port", server.port());
    // The raw string passes \r\n on as typed and Lua turns it into the two control bytes. The host
    // becomes part of a header line, so a line break in it would begin a further line; a host of
    // 230 letters is refused as well. The synchronous start reports this as false at once, the
    // asynchronous one has not called its handler by the time it returns.
    run(R"(
        assert(cc.SocketManager:setTICK(0) == cc.SocketManager)
        assert(cc.SocketManager:setTENCENT(true) == cc.SocketManager)
        m = cc.SocketManager:new()
        assert(m:setSendPing(false) == m)
        assert(m:startSocket('127.0.0.1\r\nX-Injected: 1', port) == false)
        assert(m:startSocket(string.rep('a', 230), port) == false)
        m:startSocketAsync('127.0.0.1\nX: 1', port, handler('unsafe'))
        assert(#results.unsafe == 0)
        assert(m:startSocket('127.0.0.1', port))
    )");
    ASSERT_TRUE(stepUntilScript("#results.unsafe == 1"));
    EXPECT_EQ("false", eval("results.unsafe[1]"));
    run("m:getSendByteArray():writeShort(0x7001); m:sendPacket(); m:onUpdate()");
    ASSERT_TRUE(server.waitUntil([](const auto& r) { return !r.empty() && !r[0].frames.empty(); }));
    // Four starts were made, but only the last, with the plain host, may reach the server.
    EXPECT_EQ(1, server.connectionCount());
    // With setTENCENT(true) the connection opens with this text, which names host and port and
    // ends in an empty line. The server keeps it apart from the frames that follow.
    EXPECT_EQ("tgw_l7_forward\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n\r\n",
              server.connection(0).gatewayHeader);
    EXPECT_EQ("true", eval("released('unsafe')"));
}

TEST_F(LuaSocketManagerTest, AsyncConnectsCallTheirHandlerOnceOnALaterFrameAndReleaseIt)
{
    auto& server = startServer();
    setPort("port", server.port());
    // A port that refuses connections gives the failing case, whose handler must get false.
    setPort("refused", loopback::GameServer::refusedPort());
    run(R"(
        ok = cc.SocketManager:new()
        no = cc.SocketManager:new()
        -- No value back; 65536 more is the same port.
        assert(select('#', ok:startSocketAsync('127.0.0.1', port + 65536, handler('ok'))) == 0)
        assert(select('#', no:startSocketAsync('127.0.0.1', refused, handler('no'))) == 0)
        assert(#results.ok == 0 and #results.no == 0)
    )");
    ASSERT_TRUE(stepUntilScript("#results.ok == 1 and #results.no == 1"));
    // Further frames give a second, wrong call of a handler the chance to show up in the counts
    // checked below.
    for (int i = 0; i < 3; ++i) stepFrame();
    EXPECT_EQ("true false", eval("tostring(results.ok[1]) .. ' ' .. tostring(results.no[1])"));
    EXPECT_EQ("true", eval("#results.ok == 1 and #results.no == 1 and ok:checkSocket() and not no:checkSocket()"));
    EXPECT_TRUE(server.waitUntil([](const auto& r) { return r.size() == 1; }));
    EXPECT_EQ("true", eval("released('ok') and released('no')"));
}

TEST_F(LuaSocketManagerTest, AStopOrANewerStartDropsTheHandlerUncalled)
{
    // Two servers make it visible which start a connection came from.
    auto& first = startServer();
    auto& second = startServer();
    setPort("first", first.port());
    setPort("second", second.port());
    testsupport::LogCapture log;
    run(R"(
        m = cc.SocketManager:new()
        m:startSocketAsync('127.0.0.1', first, handler('stopped'))
        m:stopSocket()
    )");
    // Dropped at the stop, before its connect has ended.
    EXPECT_EQ("true", eval("released('stopped')"));
    // The stop does not cut the connect short: it still ends later, is noticed on a frame and
    // logged, and its socket is closed. Waiting for that here keeps it from overlapping with the
    // starts below.
    ASSERT_TRUE(stepUntil([&] { return log.contains("ended after a stop or a newer start"); }));
    EXPECT_TRUE(first.waitUntil([](const auto& r) { return !r.empty() && r[0].closedByClient; }));

    run(R"(
        m:startSocketAsync('127.0.0.1', first, handler('superseded'))
        -- A second start while one is in flight only logs; its handler is never called.
        m:startSocketAsync('127.0.0.1', second, handler('busy'))
        m:stopSocket()
        m:startSocketAsync('127.0.0.1', second, handler('newer'))
    )");
    EXPECT_TRUE(log.contains("connecting..."));
    ASSERT_TRUE(stepUntilScript("#results.newer == 1"));
    // On the first server, connection 0 belongs to 'stopped' and connection 1 to 'superseded'.
    // Both must be closed by the client.
    ASSERT_TRUE(stepUntil([&] { return first.connectionCount() == 2 && first.connection(1).closedByClient; }));
    for (int i = 0; i < 5; ++i) stepFrame();
    EXPECT_EQ("true", eval("results.newer[1]"));
    EXPECT_EQ("0 0 0", eval("#results.stopped .. ' ' .. #results.superseded .. ' ' .. #results.busy"));
    EXPECT_EQ("true", eval("released('stopped') and released('superseded') and released('busy') and "
                           "released('newer')"));
    // The late end of the superseded connect must not take down the connection of the newer start.
    EXPECT_EQ("true", eval("m:checkSocket()"));
}

TEST_F(LuaSocketManagerTest, ConnectSocketRunsTheConnectOfTheLastStartHere)
{
    auto& server = startServer();
    setPort("port", server.port());
    run(R"(
        m = cc.SocketManager:new()
        m:startSocketAsync('127.0.0.1', port, handler('async'))
        -- The thread of that start is pending or done: this returns at once or connects again.
        assert(m:connectSocket() == m)
    )");
    // The wait accepts one call or more, so a double call does not time out here but fails the
    // exact count after the extra frames.
    ASSERT_TRUE(stepUntilScript("#results.async >= 1"));
    for (int i = 0; i < 5; ++i) stepFrame();
    EXPECT_EQ("1 true", eval("#results.async .. ' ' .. tostring(results.async[1])"));
    EXPECT_EQ("true", eval("released('async')"));
}

TEST_F(LuaSocketManagerTest, ACollectedManagerClosesItsConnectionAndLeavesNothingBehind)
{
    auto& server = startServer();
    setPort("port", server.port());
    // The test compares with the count before it, so managers already alive do not matter.
    const long long before = cocos2d::LuaBindingCatalog::liveObjects("SocketManager");
    // m is local to this chunk, so nothing in the scripts reaches the manager once run returns and
    // the collector may take it.
    run(R"(
        local m = cc.SocketManager:new()
        assert(m:startSocket('127.0.0.1', port))
        m:setSendPing(true)
    )");
    EXPECT_EQ(before + 1, cocos2d::LuaBindingCatalog::liveObjects("SocketManager"));
    run("collectgarbage('collect'); collectgarbage('collect')");
    EXPECT_EQ(before, cocos2d::LuaBindingCatalog::liveObjects("SocketManager"));
    EXPECT_TRUE(server.waitUntil([](const auto& r) { return !r.empty() && r[0].closedByClient; }));
    // Its per-frame update and its listeners went with it: no heartbeat follows.
    for (int i = 0; i < 5; ++i) {
        // Five steps of 1500 ms move the clock by 7.5 seconds with pinging switched on before the
        // collection.
        cocos2d::Clock::advanceMillis(1500);
        stepFrame();
    }
    EXPECT_EQ(0, server.connection(0).heartbeats);

    // A connect still in flight when its manager goes closes its socket and calls nothing.
    run(R"(
        local m = cc.SocketManager:new()
        m:startSocketAsync('127.0.0.1', port, handler('late'))
    )");
    run("collectgarbage('collect'); collectgarbage('collect')");
    // The abandoned connect still reaches the server, as its second connection, and only then is
    // it closed.
    ASSERT_TRUE(server.waitUntil([](const auto& r) { return r.size() == 2; }));
    ASSERT_TRUE(stepUntil([&] { return server.connection(1).closedByClient; }));
    for (int i = 0; i < 3; ++i) stepFrame();
    EXPECT_EQ("0 true", eval("#results.late .. ' ' .. tostring(released('late'))"));
}

TEST_F(LuaSocketManagerTest, TheExtraMethodsTexts)
{
    // Builds a userdata with the SocketManager metatable but a null object pointer. It passes as
    // the right type, so the call gets as far as the 'self' check, which has a text of its own.
    void** slot = static_cast<void**>(lua_newuserdata(L, sizeof(void*)));
    *slot = nullptr;
    luaL_getmetatable(L, "SocketManager");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "dead");
    run("m = cc.SocketManager:new(); f = function() end");
    const struct {
        const char* code;
        const char* text; // the start of the text raised
    } cases[] = {
        {"m:startSocketAsync('h', 1)",
         "'startSocketAsync' function of SocketManager has wrong number of arguments: 2, was expecting 3\n"},
        {"m:startSocketAsync('h', 1, f, 4)",
         "'startSocketAsync' function of SocketManager has wrong number of arguments: 4, was expecting 3\n"},
        {"m:startSocketAsync()",
         "'startSocketAsync' function of SocketManager has wrong number of arguments: 0, was expecting 3\n"},
        {"cc.SocketManager.startSocketAsync(5, 'h', 1, f)", "error in function 'startSocketAsync'."},
        {"cc.SocketManager.startSocketAsync(cc.NetGhost:new(), 'h', 1, f)", "error in function 'startSocketAsync'."},
        {"dead:startSocketAsync('h', 1, f)",
         "invalid 'self' in function 'lua_cocos2dx_SocketManager_startSocketAsync'\n"},
        {"m:startSocketAsync({}, 1, f)", "error in function 'startSocketAsync'."},
        {"m:startSocketAsync('h', 'abc', f)", "error in function 'startSocketAsync'."},
        {"m:startSocketAsync('h', nil, f)", "error in function 'startSocketAsync'."},
        {"m:startSocketAsync('h', 1, 'f')", "error in function 'startSocketAsync'."},
        {"m:startSocketAsync('h', 1, nil)", "error in function 'startSocketAsync'."},
    };
    for (const auto& c : cases) {
        const std::string got = raised(c.code);
        // Only the start is compared, as the raised text may go on after it. A shorter text is no
        // problem for substr and simply fails the comparison.
        EXPECT_EQ(c.text, got.substr(0, std::string(c.text).size())) << c.code << " raised " << got;
    }
    // Nothing was started by any of them.
    testsupport::LogCapture log;
    // A start that is still in flight would make this one log "connecting...", so the missing line
    // shows that the refused calls began nothing.
    run("m:startSocketAsync('127.0.0.1', 1, f)");
    EXPECT_FALSE(log.contains("connecting..."));
}

} // namespace
