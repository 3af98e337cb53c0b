// The texture cache, the animation factory and the sprite-sheet manager as
// the scripts call them: defaults, records of the extra method, re-entrant
// results, and managers made with `new` that the collector takes while their
// loads and fetches are still under way.
#include <string>

#include "assets/animatesprite.h"
#include "assets/animmanager.h"
#include "assets/binmanager.h"
#include "assets/spritemanager.h"
#include "bindings/luamoduleregister.h"
#include "bindings/manual/lua_animatesprite.h"
#include "core/luaeventlistener.h"
#include "logcapture.h"
#include "luatestsupport.h"
#include "resourcesfixture.h"

using namespace resourcestest;

namespace {

// Runs script text in a Lua state with the bindings registered, then checks the outcome from both
// sides: eval() returns script values as strings, and global() fetches the C++ object behind a
// script variable.
class LuaAssetManagersTest : public ResourcesTest, protected testsupport::LuaTestState {
protected:
    void SetUp() override
    {
        ResourcesTest::SetUp();
        attach();
        registerLuaModules(L);
        register_client_AnimateSprite(L);
        // The factory is a singleton, and tests wait for exact values of getCachedCount(), so
        // actions cached earlier have to go first.
        AnimManager::getInstance()->remAllAnimate();
        // cloth 500 (8 directions), 501 and 504 (4), weapon 500 (8).
        addFrameTable(0, "cloth/500", 8);
        // The number in a picture's name is the id times 100 plus the action: id 5 with action 1
        // is cloth/501, with action 4 cloth/504.
        addFrameTable(0, "cloth/501", 4);
        addFrameTable(0, "cloth/504", 4);
        addFrameTable(1, "weapon/500", 8);
        scene = runFreshScene();
        run("scene = cc.Director:getInstance():getRunningScene()");
        // Taken as the last step, so functions retained during setup are not mistaken for leaked
        // handlers.
        handlersAtStart = cocos2d::LuaStack::retainedFunctionCount(L);
    }

    void TearDown() override
    {
        // Script-owned objects are collected first, while the engine fixture and the Lua state are
        // both still up; detach() therefore comes last.
        run("collectgarbage('collect')");
        // Some tests register onSheet for event 2, and that registration must not outlast the Lua
        // state holding the function.
        LuaEventListener::remLuaEventListener(2);
        AnimManager::getInstance()->remAllAnimate();
        ResourcesTest::TearDown();
        detach();
    }

    // Returns a borrowed pointer, null if the global holds no object, and leaves the Lua stack as
    // it was. The cast is unchecked, so T must match the object's real type, and the pointer is
    // good only while something else keeps the object alive.
    template <class T>
    T* global(const char* name)
    {
        lua_getglobal(L, name);
        auto* object = static_cast<T*>(tolua_tousertype(L, -1, nullptr));
        lua_pop(L, 1);
        return object;
    }

    int handlers() { return cocos2d::LuaStack::retainedFunctionCount(L); }

    // The first pass runs the finalizers of unreachable objects; the second picks up what those
    // objects were still keeping alive.
    void collect() { run("collectgarbage('collect') collectgarbage('collect')"); }

    cocos2d::Scene* scene = nullptr;
    int handlersAtStart = 0;
};

TEST_F(LuaAssetManagersTest, AnimManagerDefaultsEqualExplicitCalls)
{
    // The sixth argument turns caching on and the last one is the action. Only the first call
    // caches, so the later ones return that same object only if their type, id, direction, delay
    // and action all match it.
    run("m = cc.AnimManager:getInstance()\n"
        "assert(m ~= cc.AnimManager:new(), 'new makes a separate factory')\n"
        // A cached action is found again only by a call that means the same one.
        "cached = m:getPlistAnimate(0, 5, 4, 4, false, true, 0)\n"
        "assert(cached ~= nil)\n"
        "assert(m:getPlistAnimate(0, 5) == cached, 'defaults 4, 4, false, false, 0')\n"
        "assert(m:getPlistAnimate(0, 5, 3) ~= cached)\n"
        "assert(m:getPlistAnimate(0, 5, 4, 4, false, false, 1) ~= cached)\n"
        "assert(m:getPlistAnimate(-1, 5) == nil, 'type -1 is 4294967295')\n"
        "assert(m:getPlistAnimate(7, 5) == nil)\n"
        "assert(m:getPlistAnimateAsync(nil, 0, 5) == false, 'no sprite')");
    EXPECT_EQ(0, CacheManager::getInstance()->getCache("cloth/501.png")) << "nil sprite loads nothing";

    // An async call with the defaults finds the action that an explicit call
    // cached and runs a copy of it, which plays once (2 frames of 4/30 s); a
    // call that differs (delay 8) builds its own, repeated for ever.
    run("first = cc.Sprite:create() scene:addChild(first)\n"
        "assert(m:getPlistAnimateAsync(first, 0, 5, 4, 0, 4, false, true))");
    // One entry comes from the getPlistAnimate call above and the other from the load for first,
    // so a count of 2 marks that load as finished. The async call takes the action right after the
    // direction, before the delay, unlike getPlistAnimate.
    ASSERT_TRUE(stepUntil([] { return AnimManager::getInstance()->getCachedCount() == 2; }));
    run("second = cc.Sprite:create() scene:addChild(second)\n"
        "slower = cc.Sprite:create() scene:addChild(slower)\n"
        "assert(m:getPlistAnimateAsync(second, 0, 5))\n"
        "assert(m:getPlistAnimateAsync(slower, 0, 5, 4, 0, 8))");
    // The cached copy lasts 2 x 4/30, about 0.27 s, and has to end within these steps, while the
    // repeated one must still be running.
    for (int i = 0; i < 60; ++i) stepFrame();
    EXPECT_EQ(0, global<cocos2d::Sprite>("second")->getNumberOfRunningActions()) << "the cached copy played once";
    EXPECT_EQ(1, global<cocos2d::Sprite>("slower")->getNumberOfRunningActions());
    EXPECT_EQ(2u, AnimManager::getInstance()->getCachedCount()) << "cache = false stores nothing";

    EXPECT_EQ("AnimManager:createAnimateSprite has wrong number of arguments: 2, was expecting 3 \n",
              raised("m:createAnimateSprite(0, 5)"));
    // Only type, id and direction are given, so the interval of 0.5 and the loop count, the
    // largest 32-bit int, are the defaults.
    run("s = m:createAnimateSprite(0, 5, 2)\n"
        "assert(tolua.type(s) == 'AnimateSprite', tolua.type(s))\n"
        "assert(s:getFrameInterval() == 0.5 and s:getLoops() == 2147483647 and not s:isFlipX())");
    AnimateSprite* sprite = global<AnimateSprite>("s");
    ASSERT_NE(nullptr, sprite);
    EXPECT_EQ("cloth/504.png", sprite->getPath()) << "action 4, not additive";
    EXPECT_EQ(cocos2d::BlendFunc::ALPHA_PREMULTIPLIED.src, sprite->getBlendFunc().src);
    EXPECT_EQ("nil", eval("m:createAnimateSprite(0, 5, 4)")) << "cloth 504 has 4 directions";
}

TEST_F(LuaAssetManagersTest, IdsNear2To31AndActionsPastIntGiveNilOrFalse)
{
    testsupport::LogCapture log;
    // A real sprite is passed to the async calls, so their false comes from the numbers and not
    // from the rule about nil sprites.
    run("m = cc.AnimManager:getInstance() s = cc.Sprite:create()");
    // The ids sit around the point where id x 100 leaves the int range: 21474837 gives 2147483700,
    // above 2147483647, while 21474836 gives 2147483600, which fits until the huge action is
    // added. The negative ids do the same at the lower end.
    const char* calls[] = {
        "m:getPlistAnimate(0, 21474837)",
        "m:getPlistAnimate(0, 2147483647)",
        "m:getPlistAnimate(0, -2147483648)",
        "m:getPlistAnimate(0, 21474836, 4, 4, false, false, 2147483647)",
        "m:getPlistAnimate(4, 2147483647, 0)",
        "m:createAnimateSprite(0, 21474837, 0)",
        "m:createAnimateSprite(0, -21474837, 0, 0.5, 1, false, -2147483648)",
        "m:getPlistAnimateAsync(s, 0, 21474837)",
        "m:getPlistAnimateAsync(s, 4, -2147483648, 0)",
    };
    for (const char* call : calls) {
        const std::string got = eval(call);
        // Calls that return an object answer nil and the async ones answer false, so the shared
        // loop accepts either.
        EXPECT_TRUE(got == "nil" || got == "false") << call << " gave " << got;
    }
    EXPECT_TRUE(log.contains("out of range, refused"));
}

TEST_F(LuaAssetManagersTest, TypeAndActionPairsThatOnceSharedAKeyGiveDifferentAnimations)
{
    // Type 0 with action 1 and type 1 with action 0 agree in everything else, so a key that merely
    // added the two would be 1 for both. Direction 2 is used because cloth/501 has only four. The
    // last two lines show that neither entry replaced the other.
    run("m = cc.AnimManager:getInstance()\n"
        "cloth = m:getPlistAnimate(0, 5, 2, 4, false, true, 1)\n"
        "weapon = m:getPlistAnimate(1, 5, 2, 4, false, true, 0)\n"
        "assert(cloth ~= nil and weapon ~= nil and cloth ~= weapon)\n"
        "assert(m:getPlistAnimate(0, 5, 2, 4, false, true, 1) == cloth)\n"
        "assert(m:getPlistAnimate(1, 5, 2, 4, false, true, 0) == weapon)");
}

TEST_F(LuaAssetManagersTest, AsyncLoadAndListenerTable)
{
    ASSERT_TRUE(writePng(root / "pic/held.png", 4, 4));
    ASSERT_TRUE(writePng(root / "pic/later.png", 4, 4));
    ASSERT_TRUE(writePng(root / "pic/kept.png", 4, 4));
    // The binding returns true when a handler is waiting for a load and false when nothing is
    // pending, whether because the texture was held or because the file is missing. The optional
    // third argument asks for the texture to be kept.
    run("c = cc.CacheManager:getInstance()\n"
        "assert(c:loadImage('pic/held.png') ~= nil)\n"
        "order = {}\n"
        "r = c:asyncLoadAndListener('pic/held.png', function(path, t)\n"
        "  order[#order + 1] = 'handler ' .. path .. ' ' .. tolua.type(t) end)\n"
        "order[#order + 1] = 'returned ' .. tostring(r)\n"
        "missingCalled = false\n"
        "missing = c:asyncLoadAndListener('pic/none.png', function() missingCalled = true end)\n"
        "got = {}\n"
        "one = c:asyncLoadAndListener('pic/later.png', function(p, t) got[#got + 1] = 'a ' .. tolua.type(t) end)\n"
        "two = c:asyncLoadAndListener('pic/later.png', function(p, t) got[#got + 1] = 'b ' .. tolua.type(t) end)\n"
        "kept = c:asyncLoadAndListener('pic/kept.png', function() end, true)");
    // The handler's entry comes before the returned one, which shows that it ran inside the call.
    EXPECT_EQ("handler pic/held.png cc.Texture2D, returned false", eval("table.concat(order, ', ')"));
    EXPECT_EQ("false", eval("missing"));
    EXPECT_EQ("true true true", eval("tostring(one) .. ' ' .. tostring(two) .. ' ' .. tostring(kept)"));
    EXPECT_EQ("", eval("table.concat(got, ', ')")) << "nothing before the texture arrives";
    // Scripts see the states as plain numbers: 0 not held, 1 loading, 2 cached, 3 kept.
    EXPECT_EQ(1, CacheManager::getInstance()->getCache("pic/later.png"));

    // Both pictures are awaited, since a check made after only one had arrived could run before
    // the other's handler was released.
    ASSERT_TRUE(
        stepUntil([&] { return eval("#got") == "2" && CacheManager::getInstance()->getCache("pic/kept.png") == 3; }));
    EXPECT_EQ("a cc.Texture2D, b cc.Texture2D", eval("table.concat(got, ', ')"));
    EXPECT_EQ(2, CacheManager::getInstance()->getCache("pic/later.png"));
    EXPECT_EQ("false", eval("missingCalled"));

    // The count in the message leaves out self. Two and three arguments are accepted, the keep
    // flag being optional, so one and four are the nearest wrong counts.
    const std::string wrong = "'asyncLoadAndListener' function of CacheManager has wrong number of arguments: ";
    EXPECT_EQ(wrong + "1, was expecting 3\n", raised("c:asyncLoadAndListener('pic/held.png')"));
    EXPECT_EQ(wrong + "4, was expecting 3\n", raised("c:asyncLoadAndListener('pic/held.png', print, false, 1)"));

    stepFrame(); // the delivered events go with the frame's pool
    EXPECT_EQ(handlersAtStart, handlers()) << "a handler id is left";
}

TEST_F(LuaAssetManagersTest, CacheManagerRowsAndAnInstanceOfItsOwn)
{
    ASSERT_TRUE(writePng(root / "pic/a.png", 16, 16));
    // Each manager has its own record of states: own is loading the picture while shared still
    // reports 0, and shared can then load it at once without waiting for own. Calls with no result
    // of their own, such as releaseCache, return the manager so that they can be chained.
    run("shared = cc.CacheManager:getInstance()\n"
        "own = cc.CacheManager:new()\n"
        "assert(own ~= shared and tolua.type(own) == 'CacheManager')\n"
        "assert(own:getCache('pic/a.png') == 0 and shared:getCache('never/seen.png') == 0)\n"
        "assert(own:asyncLoad('pic/a.png') == true and own:asyncLoad('pic/a.png') == true, 'second is already "
        "loading')\n"
        "assert(own:getCache('pic/a.png') == 1 and shared:getCache('pic/a.png') == 0)\n"
        "assert(own:asyncLoad('pic/none.png') == false)\n"
        "t = shared:loadImage('pic/a.png', true)\n"
        "assert(tolua.type(t) == 'cc.Texture2D' and shared:getTexture('pic/a.png') == t and "
        "shared:getCache('pic/a.png') == 3)\n"
        "assert(shared:loadImage('pic/none.png') == nil)\n"
        "assert(shared:calcuTextureMem() == shared and type(shared:getTextureMem()) == 'number')\n"
        "assert(shared:releaseCache('pic/a.png') == shared and shared:getCache('pic/a.png') == 0)");
}

TEST_F(LuaAssetManagersTest, CollectedManagersWithLoadsUnderWayTouchNothingAndTheSharedCachesKeepTheirEntries)
{
    ASSERT_TRUE(writePng(root / "pic/b.png", 8, 8));
    // The sheet is written to art and not to root, so it has to be fetched first, and that fetch
    // is still under way when its manager is collected.
    ASSERT_TRUE(writePng(art / "sheets/ui.png", 8, 4));
    writeFile(art / "sheets/ui.plist", framePlist(1));
    cocos2d::TextureCache* textures = cocos2d::Director::getInstance()->getTextureCache();
    // Live objects are compared with these starting counts and not with zero, since other managers
    // may exist already.
    const long long cachesBefore = cocos2d::LuaBindingCatalog::liveObjects("CacheManager");
    const long long animsBefore = cocos2d::LuaBindingCatalog::liveObjects("AnimManager");
    const long long spritesBefore = cocos2d::LuaBindingCatalog::liveObjects("SpriteManager");

    run("ended = {}\n"
        "function onSheet(name) ended[#ended + 1] = name end\n"
        "cc.LuaEventListener:addLuaEventListener(2, 'onSheet')\n"
        "target = cc.Sprite:create() scene:addChild(target)");
    stepFrame(); // the new sprite's autorelease is drained
    // Counted after onSheet is registered, so the comparison at the end covers only what the
    // collected managers retained.
    const int handlersBefore = handlers();
    const unsigned targetCount = global<cocos2d::Sprite>("target")->getReferenceCount();
    // The managers are locals of the do block, so nothing in the script reaches them once it ends.
    // heldByOwn and target are globals, which leaves both objects open to checking after the
    // collection.
    run("do\n"
        "  local own = cc.CacheManager:new()\n"
        "  heldByOwn = own:loadImage('cloth/504.png')\n"
        "  assert(own:asyncLoad('pic/b.png'))\n"
        "  assert(own:asyncLoadAndListener('cloth/501.png', function() lateCall = true end))\n"
        "  local anim = cc.AnimManager:new()\n"
        "  assert(anim:getPlistAnimateAsync(target, 0, 5, 2, 0, 4, false, true))\n"
        "  local sheets = cc.SpriteManager:new()\n"
        "  sheets:asyncLoadSpriteFrames('sheets/ui')\n"
        "  sheets:asyncLoadSpriteFrames('cloth/500')\n"
        "  assert(sheets:isFramesLoaded('cloth/500'))\n"
        "end");
    cocos2d::Sprite* target = global<cocos2d::Sprite>("target");
    cocos2d::Texture2D* heldByOwn = global<cocos2d::Texture2D>("heldByOwn");
    ASSERT_NE(nullptr, target);
    ASSERT_NE(nullptr, heldByOwn);
    EXPECT_EQ(targetCount + 1, target->getReferenceCount()) << "the pending animation holds the sprite";
    // Still includes the reference of own, so exactly one less is expected once that cache is
    // collected.
    const unsigned heldCount = heldByOwn->getReferenceCount();
    // Shows that the manager was counted while alive; without this, the equal counts after
    // collection would prove nothing.
    EXPECT_EQ(cachesBefore + 1, cocos2d::LuaBindingCatalog::liveObjects("CacheManager"));

    collect();
    EXPECT_EQ(cachesBefore, cocos2d::LuaBindingCatalog::liveObjects("CacheManager"));
    EXPECT_EQ(animsBefore, cocos2d::LuaBindingCatalog::liveObjects("AnimManager"));
    EXPECT_EQ(spritesBefore, cocos2d::LuaBindingCatalog::liveObjects("SpriteManager"));
    EXPECT_EQ(heldCount - 1, heldByOwn->getReferenceCount()) << "the collected cache released its reference only";
    EXPECT_EQ(heldByOwn, textures->getTextureForKey("cloth/504.png")) << "the engine's cache keeps the texture";

    // The shared cache loads the same pictures; the collected managers'
    // completions come and go without a call, a frame or an action.
    CacheManager* shared = CacheManager::getInstance();
    ASSERT_TRUE(shared->asyncLoad("pic/b.png"));
    ASSERT_TRUE(shared->asyncLoad("cloth/501.png"));
    // Every piece of work has to end before silence means anything: the pictures, the fetched
    // sheet and the animation's hold on target. The test never asks shared for cloth/500.png, so
    // that load was started by the collected managers and still completes.
    ASSERT_TRUE(stepUntil([&] {
        return shared->getCache("pic/b.png") == 2 && shared->getCache("cloth/501.png") == 2 &&
               shared->getCache("cloth/500.png") == 2 &&
               pathExists(ResourceFetcher::getInstance()->getRoot() + "sheets/ui.png") &&
               target->getReferenceCount() == targetCount;
    }));
    // Extra frames, in case a completion would deliver its call a little after the conditions
    // above are met.
    for (int i = 0; i < 10; ++i) stepFrame();
    EXPECT_EQ("nil", eval("lateCall"));
    EXPECT_EQ("", eval("table.concat(ended, ',')")) << "no sheet of a collected manager reports its end";
    EXPECT_EQ(0, target->getNumberOfRunningActions());
    EXPECT_EQ(0u, AnimManager::getInstance()->getCachedCount());
    EXPECT_EQ(nullptr, cocos2d::SpriteFrameCache::getInstance()->getSpriteFrameByName("0"));
    EXPECT_EQ(handlersBefore, handlers()) << "the collected cache's handler id is left";
}

TEST_F(LuaAssetManagersTest, AKnownSheetReportsInsideTheCallAndTheCallStillReturnsSelf)
{
    // The handler allocates a table and returns 7 while the binding is still in the middle of its
    // call. Comparing again with sheets below shows that this value does not take the place of the
    // call's own result.
    run("ended = {}\n"
        "function onSheet(name, a, b) ended[#ended + 1] = name; local junk = {1, 2, 3} return 7 end\n"
        "cc.LuaEventListener:addLuaEventListener(2, 'onSheet')\n"
        "sheets = cc.SpriteManager:getInstance()\n"
        "assert(sheets ~= cc.SpriteManager:new())\n"
        "assert(sheets:asyncLoadSpriteFrames('cloth/500') == sheets)");
    // The first load of a sheet reports only after frames have been stepped.
    ASSERT_TRUE(stepUntil([&] { return eval("#ended") == "1"; }));
    EXPECT_NE(nullptr, cocos2d::SpriteFrameCache::getInstance()->getSpriteFrameByName("10001")) << "name + .png read";
    // The sheet is loaded now, so its end is reported before the call returns: inside is 1 with no
    // frame stepped between.
    run("before = #ended\n"
        "again = sheets:asyncLoadSpriteFrames('cloth/500')\n"
        "inside = #ended - before");
    EXPECT_EQ("true", eval("again == sheets"));
    EXPECT_EQ("1", eval("inside"));
    run("sheets:removeFramesByFile('cloth/500')");
    EXPECT_EQ("false", eval("sheets:isFramesLoaded('cloth/500')"));
}

} // namespace
