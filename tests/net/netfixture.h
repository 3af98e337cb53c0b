#pragma once
// A connection manager of its own per test, the real Lua engine with script
// handlers for events 3 and 4, a manual game clock, and helpers that step the
// Director until the loopback server or the client has seen something.
//
// Test messages have the shape: code (16 bits), body length (16 bits), body,
// end tag 0x0303. The event-4 handler reads code, length and body, as a game
// script reads its message, and records them.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/scriptenginemanager.h"
#include "cocos2d.h"
#include "core/bytearray.h"
#include "core/frameconfig.h"
#include "core/luaeventlistener.h"
#include "core/systemutil.h"
#include "loopbackgame/gameserver.h"
#include "net/ccsocket.h"
#include "net/netclient.h"
#include "net/socketmanager.h"
#include "scripting/lua/cclua.h"

namespace nettest {

using loopback::Bytes;

struct Received {
    int code = 0;
    Bytes body;
    // Game-clock milliseconds since the start of the frame that handled it.
    double startInFrame = 0.0;
    unsigned frame = 0;
};

// What the script handlers saw, in order; shared with the C functions they call.
struct ScriptLog {
    std::vector<Received> messages;
    std::vector<int> socketErrors;
    // "error <code>" and "callback <0|1>" lines in the order they happened.
    std::vector<std::string> order;
    double clockStepPerMessageMs = 0.0;
    // Run by the script handlers after recording, as a game script would act
    // on a message or an error (reconnect, stop).
    std::function<void(int code)> afterMessage;
    std::function<void(int code)> afterSocketError;
    double frameStartMs = 0.0;
    unsigned frame = 0;
};

inline ScriptLog& scriptLog()
{
    static ScriptLog log;
    return log;
}

inline Bytes testMessage(int16_t code, const Bytes& body, bool endTag = true)
{
    Bytes withLength;
    loopback::WireCodec::putU16(withLength, uint16_t(body.size()));
    withLength.insert(withLength.end(), body.begin(), body.end());
    return loopback::WireCodec::message(code, withLength, endTag);
}

inline Bytes patternBytes(size_t count, uint32_t seed)
{
    Bytes out(count);
    uint32_t state = seed * 2654435761u + 1;
    for (auto& b : out) {
        state = state * 1103515245u + 12345u;
        b = uint8_t(state >> 16);
    }
    return out;
}

// Lua: capture_message(code, msg) reads one test message from the buffer.
inline int captureMessage(lua_State* L)
{
    ScriptLog& log = scriptLog();
    Received received;
    received.code = int(lua_tointeger(L, 1));
    received.frame = log.frame;
    received.startInFrame = SystemUtil::getTime() - log.frameStartMs;
    auto* msg = static_cast<ByteArray*>(tolua_tousertype(L, 2, nullptr));
    if (msg) {
        msg->readShort();
        const int length = msg->readUShort();
        for (int i = 0; i < length && msg->getAvailable() > 0; ++i) received.body.push_back(msg->readUByte());
    }
    const int code = received.code;
    log.messages.push_back(std::move(received));
    if (log.clockStepPerMessageMs > 0.0) cocos2d::Clock::advanceMillis(log.clockStepPerMessageMs);
    if (log.afterMessage) log.afterMessage(code);
    return 0;
}

// Lua: record_socket_error(code).
inline int recordSocketError(lua_State* L)
{
    const int code = int(lua_tointeger(L, 1));
    scriptLog().socketErrors.push_back(code);
    scriptLog().order.push_back("error " + std::to_string(code));
    if (scriptLog().afterSocketError) scriptLog().afterSocketError(code);
    return 0;
}

class NetFixture : public ::testing::Test {
protected:
    static constexpr int64_t START_MICROS = 1700000000000000;

    void SetUp() override
    {
        scriptLog() = ScriptLog{};
        cocos2d::Clock::setManual(START_MICROS);
        cocos2d::Director::getInstance();
        engine = cocos2d::LuaEngine::getInstance();
        cocos2d::ScriptEngineManager::getInstance()->setScriptEngine(engine);
        L = engine->getLuaStack()->getLuaState();
        luaL_getmetatable(L, "ByteArray");
        const bool registered = !lua_isnil(L, -1);
        lua_pop(L, 1);
        if (!registered) tolua_usertype(L, "ByteArray");
        lua_register(L, "capture_message", captureMessage);
        lua_register(L, "record_socket_error", recordSocketError);
        ASSERT_EQ(0, luaL_dostring(L, "function on_net_message(code, msg, text) capture_message(code, msg) end\n"
                                      "function on_socket_error(code, a, b) record_socket_error(code) end\n"));
        LuaEventListener::addLuaEventListener(3, "on_socket_error");
        LuaEventListener::addLuaEventListener(4, "on_net_message");
        manager = std::make_unique<SocketManager>();
    }

    void TearDown() override
    {
        scriptLog().afterMessage = nullptr;
        scriptLog().afterSocketError = nullptr;
        manager.reset();
        for (auto& server : servers) server->stop();
        LuaEventListener::remLuaEventListener(3);
        LuaEventListener::remLuaEventListener(4);
        // Completions of connects that ended late run now, against no manager.
        stepFrame();
        cocos2d::ScriptEngineManager::getInstance()->removeScriptEngine();
        cocos2d::Clock::useRealClock();
        SystemUtil::frameTimeMs = 16;
        SocketManager::setTICK(0);
        SocketManager::setTENCENT(false);
        FrameConfig::restoreDefaults();
        CCSocket::setConnectTimeoutMs(CCSocket::DEFAULT_CONNECT_TIMEOUT_MS);
    }

    loopback::GameServer& startServer(uint32_t key = FrameConfig::DEFAULT_KEY,
                                      std::array<int, 4> perm = {2, 0, 3, 1})
    {
        servers.push_back(std::make_unique<loopback::GameServer>(key, perm));
        EXPECT_TRUE(servers.back()->start());
        return *servers.back();
    }

    // One Director frame; the game clock moves on by advanceMs first.
    void stepFrame(double advanceMs = 0.0)
    {
        if (advanceMs > 0.0) cocos2d::Clock::advanceMillis(advanceMs);
        scriptLog().frameStartMs = SystemUtil::getTime();
        ++scriptLog().frame;
        cocos2d::Director::getInstance()->stepFrame(1.0f / 60.0f);
    }

    // Steps frames (game clock still) until done holds or 10 s of real time pass.
    bool stepUntil(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            stepFrame();
            if (done()) return true;
            // The server and connect threads get the processor between frames.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

    bool connect(loopback::GameServer& server)
    {
        const int before = server.connectionCount();
        if (!manager->startSocket("127.0.0.1", server.port())) return false;
        return server.waitUntil([&](const auto& records) { return int(records.size()) > before; });
    }

    void sendMessage(int16_t code, const Bytes& body)
    {
        ByteArray* out = manager->getSendByteArray();
        out->writeShort(code);
        for (uint8_t b : body) out->writeUByte(b);
        manager->sendPacket();
    }

    // Waits until the server's latest client has sent a frame with code.
    bool serverGot(loopback::GameServer& server, int16_t code)
    {
        return server.waitUntil([&](const auto& records) {
            if (records.empty()) return false;
            for (const auto& frame : records.back().frames) {
                if (frame.size() >= 2 && int16_t(frame[0] | frame[1] << 8) == code) return true;
            }
            return false;
        });
    }

    cocos2d::LuaEngine* engine = nullptr;
    lua_State* L = nullptr;
    std::unique_ptr<SocketManager> manager;
    std::vector<std::unique_ptr<loopback::GameServer>> servers;
};

} // namespace nettest
