/*
 * Binds AnimManager to Lua under the same name, so that scripts can make a factory or take the
 * shared one and ask it for animations. Thin lambdas adapt the script's argument types before
 * calling the native methods, and LuaDefaults fills trailing parameters a script leaves out. The
 * three animation calls take different defaults, so their argument lists are not interchangeable.
 */
#include "assets/animatesprite.h"
#include "assets/animmanager.h"
#include "bindings/auto/lua_cocos2dx_orvane_auto.h"
#include "scripting/lua/cclua.h"

using cocos2d::Animate;
using cocos2d::LuaClass;
using cocos2d::LuaDefaults;
using cocos2d::LuaDoc;
using cocos2d::Sprite;

// The animation factory. The part type is an unsigned word (-1 is
// 4294967295, no part type); file ids that do not fit 32 bits give nil or
// false. The animated sprite is pushed as a sprite and so reaches the script
// under the name registered for its run-time class (AnimateSprite).
int lua_register_cocos2dx_orvane_AnimManager(lua_State* L)
{
    LuaClass<AnimManager>(L, "AnimManager")
        .describe("Turns an animation of the frame tables into something that plays: an AnimateSprite, or a cc.Animate "
                  "cut from a part type's sheet.")
        .constructWith([] { return AnimManager::createSeparate(); },
                       LuaDoc("Makes a factory with its own animation cache (getInstance is the shared one)."))
        .method("remAllAnimate", &AnimManager::remAllAnimate, LuaDoc("Releases the cached actions."))
        .method(
            "getPlistAnimateAsync",
            [](AnimManager* m, Sprite* sprite, unsigned type, int id, unsigned short dir, int loops, int delay,
               bool additive, bool cache) {
                // Casting gives the native method its signed part type: 4294967295 arrives as -1,
                // while 7 stays 7. The five defaults cover dir to cache, so sprite, type and id
                // are required; the default delay of 4 means 4/30, about 0.13 seconds.
                return m->getPlistAnimateAsync(sprite, static_cast<int>(type), id, dir, loops, delay, additive, cache);
            },
            LuaDefaults(4, 0, 4, false, false),
            LuaDoc("Loads the sheet of (type, id, dir) in the background, then runs its animation on the sprite (delay "
                   "in thirtieths of a second; loops 0 for ever, else the sprite is removed after them); false for a "
                   "nil sprite, ids that make no file or a missing sheet."))
        .method(
            "getPlistAnimate",
            [](AnimManager* m, unsigned type, int id, unsigned short dir, int delay, bool additive, bool cache,
               int action) -> Animate* {
                // Defaults again start at dir, but there is no loops, and an omitted action falls
                // back to 0.
                return m->getPlistAnimate(static_cast<int>(type), id, dir, delay, additive, cache, action);
            },
            LuaDefaults(4, 4, false, false, 0),
            LuaDoc("The animation of (type, id, dir, action) from a loaded sheet (delay in thirtieths of a second); "
                   "nil when the sheet is not loaded or the ids make no file."))
        .method(
            "createAnimateSprite",
            [](AnimManager* m, unsigned type, int id, unsigned short dir, float interval, int loops, bool additive,
               int action, bool flipX) -> Sprite* {
                // Here dir has no default: the five values start at interval. An omitted action
                // becomes 4, unlike the 0 of getPlistAnimate, and omitted loops become the largest
                // 32-bit int.
                return m->createAnimateSprite(static_cast<int>(type), id, dir, interval, loops, additive, action,
                                              flipX);
            },
            LuaDefaults(0.5f, 2147483647, false, 4, false),
            LuaDoc("An AnimateSprite playing (type, id, dir, action), interval in seconds per frame; nil when the ids "
                   "make no file."))
        .function("getInstance", &AnimManager::getInstance, LuaDoc("The shared factory."));
    return 1;
}
