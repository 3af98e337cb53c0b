// The script bridge: events, the eight call shapes, results and global reads,
// all through real Lua functions.
#include <string>
#include <vector>

#include "apptestsupport.h"
#include "core/luaeventlistener.h"
#include "logcapture.h"

using cocos2d::Value;

namespace {

// It has no virtual function and no engine base, so its script type can come only from the name
// passed along with the pointer.
struct PlainRecord {
    int value = 0;
};

class TrackedBase : public cocos2d::LuaTrackedObject {
public:
    ~TrackedBase() override = default;
};
// Passed below under the name of its base. The script must still see TrackedDerived, so the type
// comes from the object and not from the given name.
class TrackedDerived : public TrackedBase {};

class TestRef : public cocos2d::Ref {};
// The same check for reference-counted objects: handed over as TestRef, seen by the script as
// TestRefDerived.
class TestRefDerived : public TestRef {};

class BridgeTest : public AppLuaTest {
protected:
    void SetUp() override
    {
        AppLuaTest::SetUp();
        // The globals table is pushed for the module to register into. The inner block ends the
        // LuaModule while that table is still on the stack, and the pop comes after it.
        lua_pushvalue(L, LUA_GLOBALSINDEX);
        {
            cocos2d::LuaModule module(L, "bridgetest");
            cocos2d::LuaClass<PlainRecord>(L, "PlainRecord");
            cocos2d::LuaClass<TrackedBase>(L, "TrackedBase");
            // A derived class names its base by script type, so the base is registered before it.
            cocos2d::LuaClass<TrackedDerived>(L, "TrackedDerived", nullptr, "TrackedBase");
            cocos2d::LuaClass<TestRef>(L, "TestRef");
            cocos2d::LuaClass<TestRefDerived>(L, "TestRefDerived", nullptr, "TestRef");
        }
        lua_pop(L, 1);
        // rec records its arguments as "count|kind,kind,..." (a userdata by its
        // script type) and returns the global ret.
        run(R"(
            function rec(...)
                local n = select('#', ...)
                local kinds = {}
                for i = 1, n do
                    local v = select(i, ...)
                    if type(v) == "userdata" then kinds[i] = tolua.type(v)
                    else kinds[i] = type(v) .. ":" .. tostring(v) end
                end
                last = n .. "|" .. table.concat(kinds, ",")
                return ret
            end
        )");
    }

    // Calls through the bridge with a sentinel on the stack and checks that
    // the stack is left as it was.
    template <class Call>
    int callKeepingStack(Call call)
    {
        lua_pushstring(L, "sentinel");
        // The top is taken with the sentinel already in place. A call that leaves a value or pops
        // too much changes the count, and one that swaps the slot's content fails the text check.
        const int top = lua_gettop(L);
        const int result = call();
        EXPECT_EQ(top, lua_gettop(L));
        EXPECT_STREQ("sentinel", lua_tostring(L, -1));
        lua_pop(L, 1);
        return result;
    }
};

TEST_F(BridgeTest, EachShapePassesItsArgumentsInOrder)
{
    PlainRecord plain;
    TrackedDerived tracked;
    TestRefDerived object;
    struct Case {
        const char* what;
        std::function<int()> call;
        const char* expected;
    };
    // Empty or null texts and null pointers are left out, not passed as nil, so later arguments
    // move up: IVS with 7, null and "t" arrives as 2|number:7,string:t. A pointer with an empty
    // type name is left out as well. SNN is the exception: its empty text still arrives as an
    // empty string, which keeps the two numbers in second and third place.
    const std::vector<Case> cases = {
        {"NNN", [] { return LuaEventListener::doLuaFuncByNNN("rec", 1, -2, 3); }, "3|number:1,number:-2,number:3"},
        {"SSS", [] { return LuaEventListener::doLuaFuncBySSS("rec", "a", "b", "c"); }, "3|string:a,string:b,string:c"},
        {"SSS empty first", [] { return LuaEventListener::doLuaFuncBySSS("rec", "", "b", "c"); },
         "2|string:b,string:c"},
        {"SSS null texts", [] { return LuaEventListener::doLuaFuncBySSS("rec", nullptr, nullptr, nullptr); }, "0|"},
        {"VVS", [&] { return LuaEventListener::doLuaFuncByVVS("rec", &plain, "PlainRecord", &tracked, "TrackedBase", "s"); },
         "3|PlainRecord,TrackedDerived,string:s"},
        {"VVS null first", [&] { return LuaEventListener::doLuaFuncByVVS("rec", nullptr, "PlainRecord", &plain, "PlainRecord", ""); },
         "1|PlainRecord"},
        {"VVS pointer without type", [&] { return LuaEventListener::doLuaFuncByVVS("rec", &plain, "", nullptr, "", "s"); },
         "1|string:s"},
        {"OOS", [&] { return LuaEventListener::doLuaFuncByOOS("rec", &object, "TestRef", nullptr, "TestRef", "x"); },
         "2|TestRefDerived,string:x"},
        {"IVS", [&] { return LuaEventListener::doLuaFuncByIVS("rec", 7, &plain, "PlainRecord", ""); },
         "2|number:7,PlainRecord"},
        {"IVS null pointer", [] { return LuaEventListener::doLuaFuncByIVS("rec", 7, nullptr, "PlainRecord", "t"); },
         "2|number:7,string:t"},
        {"IOS", [&] { return LuaEventListener::doLuaFuncByIOS("rec", 4, &object, "TestRef", "y"); },
         "3|number:4,TestRefDerived,string:y"},
        {"IOS null object", [] { return LuaEventListener::doLuaFuncByIOS("rec", 4, nullptr, "TestRef", ""); }, "1|number:4"},
        {"SO", [&] { return LuaEventListener::doLuaFuncBySO("rec", "s", &object, "TestRef"); }, "2|string:s,TestRefDerived"},
        {"SO empty text", [&] { return LuaEventListener::doLuaFuncBySO("rec", "", &object, "TestRef"); }, "1|TestRefDerived"},
        {"SNN", [] { return LuaEventListener::doLuaFuncBySNN("rec", "p", 1.5, 2); }, "3|string:p,number:1.5,number:2"},
        {"SNN empty text", [] { return LuaEventListener::doLuaFuncBySNN("rec", "", 1, 2); }, "3|string:,number:1,number:2"},
    };
    for (const Case& c : cases) {
        // Clearing last keeps a shape that never reaches rec from passing on the text of the case
        // before. The result 5 cannot be mistaken for the 0 of a failed call.
        run("last = nil; ret = 5");
        EXPECT_EQ(5, callKeepingStack(c.call)) << c.what;
        EXPECT_EQ(c.expected, globalString("last")) << c.what;
    }
}

TEST_F(BridgeTest, TrackedObjectPushedThroughTheBridgeBecomesNullWhenItDies)
{
    // keep stores the object in a global, so the script's reference outlives the C++ object. When
    // the block below ends, the destructor of tracked must turn that reference into null, or a
    // script could go on using a dead pointer.
    run("function keep(i, o) kept = o end");
    {
        TrackedDerived tracked;
        LuaEventListener::doLuaFuncByIVS("keep", 1, &tracked, "TrackedBase", "");
        run("assert(not tolua.isnull(kept))");
    }
    run("assert(tolua.isnull(kept))");
}

TEST_F(BridgeTest, ResultsAreRoundedToTheNearestIntegerHalvesToEven)
{
    // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4, while 2.9 gives 3. A boolean
    // counts as 1 or 0 and the numeric text '7' as 7. Other text, nil and a table give 0.
    const std::vector<std::pair<const char*, int>> cases = {
        {"true", 1}, {"false", 0}, {"2.9", 3}, {"-2.9", -3}, {"2.5", 2},  {"3.5", 4},
        {"'x'", 0},  {"'7'", 7},   {"nil", 0}, {"{}", 0},    {"-0.5", 0},
    };
    for (const auto& [value, expected] : cases) {
        // rec returns the global ret, so setting it here chooses what the next bridge call gets
        // back.
        run(std::string("ret = ") + value);
        EXPECT_EQ(expected, LuaEventListener::doLuaFuncByNNN("rec", 0, 0, 0)) << value;
    }
}

TEST_F(BridgeTest, NameThatIsNotAFunctionIsLoggedWithTheShapeAndGivesZero)
{
    run("notAFunction = 12");
    PlainRecord plain;
    TestRef object;
    struct Case {
        std::function<int(const char*)> call;
        const char* shape;
    };
    const std::vector<Case> cases = {
        {[](const char* f) { return LuaEventListener::doLuaFuncByNNN(f, 1, 2, 3); }, "NNN"},
        {[](const char* f) { return LuaEventListener::doLuaFuncBySSS(f, "a", "", ""); }, "SSS"},
        {[&](const char* f) { return LuaEventListener::doLuaFuncByVVS(f, &plain, "PlainRecord", nullptr, "", ""); }, "VVS"},
        {[&](const char* f) { return LuaEventListener::doLuaFuncByOOS(f, &object, "TestRef", nullptr, "", ""); }, "OOS"},
        {[&](const char* f) { return LuaEventListener::doLuaFuncByIVS(f, 1, &plain, "PlainRecord", ""); }, "IVS"},
        {[&](const char* f) { return LuaEventListener::doLuaFuncByIOS(f, 1, &object, "TestRef", ""); }, "IOS"},
        {[&](const char* f) { return LuaEventListener::doLuaFuncBySO(f, "s", &object, "TestRef"); }, "SO"},
        {[](const char* f) { return LuaEventListener::doLuaFuncBySNN(f, "s", 1, 2); }, "SNN"},
    };
    for (const Case& c : cases) {
        // Three ways to miss: a global that holds a number, a global that was never set, and an
        // empty name. Each must give 0 and keep the stack.
        for (const char* name : {"notAFunction", "missingGlobal", ""}) {
            // A new capture for each call ties the line to that call. Since a message is logged
            // once per shape and name, the check relies on each pair coming up a single time in
            // these loops.
            testsupport::LogCapture log;
            EXPECT_EQ(0, callKeepingStack([&] { return c.call(name); })) << c.shape << " " << name;
            const std::string line = std::string("[LUA ERROR] doLuaFuncBy") + c.shape + " '" + name +
                                     "' does not represent a Lua function";
            EXPECT_TRUE(log.contains(line)) << line;
        }
    }
    // A null name counts as the empty one. The loop above has already reported that for NNN, so
    // this call must give 0 without a new line.
    testsupport::LogCapture log;
    EXPECT_EQ(0, callKeepingStack([] { return LuaEventListener::doLuaFuncByNNN(nullptr, 1, 2, 3); }));
    EXPECT_TRUE(log.lines().empty()) << testing::PrintToString(log.lines());
}

// A raiser calls its function every frame or step: a missing one is said once
// per shape and name, and an event without a function once, by its number
// and meaning, however often it is raised.
TEST_F(BridgeTest, AMissingFunctionIsLoggedOnceAndAnEventWithoutOneIsNamed)
{
    testsupport::LogCapture log;
    // Ten calls in five rounds must leave no more than the three lines listed below.
    for (int step = 0; step < 5; ++step) {
        // Event 6 is raised whether a script bound it or not.
        EXPECT_EQ(0, callKeepingStack([] {
                      return LuaEventListener::doLuaFuncByNNN(LuaEventListener::handlerNames[6].c_str(), 1, 0, 0);
                  }));
        // This name is not bound to an event, so it brings the shape's line alone and no second
        // line that names an event.
        EXPECT_EQ(0, LuaEventListener::doLuaFuncByIOS("show_player_title", 7, nullptr, "cc.Sprite", ""));
    }
    // The comparison covers the whole log, so it also fixes the order: the first NNN call writes
    // its own line and then the one about event 6, before the IOS call writes its line.
    const std::vector<std::string> expected = {
        "[LUA ERROR] doLuaFuncByNNN '' does not represent a Lua function (logged once)",
        "LuaEventListener: script event 6 (a player's walk or run step) is raised without a binding: '' is not a "
        "global function; bind it with cc.LuaEventListener:addLuaEventListener(6, \"functionName\") (logged once)",
        "[LUA ERROR] doLuaFuncByIOS 'show_player_title' does not represent a Lua function (logged once)",
    };
    EXPECT_EQ(expected, log.lines());

    // A bound name that is not a function: the event is named too, once; a
    // name the scripts define later is called.
    log.clear();
    // Here the event does have a binding, but no function of that name exists yet. The second
    // message therefore says "is bound to no function" instead of "raised without a binding".
    LuaEventListener::addLuaEventListener(14, "onFrame");
    for (int frame = 0; frame < 3; ++frame) {
        LuaEventListener::doLuaFuncByOOS(LuaEventListener::handlerNames[14].c_str(), nullptr, "", nullptr, "", "");
    }
    // Defining the function after three failed calls must be enough for the next call to reach it
    // and return 4. A reported miss may silence the log, but it must not be remembered as a reason
    // to skip the lookup.
    run("ret = 4 function onFrame() return ret end");
    EXPECT_EQ(
        4, LuaEventListener::doLuaFuncByOOS(LuaEventListener::handlerNames[14].c_str(), nullptr, "", nullptr, "", ""));
    // Registrations are static and not tied to this test's Lua state, so a leftover one would
    // still be there for the next test.
    LuaEventListener::remLuaEventListener(14);
    ASSERT_EQ(2u, log.lines().size()) << testing::PrintToString(log.lines());
    EXPECT_EQ("[LUA ERROR] doLuaFuncByOOS 'onFrame' does not represent a Lua function (logged once)", log.lines()[0]);
    EXPECT_NE(std::string::npos,
              log.lines()[1].find("script event 14 (a frame of the game scene) is bound to no function: 'onFrame'"))
        << log.lines()[1];
}

TEST_F(BridgeTest, ScriptErrorGivesZeroAndLeavesTheStack)
{
    run("function fails() error('broken handler') end");
    // A null name is the empty one, which NNN has reported already.
    {
        testsupport::LogCapture log;
        // No traceback handler is defined at this point, so the error text has to show up in the
        // log.
        EXPECT_EQ(0, callKeepingStack([] { return LuaEventListener::doLuaFuncBySSS("fails", "a", "", ""); }));
        EXPECT_TRUE(log.contains("[LUA ERROR]"));
        EXPECT_TRUE(log.contains("broken handler"));
    }
    // With a traceback handler the handler reports; the result is still 0.
    run("function __G__TRACKBACK__(m) reported = m end");
    // The handler keeps its message in the global reported, which is searched for the raised text.
    // The result and the stack must be the same as without a handler.
    EXPECT_EQ(0, callKeepingStack([] { return LuaEventListener::doLuaFuncByNNN("fails", 1, 2, 3); }));
    EXPECT_NE(std::string::npos, globalString("reported").find("broken handler"));
}

TEST_F(BridgeTest, BridgeCallFromInsideAScriptKeepsTheCallersStack)
{
    // A Lua function calling native code that calls back into Lua: the
    // caller's own locals and pending arguments survive.
    lua_pushcfunction(L, [](lua_State* L) -> int {
        // This runs while the script's own call is still pending on the same state. The value
        // travels from ret through rec and the bridge to here, then into b, so b must be 9 while
        // a, set before the call, keeps 'left'.
        lua_pushinteger(L, LuaEventListener::doLuaFuncByNNN("rec", 1, 2, 3));
        return 1;
    });
    lua_setglobal(L, "nativeCall");
    run("ret = 9; local a, b = 'left', nativeCall(); assert(a == 'left' and b == 9, tostring(b))");
}

TEST_F(BridgeTest, GlobalValuesReadAsIntegersStringsOrNull)
{
    run("gTrue = true; gText = 'abc'; gNumText = '3'; gNum = 2.7; gHalf = 2.5; gTable = {k = 4, s = 'v', b = true}; "
        "gFunc = print");
    const int top = lua_gettop(L);
    // A boolean reads as null, not as 1, although the same value counts as 1 when a called
    // function returns it. Tables and functions read as null too.
    EXPECT_TRUE(LuaEventListener::getGlobalValue("gTrue").isNull());
    EXPECT_EQ(0, LuaEventListener::getGlobalValue("gTrue").asInt());
    EXPECT_EQ(Value::Type::STRING, LuaEventListener::getGlobalValue("gText").getType());
    EXPECT_EQ("abc", LuaEventListener::getGlobalValue("gText").asString());
    // Text that converts to a number is read as an integer, so '3' loses its string type while
    // 'abc' keeps it.
    EXPECT_EQ(Value::Type::INTEGER, LuaEventListener::getGlobalValue("gNumText").getType());
    EXPECT_EQ(3, LuaEventListener::getGlobalValue("gNumText").asInt());
    // Numbers are rounded as call results are: 2.7 gives 3 and the half 2.5 gives the even 2.
    EXPECT_EQ(3, LuaEventListener::getGlobalValue("gNum").asInt());
    EXPECT_EQ(2, LuaEventListener::getGlobalValue("gHalf").asInt());
    EXPECT_TRUE(LuaEventListener::getGlobalValue("gTable").isNull());
    EXPECT_TRUE(LuaEventListener::getGlobalValue("gFunc").isNull());
    EXPECT_TRUE(LuaEventListener::getGlobalValue("missing").isNull());

    // Fields follow the same rules as globals, so the boolean b reads as null. A global that is
    // not a table, or does not exist, also gives null instead of raising an error.
    EXPECT_EQ(4, LuaEventListener::getTableValue("gTable", "k").asInt());
    EXPECT_EQ("v", LuaEventListener::getTableValue("gTable", "s").asString());
    EXPECT_TRUE(LuaEventListener::getTableValue("gTable", "b").isNull());
    EXPECT_TRUE(LuaEventListener::getTableValue("gTable", "missing").isNull());
    EXPECT_TRUE(LuaEventListener::getTableValue("gNum", "k").isNull());
    EXPECT_TRUE(LuaEventListener::getTableValue("missing", "k").isNull());
    // Compared once after all the reads, so a single slot left behind by one of them would show
    // here.
    EXPECT_EQ(top, lua_gettop(L));
}

TEST_F(BridgeTest, EventRegistrationAcceptsIdsZeroToThirtyNine)
{
    // -1 and 40 lie just outside the two ends of the accepted range. Such an id is ignored and
    // reads as not registered afterwards.
    for (int id : {-1, 40, 1000}) {
        LuaEventListener::addLuaEventListener(id, "rec");
        EXPECT_FALSE(LuaEventListener::isLuaEventListener(id)) << id;
    }
    // A second registration replaces the first, so an event has one function at a time.
    LuaEventListener::addLuaEventListener(39, "first");
    LuaEventListener::addLuaEventListener(39, "rec");
    EXPECT_TRUE(LuaEventListener::isLuaEventListener(39));
    EXPECT_EQ("rec", LuaEventListener::handlerNames[39]);

    // The raising convention: only registered ids reach the script.
    auto raise = [](int id) {
        // The check belongs to the raiser. Removing an event leaves its name in handlerNames, as
        // shown below, so a call made without this check would still reach rec.
        if (LuaEventListener::isLuaEventListener(id))
            LuaEventListener::doLuaFuncByNNN(LuaEventListener::handlerNames[id].c_str(), id, 0, 0);
    };
    run("last = nil");
    raise(39);
    EXPECT_EQ("3|number:39,number:0,number:0", globalString("last"));

    LuaEventListener::remLuaEventListener(39);
    // 40 was never accepted, so removing it has nothing to undo and must pass quietly.
    LuaEventListener::remLuaEventListener(40);
    EXPECT_FALSE(LuaEventListener::isLuaEventListener(39));
    EXPECT_EQ("rec", LuaEventListener::handlerNames[39]);
    run("last = nil");
    raise(39);
    // rec did not run, so last is still nil, which globalString gives as "(nil)".
    EXPECT_EQ("(nil)", globalString("last"));
}

TEST_F(BridgeTest, ExecuteScriptFileReturnsTheChunksResult)
{
    AppTempDir dir;
    AppTempDir::write(dir / "seven.lua", "ran = true; return 6.5");
    AppTempDir::write(dir / "broken.lua", "this is not lua");
    // The chunk's 6.5 must come back as the integer 6, and the global it sets shows that it ran in
    // the test's own Lua state.
    EXPECT_EQ(6, LuaEventListener::executeScriptFile((dir / "seven.lua").c_str()));
    run("assert(ran == true)");
    testsupport::LogCapture log;
    // A file that does not compile and, further down, one that does not exist both give 0, which a
    // chunk may also return. The log is what tells the syntax error apart.
    EXPECT_EQ(0, LuaEventListener::executeScriptFile((dir / "broken.lua").c_str()));
    EXPECT_TRUE(log.contains("syntax error during pre-compilation"));
    EXPECT_EQ(0, LuaEventListener::executeScriptFile((dir / "missing.lua").c_str()));
}

} // namespace
