#pragma once
// The whole script interface with a manual game clock, loopback game servers
// started on demand, and frame stepping until a server or the scripts have
// seen something. Script-made managers register with the Director of the
// test; the shared client's tables and listen marks are left empty.

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "bindingsfixture.h"
#include "cocos2d.h"
#include "core/frameconfig.h"
#include "core/luaeventlistener.h"
#include "framestepping.h"
#include "loopbackgame/gameserver.h"
#include "net/netclient.h"
#include "net/socketmanager.h"

class LuaNetTest : public BindingsTest {
protected:
    void SetUp() override
    {
        BindingsTest::SetUp();
        cocos2d::Clock::setManual(1700000000000000);
        cocos2d::Director::getInstance();
    }

    void TearDown() override
    {
        for (int id : {3, 4}) LuaEventListener::remLuaEventListener(id);
        run("collectgarbage('collect'); collectgarbage('collect')");
        for (auto& server : servers) server->stop();
        // Completions of connects that ended late run now.
        stepFrame();
        NetClient* client = NetClient::getInstance();
        client->remAllNetGhost();
        client->initClient();
        for (int code : listened) client->setNetMsgListen(static_cast<int16_t>(code), false);
        SocketManager::setTENCENT(false);
        SocketManager::setTICK(0);
        cocos2d::Clock::useRealClock();
        BindingsTest::TearDown();
    }

    loopback::GameServer& startServer()
    {
        servers.push_back(
            std::make_unique<loopback::GameServer>(FrameConfig::DEFAULT_KEY, std::array<int, 4>{2, 0, 3, 1}));
        EXPECT_TRUE(servers.back()->start());
        return *servers.back();
    }

    static void stepFrame() { cocos2d::Director::getInstance()->stepFrame(1.0f / 60.0f); }

    // Steps frames until done holds or 10 s of real time pass.
    static bool stepUntil(const std::function<bool()>& done)
    {
        return testsupport::stepUntil(stepFrame, done, std::chrono::seconds(10), std::chrono::milliseconds(1));
    }

    // Steps frames until the script expression is true.
    bool stepUntilScript(const std::string& expression)
    {
        return stepUntil([&] { return eval(expression) == "true"; });
    }

    std::vector<std::unique_ptr<loopback::GameServer>> servers;
    // Codes the test marked for event 4 on the shared client.
    std::vector<int> listened;
};
