// The map and the download queue from the scripts, against the loopback HTTP
// server: a script-made map loading its file, its cells, switches and words;
// map file names that are not plain; downloads with their states and events;
// script-made managers and their collection.
#include <filesystem>
#include <string>
#include <vector>

#include "assets/downmanager.h"
#include "core/luaeventlistener.h"
#include "logcapture.h"
#include "loopbackhttp/httpreply.h"
#include "net/netclient.h"
#include "scripting/lua/luabindingcatalog.h"
#include "world/pixesmap.h"
#include "worldbindingsfixture.h"

namespace {

using cocos2d::LuaBindingCatalog;

using LuaPixesMapTest = WorldBindingsTest;

// A class of the test whose one static hands a map to the client.
struct MapTaker {};

TEST_F(LuaPixesMapTest, ANewMapLoadsItsFileOnALaterFrameAndAnswersForItsCells)
{
    ASSERT_TRUE(edgeMap().writeTo(art / "map/edge.mapo"));
    run("m = cc.PixesMap:new(); assert(m:InitMap('id7', 'Edge', 'edge') == true)");
    EXPECT_EQ("0", eval("m:LogicWidth()"));
    EXPECT_EQ("id7 Edge", eval("m:MapID() .. ' ' .. m:MapName()"));
    ASSERT_TRUE(stepUntil([&] { return eval("m:LogicWidth()") == "3"; }));
    EXPECT_EQ("2 144 64", eval("m:LogicHeight() .. ' ' .. m:PixesWidth() .. ' ' .. m:PixesHeight()"));

    run(R"(
        states = {}
        for y = 0, 1 do for x = 0, 2 do states[#states + 1] = m:getLogicState(x, y) end end
    )");
    EXPECT_EQ("1,1,2,2,2,2", eval("table.concat(states, ',')"));
    // Cells outside the map, a negative number among them, are blocked.
    EXPECT_EQ("1 1 1", eval("m:getLogicState(3, 0) .. ' ' .. m:getLogicState(-1, 0) .. ' ' .. m:getLogicState(0, 2)"));
    EXPECT_EQ("true false true",
              eval("tostring(m:getLogicBlock(0, 0)) .. ' ' .. tostring(m:getLogicBlock(2, 1)) .. ' ' "
                   ".. tostring(m:getLogicBlock(-1, 0))"));
    EXPECT_EQ("true false", eval("tostring(m:posIsInMap(3, 2)) .. ' ' .. tostring(m:posIsInMap(-1, 0))"));

    // Only the low 8 bits of the ghost bits reach the map: 257 adds the player bit.
    run("assert(m:setGhostBlock(2, 1, 257) == m)");
    EXPECT_EQ("true", eval("m:getLogicBlock(2, 1)"));
    run("m:setSwitch(0, true)");
    EXPECT_EQ("false", eval("m:getLogicBlock(2, 1)"));
    run("m:setSwitch(0, false):setGhostBlock(2, 1, 256):clearGhostBlock()");
    EXPECT_EQ("false", eval("m:getLogicBlock(2, 1)"));
    EXPECT_EQ(1u, server.requestCount("/map/edge.mapo"));
}

TEST_F(LuaPixesMapTest, SwitchesScreenPointGridSizeAndObjectArguments)
{
    run("m = cc.PixesMap:new()");
    // ushort index: 65536 + 2 is switch 2; 9 and above read false and are not written.
    run("assert(m:setSwitch(65536 + 2, true) == m)");
    EXPECT_EQ("true true false", eval("tostring(m:getSwitch(2)) .. ' ' .. tostring(m:getSwitch(65538)) .. ' ' .. "
                                      "tostring(m:getSwitch(9))"));
    run("m:setSwitch(9, true); assert(m:getSwitch(9) == false)");

    // A fresh table each time: changing one does not move the map's point.
    run("p = m:ScreenPoint(); p.x = 99");
    EXPECT_EQ("0 0", eval("m:ScreenPoint().x .. ' ' .. m:ScreenPoint().y"));

    // The grid size is class-wide; a zero side is refused and the old size kept.
    run("assert(cc.PixesMap:setGridSize(256, 128) == cc.PixesMap)");
    EXPECT_EQ(256u, PixesMap::getGridWidth());
    run("cc.PixesMap:setGridSize(0, 64)");
    EXPECT_EQ(256u, PixesMap::getGridWidth());
    EXPECT_EQ(128u, PixesMap::getGridHeight());
    run("cc.PixesMap:setGridSize(512, 256)");

    // nil object arguments: warned about, nothing attached or faded.
    {
        testsupport::LogCapture log;
        run("assert(m:startFadeSprite(nil) == m and m:attach(nil) == m and not m:Attached())");
        EXPECT_TRUE(log.contains("Warning: PixesMap:startFadeSprite argument 2 is invalid native object(nullptr)"));
        EXPECT_TRUE(log.contains("PixesMap::attach refused a null layer"));
    }
    run("s = cc.Sprite:create(); m:startFadeSprite(s); assert(s:getNumberOfRunningActions() == 1)");
    // A sprite is no layer.
    EXPECT_EQ("invalid arguments in function 'lua_cocos2dx_orvane_PixesMap_attach'", raised("m:attach(s)"));

    // Attached to a layer and taken off again: the switches still read and write.
    run("layer = cc.Layer:create(); m:attach(layer); assert(m:Attached())");
    // The flag stays set for the life of the map, so a scene attaches a map at most once.
    run("assert(m:detach() == m and m:Attached())");
    run("assert(m:getSwitch(2)); m:setSwitch(3, true); assert(m:getSwitch(3))");
    run("m:render(10, 20); assert(m:initSafeArea(1, 2, 3, 'x') == m)");
}

TEST_F(LuaPixesMapTest, OnlyAPlainMapFileNameIsFetched)
{
    ASSERT_TRUE(edgeMap().writeTo(art / "x.mapo"));
    ASSERT_TRUE(edgeMap().writeTo(art / "map/sub/edge.mapo"));
    // "sub\\\\edge" is sub\edge once C++ and then Lua have read it.
    const std::string refused[] = {"../../x", "../x", "sub/edge", "sub\\\\edge", ".", "..", "", std::string(256, 'a')};
    for (const std::string& file : refused) {
        SCOPED_TRACE(file);
        run("m = cc.PixesMap:new(); ok = m:InitMap('a', 'b', '" + file + "')");
        EXPECT_TRUE(globalBool("ok"));
        for (int i = 0; i < 3; ++i) frame();
        EXPECT_EQ("0", eval("m:LogicWidth()"));
    }
    EXPECT_EQ(0u, server.requestCount());
    // Nothing was written, outside the fetcher's folder or in it.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(writable.path())) {
        EXPECT_FALSE(entry.is_regular_file()) << entry.path();
    }

    // One path segment of up to 255 bytes is fetched, with the bytes a URL
    // path cannot carry as they are percent-encoded.
    for (const std::string& file : {std::string("x.y"), std::string("a b"), std::string("é"), std::string(240, 'z')}) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(edgeMap().writeTo(art / ("map/" + file + ".mapo")));
        run("m = cc.PixesMap:new(); m:InitMap('a', 'b', '" + file + "')");
        ASSERT_TRUE(stepUntil([&] { return eval("m:LogicWidth()") == "3"; }));
    }
    EXPECT_EQ(1u, server.requestCount("/map/a b.mapo"));
    EXPECT_EQ(1u, server.requestCount("/map/é.mapo"));
}

TEST_F(LuaPixesMapTest, AMapCollectedWhileItsFileLoadsIsNotTouchedWhenTheFileArrives)
{
    const std::string bytes = edgeMap().bytes();
    server.route("/map/slow.mapo", loopback::HttpReply::drip(bytes, 4, std::chrono::milliseconds(20)));
    const long long owned = LuaBindingCatalog::liveObjects("PixesMap");
    run("local m = cc.PixesMap:new(); m:InitMap('a', 'b', 'slow')");
    ASSERT_TRUE(stepUntil([&] { return server.requestCount("/map/slow.mapo") == 1; }));
    collectGarbage();
    EXPECT_EQ(owned, LuaBindingCatalog::liveObjects("PixesMap"));
    // The download ends and its callback finds the map gone.
    ASSERT_TRUE(stepUntil([&] {
        return cocos2d::FileUtils::getInstance()->isFileExist(ResourceFetcher::getInstance()->getRoot() +
                                                              "map/slow.mapo");
    }));
    for (int i = 0; i < 5; ++i) frame();
}

class LuaDownManagerTest : public WorldBindingsTest {
protected:
    void SetUp() override
    {
        WorldBindingsTest::SetUp();
        for (int id : {35, 36, 37}) {
            LuaEventListener::addLuaEventListener(id, "on_down_" + std::to_string(id));
        }
        run(R"(
            events = {}
            local function note(id, path)
                local last = events[#events]
                -- Progress comes in any number of reports; one per path is kept.
                if not (id == 36 and last == '36 ' .. path) then events[#events + 1] = id .. ' ' .. path end
            end
            function on_down_35(path) note(35, path) end
            function on_down_36(path) note(36, path) end
            function on_down_37(path) note(37, path) end
        )");
        savePath = writable.path() + "down/";
    }

    void TearDown() override
    {
        for (int id : {35, 36, 37}) LuaEventListener::remLuaEventListener(id);
        DownManager::getInstance()->clearDown();
        DownManager::setAllowDown(false);
        WorldBindingsTest::TearDown();
    }

    // Sets global `dm` to a configured manager made by the given expression.
    void configure(const std::string& expression)
    {
        run("dm = " + expression + "; dm:setSavePath('" + savePath + "'):setDownUrl('" + server.url("/") + "')");
    }

    std::string savePath;
};

TEST_F(LuaDownManagerTest, FivePathsOneFailingGiveTheirStatesAndEventsInOrder)
{
    for (const char* path : {"a/1.png", "a/2.png", "b/3.png", "4.png"}) {
        ASSERT_TRUE(edgeMap().writeTo(art / path));
    }
    server.route("/gone.png", loopback::HttpReply::withStatus(404));
    configure("cc.DownManager:new()");
    run("assert(dm:setAllowDown(true) == dm)");
    run(R"(
        paths = {'a/1.png', 'gone.png', 'a/2.png', 'b/3.png', '4.png'}
        for _, p in ipairs(paths) do assert(dm:getDownLoadState(p) == 0) end
        for _, p in ipairs(paths) do assert(dm:requestAdd(p) == dm) end
        dm:requestAdd('a/1.png')
    )");
    EXPECT_EQ("5", eval("dm:getDownListSize()"));
    EXPECT_EQ("1", eval("dm:getDownLoadState('b/3.png')"));
    // The tick starts the head path.
    ASSERT_TRUE(stepUntil([&] { return eval("dm:getDownLoadState('a/1.png')") == "2"; }, 0.25f));
    ASSERT_TRUE(stepUntil([&] { return eval("dm:getDownListSize()") == "0"; }, 0.25f));

    EXPECT_EQ("36 a/1.png|35 a/1.png|37 gone.png|36 a/2.png|35 a/2.png|36 b/3.png|35 b/3.png|36 4.png|35 4.png",
              eval("table.concat(events, '|')"));
    EXPECT_EQ("4 0 4 4 4", eval("dm:getDownLoadState('a/1.png') .. ' ' .. dm:getDownLoadState('gone.png') .. ' ' .. "
                                "dm:getDownLoadState('a/2.png') .. ' ' .. dm:getDownLoadState('b/3.png') .. ' ' .. "
                                "dm:getDownLoadState('4.png')"));
    EXPECT_TRUE(cocos2d::FileUtils::getInstance()->isFileExist(savePath + "b/3.png"));
    EXPECT_EQ(1u, server.requestCount("/a/1.png"));

    // force queues a present file again; the force flag of setDownForce changes nothing.
    run("dm:setDownForce(true):requestAdd('4.png')");
    EXPECT_EQ("0", eval("dm:getDownListSize()"));
    run("dm:requestAdd('4.png', true)");
    EXPECT_EQ("1 1", eval("dm:getDownListSize() .. ' ' .. dm:getDownLoadState('4.png')"));
    run("assert(dm:clearDown() == dm)");
    EXPECT_EQ("0 0", eval("dm:getDownListSize() .. ' ' .. dm:getDownLoadState('4.png')"));
}

TEST_F(LuaDownManagerTest, TheAllowSwitchIsClassWideAndOffAtStart)
{
    configure("cc.DownManager:getInstance()");
    run("shared = dm; other = cc.DownManager:new()");
    run("shared:requestAdd('x.png')");
    EXPECT_EQ("0", eval("shared:getDownListSize()"));
    run("other:setAllowDown(true); shared:requestAdd('x.png')");
    EXPECT_EQ("1", eval("shared:getDownListSize()"));
    run("other:setAllowDown(false); shared:requestAdd('y.png')");
    EXPECT_EQ("1", eval("shared:getDownListSize()"));
    EXPECT_EQ("false", eval("shared:onDownLoad()"));
    EXPECT_FALSE(DownManager::isAllowDown());
    run("assert(cc.DownManager:getInstance() == shared and shared ~= other)");

    // A present file reads 4 without a request; a state set by the script is kept.
    ASSERT_TRUE(edgeMap().writeTo(root / "here.png"));
    EXPECT_EQ("4 7", eval("other:getDownLoadState('here.png') .. ' ' .. "
                          "other:setDownLoadState('s', 7):getDownLoadState('s')"));
    EXPECT_EQ("false", eval("cc.DownManager:new():decompress('nofolder.zip')"));
}

TEST_F(LuaDownManagerTest, ANewManagerCollectedMidDownloadLeavesNoCallback)
{
    server.route("/slow.png", loopback::HttpReply::drip(std::string(64, 'x'), 4, std::chrono::milliseconds(30)));
    const long long owned = LuaBindingCatalog::liveObjects("DownManager");
    configure("cc.DownManager:new()");
    run("dm:setAllowDown(true):requestAdd('slow.png'); assert(dm:onDownLoad() == true)");
    EXPECT_EQ("2", eval("dm:getDownLoadState('slow.png')"));
    ASSERT_TRUE(stepUntil([&] { return server.requestCount("/slow.png") == 1; }));
    // Progress may have come in so far; nothing may come after the collection.
    run("dm = nil; events = {}");
    collectGarbage();
    EXPECT_EQ(owned, LuaBindingCatalog::liveObjects("DownManager"));
    for (int i = 0; i < 40; ++i) frame(0.05f);
    EXPECT_EQ("", eval("table.concat(events, '|')"));
    EXPECT_FALSE(cocos2d::FileUtils::getInstance()->isFileExist(savePath + "slow.png"));
}

TEST_F(LuaDownManagerTest, AManagerDroppedByItsOwnFailureEventIsNotTouchedAfterwards)
{
    // A file where the save folder should be: the tick's download cannot start.
    testsupport::TempFolder::write(writable / "blocked", "x");
    const long long owned = LuaBindingCatalog::liveObjects("DownManager");
    run("dm = cc.DownManager:new(); dm:setSavePath('" + writable.path() + "blocked/'):setDownUrl('" + server.url("/") +
        "'):setAllowDown(true)");
    run("function on_down_37(path) events[#events + 1] = '37 ' .. path; dm = nil; collectgarbage('collect') end");
    run("dm:requestAdd('a/x.png')");
    ASSERT_TRUE(stepUntil([&] { return eval("#events") == "1"; }, 0.25f));
    EXPECT_EQ("37 a/x.png", eval("events[1]"));
    EXPECT_EQ(owned, LuaBindingCatalog::liveObjects("DownManager"));
    for (int i = 0; i < 8; ++i) frame(0.25f);
    EXPECT_EQ(0u, server.requestCount());
}

TEST_F(LuaPixesMapTest, AScriptMadeMapHandedToTheClientBecomesTheClientsAndDiesWithIt)
{
    // The hand-over the client's changeMap row makes: a row naming the map LuaOwned.
    lua_getglobal(L, "_G");
    {
        cocos2d::LuaModule cc(L, "cc");
        cocos2d::LuaClass<MapTaker>(L, "MapTaker")
            .function(
                "take", [](PixesMap* map) { NetClient::getInstance()->changeMap(map); }, cocos2d::LuaOwned(1));
    }
    lua_pop(L, 1);
    ASSERT_TRUE(edgeMap().writeTo(root / "map/edge.mapo"));
    const long long owned = LuaBindingCatalog::liveObjects("PixesMap");
    run("m = cc.PixesMap:new(); m:InitMap('given', '', 'edge'); cc.MapTaker:take(m)");
    EXPECT_EQ(owned, LuaBindingCatalog::liveObjects("PixesMap"));
    ASSERT_NE(nullptr, NetClient::getInstance()->getMap());
    EXPECT_EQ("given", NetClient::getInstance()->getMap()->MapID());
    // The collector leaves the client's map alone; the same userdata still names it.
    run("local again = m; m = nil; collectgarbage('collect'); m = again");
    EXPECT_EQ("given 3", eval("m:MapID() .. ' ' .. m:LogicWidth()"));
    NetClient::getInstance()->changeMap(nullptr);
    EXPECT_EQ("invalid 'cobj' in function 'lua_cocos2dx_orvane_PixesMap_MapID'", raised("m:MapID()"));
}

TEST_F(LuaDownManagerTest, ClearDownLeavesTheRunningDownloadAndABadArchiveIsRefused)
{
    server.route("/slow.png", loopback::HttpReply::drip(std::string(64, 'x'), 8, std::chrono::milliseconds(20)));
    ASSERT_TRUE(edgeMap().writeTo(art / "next.png"));
    configure("cc.DownManager:new()");
    run("dm:setAllowDown(true):requestAdd('slow.png'):requestAdd('next.png'); assert(dm:onDownLoad())");
    run("assert(dm:clearDown() == dm)");
    EXPECT_EQ("0 0 0", eval("dm:getDownListSize() .. ' ' .. dm:getDownLoadState('slow.png') .. ' ' .. "
                            "dm:getDownLoadState('next.png')"));
    // The download in flight goes on and ends as usual; the cleared path is not fetched.
    ASSERT_TRUE(stepUntil([&] { return eval("dm:getDownLoadState('slow.png')") == "4"; }, 0.25f));
    EXPECT_EQ("36 slow.png|35 slow.png", eval("table.concat(events, '|')"));
    for (int i = 0; i < 8; ++i) frame(0.25f);
    EXPECT_EQ(0u, server.requestCount("/next.png"));

    testsupport::TempFolder::write(writable / "bad/update.zip", "PK\x03\x04 not an archive");
    testsupport::LogCapture log;
    EXPECT_EQ("false", eval("dm:decompress('" + writable.path() + "bad/update.zip')"));
    EXPECT_TRUE(log.contains("DownManager : "));
}

TEST_F(LuaDownManagerTest, TheDiskIsAskedOnceAPath)
{
    configure("cc.DownManager:new()");
    EXPECT_EQ("0", eval("dm:getDownLoadState('later.png')"));
    ASSERT_TRUE(edgeMap().writeTo(root / "later.png"));
    EXPECT_EQ("0", eval("dm:getDownLoadState('later.png')"));
    EXPECT_EQ("4", eval("cc.DownManager:new():getDownLoadState('later.png')"));
}

} // namespace
