// The edge cases of the download, map, scene, action and path API in one
// table: each row is a script that asserts what a script author sees.
#include <memory>
#include <string>

#include "assets/downmanager.h"
#include "world/pixesmap.h"
#include "worldbindingsfixture.h"

namespace {

class LuaApiEdgesTest : public WorldBindingsTest {
protected:
    void SetUp() override
    {
        WorldBindingsTest::SetUp();
        // Present files: the map loads inside InitMap, the picture is found on disk.
        ASSERT_TRUE(edgeMap().writeTo(root / "map/edge.mapo"));
        ASSERT_TRUE(edgeMap().writeTo(root / "here.png"));
        auto map = std::make_unique<PixesMap>();
        ASSERT_TRUE(map->InitMap("edge", "", "edge"));
        NetClient::getInstance()->changeMap(map.release());
        // A script function, so that a row can make a fresh manager with its own queue. The save
        // path and the server address are joined into the script text here.
        run("function manager() local m = cc.DownManager:new(); m:setSavePath('" + writable.path() + "'):setDownUrl('" +
            server.url("/") + "'); return m end");
    }

    void TearDown() override
    {
        // Allowing downloads is one switch for all managers, and the shared manager outlives the
        // test. Both are put back before the base fixture goes down.
        DownManager::setAllowDown(false);
        DownManager::getInstance()->clearDown();
        WorldBindingsTest::TearDown();
    }
};

TEST_F(LuaApiEdgesTest, EachEdgeCaseAsAScriptSeesIt)
{
    struct Row {
        const char* edge;
        const char* script;
    };
    // The rows run in order in one Lua state and share the download switch. The row about no allow
    // relies on the row before it, which leaves the switch off; a row put between them must not
    // leave it on. In the states read here 1 stands for a queued file, 4 for one present on disk
    // and 0 for an unknown one. The block value is cut to a byte, so 257 is 1, and switch 0 opens
    // the blocks with that bit.
    const Row rows[] = {
        {"requestAdd returns the manager, never a state",
         "local m = manager():setAllowDown(true); assert(m:requestAdd('a.png') == m)"},
        {"requestAdd with force queues a present file again",
         "local m = manager():setAllowDown(true); m:requestAdd('here.png'); assert(m:getDownListSize() == 0); "
         "m:requestAdd('here.png', true); assert(m:getDownListSize() == 1 and m:getDownLoadState('here.png') == 1)"},
        {"allow switched off on one manager stops requestAdd on the shared one",
         "local m = manager():setAllowDown(true); local s = cc.DownManager:getInstance(); "
         "s:setSavePath('s/'):setDownUrl('u/'); m:setAllowDown(false); s:requestAdd('b.png'); "
         "assert(s:getDownListSize() == 0)"},
        {"before any allow, requestAdd queues nothing",
         "local m = manager(); m:requestAdd('a.png'); assert(m:getDownListSize() == 0)"},
        {"setDownForce changes no download behaviour",
         "local m = manager():setAllowDown(true):setDownForce(true); m:requestAdd('here.png'); "
         "assert(m:getDownListSize() == 0 and m:getDownLoadState('here.png') == 4)"},
        {"a path never requested reads 4 when its file exists, else 0",
         "local m = manager(); assert(m:getDownLoadState('here.png') == 4 and m:getDownLoadState('none.png') == 0)"},
        {"setGhostBlock 257 adds the bit value 1",
         "local m = cc.PixesMap:new(); m:InitMap('e', '', 'edge'); assert(not m:getLogicBlock(2, 1)); "
         "m:setGhostBlock(2, 1, 257); assert(m:getLogicBlock(2, 1)); m:setSwitch(0, true); "
         "assert(not m:getLogicBlock(2, 1))"},
        {"getSwitch(9) is false", "local m = cc.PixesMap:new(); m:setSwitch(9, true); assert(m:getSwitch(9) == false)"},
        {"InitMap of a map that cannot load gives true and LogicWidth stays 0",
         "local m = cc.PixesMap:new(); assert(m:InitMap('x', 'y', '../edge') == true and m:LogicWidth() == 0)"},
        {"new scenes have not run init, created ones have", "assert(cc.SceneGame:new():getContentSize().width == 0 and "
                                                            "cc.SceneGame:create():getContentSize().width == 1136)"},
        {"new(3) has direction 3 and the clock's low 32 bits",
         "local a = cc.ActionInfo:new(3); assert(a:getInfo(1) == 3 and "
         "a:getInfo(9) == cc.SystemUtil:getTime() % 4294967296)"},
        {"new() raises the count text naming 1",
         "local ok, e = pcall(cc.ActionInfo.new, cc.ActionInfo); assert(not ok and "
         "e:find('ActionInfo:ActionInfo has wrong number of arguments: 0, was expecting 1', 1, true))"},
        {"setInfo(10, 5) changes nothing and getInfo(10) gives 0",
         "local a = cc.ActionInfo:new(1):setInfo(10, 5); assert(a:getInfo(10) == 0 and a:getInfo(1) == 1)"},
        {"findPath with from equal to to gives false",
         "local p = cc.AstarPath:new(); assert(p:findPath({x = 2, y = 1}, {x = 2, y = 1}) == false)"},
        {"getNextStep on an empty path gives 0", "assert(cc.AstarPath:new():getNextStep() == 0)"},
    };
    for (const Row& row : rows) {
        // Names the edge case in a failure; the script text alone would not say what it is about.
        SCOPED_TRACE(row.edge);
        // The block ends the row's locals with the row, so the same names can be used again in the
        // next one.
        run(std::string("do ") + row.script + " end");
    }
}

} // namespace
