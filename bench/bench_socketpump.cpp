// Small messages per second through the socket pump: frames from the loopback
// game server over TCP, cut from the ring, decoded, and each message handed
// to script event 4 (a Lua handler that reads and counts it). The game clock stands
// still, so each frame's budget never runs out.
// Target: messages_per_second >= 1,000,000.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "base/scriptenginemanager.h"
#include "cocos2d.h"
#include "core/bytearray.h"
#include "core/frameconfig.h"
#include "core/luaeventlistener.h"
#include "loopbackgame/gameserver.h"
#include "net/socketmanager.h"
#include "scripting/lua/cclua.h"

namespace {

long g_handled = 0;

// Reads the message as a game script does (code, then its value), so the
// pump finds the end tag right after it.
int countMessage(lua_State* L)
{
    auto* msg = static_cast<ByteArray*>(tolua_tousertype(L, 1, nullptr));
    if (msg) {
        msg->readShort();
        msg->readInt();
    }
    ++g_handled;
    return 0;
}

void BM_SocketPump(benchmark::State& state)
{
    const int messagesPerFrame = int(state.range(0));
    constexpr int FRAMES_PER_BATCH = 1000;

    cocos2d::Clock::setManual(1700000000000000);
    cocos2d::Director* director = cocos2d::Director::getInstance();
    cocos2d::LuaEngine* engine = cocos2d::LuaEngine::getInstance();
    cocos2d::ScriptEngineManager::getInstance()->setScriptEngine(engine);
    lua_State* L = engine->getLuaStack()->getLuaState();
    luaL_getmetatable(L, "ByteArray");
    const bool registered = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (!registered) tolua_usertype(L, "ByteArray");
    lua_register(L, "count_message", countMessage);
    luaL_dostring(L, "function on_net_message(code, msg) count_message(msg) end");
    LuaEventListener::addLuaEventListener(4, "on_net_message");

    loopback::GameServer server(FrameConfig::DEFAULT_KEY, {2, 0, 3, 1});
    if (!server.start()) {
        state.SkipWithError("the loopback game server did not start");
        return;
    }
    auto manager = std::make_unique<SocketManager>();
    if (!manager->startSocket("127.0.0.1", server.port())) {
        state.SkipWithError("no connection to the loopback game server");
        return;
    }

    // Each message: code, a 32-bit value, the end tag (8 bytes).
    loopback::Bytes payload;
    for (int i = 0; i < messagesPerFrame; ++i) {
        const loopback::Bytes message = loopback::WireCodec::message(int16_t(0x1000 + i % 64), {1, 2, 3, 4});
        payload.insert(payload.end(), message.begin(), message.end());
    }
    std::vector<loopback::Bytes> frames(FRAMES_PER_BATCH, payload);
    const long perBatch = long(FRAMES_PER_BATCH) * messagesPerFrame;

    long total = 0;
    for (auto _ : state) {
        g_handled = 0;
        server.sendFrames(frames);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (g_handled < perBatch) {
            director->stepFrame(0.0f);
            if (std::chrono::steady_clock::now() > deadline) {
                state.SkipWithError("the messages did not all arrive");
                break;
            }
        }
        total += g_handled;
    }
    state.counters["messages_per_second"] = benchmark::Counter(double(total), benchmark::Counter::kIsRate);

    manager.reset();
    server.stop();
    LuaEventListener::remLuaEventListener(4);
    cocos2d::ScriptEngineManager::getInstance()->removeScriptEngine();
    cocos2d::Clock::useRealClock();
}

} // namespace

BENCHMARK(BM_SocketPump)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
