// SystemUtil, YvMsg and LuaEventListener as the scripts call them.
#include <string>

#include "bindingsfixture.h"
#include "core/systemutil.h"
#include "launcher/desktopshell.h"
#include "logcapture.h"
#include "tempfolder.h"

namespace {

using LuaSystemUtilTest = BindingsTest;

// Colours are packed with blue in the low byte: 65280 is 0x00FF00, pure green, and 0x40102030
// gives alpha 64, red 16, green 32, blue 48. The negative number is 0xFF000000 as a signed 32-bit
// value. The separator keeps its low 8 bits, so 300 - 256 = 44, the comma, splits alike. The text
// length counts characters, not bytes: two Chinese ones and two letters are 4.
TEST_F(LuaSystemUtilTest, ColoursSplitsAndTexts)
{
    run(R"(
        local U = cc.SystemUtil
        local c = U:getColor3(65280)
        assert(c.r == 0 and c.g == 255 and c.b == 0, 'getColor3')
        c = U:getColor4(0x40102030)
        assert(c.r == 16 and c.g == 32 and c.b == 48 and c.a == 64, 'getColor4')
        c = U:getColor4(-16777216)
        assert(c.a == 255 and c.r == 0, 'getColor4 top byte')
        c = U:getColorByHex('0x102030')
        assert(c.r == 16 and c.g == 32 and c.b == 48, 'getColorByHex')

        for _, sep in ipairs({44, 300}) do
            local parts = U:stringSplit('a,,b', sep)
            assert(#parts == 3 and parts[1] == 'a' and parts[2] == '' and parts[3] == 'b', 'split ' .. sep)
        end
        assert(U:getUtf8StrLen('你好ab') == 4)
        assert(U:stringToInt('12abc') == 12 and U:intToString(-7) == '-7' and U:clearNumStr('a1b22') == 'ab')
        assert(U:getLogicDirection({x = 0, y = 0}, {x = 1, y = 0}) == 2)
        assert(U:getPixesDirection({x = 0, y = 0}, {x = 0, y = 1}) == 0)
        assert(U:getAngle({x = 0, y = 0}, {x = 1, y = 0}) == 360)
        assert(U:showWebView(nil, 'x') == U)
        assert(type(U:getTime()) == 'number')
    )");
}

TEST_F(LuaSystemUtilTest, LocalStorageRoundTrip)
{
    testsupport::TempFolder dir("luasystemutil");
    // The results go into globals because the checks run after the storage has been freed.
    run("local U = cc.SystemUtil; U:localStorageInit('" + (dir / "store.sqlite") +
        "'); U:localStorageSetItem('k', 'v'); got = U:localStorageGetItem('k');"
        "U:localStorageRemoveItem('k'); gone = U:localStorageGetItem('k');"
        "U:localStorageSetItem('a', 1); U:localStorageClear(); cleared = U:localStorageGetItem('a'); "
        "U:localStorageFree()");
    EXPECT_EQ("v", globalString("got"));
    EXPECT_EQ("", globalString("gone"));
    EXPECT_EQ("", globalString("cleared"));
}

TEST_F(LuaSystemUtilTest, ResolutionAndFrameRateRefuseBadValues)
{
    int spawns = 0;
    // The shell gets a spawner that only counts its calls and starts no process, so the test can
    // tell that a refused resolution launched nothing.
    DesktopShell shell("/opt/client/Quenmar", [&](const std::string&, const std::vector<std::string>&) {
        ++spawns;
        return 4242;
    });
    EXPECT_EQ("SystemUtil:resolution has wrong number of arguments: 1, was expecting 2\n ",
              raised("cc.SystemUtil:resolution(1024)"));
    testsupport::LogCapture log;
    run("assert(cc.SystemUtil:resolution(0, 5) == cc.SystemUtil)");
    EXPECT_TRUE(log.contains("Invalid resolution parameters: width=0, height=5"));
    EXPECT_EQ(0, spawns);

    run("cc.SystemUtil:setRenderFps(0)");
    EXPECT_FLOAT_EQ(60.0f, SystemUtil::renderFps);
    // The frame time is 1000 / fps with the fraction cut off: 60 gives 16 and 30 gives 33.
    EXPECT_EQ(16, SystemUtil::frameTimeMs);
    run("cc.SystemUtil:setRenderFps(30)");
    EXPECT_EQ(33, SystemUtil::frameTimeMs);
    // The rate is shared state that outlives this test, so it is put back to 60.
    SystemUtil::setRenderFps(60);
}

TEST_F(LuaSystemUtilTest, YvMsgAcceptsAnythingAndGivesNothing)
{
    // select('#', ...) counts results and so tells no value from a single nil, which a comparison
    // with nil cannot. The calls mix dot and colon, so a missing self must not matter either.
    run(R"(
        local Y = cc.YvMsg
        assert(select('#', Y:Yvlogin('a', 1)) == 0)
        assert(select('#', Y.YvStartRecord()) == 0)
        assert(select('#', Y:YvStopRecord({}, true)) == 0)
        assert(select('#', Y.YvPlayRecord(5)) == 0)
        assert(select('#', Y:YvCancelRecord()) == 0)
        assert(Y:getInstance() == nil)
        assert(Y.new() == nil and Y:new() == nil)
    )");
}

TEST_F(LuaSystemUtilTest, ScriptCallsIntoScriptsKeepTheCallersValues)
{
    // f calls back into the scripts while it is itself called from one: 1 + 5 + 12 = 18, and 19
    // with 2. The value after the call in each list, 7 or 8, shows that the nested calls leave the
    // caller's stack alone. The coroutine repeats this on a Lua stack other than the main one.
    run(R"(
        gv = 12
        function g(s) seen = s; return 5 end
        function f(a)
            local inner = cc.LuaEventListener:doLuaFuncBySSS('g', 'x')
            local v = cc.LuaEventListener:getGlobalValue('gv')
            return a + inner + v
        end
        local r, x = cc.LuaEventListener:doLuaFuncByNNN('f', 1), 7
        assert(r == 18 and x == 7, 'main thread: ' .. tostring(r) .. ' ' .. tostring(x))
        local co = coroutine.create(function()
            local r2, x2 = cc.LuaEventListener:doLuaFuncByNNN('f', 2), 8
            return r2, x2
        end)
        local ok, r2, x2 = coroutine.resume(co)
        assert(ok and r2 == 19 and x2 == 8, 'coroutine: ' .. tostring(r2) .. ' ' .. tostring(x2))
        assert(seen == 'x')
    )");
    struct Case {
        const char* value;
        int expected;
    };
    // Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. A numeric text counts as
    // its number, true as 1 and other text as 0.
    const Case cases[] = {{"2.5", 2}, {"3.5", 4}, {"-2.9", -3}, {"'7'", 7}, {"true", 1}, {"'x'", 0}};
    for (const Case& c : cases) {
        run(std::string("function h() return ") + c.value + " end; got = cc.LuaEventListener:doLuaFuncByNNN('h', 0)");
        EXPECT_EQ(c.expected, globalNumber("got")) << c.value;
    }
}

} // namespace
