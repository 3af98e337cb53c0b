/*
 * Binds a small native class into Lua and drives it from script, checking the error texts,
 * argument conversions, overload choice and object lifetime that result. registerGadget places the
 * class in the cc module, and the fixture calls it for each test once the binding prefix is set,
 * then leaves a gadget holding 4 in the global g. Script code writes its results to Lua globals,
 * which the tests read back through the fixture helpers. Destruction is followed through a static
 * counter that outlives the Lua state, so set-up zeroes it before a test starts counting.
 */
#include <memory>
#include <string>
#include <vector>

#include "logcapture.h"
#include "luafixture.h"

using namespace cocos2d;

namespace {

// The sample class: a plain object with methods, statics, defaults, overloads,
// a constructor, a callback that runs script code, and an owning adopt.
class Gadget {
public:
    Gadget() = default;
    explicit Gadget(int v) : _value(v) {}
    // Counts both objects freed by the Lua collector and children freed by their parent, so the
    // lifetime test can compare plain totals.
    ~Gadget() { ++destroyed; }

    int getValue() const { return _value; }
    void setValue(int v) { _value = v; }
    void setFlag(bool f) { _flag = f; }
    bool getFlag() const { return _flag; }
    // The output shows which arguments arrived: with the bound defaults true and 2, describe('x')
    // gives "x!x!", while describe('y', false) gives "y.y.". A count of zero or less gives an
    // empty string.
    std::string describe(const std::string& prefix, bool loud, int times) const
    {
        std::string out;
        for (int i = 0; i < times; ++i) out += prefix + (loud ? "!" : ".");
        return out;
    }
    // Hands back the very pointer it received, so the script sees what its value became on the way
    // in.
    const char* label(const char* text) const { return text; }
    // put and putPair tag their log entries differently, so history() tells which overload ran and
    // in what order.
    void put(const std::string& text) { _log += "s:" + text + ";"; }
    void putPair(int a, int b) { _log += "ii:" + std::to_string(a) + "," + std::to_string(b) + ";"; }
    const std::string& history() const { return _log; }
    // The unique_ptr takes ownership, so the script side must give up the child at the same
    // moment; the LuaOwned(1) in the registration marks that argument. Otherwise the child would
    // be deleted twice.
    void adopt(Gadget* child) { _children.emplace_back(child); }
    Gadget* self() { return this; }
    // Runs a script function in the middle of the native call.
    void notify(LuaFunction fn)
    {
        LuaStack* stack = LuaEngine::getInstance()->getLuaStack();
        // The argument has to be on the stack before the call, whose last parameter is the number
        // of pushed values to pass.
        stack->pushInt(_value);
        stack->executeFunctionByHandler(fn.handler, 1);
        // The handler serves a single call; releasing it here stops the registry from holding the
        // script function after that.
        stack->removeScriptHandler(fn.handler);
    }

    static int twice(int v) { return 2 * v; }
    static void reset() { ++resets; }
    // Both pick functions report which candidate ran and whether the object came through as null.
    static std::string pickByName(Gadget* g, const std::string& name)
    {
        return std::string(g ? "gadget" : "null") + " name:" + name;
    }
    static std::string pickByIndex(Gadget* g, unsigned int index)
    {
        return std::string(g ? "gadget" : "null") + " index:" + std::to_string(index);
    }
    static void takeAnything(void*) {}

    static int destroyed;
    static int resets;

private:
    int _value = 0;
    bool _flag = false;
    std::string _log;
    // Children die with their parent, and each one raises the destroyed count too.
    std::vector<std::unique_ptr<Gadget>> _children;
};

int Gadget::destroyed = 0;
int Gadget::resets = 0;

void registerGadget(lua_State* L)
{
    // The globals table stays on the stack while the module and class are declared. The inner
    // block makes cc end its life before the table is popped.
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    {
        LuaModule cc(L, "cc");
        // Defaults fill trailing parameters, so describe needs only its prefix. Candidate order
        // matters for pick: both take an object and one more value, and a number also converts to
        // text, so pickByName wins over pickByIndex for pick(g, 12).
        LuaClass<Gadget>(L, "Gadget")
            .constructWith([](int v) { return new Gadget(v); }, LuaDefaults(0))
            .method("getValue", &Gadget::getValue)
            .method("setValue", &Gadget::setValue)
            .method("setFlag", &Gadget::setFlag)
            .method("getFlag", &Gadget::getFlag)
            .method("describe", &Gadget::describe, LuaDefaults(true, 2))
            .method("label", &Gadget::label)
            .method("put", LuaOverload(LuaCandidate(&Gadget::put), LuaCandidate(&Gadget::putPair)))
            .method("history", &Gadget::history)
            .method("adopt", &Gadget::adopt, LuaOwned(1))
            .method("self", &Gadget::self)
            .method("notify", &Gadget::notify)
            .method("area", [](Gadget* g, const Size& s) { return s.width * s.height + g->getValue(); })
            .function("twice", &Gadget::twice)
            .function("reset", &Gadget::reset)
            .function("pick", LuaOverload(LuaCandidate(&Gadget::pickByName), LuaCandidate(&Gadget::pickByIndex)))
            .function("takeAnything", &Gadget::takeAnything, LuaDefaults(nullptr));
    }
    lua_pop(L, 1);
}

} // namespace

// A class declared without a prefix takes the default one, which a game sets
// to its own before registering (the engine names no game).
class BindingKitTest : public LuaFixture {
protected:
    // The base set-up comes first because it provides L. The prefix must be in place before
    // registerGadget, since the class takes the default one, and the counter is cleared before the
    // first gadget is made.
    void SetUp() override
    {
        LuaFixture::SetUp();
        savedPrefix = LuaTypeRegistry::defaultBindingPrefix();
        LuaTypeRegistry::setDefaultBindingPrefix("lua_kit_");
        registerGadget(L);
        Gadget::destroyed = 0;
        run("g = cc.Gadget:new(4)");
    }

    // The default prefix is not tied to one Lua state, so it is put back for tests that run later.
    void TearDown() override
    {
        LuaTypeRegistry::setDefaultBindingPrefix(savedPrefix);
        LuaFixture::TearDown();
    }

    std::string savedPrefix;
};

TEST_F(BindingKitTest, ErrorTextsOfEveryFailure)
{
    struct Case {
        const char* code;
        const char* text;
    };
    // A call with a dot passes no receiver, so argument #1 is what fails; nil gets past the type
    // check and is refused as an invalid 'cobj'. Static functions want the class table as
    // receiver, so both g:twice(2) and cc.Gadget.twice(2) fail. Counts name the fewest arguments
    // accepted, and an overload set with no matching candidate reports a count error even when the
    // count is right. The place of the trailing space and newline differs between methods and
    // statics.
    const Case cases[] = {
        {"cc.Gadget.getValue()", "error in function 'lua_kit_Gadget_getValue'.\n     argument #1 is"},
        {"cc.Gadget.getValue({})", "error in function 'lua_kit_Gadget_getValue'.\n     argument #1 is 'table'; 'Gadget' expected.\n"},
        {"cc.Gadget.getValue(nil)", "invalid 'cobj' in function 'lua_kit_Gadget_getValue'"},
        {"g:setFlag(1)", "invalid arguments in function 'lua_kit_Gadget_setFlag'"},
        {"g:setValue(nil)", "invalid arguments in function 'lua_kit_Gadget_setValue'"},
        {"g:getValue(1)", "Gadget:getValue has wrong number of arguments: 1, was expecting 0 \n"},
        {"g:describe()", "Gadget:describe has wrong number of arguments: 0, was expecting 1 \n"},
        {"g:describe('a', true, 1, 9)", "Gadget:describe has wrong number of arguments: 4, was expecting 1 \n"},
        {"g:put({})", "Gadget:put has wrong number of arguments: 1, was expecting 1 \n"},
        {"cc.Gadget:twice()", "Gadget:twice has wrong number of arguments: 0, was expecting 1\n "},
        {"g:twice(2)", "error in function 'lua_kit_Gadget_twice'."},
        {"cc.Gadget.twice(2)", "error in function 'lua_kit_Gadget_twice'."},
        {"cc.Gadget:pick(g, {})", "Gadget:pick has wrong number of arguments: 2, was expecting 2"},
        {"cc.Gadget:pick(g)", "Gadget:pick has wrong number of arguments: 1, was expecting 2"},
        {"cc.Gadget:new(1, 2)", "Gadget:Gadget has wrong number of arguments: 2, was expecting 0 \n"},
        {"cc.Gadget:takeAnything(g)", "invalid arguments in function 'lua_kit_Gadget_takeAnything'"},
    };
    for (const auto& c : cases) {
        std::string error = raised(c.code);
        // Finding the text at position 0 means the message starts with it; whatever follows is
        // left open.
        EXPECT_EQ(0u, error.find(c.text)) << c.code << " raised: " << error;
    }
    // The exact whole texts where nothing follows.
    EXPECT_EQ("Gadget:pick has wrong number of arguments: 2, was expecting 2", raised("cc.Gadget:pick(g, {})"));
    EXPECT_EQ("Gadget:twice has wrong number of arguments: 0, was expecting 1\n ", raised("cc.Gadget:twice()"));
}

TEST_F(BindingKitTest, ConversionFailuresAreAllLoggedBeforeTheError)
{
    testsupport::LogCapture capture;
    // All three arguments have the wrong type, and conversion goes on after the first failure. The
    // receiver counts as #1, so the prefix is #2 and the repeat count #4.
    errorOf("g:describe({}, 1, 'x')");
    EXPECT_EQ(3u, capture.lines().size());
    EXPECT_TRUE(capture.contains("Gadget:describe argument #2"));
    EXPECT_TRUE(capture.contains("Gadget:describe argument #4"));
}

TEST_F(BindingKitTest, DefaultsChainingAndResults)
{
    run("a = g:describe('x'); b = g:describe('y', false); c = g:describe('z', true, 3)");
    EXPECT_EQ("x!x!", globalString("a"));
    EXPECT_EQ("y.y.", globalString("b"));
    EXPECT_EQ("z!z!z!", globalString("c"));

    // A void method returns its object and a void static returns the class table, which is what
    // makes chaining work.
    run("v = g:setValue(3):setValue(8):getValue(); s = (cc.Gadget:reset() == cc.Gadget)");
    EXPECT_EQ(8, globalNumber("v"));
    EXPECT_TRUE(globalBool("s"));

    // nil converts to false and the text '21' to a number, although setFlag(1) is refused as a
    // bool.
    run("same = rawequal(g:self(), g); f = g:setFlag(nil):getFlag(); t = cc.Gadget:twice('21')");
    EXPECT_TRUE(globalBool("same"));
    EXPECT_FALSE(globalBool("f"));
    EXPECT_EQ(42, globalNumber("t"));

    // The gadget holds 8 from the chain above, so the area is 2 * 3 + 8 = 14. A nil text arrives
    // as an empty string.
    run("l1 = g:label(12); l2 = g:label(nil); area = g:area({width = 2, height = 3})");
    EXPECT_EQ("12", globalString("l1"));
    EXPECT_EQ("", globalString("l2"));
    EXPECT_EQ(14, globalNumber("area"));
}

TEST_F(BindingKitTest, OverloadsAreTriedInOrderAndTextTakesNumbers)
{
    run("p1 = cc.Gadget:pick(g, 12); p2 = cc.Gadget:pick(g, 'a'); p3 = cc.Gadget:pick(g, nil)");
    EXPECT_EQ("gadget name:12", globalString("p1"));
    EXPECT_EQ("gadget name:a", globalString("p2"));
    EXPECT_EQ("gadget name:", globalString("p3"));

    run("g:put('t'); g:put(1, 2); h = g:history()");
    EXPECT_EQ("s:t;ii:1,2;", globalString("h"));

    // A nil object is passed on as null with a warning. It is argument 2 because the class table
    // is argument 1.
    testsupport::LogCapture capture;
    run("p4 = cc.Gadget:pick(nil, 'b')");
    EXPECT_EQ("null name:b", globalString("p4"));
    EXPECT_TRUE(capture.contains("Warning: Gadget:pick argument 2 is invalid native object(nullptr)"));
}

TEST_F(BindingKitTest, CollectorRunsTheDestructorOnceAndNotAfterAnOwnedHandOver)
{
    // temp is unreachable once its block ends, while g stays alive and is not counted.
    run("do local temp = cc.Gadget:new() end collectgarbage() collectgarbage()");
    EXPECT_EQ(1, Gadget::destroyed);
    run("collectgarbage()");
    EXPECT_EQ(1, Gadget::destroyed);

    // After adopt, collecting the child's script object must not delete the native one, so the
    // count stays at 1. Dropping the parent then destroys parent and child: 1 + 2 = 3.
    run("parent = cc.Gadget:new(); do local child = cc.Gadget:new(); parent:adopt(child) end collectgarbage() collectgarbage()");
    EXPECT_EQ(1, Gadget::destroyed);
    run("parent = nil; collectgarbage() collectgarbage()");
    EXPECT_EQ(3, Gadget::destroyed);
}

TEST_F(BindingKitTest, ScriptCodeRunInsideABindingLeavesTheCallerIntact)
{
    // The callback returns a table of its own, yet notify must still give back g, so nothing from
    // the inner call may leak into the binding's result.
    run(R"(
        seen = nil
        local back = g:notify(function(v) seen = v; local junk = {1, 2, 3}; return junk end)
        direct_ok = rawequal(back, g)
    )");
    EXPECT_EQ(4, globalNumber("seen"));
    EXPECT_TRUE(globalBool("direct_ok"));

    // The same check from within a coroutine: the callback computes 4 + 10 = 14, then the
    // coroutine yields and resumes with 21, giving 42. A disturbed stack would spoil the yield or
    // the values after it.
    run(R"(
        local co = coroutine.create(function(a)
            local back = g:notify(function(v) inner = v + a end)
            local b = coroutine.yield(rawequal(back, g))
            return b * 2, g:getValue()
        end)
        local ok1, first = coroutine.resume(co, 10)
        local ok2, doubled, value = coroutine.resume(co, 21)
        co_ok = ok1 and first and ok2 and doubled == 42 and value == 4
    )");
    EXPECT_EQ(14, globalNumber("inner"));
    EXPECT_TRUE(globalBool("co_ok"));
    EXPECT_EQ(0, lua_gettop(L));
}
