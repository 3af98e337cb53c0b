// The registered game classes against the API oracle: names, order, kinds,
// bases and type-table entries of every class, the whole count, what
// exists without a table _G, and the registration of the extra methods.
#include <set>
#include <string>

#include "bindings/auto/lua_cocos2dx_orvane_auto.h"
#include "bindings/manual/lua_animatesprite.h"
#include "bindings/manual/lua_cocos2dx_orvane_manual.h"
#include "bindings/manual/lua_utilex.h"
#include "bindings/manual/manualbindinghelpers.h"
#include "bindingsfixture.h"
#include "core/appdelegate.h"
#include "logcapture.h"
#include "scriptapi.h"

using cocos2d::LuaBindingCatalog;
using cocos2d::LuaTypeRegistry;

namespace {

// Holds the registered Lua classes against the rows of the scriptapi oracle. The oracle's own
// totals are checked first; the slot test then walks the class slots in order and compares each
// with its catalogue entry, its type-table entries and what Lua itself sees. The other tests cover
// registration in a state whose `_G` is no table, and the adding of single methods to a class
// table, where pokeBinding serves as the sample method. Several of them compare the Lua stack
// height before and after, since registering has to leave the stack as it was.
TEST(ScriptApiOracle, HoldsTheWholeInterface)
{
    std::set<std::string> classes;
    int generated = 0;
    int extras = 0;
    for (const scriptapi::Row& r : scriptapi::rows()) {
        if (r.table != "cc") continue;
        if (r.rowPos > 0) {
            ++generated;
            classes.insert(r.cls);
        } else {
            ++extras;
        }
        EXPECT_GE(r.minCount(), 0) << r.cls << ":" << r.name;
    }
    EXPECT_EQ(28u, classes.size());
    EXPECT_EQ(419, generated);
    EXPECT_EQ(2, extras);
    EXPECT_EQ(28u, scriptapi::classOrder().size());
}

TEST_F(BindingsTest, EverySlotRegistersItsClassAsTheOracleWritesIt)
{
    const auto& slots = orvaneClassSlots();
    const std::vector<std::string> order = scriptapi::classOrder();
    // The loop below indexes `order` by slot number, so unequal lengths have to end the test here.
    ASSERT_EQ(order.size(), slots.size());

    std::vector<std::string> registered;
    for (const cocos2d::LuaCatalogClass* c : LuaBindingCatalog::classes()) registered.push_back(c->userType);
    size_t lastIndex = 0;
    for (size_t i = 0; i < slots.size(); ++i) {
        const OrvaneClassSlot& slot = slots[i];
        EXPECT_EQ(order[i], slot.scriptName) << "slot " << i + 1;
        SCOPED_TRACE(slot.scriptName);
        // The rest of the loop dereferences what it looks up, so an empty slot or an unknown class
        // stops the test instead of crashing it.
        ASSERT_NE(nullptr, slot.registerClass) << "slot " << i + 1 << " is empty";
        const cocos2d::LuaCatalogClass* c = LuaBindingCatalog::find(slot.scriptName);
        ASSERT_NE(nullptr, c);
        EXPECT_EQ(slot.scriptName, c->scriptName);
        EXPECT_EQ(scriptapi::classBase(slot.scriptName), c->base);

        // Registered after every earlier slot.
        auto at = std::find(registered.begin(), registered.end(), slot.scriptName);
        // The position computed next means something only if the name was found.
        ASSERT_NE(registered.end(), at);
        const size_t index = static_cast<size_t>(at - registered.begin());
        // Only the order counts, not adjacency: slots found at positions 10, 11 and 15 pass, 10,
        // 15 and 11 do not. The first slot has no predecessor and may stand at 0, which a
        // comparison with the initial lastIndex would reject.
        if (i > 0) {
            EXPECT_GT(index, lastIndex);
        }
        lastIndex = index;

        // Rows: names and kinds in order; the hand-written one is not generated.
        std::vector<std::string> expected;
        // Each row becomes one "name/kind" text, so a single vector comparison covers names,
        // kinds, order and count.
        for (const scriptapi::Row* r : scriptapi::classRows(slot.scriptName)) {
            if (r->family != "extra") expected.push_back(r->name + "/" + r->kind);
        }
        std::vector<std::string> actual;
        for (const auto& row : c->rows) actual.push_back(row->name + "/" + row->kind);
        EXPECT_EQ(expected, actual);
        for (const scriptapi::Row* r : scriptapi::classRows(slot.scriptName)) {
            if (r->family == "extra") continue;
            // The catalogue only says what was declared; asking Lua for the type shows that a
            // function really stands in the class table.
            EXPECT_EQ("function", eval("type(cc." + std::string(slot.scriptName) + "." + r->name + ")")) << r->name;
        }

        // The two type-table entries.
        EXPECT_EQ(slot.scriptName, LuaTypeRegistry::nativeToScript()[c->nativeType]);
        ASSERT_NE(nullptr, LuaTypeRegistry::castName(slot.scriptName));
        EXPECT_STREQ(slot.scriptName, LuaTypeRegistry::castName(slot.scriptName));
    }

    // The whole interface: every generated row, the hand-written methods that
    // take a row of their class, and the two methods added after the classes.
    size_t functions = 0;
    // Dereferencing the result of find is sound here, because the loop above has already ended the
    // test for any slot without a catalogue class.
    for (const OrvaneClassSlot& slot : slots) functions += LuaBindingCatalog::find(slot.scriptName)->rows.size();
    for (const OrvaneExtraSlot& extra : orvaneExtraSlots()) ASSERT_NE(nullptr, extra.function) << extra.method;
    for (const scriptapi::Row& r : scriptapi::rows()) {
        if (r.table != "cc" || r.family != "extra") continue;
        EXPECT_EQ("function", eval("type(cc." + r.cls + "." + r.name + ")")) << r.cls << ":" << r.name;
        // A hand-written method counts only if it takes a position among its class's rows. Those
        // at position 0 are checked for existence but not added, so the sum meets the 419
        // positioned rows counted in the oracle.
        if (r.rowPos > 0) ++functions;
    }
    EXPECT_EQ(419u, functions);
    EXPECT_EQ("function", eval("type(cc.SocketManager.startSocketAsync)"));
    EXPECT_EQ("function", eval("type(cc.CacheManager.asyncLoadAndListener)"));
}

TEST(BindingsRegistration, WithoutATableGlobalNoGameClassExistsButTheHandWrittenOnesDo)
{
    testsupport::LogCapture ignoreLog;
    // This test does not use the fixture: it spoils the state's globals, so it sets up the engine
    // itself and removes it at the end.
    cocos2d::LuaEngine* engine = cocos2d::LuaEngine::getInstance();
    cocos2d::ScriptEngineManager::getInstance()->setScriptEngine(engine);
    lua_State* L = engine->getLuaStack()->getLuaState();
    const int top = lua_gettop(L);
    // This overwrites only the field named `_G`. The real globals table stays in use, which is why
    // the checks below reach it through getfenv(1).
    ASSERT_EQ(0, luaL_dostring(L, "_G = 5"));
    registerLuaModules(L);
    register_UtilEx(L);
    ASSERT_NE(nullptr, AppDelegate::registerHttpDownloader);
    AppDelegate::registerHttpDownloader(L);
    register_client_AnimateSprite(L);
    // One check after all four registrations: whichever of them left a value behind would raise
    // the top.
    EXPECT_EQ(top, lua_gettop(L));
    for (const OrvaneClassSlot& slot : orvaneClassSlots()) {
        lua_pushstring(L, slot.scriptName);
        // A class's metatable is kept in the registry under its name, so nil here means that not
        // even the type was declared.
        lua_rawget(L, LUA_REGISTRYINDEX);
        EXPECT_TRUE(lua_isnil(L, -1)) << slot.scriptName;
        lua_pop(L, 1);
        // Both outcomes are accepted: no `cc` table at all, or one without this class.
        const std::string absent =
            std::string("local g = getfenv(1); assert(g.cc == nil or g.cc.") + slot.scriptName + " == nil)";
        EXPECT_EQ(0, luaL_dostring(L, absent.c_str())) << slot.scriptName;
        // A failed chunk leaves its error message on the stack; this drops it before the next
        // class.
        lua_settop(L, top);
    }
    ASSERT_EQ(0, luaL_dostring(L, R"(
        local g = getfenv(1)
        assert(type(g.UtilEx) == 'table', 'UtilEx missing')
        assert(type(g.HttpDownloader) == 'table', 'HttpDownloader missing')
        assert(type(g.AnimateSprite) == 'table', 'AnimateSprite missing')
    )")) << lua_tostring(L, -1);
    lua_settop(L, top);
    cocos2d::ScriptEngineManager::getInstance()->removeScriptEngine();
}

// A class that takes an extra method in the tests below.
struct ExtraProbe : cocos2d::LuaTrackedObject {
    int pokes = 0;
};

// Shows the order an extra method keeps: self first, then the argument count, then each argument,
// and only then the work. The count leaves out self, so p:poke('x') has a stack top of 2 and a
// count of 1.
int pokeBinding(lua_State* L)
{
    auto* self = manualbinding::extraSelfOrRaise<ExtraProbe>(L, "ExtraProbe", "poke");
    const int count = lua_gettop(L) - 1;
    if (count != 2) return manualbinding::raiseExtraWrongCount(L, "ExtraProbe", "poke", count, 2);
    const char* text = manualbinding::extraStringOrRaise(L, 2, "poke");
    // The handler is a reference that has to be released, so it is taken last, when no other
    // argument check can raise and leave it behind.
    const int handler = manualbinding::extraHandlerOrRaise(L, 3, "poke");
    self->pokes += 1;
    // The pushed text is the one argument announced to executeFunctionByHandler.
    lua_pushstring(L, text);
    cocos2d::LuaEngine::getInstance()->getLuaStack()->executeFunctionByHandler(handler, 1);
    // The callback is used once, so its reference is given back at once; otherwise the function
    // would stay in the Lua state with each call of poke.
    cocos2d::LuaStack::releaseFunction(L, handler);
    return 0;
}

TEST_F(BindingsTest, ExtraMethodsGoIntoRegisteredClassTablesOnlyAndLeaveTheStack)
{
    // The class is registered into the table on the stack. The inner braces end the module object
    // before `_G` is popped.
    lua_getglobal(L, "_G");
    {
        cocos2d::LuaModule cc(L, "cc");
        cocos2d::LuaClass<ExtraProbe>(L, "ExtraProbe").constructor<>();
    }
    lua_pop(L, 1);

    const int top = lua_gettop(L);
    // An unknown class name is passed over without an error and without leaving its lookups on the
    // stack.
    addManualBinding(L, "NoSuchClass", "poke", pokeBinding);
    EXPECT_EQ(top, lua_gettop(L));
    addManualBinding(L, "ExtraProbe", "poke", pokeBinding);
    EXPECT_EQ(top, lua_gettop(L));
    EXPECT_EQ(0, register_all_cocos2dx_orvane_manual(L));
    // A null state is accepted too and gives the same 0.
    EXPECT_EQ(0, register_all_cocos2dx_orvane_manual(nullptr));
    EXPECT_EQ(top, lua_gettop(L));

    run("p = cc.ExtraProbe:new(); p:poke('x', function(t) got = t end)");
    EXPECT_EQ("x", globalString("got"));

    EXPECT_EQ("'poke' function of ExtraProbe has wrong number of arguments: 1, "
              "was expecting 2\n",
              raised("p:poke('x')"));
    // Called with a dot, the 5 stands in the place of self, so it is the check of self that
    // raises.
    EXPECT_NE(std::string::npos, raised("cc.ExtraProbe.poke(5, 'x', print)").find("error in function 'poke'."));
    EXPECT_NE(std::string::npos, raised("p:poke({}, print)").find("error in function 'poke'."));
    EXPECT_NE(std::string::npos, raised("p:poke('x', 5)").find("error in function 'poke'."));
    run("dead = cc.ExtraProbe:new()");
    lua_getglobal(L, "dead");
    // The userdata holds the address of the object, hence the pointer to a pointer. Deleting the
    // object from C++ leaves `dead` a valid Lua value with nothing behind it.
    delete *static_cast<ExtraProbe**>(lua_touserdata(L, -1)); // an object that has gone
    lua_pop(L, 1);
    EXPECT_EQ("invalid 'self' in function 'lua_cocos2dx_ExtraProbe_poke'\n", raised("dead:poke('x', print)"));
}

} // namespace
