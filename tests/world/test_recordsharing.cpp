// The records world objects read live as long as the objects: a record the
// script made and handed to GhostManager:addPixesGhost, a client's record
// listed by a manager the script made, or read by an avatar the script made,
// after the script or the client let go of it. Frames run over the objects
// (their timers read the records); the sanitizer build checks nothing freed
// is read and nothing is left behind.

#include "bindings/luamoduleregister.h"
#include "logcapture.h"
#include "mainavatarfixture.h"
#include "scripting/lua/cclua.h"

using namespace worldtest;
using cocos2d::LuaBindingCatalog;

namespace {

class RecordSharingTest : public MainAvatarTest {
protected:
    void SetUp() override
    {
        MainAvatarTest::SetUp();
        registerLuaModules(L);
        for (const char* name : {"check_touch_pos", "show_monster_title", "show_ghost_vesk_hp", "set_blood_pos",
                                 "show_ghost_name", "show_player_title", "visit"}) {
            run(std::string("function ") + name + "() return 0 end");
        }
        cocos2d::pushNativeObject(L, "cc.Layer", layer);
        lua_setglobal(L, "layer");
        run("gm = cc.GhostManager:getInstance() client = cc.NetClient:getInstance()");
    }

    void TearDown() override
    {
        run("mine, a, g, rec = nil, nil, nil, nil collectgarbage('collect') collectgarbage('collect')");
        MainAvatarTest::TearDown();
    }
};

TEST_F(RecordSharingTest, TheManagerKeepsARecordTheScriptMadeAndDropped)
{
    const long long records = LuaBindingCatalog::liveObjects("NetGhost");
    run(R"(
        do
            local g = cc.NetGhost:new()
            g:setNetValue(0, 5) g:setNetValue(1, 502) g:setNetValue(2, 10) g:setNetValue(12, 40) g:setNetValue(13, 100)
            gm:addPixesGhost(5, g)
        end
        collectgarbage('collect') collectgarbage('collect')
    )");
    EXPECT_EQ(records, LuaBindingCatalog::liveObjects("NetGhost")) << "the record changed hands";
    runFor(1.0f, 0.05f);
    EXPECT_EQ("5 502", eval("gm:getPixesGhostByID(5):NetAttr(0) .. ' ' .. gm:getPixesGhostByID(5):getType()"));
    EXPECT_EQ("5", eval("gm:getPixesGhostByID(5):getNetGhost():NetAttr(0)"));
    // Freed with its ghost (LeakSanitizer would tell otherwise).
    run("gm:remPixesGhost(5)");
    runFor(0.2f, 0.05f);
}

TEST_F(RecordSharingTest, ARecordTheScriptKeepsOutlivesItsGhost)
{
    run(R"(
        g = cc.NetGhost:new()
        g:setNetValue(0, 6) g:setNetValue(1, 502) g:setNetValue(2, 10)
        gm:addPixesGhost(6, g)
        gm:remPixesGhost(6)
    )");
    runFor(0.2f, 0.05f);
    run("collectgarbage('collect')");
    EXPECT_EQ("6", eval("g:NetAttr(0)"));
    // A present id keeps its ghost; the script's record stays the script's.
    const long long records = LuaBindingCatalog::liveObjects("NetGhost");
    run(R"(
        gm:addPixesGhost(7, g)
        local other = cc.NetGhost:new() other:setNetValue(0, 8) other:setNetValue(1, 502)
        gm:addPixesGhost(7, other)
        kept = other
    )");
    EXPECT_EQ(records + 1, LuaBindingCatalog::liveObjects("NetGhost"));
    EXPECT_EQ("6", eval("gm:getPixesGhostByID(7):NetAttr(0)"));
    run("kept = nil gm:remPixesGhost(7)");
}

TEST_F(RecordSharingTest, AManagerTheScriptMadeKeepsTheClientsRecordTheClientRemoved)
{
    addAvatar(7, GHOST_TYPE_MONSTER, 4, 4);
    run(R"(
        mine = cc.GhostManager:new()
        rec = client:getGhostByID(7)
        mine:addPixesGhost(7, rec)
        mine:attach(layer)
        client:remNetGhostByID(7)
    )");
    EXPECT_EQ(nullptr, NetClient::getInstance()->getGhostByID(7));
    EXPECT_EQ("true", eval("tolua.isnull(rec)")) << "the client's removal reads as gone to the script";
    runFor(1.0f, 0.05f);
    EXPECT_EQ("7 502", eval("mine:getPixesGhostByID(7):NetAttr(0) .. ' ' .. mine:getPixesGhostByID(7):NetAttr(1)"));
    run("mine:foreachGhosts('visit', 0) mine:updateGhostBlock()");
    run("mine:detach() mine = nil collectgarbage('collect') collectgarbage('collect')");
    runFor(0.2f, 0.05f);
}

TEST_F(RecordSharingTest, AnAvatarTheScriptMadeKeepsTheClientsRecordTheClientRemoved)
{
    addAvatar(8, GHOST_TYPE_PLAYER, 4, 4);
    run(R"(
        a = cc.PixesAvatar:new(client:getGhostByID(8)):attach(layer)
        client:remNetGhostByID(8)
        collectgarbage('collect')
    )");
    runFor(1.0f, 0.05f);
    EXPECT_EQ("8 501", eval("a:NetAttr(0) .. ' ' .. a:PAttr(1)"));
    run("a:showBloodBar() a:detach() a = nil collectgarbage('collect') collectgarbage('collect')");
    runFor(0.2f, 0.05f);
}

TEST_F(RecordSharingTest, ARecordNeitherTheScriptsNorSharedIsRefused)
{
    NetGhost borrowed;
    borrowed.setNetAttr(NetGhost::ATTR_ID, 9);
    borrowed.setNetAttr(NetGhost::ATTR_TYPE, int(GHOST_TYPE_MONSTER));
    cocos2d::pushNativeObject(L, "NetGhost", &borrowed);
    lua_setglobal(L, "borrowed");
    testsupport::LogCapture log;
    EXPECT_EQ("true", eval("gm:addPixesGhost(9, borrowed) == gm and gm:getPixesGhostByID(9) == nil"));
    EXPECT_TRUE(log.contains("GhostManager:addPixesGhost: the record for id 9 is neither the script's nor shared"));
    run("borrowed = nil");
}

} // namespace
