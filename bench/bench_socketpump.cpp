// Small messages per second through the socket pump: frames from the loopback
// game server over TCP, cut from the ring, decoded, and each message handed
// to script event 4 (a Lua handler that reads and counts it). The game clock stands
// still, so each frame's budget never runs out. Two more cases decode and
// apply messages natively: record writes only (turns, speeds, attributes 29
// and 28) and walk notices to 500 monsters.
// Target: messages_per_second >= 1,000,000 (script hand-over and record writes).

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "base/scriptenginemanager.h"
#include "cocos2d.h"
#include "core/bytearray.h"
#include "core/frameconfig.h"
#include "core/luaeventlistener.h"
#include "loopbackgame/gamemessages.h"
#include "loopbackgame/gameserver.h"
#include "net/netclient.h"
#include "net/netghost.h"
#include "net/socketmanager.h"
#include "scripting/lua/cclua.h"

using loopback::GameMessages;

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

// The script engine with the counting event-4 handler, the loopback game
// server and a connected manager; the game clock stands still.
class PumpRig {
public:
    explicit PumpRig(benchmark::State& state) : state(state)
    {
        cocos2d::Clock::setManual(1700000000000000);
        director = cocos2d::Director::getInstance();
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
        if (!server.start()) {
            state.SkipWithError("the loopback game server did not start");
            return;
        }
        manager = std::make_unique<SocketManager>();
        if (!manager->startSocket("127.0.0.1", server.port())) {
            state.SkipWithError("no connection to the loopback game server");
            return;
        }
        ready = true;
    }

    ~PumpRig()
    {
        manager.reset();
        server.stop();
        LuaEventListener::remLuaEventListener(4);
        cocos2d::ScriptEngineManager::getInstance()->removeScriptEngine();
        cocos2d::Clock::useRealClock();
    }

    // Sends the frames every iteration until the scripts have counted
    // scriptedPerBatch messages; reports perBatch messages per iteration.
    void run(const std::vector<loopback::Bytes>& frames, long scriptedPerBatch, long perBatch)
    {
        if (!ready) return;
        long total = 0;
        for (auto _ : state) {
            g_handled = 0;
            server.sendFrames(frames);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (g_handled < scriptedPerBatch) {
                director->stepFrame(0.0f);
                if (std::chrono::steady_clock::now() > deadline) {
                    state.SkipWithError("the messages did not all arrive");
                    break;
                }
            }
            total += perBatch;
        }
        state.counters["messages_per_second"] = benchmark::Counter(double(total), benchmark::Counter::kIsRate);
    }

private:
    benchmark::State& state;
    cocos2d::Director* director = nullptr;
    loopback::GameServer server{FrameConfig::DEFAULT_KEY, {2, 0, 3, 1}};
    std::unique_ptr<SocketManager> manager;
    bool ready = false;
};

constexpr int FRAMES_PER_BATCH = 1000;

void BM_SocketPump(benchmark::State& state)
{
    const int messagesPerFrame = int(state.range(0));
    PumpRig rig(state);
    // Each message: code, a 32-bit value, the end tag (8 bytes).
    loopback::Bytes payload;
    for (int i = 0; i < messagesPerFrame; ++i) {
        const loopback::Bytes message = loopback::WireCodec::message(int16_t(0x1000 + i % 64), {1, 2, 3, 4});
        payload.insert(payload.end(), message.begin(), message.end());
    }
    const long perBatch = long(FRAMES_PER_BATCH) * messagesPerFrame;
    rig.run(std::vector<loopback::Bytes>(FRAMES_PER_BATCH, payload), perBatch, perBatch);
}

void addGhosts(int count, int type)
{
    for (int id = 1; id <= count; ++id) {
        auto record = std::make_unique<NetGhost>();
        record->setNetAttr(NetGhost::ATTR_ID, id);
        record->setNetAttr(NetGhost::ATTR_TYPE, type);
        NetClient::getInstance()->addNetGhost(record.release(), uint32_t(id));
    }
}

// Frames of natively decoded messages, each frame closed by one message the
// scripts count, so the loop knows when a batch has been dispatched.
void runNative(benchmark::State& state, int ghostType, int ghostCount,
               const std::function<loopback::Bytes(int)>& messageAt)
{
    constexpr int NATIVE_PER_FRAME = 64;
    PumpRig rig(state);
    addGhosts(ghostCount, ghostType);
    std::vector<loopback::Bytes> frames;
    int next = 0;
    for (int f = 0; f < FRAMES_PER_BATCH; ++f) {
        loopback::Bytes payload;
        for (int i = 0; i < NATIVE_PER_FRAME; ++i) {
            const loopback::Bytes message = messageAt(next++);
            payload.insert(payload.end(), message.begin(), message.end());
        }
        const loopback::Bytes marker = loopback::WireCodec::message(0x1000, {1, 2, 3, 4});
        payload.insert(payload.end(), marker.begin(), marker.end());
        frames.push_back(std::move(payload));
    }
    rig.run(frames, FRAMES_PER_BATCH, long(FRAMES_PER_BATCH) * NATIVE_PER_FRAME);
    NetClient::getInstance()->remAllNetGhost();
}

// Turns, speeds and attributes 29 and 28: record writes only.
void BM_PumpRecordMessages(benchmark::State& state)
{
    runNative(state, GHOST_TYPE_PLAYER, 64, [](int i) {
        const int id = 1 + i % 64;
        switch (i % 3) {
        case 0:
            return GameMessages::encode(0x7062, {id, i % 8});
        case 1:
            return GameMessages::encode(0x7FA5, {id, 1.5, 0.5});
        default:
            return GameMessages::encode(0x7F40, {id, i, i + 1});
        }
    });
}

// Walk notices to 500 monsters.
void BM_PumpWalkNotices(benchmark::State& state)
{
    runNative(state, GHOST_TYPE_MONSTER, 500, [](int i) {
        return GameMessages::encode(0x7032, {i % 100, i % 8, 1 + i % 500, i % 50});
    });
}

} // namespace

BENCHMARK(BM_SocketPump)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PumpRecordMessages)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PumpWalkNotices)->Unit(benchmark::kMillisecond)->UseRealTime();
