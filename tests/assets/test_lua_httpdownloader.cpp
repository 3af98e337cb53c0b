/*
 * Checks the Lua binding of HttpDownloader: the error texts, the argument checks, the script
 * callback and the lifetime of objects made from scripts. Each case runs Lua snippets in the
 * fixture's state, steps frames where downloads are involved, and reads the outcome back from Lua
 * globals. URLs and paths go in as globals too, so the snippets need no quoting.
 */
#include <unistd.h>

#include <string>
#include <vector>

#include "../lua/luafixture.h"
#include "bindings/manual/lua_httpdownloader.h"
#include "httpfixture.h"
#include "logcapture.h"

using loopback::HttpReply;
using namespace assetstest;

namespace {

// Registers the binding in a Lua state and leaves one downloader in the global d. The base SetUp
// has to run first, since L is used right after it.
class HttpDownloaderBindingTest : public LuaFixture {
protected:
    void SetUp() override
    {
        LuaFixture::SetUp();
        ASSERT_EQ(1, register_HttpDownloader(L));
        run("d = HttpDownloader:create()");
    }
};

} // namespace

// Calling with a dot and a false first argument reaches the check of the object itself. With
// d:setCallback the object is argument #1, so the first value the script passes is reported as #2.
TEST_F(HttpDownloaderBindingTest, WrongCallsRaiseTheBindingsOwnTexts)
{
    const std::string argument1 = "\n     argument #1 is ";
    struct Case {
        const char* code;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"HttpDownloader.addRequest({}, 'u', 'p', 1)",
         "invalid 'cobj' in function 'lua_HttpDownloader_addRequest'" + argument1 +
             "'table'; 'HttpDownloader' expected.\n"},
        {"HttpDownloader.getDownloadSize(HttpDownloader)",
         "invalid 'cobj' in function 'lua_HttpDownloader_getDownloadSize'" + argument1 +
             "'class HttpDownloader'; 'HttpDownloader' expected.\n"},
        {"HttpDownloader.addRequest(nil, 'u', 'p', 1)", "null 'cobj' in function 'lua_HttpDownloader_addRequest'"},
        {"HttpDownloader.delRequest(nil, 'u')", "null 'cobj' in function 'lua_HttpDownloader_delRequest'"},
        {"HttpDownloader.setCallback(nil, print)", "null 'cobj' in function 'lua_HttpDownloader_setCallback'"},
        {"HttpDownloader.setCallback(1, print)",
         "invalid 'cobj' in function 'lua_HttpDownloader_setCallback'" + argument1 +
             "'number'; 'HttpDownloader' expected.\n"},
        {"d:setCallback()", "lua_HttpDownloader_setCallback in function 'setCallback' ."},
        {"d:setCallback(print, print)", "lua_HttpDownloader_setCallback in function 'setCallback' ."},
        {"d:setCallback(12)",
         "error in function 'lua_HttpDownloader_setCallback'.\n     argument #2 is 'number'; 'function' expected.\n"},
        {"HttpDownloader.create()",
         "error in function 'lua_HttpDownloader_create'." + argument1 + "'[no object]'; 'HttpDownloader' expected.\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, raised(c.code)) << c.code;
}

// select('#', ...) counts returned values, which tells returning nothing (0) from returning nil
// (1). The results skip the name d because that global holds the downloader.
TEST_F(HttpDownloaderBindingTest, WrongCountsAndBadArgumentsLogAndReturnNothing)
{
    testsupport::LogCapture log;
    run("a = select('#', d:addRequest('u'))"
        "b = select('#', d:getDownloadSpeed(1))"
        "c = select('#', d:delRequest())"
        "e = select('#', HttpDownloader:create(1, 2))"
        "f = select('#', d:addRequest('http://127.0.0.1:1/', '', {}))");
    for (const char* name : {"a", "b", "c", "e", "f"}) EXPECT_EQ(0, globalNumber(name)) << name;
    EXPECT_TRUE(log.contains("addRequest has wrong number of arguments: 1, was expecting 3 \n"));
    EXPECT_TRUE(log.contains("getDownloadSpeed has wrong number of arguments: 1, was expecting 0 \n"));
    EXPECT_TRUE(log.contains("delRequest has wrong number of arguments: 0, was expecting 1 \n"));
    EXPECT_TRUE(log.contains("create has wrong number of arguments: 2, was expecting 0\n "));
    // The object is #1, the URL #2 and the path #3, so the table given as the time-out is #4.
    EXPECT_TRUE(log.contains("HttpDownloader:addRequest argument #4"));
    // The failed conversion keeps the native operation from running.
    EXPECT_FALSE(log.contains("http-download:startRequest"));
}

TEST_F(HttpDownloaderBindingTest, ScriptCallbackGetsUrlPathAndSizeAndLeavesTheStackAsFound)
{
    loopback::HttpServer server;
    ASSERT_TRUE(server.start());
    const std::string body = pattern(7000, 'z');
    server.route("/ok", HttpReply::text(body));
    server.route("/missing", HttpReply::withStatus(404, "nope"));
    ScratchFolder folder;
    lua_pushstring(L, server.url("/ok").c_str());
    lua_setglobal(L, "OK_URL");
    lua_pushstring(L, server.url("/missing").c_str());
    lua_setglobal(L, "MISSING_URL");
    lua_pushstring(L, folder.file("ok.bin").c_str());
    lua_setglobal(L, "PATH");

    // The handler takes a fourth parameter to show that no further value is passed. The repeated
    // OK_URL returns true without a new request, and the time-out '0' shows that a numeric string
    // is accepted as a number.
    run("results = {}\n"
        "d:setCallback(function(url, path, size, extra)\n"
        "  results[#results + 1] = {url = url, path = path, size = size, extra = extra}\n"
        "end)\n"
        "first = d:addRequest(OK_URL, PATH, 10)\n"
        "again = d:addRequest(OK_URL, '', 10)\n"
        "second = d:addRequest(MISSING_URL, '', '0')");
    EXPECT_TRUE(globalBool("first"));
    EXPECT_TRUE(globalBool("again"));
    EXPECT_TRUE(globalBool("second"));

    // Values left on the stack by the native side must stay where they are.
    lua_pushstring(L, "sentinel");
    // The sentinel and this height reveal a callback that leaves values behind or pops too many.
    // The height is compared on each check, before the lambda pushes anything itself, so an
    // imbalance that evens out later is still seen.
    const int height = lua_gettop(L);
    bool heightKept = true;
    ASSERT_TRUE(stepUntil([&] {
        heightKept = heightKept && lua_gettop(L) == height;
        lua_getglobal(L, "results");
        const size_t n = lua_objlen(L, -1);
        lua_pop(L, 1);
        return n == 2;
    }));
    EXPECT_TRUE(heightKept);
    EXPECT_EQ(height, lua_gettop(L));
    EXPECT_STREQ("sentinel", lua_tostring(L, -1));
    lua_pop(L, 1);

    // The two downloads may finish in either order, so the results are told apart by URL and not
    // by position.
    run("for _, r in ipairs(results) do\n"
        "  if r.url == OK_URL then okPath, okSize, okExtra = r.path, r.size, r.extra\n"
        "  else badPath, badSize = r.path, r.size end\n"
        "end\n"
        "total = d:getDownloadTotalSize()\n"
        "size = d:getDownloadSize()");
    EXPECT_EQ(folder.file("ok.bin"), globalString("okPath"));
    EXPECT_EQ(static_cast<double>(body.size()), globalNumber("okSize"));
    EXPECT_EQ("(nil)", globalString("okExtra"));
    EXPECT_EQ("", globalString("badPath"));
    EXPECT_EQ(-1, globalNumber("badSize"));
    // 7000 bytes of /ok plus the 4 of "nope": the failed request's body counts in the total.
    EXPECT_EQ(static_cast<double>(body.size() + 4), globalNumber("total"));
    EXPECT_EQ(0, globalNumber("size"));
    EXPECT_EQ(body, readFile(folder.file("ok.bin")));
}

TEST_F(HttpDownloaderBindingTest, ScriptDownloadersAreTrackedObjectsThatOutliveTheFrame)
{
    run("same = tolua.type(d)\n"
        "other = HttpDownloader:create()\n"
        "distinct = other ~= d");
    EXPECT_EQ("HttpDownloader", globalString("same"));
    EXPECT_TRUE(globalBool("distinct"));
    // Several frames pass so that an object kept only by the autorelease pool would be gone, and
    // tolua.isnull would then report it.
    stepFrames(3);
    run("alive = not tolua.isnull(d) and d:getDownloadTotalSize() == 0");
    EXPECT_TRUE(globalBool("alive"));
}

TEST_F(HttpDownloaderBindingTest, ASecondSetCallbackReleasesTheFirstHandler)
{
    // The state may already retain other functions, so the checks compare with this starting count
    // and not with fixed numbers.
    const int before = cocos2d::LuaStack::retainedFunctionCount(L);
    run("d:setCallback(function() first = true end)");
    EXPECT_EQ(before + 1, cocos2d::LuaStack::retainedFunctionCount(L));
    run("d:setCallback(function() second = true end)");
    EXPECT_EQ(before + 1, cocos2d::LuaStack::retainedFunctionCount(L)) << "one handler id is live";
}

TEST_F(HttpDownloaderBindingTest, ADroppedDownloaderStillDeliversAndAShortWriteGivesMinusOne)
{
    loopback::HttpServer server;
    ASSERT_TRUE(server.start());
    server.route("/ok", HttpReply::text(pattern(3000, 'q')));
    ScratchFolder folder;
    lua_pushstring(L, server.url("/ok").c_str());
    lua_setglobal(L, "OK_URL");
    lua_pushstring(L, folder.file("kept.bin").c_str());
    lua_setglobal(L, "PATH");
    // A full disk: a link to /dev/full, which the failed download removes.
    const std::string full = folder.file("full.bin");
    // Writing through the link fails for lack of space, which gives the second request its -1.
    ASSERT_EQ(0, symlink("/dev/full", full.c_str()));
    lua_pushstring(L, full.c_str());
    lua_setglobal(L, "FULL");

    // The script keeps no reference; the collector runs every frame.
    run("results = {}\n"
        "do\n"
        "  local dropped = HttpDownloader:create()\n"
        "  dropped:setCallback(function(url, path, size) results[#results + 1] = path .. '=' .. size end)\n"
        "  assert(dropped:addRequest(OK_URL, PATH, 10))\n"
        "  assert(dropped:addRequest(OK_URL .. '?full', FULL, 10))\n"
        "end");
    // A full collection on each check makes sure the unreferenced local is really collected while
    // its requests run. The callback must still be reached for both.
    ASSERT_TRUE(stepUntil([&] {
        run("collectgarbage('collect')");
        return eval("#results") == "2";
    }));
    // Completion order is open, so the lines are sorted first; both share a folder, and full.bin
    // comes before kept.bin.
    run("table.sort(results)");
    EXPECT_EQ(full + "=-1, " + folder.file("kept.bin") + "=3000", eval("table.concat(results, ', ')"));
}
