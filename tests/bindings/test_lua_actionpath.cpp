// Actions and paths from the scripts: the clock stamp of a new action, the
// unsigned words of its slots, and the path finder on a small fixture map.
#include <memory>
#include <string>

#include "scripting/lua/luabindingcatalog.h"
#include "world/actioninfo.h"
#include "world/astarpath.h"
#include "world/pixesmap.h"
#include "worldbindingsfixture.h"

namespace {

using cocos2d::LuaBindingCatalog;

using LuaActionInfoTest = WorldBindingsTest;

TEST_F(LuaActionInfoTest, ANewActionHasItsDirectionAndTheClockInSlotNine)
{
    // Past 2^32 ms, so the script's 32 bits and the native 64 differ.
    const uint64_t now = 3ull * 4294967296ull + 12345ull;
    // The manual clock is set in microseconds and the action stores milliseconds, hence the factor
    // 1000.
    cocos2d::Clock::setManual(int64_t(now) * 1000);
    run("a = cc.ActionInfo:new(3)");
    EXPECT_EQ("3", eval("a:getInfo(1)"));
    // 3 * 2^32 + 12345 keeps 12345 in its low 32 bits. The native slot checked below still holds
    // the whole number.
    EXPECT_EQ("12345", eval("a:getInfo(9)"));
    EXPECT_EQ("0", eval("a:getInfo(0)"));

    lua_getglobal(L, "a");
    // This only borrows the action. The global a keeps it alive after the pop, so the pointer
    // stays good for the checks below.
    auto* action = static_cast<ActionInfo*>(tolua_tousertype(L, -1, nullptr));
    lua_pop(L, 1);
    ASSERT_NE(nullptr, action);
    EXPECT_EQ(now, action->getSlot(ActionInfo::SLOT_TIME));
    EXPECT_EQ(3u, action->getSlot(ActionInfo::SLOT_DIR));

    // A clock before 1970 stamps 0.
    cocos2d::Clock::setManual(-5000);
    // -5000 microseconds is before the epoch. Turned into an unsigned number without a check it
    // would be a huge stamp.
    run("assert(cc.ActionInfo:new(1):getInfo(9) == 0)");
}

TEST_F(LuaActionInfoTest, SlotsTakeAndGiveUnsignedThirtyTwoBitNumbers)
{
    struct Case {
        const char* code;
        const char* expression;
        const char* value;
    };
    // Values wrap at 32 bits: -1 becomes 4294967295 and 2^32 + 7 becomes 7. The index wraps the
    // same way, so 2^32 + 4 writes slot 4. setInfo returns the action, which lets the assignment
    // take the end of the chain.
    const Case cases[] = {
        {"a = cc.ActionInfo:new(-1)", "a:getInfo(1)", "4294967295"},
        {"a = cc.ActionInfo:new(2):setInfo(2, -1)", "a:getInfo(2)", "4294967295"},
        {"a = cc.ActionInfo:new(2):setInfo(3, 4294967296 + 7)", "a:getInfo(3)", "7"},
        {"a = cc.ActionInfo:new(2):setInfo(10, 5)", "a:getInfo(10)", "0"},
        {"a = cc.ActionInfo:new(2):setInfo(4294967296 + 4, 6)", "a:getInfo(4)", "6"},
        {"a = cc.ActionInfo:new(2):setInfo(0, '12')", "a:getInfo(0)", "12"},
    };
    for (const Case& c : cases) {
        run(c.code);
        EXPECT_EQ(c.value, eval(c.expression)) << c.code;
    }

    // An index above 9 changes no slot.
    run("b = cc.ActionInfo:new(5); b:setInfo(10, 5); b:setInfo(-1, 5)");
    lua_getglobal(L, "b");
    auto* action = static_cast<ActionInfo*>(tolua_tousertype(L, -1, nullptr));
    lua_pop(L, 1);
    ASSERT_NE(nullptr, action);
    // The loop stops before the time slot, which holds the clock's stamp and not 0.
    for (unsigned slot = 0; slot < ActionInfo::SLOT_TIME; ++slot) {
        EXPECT_EQ(slot == ActionInfo::SLOT_DIR ? 5u : 0u, action->getSlot(slot)) << slot;
    }
    // A wrong count and a wrong type raise different texts: two arguments name the count, one
    // argument of the wrong type names the function.
    EXPECT_EQ("ActionInfo:ActionInfo has wrong number of arguments: 2, was expecting 1 \n",
              raised("cc.ActionInfo:new(1, 2)"));
    EXPECT_EQ("invalid arguments in function 'lua_cocos2dx_orvane_ActionInfo_constructor'",
              raised("cc.ActionInfo:new('x')"));
}

class LuaAstarPathTest : public WorldBindingsTest {
protected:
    void SetUp() override
    {
        WorldBindingsTest::SetUp();
        // . # .
        // . # .
        // . . .
        // One cheapest way round the wall from (0, 0) to (2, 0): down, down
        // right, up right, up.
        auto map = std::make_unique<PixesMap>();
        // The nine values are the cells row by row, 1 for a wall. The cell index is y * 3 + x, so
        // the wall fills cells 1 and 4.
        const std::string bytes = MapFileWriter(3, 3, MapFileWriter::runsOf({0, 1, 0, 0, 1, 0, 0, 0, 0})).bytes();
        ASSERT_TRUE(map->loadMapData(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
        // release() gives the map away; without it the unique_ptr would delete the current map at
        // the end of SetUp.
        NetClient::getInstance()->changeMap(map.release());
    }
};

TEST_F(LuaAstarPathTest, FindPathReadsCellTablesAndTheStepListComesLastStepFirst)
{
    run("p = cc.AstarPath:new()");
    // A finder that has not searched yet answers 0 for a step, and 0 is also the direction up. A
    // script has to ask hasNextStep to tell them apart.
    run("assert(p:getNextStep() == 0 and p:watchNextStep() == 0 and not p:hasNextStep())");
    run("assert(p:findPath({x = 0, y = 0}, {x = 2, y = 0}) == true)");
    // The route is (0,0), (0,1), (1,2), (2,1), (2,0), which is 4 down, 3 down right, 1 up right, 0
    // up. The list holds it backwards, and steps are taken from its end.
    EXPECT_EQ("0,1,3,4", eval("table.concat(p:getStepList(), ',')"));
    EXPECT_EQ("4", eval("p:getLeftStepNum()"));
    // watchNextStep looks without taking: the loop below still gets this 4 first.
    EXPECT_EQ("4", eval("p:watchNextStep()"));
    run("steps = {}; while p:hasNextStep() do steps[#steps + 1] = p:getNextStep() end");
    EXPECT_EQ("4,3,1,0", eval("table.concat(steps, ',')"));
    run("assert(p:getNextStep() == 0 and p:getLeftStepNum() == 0 and #p:getStepList() == 0)");

    // Missing fields read 0; the same cell twice finds nothing.
    run("assert(p:findPath({y = 0}, {x = 2}) == true and p:getLeftStepNum() == 4)");
    run("assert(p:findPath({x = 1, y = 2}, {x = 1, y = 2}) == false)");
    run("assert(p:findPath({x = 0, y = 0}, {x = 2, y = 0}) and p:clearPath() == p and not p:hasNextStep())");

    // The path rebuilt from the last search's goal node (cell index 2).
    run("p:findPath({x = 0, y = 0}, {x = 2, y = 0}); p:clearPath(); assert(p:printPath(2) == p)");
    EXPECT_EQ("0,1,3,4", eval("table.concat(p:getStepList(), ',')"));
    run("p:printPath(-1); assert(not p:hasNextStep())");
}

TEST_F(LuaAstarPathTest, CostsAndTheSharedFinder)
{
    struct Case {
        const char* call;
        const char* value;
    };
    // getG looks only at the direction: 14 when both coordinates differ, else 10, however far
    // apart the cells are. getH is ten times the straight distance, cut to a whole number: (0, 0)
    // to (1, 2) is 22.36, so 22.
    const Case cases[] = {
        {"getG(0, 0, 5, 0)", "10"}, {"getG(3, 1, 3, 9)", "10"}, {"getG(0, 0, 1, 1)", "14"}, {"getG(0, 0, 4, 1)", "14"},
        {"getH(0, 0, 3, 4)", "50"}, {"getH(0, 0, 1, 1)", "14"}, {"getH(2, 2, 2, 2)", "0"},  {"getH(0, 0, 1, 2)", "22"},
    };
    run("p = cc.AstarPath:new()");
    for (const Case& c : cases) EXPECT_EQ(c.value, eval(std::string("p:") + c.call)) << c.call;

    // The shared finder is one object, not the script's, and not the new one.
    run("s = cc.AstarPath:getInstance(); assert(s == cc.AstarPath:getInstance() and s ~= p)");
    // Taken while s still refers to the shared finder. The same count after the collection shows
    // that the script did not own it.
    const long long owned = LuaBindingCatalog::liveObjects("AstarPath");
    run("s = nil");
    collectGarbage();
    EXPECT_EQ(owned, LuaBindingCatalog::liveObjects("AstarPath"));
    // Two cells straight down make two steps. The native side reads them from the same object.
    run("assert(cc.AstarPath:getInstance():findPath({x = 0, y = 0}, {x = 0, y = 2}))");
    EXPECT_EQ(2, AstarPath::getInstance()->getLeftStepNum());
    // The shared finder outlives this test, so its steps are cleared for the next one.
    AstarPath::getInstance()->clearPath();

    // Without a current map nothing is found.
    NetClient::getInstance()->changeMap(nullptr);
    run("assert(p:findPath({x = 0, y = 0}, {x = 2, y = 0}) == false)");
}

TEST_F(LuaAstarPathTest, ScriptMadeObjectsOfTheWorldClassesAreCollected)
{
    const char* classes[] = {"ActionInfo", "AstarPath", "PixesMap", "DownManager"};
    std::vector<long long> before;
    for (const char* c : classes) before.push_back(LuaBindingCatalog::liveObjects(c));
    run("keep = {cc.ActionInfo:new(1), cc.AstarPath:new(), cc.PixesMap:new(), cc.DownManager:new()}");
    for (size_t i = 0; i < std::size(classes); ++i)
        EXPECT_EQ(before[i] + 1, LuaBindingCatalog::liveObjects(classes[i])) << classes[i];
    // So many rounds let the collector run in between as well as at the end, with objects in use:
    // a finder that has searched, a map with a switch set, a manager with a stored state.
    run(R"(
        keep = nil
        for i = 1, 20000 do
            local a = cc.ActionInfo:new(i)
            local p = cc.AstarPath:new()
            p:findPath({x = 0, y = 0}, {x = 2, y = 2})
            local m = cc.PixesMap:new()
            m:setSwitch(2, true)
        end
        for i = 1, 50 do cc.DownManager:new():setDownLoadState('x', 0) end
    )");
    collectGarbage();
    for (size_t i = 0; i < std::size(classes); ++i)
        EXPECT_EQ(before[i], LuaBindingCatalog::liveObjects(classes[i])) << classes[i];
    // The collected managers took their ticks with them.
    for (int i = 0; i < 3; ++i) frame(1.0f);
}

} // namespace
