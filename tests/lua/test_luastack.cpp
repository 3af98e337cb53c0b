/*
 * Exercises the native side of script execution: running strings, files and retained functions,
 * finding modules, pushing values and reporting errors. Most tests define Lua globals first, call
 * in through stack, and then compare the integer result, the globals and the captured log. Two
 * rules run through them: a failed call returns 0, and the Lua stack keeps the height it had
 * before. Errors go to the global __G__TRACKBACK__ if it is a function and to the log if it is
 * not, so tests set or clear that name to choose the path.
 */
#include <climits>
#include <fstream>
#include <vector>

#include "logcapture.h"
#include "luafixture.h"
#include "platform/fileutils.h"

using namespace cocos2d;

namespace {

// Restores the FileUtils search paths a test changed.
class SearchPathScope {
public:
    // The paths are saved on construction and put back on destruction, so they are restored
    // however the test ends. The scope must therefore be created before addSearchPath is called.
    SearchPathScope() : _saved(FileUtils::getInstance()->getSearchPaths()) {}
    ~SearchPathScope() { FileUtils::getInstance()->setSearchPaths(_saved); }

private:
    std::vector<std::string> _saved;
};

// The decoder is an XOR stream behind a signature, so decoding signature+plain
// yields the encoded payload.
std::string encodeChunk(const std::string& plain)
{
    FileUtils* files = FileUtils::getInstance();
    std::string password = FileUtils::obscurePassword(files->getDecoderKeyText(), 3);
    std::string signature = files->getDecoderSignature();
    // The signature is used twice: here as part of the input to the stream, and again in front of
    // the result, where the loader finds it.
    std::string buffer = signature + plain;
    unsigned int size = static_cast<unsigned int>(buffer.size());
    files->TovinBuffer(password.c_str(), signature.c_str(), reinterpret_cast<unsigned char*>(&buffer[0]), size);
    // The payload is the first size bytes of the buffer, which the call above changed in place.
    return signature + buffer.substr(0, size);
}

} // namespace

using LuaStackTest = LuaFixture;

TEST_F(LuaStackTest, CallResultIsRoundedHalvesToEven)
{
    struct Case {
        const char* code;
        int expected;
    };
    // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4, while -2.9 rounds to -3
    // instead of being cut to -2. Booleans count as 1 and 0, numeric text is converted, and other
    // types and NaN give 0. Numbers beyond the int range stop at its limits.
    const Case cases[] = {
        {"return 2.5", 2},   {"return 3.5", 4},   {"return -2.9", -3},  {"return 2.9", 3},
        {"return -2.5", -2}, {"return 0.5", 0},   {"return true", 1},   {"return false", 0},
        {"return 'x'", 0},   {"return '7'", 7},   {"return nil", 0},    {"return {}", 0},
        {"return 0/0", 0},   {"return 1e300", INT_MAX}, {"return -1e300", INT_MIN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, stack->executeString(c.code)) << c.code;
    }
}

TEST_F(LuaStackTest, TracebackHandlerReportsErrorsAndResultIsZero)
{
    run("function __G__TRACKBACK__(msg) reported = msg; return 'handled' end");
    testsupport::LogCapture capture;
    // The handler's own return value, 'handled', does not become the result of the call. Since the
    // handler has dealt with the error, nothing is logged as a Lua error.
    EXPECT_EQ(0, stack->executeString("error('boom')"));
    EXPECT_NE(std::string::npos, globalString("reported").find("boom"));
    EXPECT_FALSE(capture.contains("[LUA ERROR]"));
    EXPECT_EQ(0, lua_gettop(L));
}

TEST_F(LuaStackTest, ErrorsWithoutHandlerAreLogged)
{
    // A value that is not a function counts as no handler, so the error takes the logging path.
    run("__G__TRACKBACK__ = 42");
    testsupport::LogCapture capture;
    EXPECT_EQ(0, stack->executeString("error('plain failure')"));
    EXPECT_TRUE(capture.contains("[LUA ERROR] "));
    EXPECT_TRUE(capture.contains("plain failure"));
    EXPECT_EQ(0, lua_gettop(L));
}

// The handler is looked up on every call, as a global read (a metatable on
// the global table may supply it): scripts install and replace it at any time.
TEST_F(LuaStackTest, EveryCallReadsTheTracebackHandlerAnew)
{
    run("function fails() error('boom') end\n"
        "function __G__TRACKBACK__() seen = 'first' end");
    // The three numbers are passed to fails, which ignores them and raises; only the handler's
    // mark in seen matters.
    EXPECT_EQ(0, stack->doLuaFuncByNNN("fails", 1, 2, 3));
    EXPECT_EQ("first", globalString("seen"));

    run("function __G__TRACKBACK__() seen = 'second' end");
    EXPECT_EQ(0, stack->doLuaFuncByNNN("fails", 1, 2, 3));
    EXPECT_EQ("second", globalString("seen"));

    // The plain global is cleared first because Lua consults __index only for absent keys.
    run("__G__TRACKBACK__ = nil\n"
        "setmetatable(_G, {__index = function(_, key)\n"
        "  if key == '__G__TRACKBACK__' then return function() seen = 'through __index' end end\n"
        "end})");
    EXPECT_EQ(0, stack->doLuaFuncByNNN("fails", 1, 2, 3));
    EXPECT_EQ("through __index", globalString("seen"));

    // With the metatable gone and the global still nil there is no handler left, so the log takes
    // over.
    run("setmetatable(_G, nil)");
    testsupport::LogCapture capture;
    EXPECT_EQ(0, stack->doLuaFuncByNNN("fails", 1, 2, 3));
    EXPECT_TRUE(capture.contains("[LUA ERROR] "));
    EXPECT_TRUE(capture.contains("boom"));
    EXPECT_EQ(0, lua_gettop(L));
}

TEST_F(LuaStackTest, CallsIntoLuaLeaveTheStackHeightTheyFound)
{
    // Three values of different types stand in for a caller's data. Each call below must leave the
    // height at 3, with the bottom value untouched.
    lua_pushstring(L, "anchor1");
    lua_pushnumber(L, 2);
    lua_pushboolean(L, 1);
    run("function add(a, b) return a + b end");
    lua_getglobal(L, "add");
    // The handler keeps the function callable after its stack copy is popped.
    int handler = LuaStack::retainFunction(L, -1);
    lua_pop(L, 1);

    // The two arguments are consumed by the call, giving 20 + 22 = 42 and a height of 3 again.
    stack->pushInt(20);
    stack->pushInt(22);
    EXPECT_EQ(42, stack->executeFunctionByHandler(handler, 2));
    EXPECT_EQ(3, lua_gettop(L));

    EXPECT_EQ(0, stack->executeString("error('x')"));
    EXPECT_EQ(3, lua_gettop(L));
    stack->executeGlobalFunction("missing_function");
    EXPECT_EQ(3, lua_gettop(L));
    // No function was retained under this number, so the call returns 0 and leaves nothing behind.
    EXPECT_EQ(0, stack->executeFunctionByHandler(999999, 0));
    EXPECT_EQ(3, lua_gettop(L));
    EXPECT_STREQ("anchor1", lua_tostring(L, 1));
}

TEST_F(LuaStackTest, ReleasedHandlerNoLongerRuns)
{
    run("calls = 0; function bump() calls = calls + 1 end");
    lua_getglobal(L, "bump");
    int handler = LuaStack::retainFunction(L, -1);
    lua_pop(L, 1);
    stack->executeFunctionByHandler(handler, 0);
    // After the release the same number must no longer reach bump, so calls stays at 1.
    engine->removeScriptHandler(handler);
    stack->executeFunctionByHandler(handler, 0);
    EXPECT_EQ(1, globalNumber("calls"));
}

TEST_F(LuaStackTest, RequireResolvesPackagePathThroughSearchPaths)
{
    SearchPathScope scope;
    FileUtils::getInstance()->addSearchPath(QUENMAR_TEST_DATA);
    run("local m = require 'mods.hello'; greeting = m.greeting");
    EXPECT_EQ("hello from the search paths", globalString("greeting"));
    EXPECT_NE("", errorOf("require 'mods.absent'"));
}

TEST_F(LuaStackTest, EncodedChunksPassTheLoaderHookOnRequireAndFiles)
{
    SearchPathScope scope;
    std::string dir = ::testing::TempDir() + "lua_hook";
    FileUtils::getInstance()->createDirectory(dir);
    {
        // Binary mode keeps the encoded bytes free of newline translation, and the block closes
        // the stream so the file is complete before Lua loads it.
        std::ofstream out(dir + "/secret.lua", std::ios::binary);
        out << encodeChunk("return { word = 'decoded' }");
    }
    {
        std::ofstream out(dir + "/run_me.lua", std::ios::binary);
        out << encodeChunk("ran_encoded = true; return 3.5");
    }
    FileUtils::getInstance()->addSearchPath(dir);
    run("secret_word = require('secret').word");
    EXPECT_EQ("decoded", globalString("secret_word"));
    // The file's 3.5 goes through the same rounding as string chunks and comes back as 4.
    EXPECT_EQ(4, stack->executeScriptFile("run_me.lua"));
    EXPECT_TRUE(globalBool("ran_encoded"));
}

TEST_F(LuaStackTest, ScriptFilesReturnTheirResultAndLoadErrorsAreLoggedByKind)
{
    SearchPathScope scope;
    FileUtils::getInstance()->addSearchPath(QUENMAR_TEST_DATA);
    EXPECT_EQ(7, stack->executeScriptFile("returns7.lua"));
    testsupport::LogCapture capture;
    EXPECT_EQ(0, stack->executeScriptFile("broken.lua"));
    // The log tells a syntax error from other load failures and names the chunk by the file name
    // given, with Lua's leading @.
    EXPECT_TRUE(capture.contains("[LUA ERROR] load \"@broken.lua\", error: syntax error during pre-compilation."));
    EXPECT_EQ(0, stack->executeScriptFile("no_such_file.lua"));
    EXPECT_EQ(0, lua_gettop(L));
}

TEST_F(LuaStackTest, ChunksFromZipArchivesArePreloaded)
{
    std::string zip = std::string(QUENMAR_TEST_DATA) + "/chunks.zip";
    run("ok = cc.LuaLoadChunksFromZIP('" + zip + "')");
    EXPECT_TRUE(globalBool("ok"));
    // The chunks are found by require under dotted names, without a search path being added.
    // globalString gives "(nil)" for a nil value, so package.preload must have no readme entry.
    run("alpha = require('zipped.alpha').name; beta = require('zipped.beta'); readme = package.preload['readme']");
    EXPECT_EQ("alpha", globalString("alpha"));
    EXPECT_EQ("beta", globalString("beta"));
    EXPECT_EQ("(nil)", globalString("readme"));
    run("missing = cc.LuaLoadChunksFromZIP('/nonexistent/archive.zip')");
    EXPECT_FALSE(globalBool("missing"));
}

TEST_F(LuaStackTest, ValuesArePushedAsTheirScriptForms)
{
    ValueMap map;
    map["n"] = Value(3);
    map["s"] = Value("text");
    // A nested vector becomes a Lua table counted from 1, so list[1] is the boolean and list[2] is
    // 1.5.
    map["list"] = Value(ValueVector{Value(true), Value(1.5)});
    // An empty Value becomes nil, so the script sees m.none as an absent field.
    map["none"] = Value();
    stack->pushLuaValueDict(map);
    lua_setglobal(L, "m");
    run("r = m.n .. ',' .. m.s .. ',' .. tostring(m.list[1]) .. ',' .. m.list[2] .. ',' .. tostring(m.none)");
    EXPECT_EQ("3,text,true,1.5,nil", globalString("r"));
}

// A "strict" module makes every read of an undefined global raise. Native
// calls into Lua read globals too (the traceback handler, functions called by
// name, values): they must see a missing global, not abort the process.
TEST_F(LuaStackTest, StrictGlobalTableReadsAsMissingFromNativeCalls)
{
    // The metatable is installed last, because after that any assignment to a new global raises.
    // defined and add exist already, so reading them never reaches __index; computed does and gets
    // a value, while other missing names raise.
    run("defined = 7\n"
        "settings = setmetatable({}, {__index = function(_, k) error('no setting ' .. k) end})\n"
        "function add(a, b, c) return a + b + c end\n"
        "setmetatable(_G, {\n"
        "  __index = function(_, k)\n"
        "    if k == 'computed' then return 'from __index' end\n"
        "    error('undefined global ' .. tostring(k), 2)\n"
        "  end,\n"
        "  __newindex = function(_, k) error('assignment to undefined global ' .. tostring(k), 2) end})");
    // One value below everything else shows whether a raising read leaves anything extra on the
    // stack or removes too much.
    lua_pushstring(L, "anchor");
    testsupport::LogCapture capture;

    EXPECT_EQ(6, stack->doLuaFuncByNNN("add", 1, 2, 3));
    EXPECT_EQ(0, stack->doLuaFuncByNNN("missing", 1, 2, 3));
    EXPECT_TRUE(capture.contains("[LUA ERROR] doLuaFuncByNNN 'missing' does not represent a Lua function"));
    EXPECT_EQ(0, stack->doLuaFuncBySSS("missing", "a", "b", "c"));
    EXPECT_EQ(0, stack->executeGlobalFunction("missing"));
    EXPECT_TRUE(capture.contains("[LUA ERROR] name 'missing' does not represent a Lua function"));

    EXPECT_EQ(Value(7), stack->getGlobalValue("defined"));
    // The read must honour __index: a raw lookup would avoid the error but would also miss this
    // value.
    EXPECT_EQ(Value("from __index"), stack->getGlobalValue("computed"));
    EXPECT_TRUE(stack->getGlobalValue("missing").isNull());
    EXPECT_TRUE(stack->getTableValue("missing", "key").isNull());
    // settings exists, but its own __index raises for the key, and that too has to come back as
    // null.
    EXPECT_TRUE(stack->getTableValue("settings", "key").isNull());

    // The undefined __G__TRACKBACK__ reads as missing: errors are still logged.
    EXPECT_EQ(0, stack->executeString("error('after strict')"));
    EXPECT_TRUE(capture.contains("after strict"));
    EXPECT_EQ(3, stack->executeString("return 3"));

    EXPECT_EQ(1, lua_gettop(L));
    EXPECT_STREQ("anchor", lua_tostring(L, 1));
}

// Without a script handler an error is logged with its Lua stack trace.
TEST_F(LuaStackTest, ErrorsWithoutHandlerCarryAStackTrace)
{
    // outer sits on the chunk's second line, which is why the trace is expected to contain "]:2:
    // in function".
    run("function inner() error('deep failure') end\n"
        "function outer() inner() end");
    testsupport::LogCapture capture;
    EXPECT_EQ(0, stack->executeGlobalFunction("outer"));
    // The message and its trace must come in one captured entry, so the last one marked as a Lua
    // error is kept and searched for every part.
    std::string logged;
    for (const auto& line : capture.lines()) {
        if (line.find("[LUA ERROR]") != std::string::npos) logged = line;
    }
    EXPECT_NE(std::string::npos, logged.find("deep failure")) << logged;
    EXPECT_NE(std::string::npos, logged.find("stack traceback:")) << logged;
    EXPECT_NE(std::string::npos, logged.find("in function 'inner'")) << logged;
    EXPECT_NE(std::string::npos, logged.find("]:2: in function")) << logged;
    EXPECT_EQ(0, lua_gettop(L));
}
