// A long scripted game session on the stepped clock: the project in
// data/soaksession runs as the client runs it (the launch hook registers the
// script interface and requires src/main), against the loopback game server
// playing the demo's opening (own role, map, monsters, items, trap) and
// acknowledging walks, with the demo's map, tiles and artwork served as in
// the demo. The script walks, parses markup, rebuilds a tab panel the test
// touches once a second, and casts effects. Every 30 s of game time the test
// samples what a leak would grow: the objects the script owns, the handler
// ids, the nodes under the running scene. They must stay exactly where they
// were after the first 30 s, with no slack: a sample is taken in the quiet
// end of a half minute (the script casts nothing then) with the session held
// between ticks until no sequencer plays and the last walk is acknowledged,
// so nothing of the session is in flight.
//
// QUENMAR_SOAK_MINUTES sets the session's length (5 by default); scripts/soak
// runs it longer and shows the samples.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "core/appdelegate.h"
#include "core/frameconfig.h"
#include "core/luaeventlistener.h"
#include "demoids.h"
#include "logcapture.h"
#include "loopbackgame/demosession.h"
#include "loopbackgame/gamemessages.h"
#include "loopbackgame/gameserver.h"
#include "net/socketmanager.h"
#include "scripting/lua/luabindingcatalog.h"
#include "scripting/lua/luastack.h"
#include "world/ghostmanager.h"
#include "worldbindingsfixture.h"

namespace {

using loopback::Bytes;
using loopback::GameMessages;

const std::string kDemo = std::string(QUENMAR_BINARY_DIR) + "/demo";
constexpr int kFramesPerSecond = 60;
constexpr int kSampleEvery = 30;

// What a leak would grow, sampled after a full collection.
struct Counters {
    long long scriptObjects = 0; // objects the script owns: made by new, not collected or handed over
    int handlerIds = 0;          // script functions kept under handler ids
    int nodes = 0;               // the running scene and every node below it
    double luaKb = 0;            // the Lua heap, shown but not checked (strings are interned)
    long residentKb = 0;         // the process's resident memory, shown but not checked (caches fill)
};

long residentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return 0;
}

int countNodes(const cocos2d::Node* node)
{
    int n = 1;
    for (const cocos2d::Node* child : node->getChildren()) n += countNodes(child);
    return n;
}

// The demo's opening and nothing after it, so the world holds still while
// the script plays; walk and run requests are acknowledged.
loopback::SessionScript openingOnly()
{
    loopback::SessionScript script;
    for (const Bytes& payload : loopback::DemoSession::opening()) script.send(payload);
    const auto acknowledge = [](const Bytes& payload) -> std::vector<Bytes> {
        loopback::MoveRequest request;
        if (!GameMessages::parseMoveRequest(payload, request)) return {};
        return {GameMessages::acknowledge(request)};
    };
    script.answerWith(GameMessages::WALK, acknowledge).answerWith(GameMessages::RUN, acknowledge);
    return script;
}

int walkRequests(const std::vector<loopback::GameConnectionRecord>& records)
{
    int n = 0;
    if (records.empty()) return 0;
    for (const Bytes& frame : records.back().frames) {
        n += frame.size() >= 2 && int16_t(frame[0] | frame[1] << 8) == GameMessages::WALK;
    }
    return n;
}

int sessionMinutes()
{
    const char* text = std::getenv("QUENMAR_SOAK_MINUTES");
    const int minutes = text ? std::atoi(text) : 5;
    return minutes > 0 ? minutes : 5;
}

class SoakSessionTest : public WorldBindingsTest {
protected:
    void TearDown() override
    {
        if (app) director->getScheduler()->unscheduleUpdate(app.get());
        app.reset();
        LuaEventListener::remLuaEventListener(3);
        SocketManager::getInstance()->stopSocket();
        game.stop();
        NetClient::getInstance()->remAllNetGhost();
        NetClient::getInstance()->initClient();
        WorldBindingsTest::TearDown();
    }

    Counters sample()
    {
        collectGarbage();
        Counters c;
        for (const cocos2d::LuaCatalogClass* cls : cocos2d::LuaBindingCatalog::classes()) {
            c.scriptObjects += cocos2d::LuaBindingCatalog::liveObjects(cls->userType);
        }
        c.handlerIds = cocos2d::LuaStack::retainedFunctionCount(L);
        c.nodes = countNodes(director->getRunningScene());
        c.luaKb = lua_gc(L, LUA_GCCOUNT, 0) + lua_gc(L, LUA_GCCOUNTB, 0) / 1024.0;
        c.residentKb = residentKb();
        return c;
    }

    // A released touch at (x, 100) of the scene, where the script's tabs are.
    void tap(float x)
    {
        intptr_t ids[] = {1};
        float xs[] = {x};
        float ys[] = {540};
        director->getOpenGLView()->handleTouchesBegin(1, ids, xs, ys);
        director->getOpenGLView()->handleTouchesEnd(1, ids, xs, ys);
    }

    int soakNumber(const char* field) { return int(std::stod(eval(std::string("soak.") + field))); }

    loopback::GameServer game{FrameConfig::DEFAULT_KEY, {2, 0, 3, 1}};
    std::unique_ptr<AppDelegate> app;
};

TEST_F(SoakSessionTest, MinutesOfPlayKeepTheScriptCountersFlat)
{
    const int seconds = sessionMinutes() * 60;
    std::filesystem::copy(kDemo + "/http", art.path(), std::filesystem::copy_options::recursive);
    game.setScript(openingOnly());
    ASSERT_TRUE(game.start());
    const std::string servers = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                "<key>gameHost</key><string>127.0.0.1</string>"
                                "<key>gamePort</key><integer>" +
                                std::to_string(game.port()) +
                                "</integer>"
                                "<key>artworkPath</key><string>" +
                                kDemo + "/res/</string><key>sessionSeconds</key><integer>" + std::to_string(seconds) +
                                "</integer></dict></plist>\n";
    ASSERT_TRUE(cocos2d::FileUtils::getInstance()->writeStringToFile(servers, writable / "servers.plist"));

    cocos2d::FileUtils* files = cocos2d::FileUtils::getInstance();
    files->setDefaultResourceRootPath(std::string(QUENMAR_TEST_DATA) + "/soaksession/");
    testsupport::LogCapture log;
    app = std::make_unique<AppDelegate>();
    ASSERT_TRUE(app->startGame());
    files->addSearchPath(ResourceFetcher::getInstance()->getRoot(), true);
    ASSERT_TRUE(stepUntil([&] { return eval("soak.entered") == "true" || eval("soak.failure") != "nil"; }));
    ASSERT_EQ("nil", eval("soak.failure"));

    // The session ticks once a game second; the test touches a tab in the
    // middle of each, and lets the server see each walk request before the
    // next frame, so its acknowledgement can arrive within the second.
    NetClient* client = NetClient::getInstance();
    std::vector<Counters> samples;
    int taps = 0;
    int lastSampled = 0;
    for (int frameIndex = 0; eval("soak.done") != "true"; ++frameIndex) {
        ASSERT_LT(frameIndex, (seconds + 5) * kFramesPerSecond) << "the session did not end";
        // A request goes out with the next frame's flush.
        const int sent = client->getClientAttr(NetClient::CLIENT_SENT_SEQUENCE);
        frame();
        if (sent > 0) {
            ASSERT_TRUE(game.waitUntil([sent](const auto& records) { return walkRequests(records) >= sent; }));
        }
        const int second = soakNumber("second");
        if (frameIndex % kFramesPerSecond == kFramesPerSecond / 2 && second < seconds) {
            tap(float(100 * (1 + taps % 3)));
            ++taps;
        }
        if (second % kSampleEvery == 0 && second > lastSampled) {
            lastSampled = second;
            // Held between ticks until every sequencer has ended and the
            // last walk is acknowledged: the artwork effects wait for loads
            // on real threads, and the acknowledgement crosses real TCP.
            run("soak.hold = true");
            ASSERT_TRUE(stepUntil([client] {
                return GhostManager::getInstance()->skillCount() == 0 &&
                       client->getClientAttr(NetClient::CLIENT_ACKED_SEQUENCE) ==
                           client->getClientAttr(NetClient::CLIENT_SENT_SEQUENCE);
            })) << "effects still play or a walk is unacknowledged at "
                << second << " s";
            samples.push_back(sample());
            run("soak.hold = false");
            const Counters& c = samples.back();
            std::cout << "soak at " << second << " s: script objects " << c.scriptObjects << ", handler ids "
                      << c.handlerIds << ", nodes " << c.nodes << ", Lua heap " << int(c.luaKb) << " KB, resident "
                      << c.residentKb / 1024 << " MB" << std::endl;
        }
    }
    ASSERT_EQ("nil", eval("soak.failure"));

    // The session did what it says. A walk waits for the acknowledgement of
    // the one before, which crosses real TCP: now and then it comes a tick
    // late and that second has no walk. The last request is acknowledged too.
    EXPECT_EQ(seconds, soakNumber("second"));
    EXPECT_GE(soakNumber("walksSent"), seconds / 2);
    EXPECT_EQ(soakNumber("walksSent"), client->getClientAttr(NetClient::CLIENT_SENT_SEQUENCE));
    EXPECT_TRUE(stepUntil([client] {
        return client->getClientAttr(NetClient::CLIENT_ACKED_SEQUENCE) ==
               client->getClientAttr(NetClient::CLIENT_SENT_SEQUENCE);
    }));
    EXPECT_EQ(taps, soakNumber("tabsChosen"));
    EXPECT_EQ(seconds / 10 + 1, soakNumber("panelsBuilt"));
    EXPECT_EQ(seconds / 3, soakNumber("skillsCast"));
    EXPECT_EQ(seconds / 3, soakNumber("effectsDropped"));
    EXPECT_EQ(seconds / 3, soakNumber("effectsRemoved"));
    EXPECT_GT(soakNumber("markupNodes"), 0);
    // The effects played with the demo's artwork up to their sound frames.
    EXPECT_EQ("true", eval("(soak.hooks.play_effect_sound or 0) > 0"));
    for (const std::string& line : log.lines()) EXPECT_EQ(std::string::npos, line.find("LUA ERROR")) << line;

    // Flat from the first sample on.
    ASSERT_GE(samples.size(), 2u);
    const Counters& warm = samples.front();
    for (size_t i = 1; i < samples.size(); ++i) {
        const int at = kSampleEvery * int(i + 1);
        EXPECT_EQ(warm.scriptObjects, samples[i].scriptObjects) << "at " << at << " s";
        EXPECT_EQ(warm.handlerIds, samples[i].handlerIds) << "at " << at << " s";
        EXPECT_EQ(warm.nodes, samples[i].nodes) << "at " << at << " s";
    }
}

} // namespace
