// The binding kit's additions seen through rows: the hand-over refusal of a
// borrowed object, the native-call and owned-object counts.
#include <memory>
#include <string>

#include "bindingsfixture.h"
#include "core/bytearray.h"
#include "logcapture.h"

namespace {

using cocos2d::LuaBindingCatalog;

// A class whose `take` hands an array over to native code.
struct Keeper {
    // Owns the array once it is handed over; storing another one, or null, frees the array held
    // before.
    std::unique_ptr<ByteArray> kept;
    // Counts runs of the native functions, so a call refused by the binding leaves it unchanged.
    int takes = 0;
};

class KitAdditionsTest : public BindingsTest
{
protected:
    void SetUp() override
    {
        BindingsTest::SetUp();
        // The module is registered while _G lies on the stack. The inner block ends the LuaModule
        // object before the pop below takes _G away.
        lua_getglobal(L, "_G");
        {
            cocos2d::LuaModule cc(L, "cc");
            cocos2d::LuaClass<Keeper>(L, "Keeper")
                .constructor<>()
                .method(
                    "take",
                    [](Keeper* k, ByteArray* a) {
                        ++k->takes;
                        k->kept.reset(a);
                    },
                    cocos2d::LuaOwned(1))
                // Keeps the array only while it holds none.
                .method(
                    "takeIfEmpty",
                    [](Keeper* k, ByteArray* a) {
                        // Counted before the check, so a call that leaves the array with the
                        // script still shows up as made.
                        ++k->takes;
                        if (!k->kept) k->kept.reset(a);
                    },
                    cocos2d::LuaOwned(1),
                    cocos2d::LuaOwnedWhen([](void* self, lua_State*) { return !static_cast<Keeper*>(self)->kept; }))
                .method("takes", [](Keeper* k) { return k->takes; });
        }
        lua_pop(L, 1);
    }
};

TEST_F(KitAdditionsTest, AHandOverTakesScriptOwnedObjectsOrNilAndRefusesBorrowedOnes)
{
    // The tests compare with a starting count, since objects alive from elsewhere would spoil a
    // fixed number.
    const long long before = LuaBindingCatalog::liveObjects("ByteArray");
    run("k = cc.Keeper:new(); a = cc.ByteArray:build(8); a:writeInt(3); assert(k:take(a) == k)");
    EXPECT_EQ(before, LuaBindingCatalog::liveObjects("ByteArray")) << "ownership moved to the keeper";
    run("a = nil");
    collectGarbage(); // the keeper's array is not freed by the collector
    run("assert(k:takes() == 1)");

    // The unique_ptr here stays the owner, so the script gets a borrowed array. If the keeper took
    // it, two owners would free the same memory.
    auto native = ByteArray::build(8);
    cocos2d::pushNativeObject(L, "ByteArray", native.get());
    lua_setglobal(L, "borrowed");
    const unsigned long long calls = nativeCalls("Keeper", "take");
    testsupport::LogCapture log;
    run("assert(k:take(borrowed) == k)");
    EXPECT_EQ(calls, nativeCalls("Keeper", "take"));
    EXPECT_TRUE(log.contains("Keeper:take argument 2 is borrowed")) << "the refusal names signature and position";
    // The first call is still the one counted, and the borrowed array is alive and empty.
    run("assert(k:takes() == 1 and borrowed:getLen() == 0)");

    // nil does reach the function, with a warning. It runs as take number 2 and empties the
    // keeper, which frees the first array.
    run("assert(k:take(nil) == k and k:takes() == 2)");
    EXPECT_TRUE(log.contains("Warning: Keeper:take argument 2 is invalid native object(nullptr)"));
}

TEST_F(KitAdditionsTest, AnObjectTheCalleeWillNotKeepStaysTheScripts)
{
    const long long before = LuaBindingCatalog::liveObjects("ByteArray");
    run("k = cc.Keeper:new(); a = cc.ByteArray:build(8); b = cc.ByteArray:build(8)");
    // The first call finds the keeper empty and stores a; the second finds it full and leaves b
    // alone. Both run, hence two takes.
    run("assert(k:takeIfEmpty(a) == k and k:takeIfEmpty(b) == k and k:takes() == 2)");
    EXPECT_EQ(before + 1, LuaBindingCatalog::liveObjects("ByteArray")) << "b is still the script's";
    // The script's collector frees b (LeakSanitizer would report it otherwise); a stays the keeper's.
    run("b = nil; a = nil");
    collectGarbage();
    EXPECT_EQ(before, LuaBindingCatalog::liveObjects("ByteArray"));
    // Collecting the keeper destroys it, and with it the array a that it holds.
    run("k = nil");
    collectGarbage();
}

TEST_F(KitAdditionsTest, NativeCallsAreCountedOnlyWhenMade)
{
    run("k = cc.Keeper:new()");
    const unsigned long long calls = nativeCalls("Keeper", "takes");
    run("k:takes(); k:takes()");
    EXPECT_EQ(calls + 2, nativeCalls("Keeper", "takes"));
    // One argument too many, and below it a number in place of the object: both raise before the
    // native function is reached, so the count stays at two more than before.
    EXPECT_NE("", raised("k:takes(1)"));
    EXPECT_NE("", raised("cc.Keeper.takes(5)"));
    EXPECT_EQ(calls + 2, nativeCalls("Keeper", "takes"));
}

} // namespace
