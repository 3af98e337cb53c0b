/*
 * Checks how native objects appear in Lua: which userdata and class name a push yields, what a
 * script sees once the object is destroyed, and when its script handlers are let go. Sample
 * classes are registered into the fixture's Lua state, some derived from Ref and some from
 * LuaTrackedObject, so both ways of tracking are covered. The tests push an object, destroy it
 * from C++ and then probe the old userdata from script. Type names and the default binding prefix
 * live in the static LuaTypeRegistry, outside any one Lua state.
 */
#include <memory>
#include <new>

#include "logcapture.h"
#include "luafixture.h"

using namespace cocos2d;

namespace {

class Probe : public Ref {
public:
    int getValue() const { return 5; }
};

class SubProbe : public Probe {};

class Token : public LuaTrackedObject {
public:
    int getId() const { return 3; }
};

class OtherToken : public LuaTrackedObject {
public:
    int getKind() const { return 9; }
};

void registerSamples(lua_State* L)
{
    // The globals table stays on the stack as the parent while cc is open. The inner block ends cc
    // before the lua_pop below takes that table off.
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    {
        LuaModule cc(L, "cc");
        // The last argument is the prefix of the function names in error messages. Token and
        // OtherToken pass none and get the default prefix, hence 'lua_cocos2dx_Probe_getValue' but
        // 'lua_kit_Token_getId' in the tests below.
        LuaClass<Probe>(L, "Probe", "cc.Probe", nullptr, "lua_cocos2dx_").method("getValue", &Probe::getValue);
        LuaClass<SubProbe>(L, "SubProbe", "cc.SubProbe", "cc.Probe", "lua_cocos2dx_");
        LuaClass<Token>(L, "Token").method("getId", &Token::getId);
        LuaClass<OtherToken>(L, "OtherToken").method("getKind", &OtherToken::getKind);
    }
    lua_pop(L, 1);
}

} // namespace

class LuaTrackingTest : public LuaFixture {
protected:
    void SetUp() override
    {
        LuaFixture::SetUp();
        // The prefix is static state, so the old one is saved for TearDown. The new one has to be
        // in place before registerSamples, which binds two classes without a prefix of their own.
        savedPrefix = LuaTypeRegistry::defaultBindingPrefix();
        LuaTypeRegistry::setDefaultBindingPrefix("lua_kit_");
        registerSamples(L);
    }

    void TearDown() override
    {
        LuaTypeRegistry::setDefaultBindingPrefix(savedPrefix);
        LuaFixture::TearDown();
    }

    std::string savedPrefix;
};

TEST_F(LuaTrackingTest, AnEngineObjectIsAlwaysTheSameUserdataWhileItLives)
{
    Probe* probe = new Probe();
    stack->pushObject(probe, "cc.Probe");
    stack->pushObject(probe, "cc.Probe");
    // Raw equality compares the userdata themselves, so two wrappers around one pointer would fail
    // here.
    EXPECT_TRUE(lua_rawequal(L, -1, -2));
    lua_setglobal(L, "p");
    lua_pop(L, 1);
    run("v = p:getValue(); alive = not tolua.isnull(p)");
    EXPECT_EQ(5, globalNumber("v"));
    EXPECT_TRUE(globalBool("alive"));

    // This gives back the one reference from new, which destroys the probe. The global p still
    // holds the userdata, but it no longer leads to an object.
    probe->release();
    run("dead = tolua.isnull(p)");
    EXPECT_TRUE(globalBool("dead"));
    EXPECT_EQ("invalid 'cobj' in function 'lua_cocos2dx_Probe_getValue'", raised("p:getValue()"));
}

TEST_F(LuaTrackingTest, ADeadPlainObjectRaisesTheCobjErrorAndAnAddressReuseGetsAFreshUserdata)
{
    // Big enough and aligned for both types, so the second object is sure to get the address of
    // the first.
    alignas(std::max_align_t) unsigned char storage[sizeof(Token) > sizeof(OtherToken) ? sizeof(Token) : sizeof(OtherToken)];
    Token* token = new (storage) Token();
    pushNativeObject(L, "Token", token);
    lua_setglobal(L, "t");
    run("id = t:getId()");
    EXPECT_EQ(3, globalNumber("id"));

    // Placement new calls for an explicit destructor call. It must come before the storage is
    // reused, as it is what marks the userdata in t dead.
    token->~Token();
    OtherToken* other = new (storage) OtherToken();
    pushNativeObject(L, "OtherToken", other);
    lua_setglobal(L, "o");
    run("old_dead = tolua.isnull(t); kind = o:getKind(); same = rawequal(t, o)");
    EXPECT_TRUE(globalBool("old_dead"));
    EXPECT_EQ(9, globalNumber("kind"));
    EXPECT_FALSE(globalBool("same"));
    EXPECT_EQ("invalid 'cobj' in function 'lua_kit_Token_getId'", raised("t:getId()"));
    other->~OtherToken();
}

TEST_F(LuaTrackingTest, ASubclassIsPushedUnderItsOwnName)
{
    SubProbe* sub = new SubProbe();
    // The static type and the name asked for are both the base; the class name comes from the
    // object's dynamic type.
    pushNativeObject<Probe>(L, "cc.Probe", sub);
    lua_setglobal(L, "s");
    run("name = tolua.type(s); v = s:getValue()");
    EXPECT_EQ("cc.SubProbe", globalString("name"));
    EXPECT_EQ(5, globalNumber("v"));
    sub->release();
}

// Repeated pushes give the object's one userdata; a push under a subclass
// still moves it to the subclass, and a later push under the base keeps that.
TEST_F(LuaTrackingTest, RepeatedPushesKeepTheUserdataAndItsMostSpecialClass)
{
    SubProbe* sub = new SubProbe();
    const int top = lua_gettop(L);
    const char* const names[] = {"cc.Probe", "cc.Probe", "cc.SubProbe", "cc.Probe"};
    const char* const shown[] = {"cc.Probe", "cc.Probe", "cc.SubProbe", "cc.SubProbe"};
    for (int i = 0; i < 4; ++i) {
        LuaObjectRegistry::pushPlain(L, sub, names[i]);
        // A push leaves one value, whichever class name it ends up with; the lua_setglobal below
        // takes it off again for the next round.
        EXPECT_EQ(top + 1, lua_gettop(L)) << i;
        if (i == 0) lua_setglobal(L, "first");
        else lua_setglobal(L, "again");
        // In round 0 `again` is still nil, so first is compared with itself; later rounds compare
        // the new push with the first one.
        run("same = rawequal(first, again or first); name = tolua.type(first)");
        EXPECT_TRUE(globalBool("same")) << i;
        EXPECT_EQ(shown[i], globalString("name")) << i;
    }
    sub->release();
}

// The push name follows registrations made after earlier pushes of the type.
TEST_F(LuaTrackingTest, ARegistrationAfterAPushChangesThePushName)
{
    struct Late {};
    EXPECT_STREQ("cc.Probe", LuaTypeRegistry::resolve(this, typeid(Late), "cc.Probe"));
    LuaTypeRegistry::registerClass(typeid(Late), "cc.Late", "cc.Late");
    EXPECT_STREQ("cc.Late", LuaTypeRegistry::resolve(this, typeid(Late), "cc.Probe"));
    LuaTypeRegistry::registerClass(typeid(Late), "cc.Late", "cc.Later");
    EXPECT_STREQ("cc.Later", LuaTypeRegistry::resolve(this, typeid(Late), "cc.Probe"));
}

TEST_F(LuaTrackingTest, PushNameRuleKeepsTheNamesAskedForAndUnregisteredNamesPushOneValue)
{
    // The engine keeps no name of its own; the game names the ones to keep.
    EXPECT_EQ(nullptr, LuaTypeRegistry::resolve(nullptr, typeid(int), "cc.KeptRecord"));
    LuaTypeRegistry::keepRequestedName("cc.KeptRecord");
    EXPECT_STREQ("cc.KeptRecord", LuaTypeRegistry::resolve(nullptr, typeid(int), "cc.KeptRecord"));
    // A kept name wins even over a registered type: typeid(Probe) would otherwise give cc.Probe.
    EXPECT_STREQ("cc.KeptRecord", LuaTypeRegistry::resolve(this, typeid(Probe), "cc.KeptRecord"));
    EXPECT_EQ(nullptr, LuaTypeRegistry::resolve(nullptr, typeid(int), "cc.Probe"));

    Probe* probe = new Probe();
    int top = lua_gettop(L);
    testsupport::LogCapture capture;
    // An unregistered name pushes nil rather than nothing, so callers can count on one stack slot.
    LuaObjectRegistry::pushTracked(L, probe, &probe->_luaID, "cc.NotRegistered");
    EXPECT_EQ(top + 1, lua_gettop(L));
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 1);
    probe->release();
}

TEST_F(LuaTrackingTest, HandlersAreReleasedOnReRegistrationAndWithTheirObject)
{
    run("function f1() end function f2() end function f3() end");
    // Takes a registry reference to a global function and returns its id. The global itself stays,
    // so alive() below tests the reference and not garbage collection.
    auto retain = [this](const char* name) {
        lua_getglobal(L, name);
        int h = LuaStack::retainFunction(L, -1);
        lua_pop(L, 1);
        return h;
    };
    // pushFunction leaves a value on the stack just when it succeeds, so the pop depends on the
    // result.
    auto alive = [this](int handler) {
        bool found = LuaStack::pushFunction(L, handler);
        if (found) lua_pop(L, 1);
        return found;
    };
    using HT = ScriptHandlerMgr::HandlerType;
    Probe* probe = new Probe();
    auto* mgr = ScriptHandlerMgr::getInstance();
    int h1 = retain("f1");
    int h2 = retain("f2");
    int h3 = retain("f3");
    mgr->addObjectHandler(probe, h1, HT::NODE);
    // A second handler of the same type replaces the first and releases h1. h3 has another type
    // and stands beside h2.
    mgr->addObjectHandler(probe, h2, HT::NODE);
    mgr->addObjectHandler(probe, h3, HT::EVENT_CUSTOM);
    EXPECT_FALSE(alive(h1));
    EXPECT_TRUE(alive(h2));
    EXPECT_EQ(h2, mgr->getObjectHandler(probe, HT::NODE));

    // Destroying the object releases its handlers of both types; a lookup then gives 0, meaning no
    // handler.
    probe->release();
    EXPECT_FALSE(alive(h2));
    EXPECT_FALSE(alive(h3));
    EXPECT_EQ(0, mgr->getObjectHandler(probe, HT::EVENT_CUSTOM));
}
