// The animation tables as the scripts read them: FrameData and BinManager on
// the fixtures of tools/animfixtures (frames0.bin and the biz/*.diz tables).
#include <gtest/gtest.h>

#include <string>

#include "animfixture.h"
#include "assets/binmanager.h"
#include "bindings/luamoduleregister.h"
#include "luatestsupport.h"
#include "scripting/lua/cclua.h"

namespace {

// Checks that the animation tables look the same from a script as from native code. frameRecord
// and nativeRecord print a frame in one shared pattern, so a single string comparison covers all
// its fields, and effectRecord does the like for effect and action records. The tests use both the
// shared manager and managers made by the script; their tables are separate, and a table from a
// script's own manager becomes unusable once that manager is collected.
class LuaAnimDataTest : public animtest::AnimTest, protected testsupport::LuaTestState {
protected:
    void SetUp() override
    {
        AnimTest::SetUp();
        attach();
        registerLuaModules(L);
    }

    void TearDown() override
    {
        // Script objects that nothing refers to any more are finalised here, while the animation
        // fixture and the Lua state still exist.
        run("collectgarbage('collect')");
        AnimTest::TearDown();
        detach();
    }

    // The script's record as "field=value ..." in a fixed field order.
    std::string frameRecord(const std::string& call)
    {
        // The call is passed to a small function so that it is evaluated once and a missing record
        // comes out as 'nil' rather than as an error from indexing nil.
        return eval("(function(r) if r == nil then return 'nil' end return string.format("
                    "'key=%d x=%g y=%g w=%g h=%g rotated=%s offset=%g,%g source=%gx%g', r.key, r.x, r.y, r.width, "
                    "r.height, tostring(r.rotated), r.offsetX, r.offsetY, r.sourceWidth, r.sourceHeight) end)(" +
                    call + ")");
    }

    static std::string nativeRecord(const BizFrame* r)
    {
        char text[200];
        // This pattern must stay the same as the one in frameRecord. %g prints a whole number such
        // as 4.0 as "4" on both sides, so number formatting cannot cause a difference. snprintf
        // cuts a text that is too long for the buffer instead of writing past it.
        std::snprintf(text, sizeof text, "key=%d x=%g y=%g w=%g h=%g rotated=%s offset=%g,%g source=%gx%g", r->key,
                      r->rect.origin.x, r->rect.origin.y, r->rect.size.width, r->rect.size.height,
                      r->rotated ? "true" : "false", r->offset.x, r->offset.y, r->sourceSize.width,
                      r->sourceSize.height);
        return text;
    }

    std::string effectRecord(const std::string& call)
    {
        // A record reads like "6 {0,1,-1,2} hit.mp3 2": tick count, frames, sound name, sound
        // tick. An empty sound name leaves two spaces in a row, as in "0 {}  0".
        return eval("(function(r) if r == nil then return 'nil' end return r.tickCount .. ' {' .. "
                    "table.concat(r.frames, ',') .. '} ' .. r.soundName .. ' ' .. r.soundTick end)(" +
                    call + ")");
    }
};

TEST_F(LuaAnimDataTest, FrameDataRecordsKeepTheLowBitsOfDirectionAndFrame)
{
    FrameData* data = BinManager::getInstance()->getFrameData(0, 1500);
    ASSERT_NE(nullptr, data);
    // This record is the reference for the cases below, and nativeRecord dereferences its
    // argument, so the record has to exist.
    ASSERT_NE(nullptr, data->GetInfo(4, 4));
    const std::string record44 = nativeRecord(data->GetInfo(4, 4));
    run("f = cc.BinManager:getInstance():getFrameData(0, 1500)");
    EXPECT_EQ("FrameData", eval("tolua.type(f)"));
    EXPECT_EQ(std::to_string(data->DirCount()) + " " + std::to_string(data->FrameCount()) + " 1500",
              eval("f:DirCount() .. ' ' .. f:FrameCount() .. ' ' .. f:FileID()"));

    // The limits are read from the table, so the last two cases ask for the first index past the
    // end whatever size the fixture has.
    const std::string dirs = std::to_string(data->DirCount());
    const std::string frames = std::to_string(data->FrameCount());
    // The binding narrows the direction to a signed 8-bit and the frame to a signed 16-bit number
    // before the lookup. So 200 becomes 200 - 256 = -56 and 40000 becomes 40000 - 65536 = -25536,
    // and both are refused as negative, while a number that wraps back into range finds a record.
    const struct {
        std::string call;
        std::string expected;
    } cases[] = {
        {"f:GetInfo(4, 4)", record44},         {"f:GetInfo(260, 4)", record44}, // 260 keeps its low 8 bits: 4
        {"f:GetInfo(4, 65540)", record44},                                      // 65540 keeps its low 16 bits: 4
        {"f:GetInfo(200, 0)", "nil"},                                           // direction -56
        {"f:GetInfo(4, 40000)", "nil"},                                         // frame -25536
        {"f:GetInfo(-1, 0)", "nil"},           {"f:GetInfo(0, -1)", "nil"},
        {"f:GetInfo(" + dirs + ", 0)", "nil"}, {"f:GetInfo(0, " + frames + ")", "nil"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, frameRecord(c.call)) << c.call;

    // A table made by the script itself is empty: its counts are 0, and even index 0, 0 gives nil
    // rather than an error.
    run("e = cc.FrameData:new()");
    EXPECT_EQ("0 0 0 nil", eval("e:DirCount() .. ' ' .. e:FrameCount() .. ' ' .. e:FileID() .. ' ' .. "
                                "tostring(e:GetInfo(0, 0))"));
}

TEST_F(LuaAnimDataTest, BinManagerTablesRecordsAndUnsignedWords)
{
    // The type is an unsigned 32-bit word, so -1 and 4294967295 (2^32 - 1) name the same table.
    // The order matters: type -1 must be empty before loadBiz fills it, and the shared manager is
    // asked afterwards to show that nothing leaked into it. The loaders return the manager itself,
    // which is what the comparisons with own check.
    run("shared = cc.BinManager:getInstance()\n"
        "own = cc.BinManager:new()\n"
        "assert(own ~= shared and tolua.type(own) == 'BinManager')\n"
        "assert(own:getFrameData(6, 123456) == nil, 'no table and no plist for type 6')\n"
        "assert(own:getFrameData(-1, 1500) == nil)\n"
        "assert(own:loadBiz(-1, 'biz/frames0.bin') == own)\n"
        "assert(own:getFrameData(4294967295, 1500) ~= nil, '-1 and 4294967295 are one type')\n"
        "assert(shared:getFrameData(-1, 1500) == nil, 'the shared tables are apart')\n"
        "assert(own:loadSimpleFile() == own and own:isSimpleFile(12305) and not own:isSimpleFile(12345))\n"
        "assert(own:loadNoDir() == own and own:isNoDir(42) and own:isNoDir(77))\n"
        "assert(own:loadDoubleIdle() == own and own:isDoubleIdle(1001))\n"
        "assert(own:loadDoublePrepare() == own and own:isDoublePrepare(2001) and not own:isDoublePrepare(1001))\n"
        "assert(own:loadEffectInfo() == own and own:loadSoundInfo() == own and own:loadActionInfo() == own)\n"
        "assert(own:loadDiff(0, 'biz/none.txt') == own and own:loadPlist(0, 'cloth/none') == own)");

    // A result of nil means that there is no record, while "0 {}  0" is a record that exists but
    // holds nothing: 502 is there and 503 is not. The own rows rely on the tables loaded by the
    // script above.
    const struct {
        const char* call;
        const char* expected;
    } records[] = {
        {"own:getEffectInfo(500)", "6 {0,1,-1,2} hit.mp3 2"},
        {"own:getEffectInfo(501)", "3 {4,5,6} boom.mp3 0"},
        {"own:getEffectInfo(502)", "0 {}  0"},
        {"own:getEffectInfo(503)", "nil"},
        {"own:getEffectInfo(-1)", "nil"},
        {"own:getActionInfo(12345)", "4 {0,1,2,3}  0"}, // 12305 is a simple file: its record
        {"own:getActionInfo(12399)", "0 {}  0"},
        {"own:getActionInfo(4294967295)", "nil"},
        {"shared:getEffectInfo(70001)", "nil"},
    };
    for (const auto& r : records) EXPECT_EQ(r.expected, effectRecord(r.call)) << r.call;
}

TEST_F(LuaAnimDataTest, ATableOfACollectedManagerIsRefusedAndABorrowedOneStays)
{
    // The shared manager and leftovers of other tests may be counted as well, so only the return
    // to this number matters.
    const long long before = cocos2d::LuaBindingCatalog::liveObjects("BinManager");
    // The local own goes out of scope with the block, while the global gone keeps the table it
    // handed out. The first collection finalises the manager and the second can free its memory.
    run("do\n"
        "  local own = cc.BinManager:new()\n"
        "  own:loadBiz(0, 'biz/frames0.bin')\n"
        "  gone = own:getFrameData(0, 1500)\n"
        "  assert(gone:DirCount() > 0)\n"
        "end\n"
        "kept = cc.BinManager:getInstance():getFrameData(0, 1500)\n"
        "collectgarbage('collect') collectgarbage('collect')");
    EXPECT_EQ(before, cocos2d::LuaBindingCatalog::liveObjects("BinManager"));
    // The table belonged to the collected manager. The binding must notice this and raise an error
    // instead of following the old pointer.
    EXPECT_EQ("invalid 'cobj' in function 'lua_cocos2dx_orvane_FrameData_DirCount'", raised("gone:DirCount()"));
    EXPECT_EQ("invalid 'cobj' in function 'lua_cocos2dx_orvane_FrameData_GetInfo'", raised("gone:GetInfo(0, 0)"));
    // This table belongs to the shared manager, which the collector does not own, so it outlives
    // both collections.
    EXPECT_EQ("1500", eval("kept:FileID()"));
}

} // namespace
