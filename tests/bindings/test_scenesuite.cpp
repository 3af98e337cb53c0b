// The script cases of data/scenesuite run as a game: the launch hook registers
// everything and runs src/main.lua, whose cases drive the game scene frame by
// frame while the test steps the Director. The map arrives as it does in the
// game: the loopback game server sends the enter-map message over TCP, the
// connection's pump hands it to the client, and the map file comes from the
// loopback HTTP server.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/appdelegate.h"
#include "core/frameconfig.h"
#include "core/luaeventlistener.h"
#include "logcapture.h"
#include "loopbackgame/gamemessages.h"
#include "loopbackgame/gameserver.h"
#include "net/socketmanager.h"
#include "world/pixesmap.h"
#include "worldbindingsfixture.h"

namespace {

loopback::GameServer* g_game = nullptr;

// Lua: host_send_map() has the game server send the enter-map message of "edge".
int hostSendMap(lua_State*)
{
    std::vector<loopback::FieldValue> values;
    const std::vector<std::pair<size_t, loopback::FieldValue>> given = {{0, "edge"}, {5, "edge"}, {6, "Edge"}};
    for (const auto& field : loopback::GameMessages::layout(0x7F00)->fields) {
        values.push_back(field.kind == loopback::FieldKind::Str ? loopback::FieldValue("") : loopback::FieldValue(0));
    }
    for (const auto& [index, value] : given) values.at(index) = value;
    g_game->sendFrame(loopback::GameMessages::encode(0x7F00, values, true));
    return 0;
}

class SceneSuiteTest : public WorldBindingsTest {
protected:
    void TearDown() override
    {
        for (int id : {12, 13, 14}) LuaEventListener::remLuaEventListener(id);
        manager.reset();
        game.stop();
        g_game = nullptr;
        WorldBindingsTest::TearDown();
    }

    loopback::GameServer game{FrameConfig::DEFAULT_KEY, {2, 0, 3, 1}};
    std::unique_ptr<SocketManager> manager;
};

TEST_F(SceneSuiteTest, EveryCaseOfMainPasses)
{
    ASSERT_TRUE(edgeMap().writeTo(art / "map/edge.mapo"));
    ASSERT_TRUE(game.start());
    g_game = &game;
    manager = std::make_unique<SocketManager>();
    ASSERT_TRUE(manager->startSocket("127.0.0.1", game.port()));

    cocos2d::FileUtils* files = cocos2d::FileUtils::getInstance();
    files->setDefaultResourceRootPath(std::string(QUENMAR_TEST_DATA) + "/scenesuite/");
    lua_register(L, "host_send_map", hostSendMap);
    testsupport::LogCapture log;
    auto app = std::make_unique<AppDelegate>();
    ASSERT_TRUE(app->startGame());
    // The launch hook set the client's search paths; downloads land in the fetcher's folder.
    files->addSearchPath(ResourceFetcher::getInstance()->getRoot(), true);

    ASSERT_TRUE(stepUntil([&] { return globalBool("suiteDone"); })) << "waiting for " << globalString("waitingFor");
    EXPECT_EQ(3, globalNumber("casesRun"));
    lua_getglobal(L, "failures");
    for (int i = 1; lua_istable(L, -1) && i <= static_cast<int>(lua_objlen(L, -1)); ++i) {
        lua_rawgeti(L, -1, i);
        ADD_FAILURE() << lua_tostring(L, -1);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);

    ASSERT_NE(nullptr, NetClient::getInstance()->getMap());
    EXPECT_EQ("edge", NetClient::getInstance()->getMap()->MapID());
    EXPECT_EQ(1u, server.requestCount("/map/edge.mapo"));
    EXPECT_TRUE(log.contains("SceneGame::setGameScale refused: the scene is not entered"));
    EXPECT_TRUE(log.contains("SceneGame::EnableSceneGrayscale refused: the scene is not entered"));

    director->getScheduler()->unscheduleUpdate(app.get());
    app.reset();
}

} // namespace
