/*
 * Publishes PixesEffect to Lua as a class without a script parent. A script makes an effect,
 * attaches it to a layer, places it, and then either hands it to the ghost manager, which renders
 * the effects it lists, or calls onRender itself until isEnd says it is over. The lambdas turn the
 * script's unsigned numbers into the ints the native class takes and stop a nil layer.
 */
#include <memory>

#include "bindings/auto/lua_cocos2dx_orvane_auto.h"
#include "scripting/lua/cclua.h"
#include "world/pixeseffect.h"

using cocos2d::Layer;
using cocos2d::LuaClass;
using cocos2d::LuaDefaults;
using cocos2d::LuaDoc;

// One effect animation. `new` makes an effect the script owns until the ghost
// manager takes it over (GhostManager:addEffect); a listed effect the manager
// deletes leaves the script a userdata without an object. Cells and the
// unused first argument of setMapPosition are unsigned in the script's words.
int lua_register_cocos2dx_orvane_PixesEffect(lua_State* L)
{
    LuaClass<PixesEffect>(L, "PixesEffect")
        .describe("One effect animation on the map (cast flash, projectile, hit burst) at 30 frames a second for a "
                  "number of loops.")
        .constructWith(
            [](unsigned effectId, int ownerId, unsigned dir, int loops) {
                // With only an effect id given, the owner is 0, the direction 4 (none) and the
                // effect plays once. This differs from addEffect on an avatar, where omitted loops
                // mean 0, for ever.
                return std::make_unique<PixesEffect>(static_cast<int>(effectId), ownerId, static_cast<int>(dir), loops);
            },
            LuaDefaults(0, 4u, 1),
            LuaDoc("Makes the effect of that effect id for the ghost ownerId, in direction dir (4: none), playing "
                   "loops times; it ends at once when its tables are missing."))
        .method("onRender", &PixesEffect::onRender,
                LuaDoc("Advances loops, sound and frame from the game clock (GhostManager calls it each frame for the "
                       "effects it lists)."))
        .method(
            "setMapPosition",
            [](PixesEffect* e, unsigned ignored, unsigned x, unsigned y) {
                // The unread first argument is still passed on, so a script must supply it:
                // setMapPosition(0, 12, 7) means cell (12, 7).
                e->setMapPosition(static_cast<int>(ignored), static_cast<int>(x), static_cast<int>(y));
            },
            LuaDoc("Places the effect on the top-left corner of cell (x, y) when a map is loaded; the first argument "
                   "is not read."))
        .method("isEnd", &PixesEffect::isEnd, LuaDoc("Whether the effect has played out or ended."))
        .method("getSprite", &PixesEffect::getSprite,
                LuaDoc("The outer sprite that is placed and rotated on the ghost layer; nil after detach."))
        .method("setEffectRotate", &PixesEffect::setEffectRotate, LuaDoc("Turns the picture by degrees (clockwise)."))
        .method(
            "attach",
            [](PixesEffect* e, Layer* layer) {
                // The native attach places the effect on its parent unchecked.
                if (!layer) {
                    cocos2d::log("PixesEffect:attach: no layer, nothing attached");
                    // Leaves before anything native has run, so the effect is unchanged and can
                    // still be attached to a real layer later.
                    return;
                }
                e->attach(layer);
            },
            LuaDoc("Puts the effect on the layer and starts its clock; it ends when its picture is missing."))
        .method("setEffectOffset", &PixesEffect::setEffectOffset,
                LuaDoc("Offset in pixels from the effect's position, applied with the next frame."))
        .method("detach", &PixesEffect::detach, LuaDoc("Cancels its texture request and removes its sprite for good."))
        .method("setGhostRotate", &PixesEffect::setGhostRotate,
                LuaDoc("Turns the outer sprite by degrees (clockwise)."));
    // No keepRecordOfNew step is needed in this function: `new` takes an owner id, not a pointer
    // to a record.
    return 1;
}
