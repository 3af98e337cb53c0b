// Script handlers that act on their own connection from inside the
// connection's calls: the socket-error handler while a receive or a send
// fails, the message handler, and the connect function of a thread connect.
// Each reconnects (on a thread or at once), stops, or drops and collects the
// script-made manager. The frame goes on, a new connection works, and the
// sanitizer build sees no access to freed memory.
#include <cctype>
#include <ostream>
#include <string>
#include <tuple>

#include "../bindings/luanetfixture.h"
#include "logcapture.h"

using loopback::Bytes;

namespace {

constexpr int16_t ACT_CODE = 0x7A01;
constexpr int16_t SPARE_CODE = 0x7A02;

// What the server (or the client) does to raise the handler, and what the
// scripts note when it runs.
enum class Trigger {
    ServerReset,         // a receive fails with a reset, nothing buffered
    ServerResetMidFrame, // half a frame is buffered when the reset comes
    BadFrameHead,        // a frame head fails its check
    HeartbeatSendFails,  // the heartbeat's send meets the reset
    CheckMeetsReset,     // the script's own checkSocket meets the reset
    Message,             // the message handler acts
    MessageBeforeClose,  // the same with the rest of the stream cut and closed
    ThreadConnectDone,   // the connect function acts
    ThreadConnectFails,  // the error handler of a failed thread connect acts
};

struct TriggerCase {
    Trigger trigger;
    const char* name;
    const char* noted;
};

std::ostream& operator<<(std::ostream& out, const TriggerCase& c) { return out << c.name; }

const TriggerCase TRIGGERS[] = {
    {Trigger::ServerReset, "a receive meets a reset", "error 10054"},
    {Trigger::ServerResetMidFrame, "a receive meets a reset mid-frame", "error 10054"},
    {Trigger::BadFrameHead, "a bad frame head arrives", "error -1"},
    {Trigger::HeartbeatSendFails, "the heartbeat's send meets a reset", "error 10054"},
    {Trigger::CheckMeetsReset, "checkSocket meets a reset", "error 10054"},
    {Trigger::Message, "a message arrives", "message 7a01"},
    {Trigger::MessageBeforeClose, "a message arrives before a close mid-frame", "message 7a01"},
    {Trigger::ThreadConnectDone, "a thread connect completes", "connected true"},
    {Trigger::ThreadConnectFails, "a thread connect fails", "error 10051"},
};

enum class Outcome { Reconnected, Stopped, Collected };

struct ActionCase {
    const char* name;
    // The body of act(), run once by the handler that the trigger raises.
    const char* script;
    Outcome outcome;
};

std::ostream& operator<<(std::ostream& out, const ActionCase& c) { return out << c.name; }

const ActionCase ACTIONS[] = {
    {"reconnects on a thread",
     "m:startSocketAsync('127.0.0.1', spare, function(ok) note('reconnected ' .. tostring(ok)) end)",
     Outcome::Reconnected},
    {"reconnects at once", "note('reconnected ' .. tostring(m:startSocket('127.0.0.1', spare)))", Outcome::Reconnected},
    {"stops", "m:stopSocket()", Outcome::Stopped},
    {"drops the manager and collects", "m = nil collectgarbage('collect') collectgarbage('collect')",
     Outcome::Collected},
};

class SocketHandlerTest : public LuaNetTest, public ::testing::WithParamInterface<std::tuple<TriggerCase, ActionCase>> {
protected:
    void SetUp() override
    {
        LuaNetTest::SetUp();
        run(R"(
            notes = {}
            function note(text) notes[#notes + 1] = text end
            function noted(text)
                for _, n in ipairs(notes) do if n == text then return true end end
                return false
            end
            acted = false
            function actOnce() if not acted then acted = true act() end end
            function onSocketError(code) note('error ' .. code) actOnce() end
            function onNetMessage(code, msg)
                code = code % 65536
                note(string.format('message %x', code))
                if code == 0x7A01 then actOnce() end
            end
            cc.LuaEventListener:addLuaEventListener(3, 'onSocketError')
            cc.LuaEventListener:addLuaEventListener(4, 'onNetMessage')
        )");
    }

    void setGlobal(const char* name, int value)
    {
        lua_pushnumber(L, value);
        lua_setglobal(L, name);
    }

    bool noted(const std::string& text) { return eval("noted('" + text + "')") == "true"; }
    bool stepUntilNoted(const std::string& text)
    {
        return stepUntil([&] { return noted(text); });
    }

    // Connects m to the server at once and lets the pump settle.
    void connectAtOnce(loopback::GameServer& server)
    {
        setGlobal("port", server.port());
        run("assert(m:startSocket('127.0.0.1', port))");
        ASSERT_TRUE(server.waitUntil([](const auto& r) { return !r.empty(); }));
        stepFrame();
    }

    void raise(Trigger trigger, loopback::GameServer& server)
    {
        switch (trigger) {
        case Trigger::ServerReset:
            connectAtOnce(server);
            server.resetClient();
            ASSERT_TRUE(server.sync());
            break;
        case Trigger::ServerResetMidFrame: {
            connectAtOnce(server);
            const Bytes frame = server.codec().frame(loopback::WireCodec::message(ACT_CODE, Bytes(40, 7)));
            server.sendRaw(Bytes(frame.begin(), frame.begin() + 20));
            ASSERT_TRUE(server.sync());
            // The half frame reaches the ring before the reset does.
            for (int i = 0; i < 3; ++i) stepFrame();
            server.resetClient();
            ASSERT_TRUE(server.sync());
            break;
        }
        case Trigger::BadFrameHead:
            connectAtOnce(server);
            server.sendRaw(Bytes{0xDE, 0xAD, 0xBE, 0xEF, 0, 0, 0, 0});
            ASSERT_TRUE(server.sync());
            break;
        case Trigger::HeartbeatSendFails:
            connectAtOnce(server);
            // Switched on, the beat is next due a second after this frame.
            run("m:setSendPing(true)");
            stepFrame();
            server.resetClient();
            ASSERT_TRUE(server.sync());
            ASSERT_TRUE(server.waitUntil([](const auto& r) { return !r.back().open; }));
            // The frame's pump queues and flushes the beat before it reads.
            cocos2d::Clock::advanceMillis(SocketManager::HEARTBEAT_INTERVAL_MS + 1);
            stepFrame();
            break;
        case Trigger::CheckMeetsReset:
            connectAtOnce(server);
            server.resetClient();
            ASSERT_TRUE(server.sync());
            ASSERT_TRUE(server.waitUntil([](const auto& r) { return !r.back().open; }));
            run("m:checkSocket()");
            break;
        case Trigger::Message:
            connectAtOnce(server);
            // A second message behind the first in the same frame.
            server.sendFrames({loopback::WireCodec::message(ACT_CODE, {1}), loopback::WireCodec::message(0x7A03, {2})});
            ASSERT_TRUE(server.sync());
            break;
        case Trigger::MessageBeforeClose: {
            connectAtOnce(server);
            Bytes bytes = server.codec().frame(loopback::WireCodec::message(ACT_CODE, {1}));
            const Bytes cut = server.codec().frame(loopback::WireCodec::message(0x7A03, Bytes(40, 2)));
            bytes.insert(bytes.end(), cut.begin(), cut.begin() + 20);
            server.sendRaw(bytes);
            server.closeClient();
            ASSERT_TRUE(server.sync());
            ASSERT_TRUE(server.waitUntil([](const auto& r) { return !r.back().open; }));
            break;
        }
        case Trigger::ThreadConnectDone:
            setGlobal("port", server.port());
            run("m:startSocketAsync('127.0.0.1', port, function(ok) note('connected ' .. tostring(ok)) actOnce() end)");
            break;
        case Trigger::ThreadConnectFails:
            // A TCP connect to the broadcast address fails at once with ENETUNREACH.
            run("m:startSocketAsync('255.255.255.255', 4000, function(ok) note('connected ' .. tostring(ok)) end)");
            break;
        }
    }
};

TEST_P(SocketHandlerTest, ActsOnItsOwnConnectionFromInsideItsCalls)
{
    const TriggerCase& trigger = std::get<0>(GetParam());
    const ActionCase& action = std::get<1>(GetParam());
    auto& first = startServer();
    auto& spare = startServer();
    setGlobal("spare", spare.port());
    run(std::string("m = cc.SocketManager:new() function act() ") + action.script + " end");
    testsupport::LogCapture log;

    raise(trigger.trigger, first);
    ASSERT_TRUE(stepUntil([&] { return eval("acted") == "true"; }));
    EXPECT_TRUE(noted(trigger.noted));
    // The frame goes on.
    for (int i = 0; i < 3; ++i) stepFrame();

    switch (action.outcome) {
    case Outcome::Reconnected:
        ASSERT_TRUE(stepUntilNoted("reconnected true"));
        EXPECT_EQ("true", eval("m:checkSocket()"));
        ASSERT_TRUE(spare.waitUntil([](const auto& r) { return !r.empty(); }));
        spare.sendFrame(loopback::WireCodec::message(SPARE_CODE, {3}));
        EXPECT_TRUE(stepUntilNoted("message 7a02"));
        run("m:getSendByteArray():writeShort(0x7A04) m:sendPacket()");
        stepFrame();
        EXPECT_TRUE(spare.waitUntil([](const auto& r) { return r.back().frames.size() == 1; }));
        break;
    case Outcome::Stopped:
        EXPECT_EQ("false", eval("m:checkSocket()"));
        EXPECT_EQ(0, spare.connectionCount());
        break;
    case Outcome::Collected:
        EXPECT_EQ("nil", eval("m"));
        EXPECT_EQ(0, spare.connectionCount());
        // Its connection ended with it.
        EXPECT_TRUE(first.waitUntil([](const auto& r) { return r.empty() || !r.back().open; }));
        break;
    }
    // What the first connection had left unread never reaches the scripts.
    EXPECT_FALSE(noted("message 7a03"));
    EXPECT_FALSE(log.contains("[LUA ERROR]"));
}

std::string rowName(const ::testing::TestParamInfo<std::tuple<TriggerCase, ActionCase>>& info)
{
    // The row's words in camel case: "a reset mid-frame" gives "AResetMidFrame".
    std::string name;
    bool upper = true;
    for (const char* words : {std::get<0>(info.param).name, " then ", std::get<1>(info.param).name}) {
        for (const char* c = words; *c; ++c) {
            if (*c == ' ' || *c == '-') {
                upper = true;
            } else if (std::isalpha(static_cast<unsigned char>(*c))) {
                name += upper ? char(std::toupper(static_cast<unsigned char>(*c))) : *c;
                upper = false;
            }
        }
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Rows, SocketHandlerTest,
                         ::testing::Combine(::testing::ValuesIn(TRIGGERS), ::testing::ValuesIn(ACTIONS)), rowName);

} // namespace
