// The start-up registrations and the hand-written script classes: the
// LuaEventListener class in cc, UtilEx with its own texts, and what is
// registered when _G is not a table.
#include <fstream>
#include <string>

#include "../coreutil/ziparchive.h"
#include "apptestsupport.h"
#include "bindings/auto/lua_cocos2dx_orvane_auto.h"
#include "bindings/luamoduleregister.h"
#include "bindings/manual/lua_cocos2dx_orvane_manual.h"
#include "bindings/manual/lua_utilex.h"
#include "core/appdelegate.h"
#include "core/luaeventlistener.h"
#include "core/serviceaddresses.h"
#include "logcapture.h"
#include "platform/fileutils.h"

namespace {

// Adds the game's script classes to the state that AppLuaTest prepares. This rec differs from the
// one in the bridge tests: it always returns 1 and writes each value with tostring.
class ScriptBindingsTest : public AppLuaTest {
protected:
    void SetUp() override
    {
        AppLuaTest::SetUp();
        registerLuaModules(L);
        register_UtilEx(L);
        run(R"(
            function rec(...)
                local n = select('#', ...)
                local kinds = {}
                for i = 1, n do kinds[i] = type(select(i, ...)) .. ":" .. tostring(select(i, ...)) end
                last = n .. "|" .. table.concat(kinds, ",")
                return 1
            end
        )");
    }
};

// The game, not the engine, names its binding prefix and the kept HtmlNode.
TEST_F(ScriptBindingsTest, TheGamePassesItsNamesToTheScriptLayer)
{
    // The prefix also heads the function names in the error texts that the argument tests below
    // compare, so changing it changes those texts.
    EXPECT_EQ("lua_cocos2dx_orvane_", cocos2d::LuaTypeRegistry::defaultBindingPrefix());
    // The name must come back even with a null Lua state and a type id that has nothing to do with
    // HtmlNode.
    EXPECT_STREQ("HtmlNode", cocos2d::LuaTypeRegistry::resolve(nullptr, typeid(int), "HtmlNode"));
}

TEST_F(ScriptBindingsTest, ScriptsRegisterEventsAndCallTheShapes)
{
    // Registering returns the class it was called on, and so does the refused id 40 below. The
    // return value says nothing about success, so a script has to ask isLuaEventListener.
    run("local L = cc.LuaEventListener; assert(L:addLuaEventListener(5, 'rec') == L)");
    EXPECT_TRUE(LuaEventListener::isLuaEventListener(5));
    EXPECT_EQ("rec", LuaEventListener::handlerNames[5]);
    run("assert(cc.LuaEventListener:isLuaEventListener(5) == true)");
    run("assert(cc.LuaEventListener:addLuaEventListener(40, 'rec') == cc.LuaEventListener)");
    run("assert(cc.LuaEventListener:isLuaEventListener(40) == false)");
    run("cc.LuaEventListener:remLuaEventListener(5)");
    EXPECT_FALSE(LuaEventListener::isLuaEventListener(5));

    // Scripts may leave out trailing arguments. Missing numbers are filled with 0, so 4 alone
    // arrives as 4, 0, 0, while missing texts and a missing or nil object are not passed on, which
    // shortens the count.
    run("assert(cc.LuaEventListener:doLuaFuncByNNN('rec', 4) == 1)");
    EXPECT_EQ("3|number:4,number:0,number:0", globalString("last"));
    run("cc.LuaEventListener:doLuaFuncBySSS('rec', '', 'x')");
    EXPECT_EQ("1|string:x", globalString("last"));
    run("cc.LuaEventListener:doLuaFuncByIOS('rec', 3, nil, 'cc.Node', 's')");
    EXPECT_EQ("2|number:3,string:s", globalString("last"));
    run("cc.LuaEventListener:doLuaFuncByIVS('rec', 8)");
    EXPECT_EQ("1|number:8", globalString("last"));
    run("cc.LuaEventListener:doLuaFuncBySNN('rec', 'p', 1, 2.5)");
    EXPECT_EQ("3|string:p,number:1,number:2.5", globalString("last"));
    // The global reads seen from Lua: the text '12' arrives as the number 12, 2.7 is rounded to 3,
    // and a table arrives as nil. Asking for a field of g12, which is no table, gives nil as well.
    run("g12 = '12'; g27 = 2.7; gt = {k = 'v'}");
    run("assert(cc.LuaEventListener:getGlobalValue('g12') == 12)");
    run("assert(cc.LuaEventListener:getGlobalValue('g27') == 3)");
    run("assert(cc.LuaEventListener:getGlobalValue('gt') == nil)");
    run("assert(cc.LuaEventListener:getTableValue('gt', 'k') == 'v')");
    run("assert(cc.LuaEventListener:getTableValue('g12', 'k') == nil)");
}

TEST_F(ScriptBindingsTest, UntypedPointerArgumentsAreAlwaysRefused)
{
    // A script cannot pass a V argument at all: even nil is refused, and with the full number of
    // arguments too.
    const std::string ivs = "invalid arguments in function 'lua_cocos2dx_orvane_LuaEventListener_doLuaFuncByIVS'";
    const std::string vvs = "invalid arguments in function 'lua_cocos2dx_orvane_LuaEventListener_doLuaFuncByVVS'";
    EXPECT_EQ(ivs, raised("cc.LuaEventListener:doLuaFuncByIVS('rec', 1, nil)"));
    EXPECT_EQ(vvs, raised("cc.LuaEventListener:doLuaFuncByVVS('rec', nil, 't')"));
    EXPECT_EQ(vvs, raised("cc.LuaEventListener:doLuaFuncByVVS('rec', nil, 't', nil, 't', 's')"));
    // Too few arguments raise a different text, which counts without the self argument: 'rec'
    // alone makes 1.
    EXPECT_EQ("LuaEventListener:doLuaFuncByIVS has wrong number of arguments: 1, was expecting 2\n ",
              raised("cc.LuaEventListener:doLuaFuncByIVS('rec')"));
    EXPECT_EQ("LuaEventListener:doLuaFuncByVVS has wrong number of arguments: 2, was expecting 3\n ",
              raised("cc.LuaEventListener:doLuaFuncByVVS('rec', nil)"));
    // Called with a dot, the function gets 1 in the place of the class, so the self check fails
    // before the id is looked at.
    EXPECT_NE(std::string::npos,
              raised("cc.LuaEventListener.isLuaEventListener(1)")
                  .find("error in function 'lua_cocos2dx_orvane_LuaEventListener_isLuaEventListener'"));
}

TEST_F(ScriptBindingsTest, UtilExWrongCallsRaiseItsOwnTexts)
{
    struct Case {
        const char* code;
        const char* text;
    };
    // Each of these calls has the wrong number of arguments, and the dot call lacks its self
    // argument. The whole text is compared, down to the ending: unZipFile closes with "!" and the
    // others with " .".
    const Case cases[] = {
        {"UtilEx:getTempFile()", "lua_UtilEx_getTempFile in function 'getTempFile' ."},
        {"UtilEx:getTempFile('a', 'b')", "lua_UtilEx_getTempFile in function 'getTempFile' ."},
        {"UtilEx:unZipFile('a', 'b')", "lua_UtilEx_unZipFile in function 'unZipFile'!"},
        {"UtilEx.getUpDataPath()", "lua_UtilEx_getUpDataPath in function 'getUpDataPath' ."},
        {"UtilEx:getUpDataPath(1)", "lua_UtilEx_getUpDataPath in function 'getUpDataPath' ."},
        {"UtilEx:getCenterUrl(1)", "lua_UtilEx_getCenterUrl in function 'getCenterUrl' ."},
        {"UtilEx:getUpdateUrl(1)", "lua_UtilEx_getUpdateUrl in function 'getUpdateUrl' ."},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, raised(c.code)) << c.code;

    // With the right count but a wrong type the message is built differently, so only the part
    // that names the function is searched for. In the last of these calls, 5 stands where the
    // handler function belongs.
    EXPECT_NE(std::string::npos, raised("UtilEx:getTempFile({})").find("error in function 'lua_UtilEx_getTempFile'"));
    EXPECT_NE(std::string::npos,
              raised("UtilEx:unZipFile({}, 'b', function() end)").find("error in function 'lua_UtilEx_unZipFile'"));
    EXPECT_NE(std::string::npos, raised("UtilEx:unZipFile('a', 'b', 5)").find("error in function 'lua_UtilEx_unZipFile'"));
}

TEST_F(ScriptBindingsTest, UtilExFoldersAndAddresses)
{
    AppTempDir writable;
    // Both folders are built under the writable path, so it is pointed at a scratch folder first.
    cocos2d::FileUtils::getInstance()->setWritablePath(writable.path());
    // Only the last part of the path is kept: 'a/b/c.png' gives temp/c.png.tmp. The number 12 is
    // taken as text and gives temp/12.tmp.
    run("tmp = UtilEx:getTempFile('a/b/c.png'); up = UtilEx:getUpDataPath(); plain = UtilEx:getTempFile(12)");
    EXPECT_EQ(writable / "temp/c.png.tmp", globalString("tmp"));
    EXPECT_EQ(writable / "temp/12.tmp", globalString("plain"));
    EXPECT_EQ(writable / "update/", globalString("up"));
    ServiceAddresses::configure("", "center.example", "update.example");
    run("center = UtilEx:getCenterUrl(); update = UtilEx:getUpdateUrl()");
    // Both hosts are given bare and come back as https addresses with a fixed path. The center
    // address also gets a port, the update address does not.
    EXPECT_EQ("https://center.example:99/api/", globalString("center"));
    EXPECT_EQ("https://update.example/android/", globalString("update"));
    // The configured hosts are static and would otherwise reach the tests that follow.
    ServiceAddresses::reset();
}

TEST_F(ScriptBindingsTest, UnZipFileReportsEachWrittenFileToTheHandler)
{
    AppTempDir dir;
    const std::string zip = dir / "update.zip";
    ASSERT_TRUE(makeZip(zip, {{"a/", ""}, {"a/1.txt", "one"}, {"a/b/", ""}, {"a/b/2.txt", "two", true},
                              {"3.txt", "three"}, {"../evil.txt", "no"}}));
    const std::string dest = dir / "out/";
    // Counted before the first unpack, so the comparison at the end covers the good, the missing
    // and the damaged archive together.
    const int handlers = cocos2d::LuaStack::retainedFunctionCount(L);
    run("counts = {}; ok = UtilEx:unZipFile('" + zip + "', '" + dest +
        "', function(n) counts[#counts + 1] = n end); seen = table.concat(counts, ',')");
    // Six entries but three calls: the two folder entries and the one that starts with "../" are
    // not counted. Skipping that entry does not make the unpack fail, as ok is still true.
    EXPECT_EQ("1,2,3", globalString("seen"));
    run("assert(ok == true)");
    EXPECT_EQ("two", AppTempDir::read(dest + "a/b/2.txt"));
    // The target is out/ inside dir, so "../evil.txt" would have landed at this place had its path
    // been followed.
    EXPECT_FALSE(std::filesystem::exists(dir / "evil.txt"));

    testsupport::LogCapture log;
    run("called = false; ok = UtilEx:unZipFile('" + (dir / "missing.zip") + "', '" + dest +
        "', function(n) called = true end)");
    run("assert(ok == false and called == false)");
    EXPECT_TRUE(log.contains("Failed to open zip file: " + (dir / "missing.zip")));

    // A damaged entry fails the unpack after the files before it.
    const std::string damaged = dir / "damaged.zip";
    ASSERT_TRUE(makeZip(damaged, {{"good.txt", "good"}, {"bad.txt", "this entry is damaged"}}));
    std::string bytes = AppTempDir::read(damaged);
    // Index 1 is bad.txt. Changing one byte of its data keeps the sizes and offsets in the archive
    // valid, but the content no longer matches the checksum that a zip file stores for it.
    const size_t at = zipEntryDataOffset(bytes, 1);
    ASSERT_NE(std::string::npos, at);
    bytes[at] = 'T';
    // The temporary stream is destroyed at the end of this statement, which closes the file before
    // the script opens it.
    std::ofstream(damaged, std::ios::binary | std::ios::trunc) << bytes;
    run("counts = {}; ok = UtilEx:unZipFile('" + damaged + "', '" + dest +
        "', function(n) counts[#counts + 1] = n end); seen = table.concat(counts, ',')");
    run("assert(ok == false)");
    // good.txt was written and reported before the damaged entry stopped the unpack, so a false
    // result does not mean that nothing was written.
    EXPECT_EQ("1", globalString("seen"));
    EXPECT_EQ(handlers, cocos2d::LuaStack::retainedFunctionCount(L)) << "no handler id stays live";
}

// Sets up the engine itself instead of using the fixture, which would have registered everything
// while _G was still a table.
TEST(ScriptRegistration, WithoutATableGlobalOnlyTheAlwaysRegisteredOnesExist)
{
    cocos2d::LuaEngine* engine = cocos2d::LuaEngine::getInstance();
    cocos2d::ScriptEngineManager::getInstance()->setScriptEngine(engine);
    lua_State* L = engine->getLuaStack()->getLuaState();
    const int top = lua_gettop(L);
    // This replaces only the field named _G. The globals table itself stays in use, which is why
    // the checks below reach it with getfenv(1).
    luaL_dostring(L, "_G = 5");
    registerLuaModules(L);
    register_UtilEx(L);
    // The downloader's registration is a function pointer that may be null, so both the call and
    // the check of its class depend on it being set.
    const bool haveDownloader = AppDelegate::registerHttpDownloader != nullptr;
    if (haveDownloader) AppDelegate::registerHttpDownloader(L);
    registerQuickModules();
    EXPECT_EQ(top, lua_gettop(L));
    EXPECT_EQ(0, register_all_cocos2dx_orvane_manual(nullptr));
    // cc may exist or not, but it must not hold the game's class. UtilEx and the preloaded modules
    // must be there even so.
    ASSERT_EQ(0, luaL_dostring(L, R"(
        local g = getfenv(1)
        assert(g.cc == nil or g.cc.LuaEventListener == nil, 'game classes registered')
        assert(g.UtilEx ~= nil, 'UtilEx missing')
        for _, name in ipairs({'cjson', 'zlib', 'pack', 'lfs', 'lsqlite3'}) do
            assert(g.package.preload[name] ~= nil, name .. ' missing')
        end
    )")) << lua_tostring(L, -1);
    if (haveDownloader) {
        EXPECT_EQ(0, luaL_dostring(L, "assert(getfenv(1).HttpDownloader ~= nil)")) << lua_tostring(L, -1);
    }
    // Drops the error message that a failed chunk in the check above would have left on the stack.
    lua_settop(L, top);
    cocos2d::ScriptEngineManager::getInstance()->removeScriptEngine();
}

} // namespace
