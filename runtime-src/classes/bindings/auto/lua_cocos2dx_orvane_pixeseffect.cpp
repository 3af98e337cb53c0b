#include <memory>

#include "bindings/auto/lua_cocos2dx_orvane_auto.h"
#include "scripting/lua/cclua.h"
#include "world/pixeseffect.h"

using cocos2d::Layer;
using cocos2d::LuaClass;
using cocos2d::LuaDefaults;

// One effect animation. `new` makes an effect the script owns until the ghost
// manager takes it over (GhostManager:addEffect); a listed effect the manager
// deletes leaves the script a userdata without an object. Cells and the
// unused first argument of setMapPosition are unsigned in the script's words.
int lua_register_cocos2dx_orvane_PixesEffect(lua_State* L)
{
    LuaClass<PixesEffect>(L, "PixesEffect")
        .constructWith(
            [](unsigned effectId, int ownerId, unsigned dir, int loops) {
                return std::make_unique<PixesEffect>(static_cast<int>(effectId), ownerId, static_cast<int>(dir), loops);
            },
            LuaDefaults(0, 4u, 1))
        .method("onRender", &PixesEffect::onRender)
        .method("setMapPosition",
                [](PixesEffect* e, unsigned ignored, unsigned x, unsigned y) {
                    e->setMapPosition(static_cast<int>(ignored), static_cast<int>(x), static_cast<int>(y));
                })
        .method("isEnd", &PixesEffect::isEnd)
        .method("getSprite", &PixesEffect::getSprite)
        .method("setEffectRotate", &PixesEffect::setEffectRotate)
        .method("attach",
                [](PixesEffect* e, Layer* layer) {
                    // The native attach places the effect on its parent unchecked.
                    if (!layer) {
                        cocos2d::log("PixesEffect:attach: no layer, nothing attached");
                        return;
                    }
                    e->attach(layer);
                })
        .method("setEffectOffset", &PixesEffect::setEffectOffset)
        .method("detach", &PixesEffect::detach)
        .method("setGhostRotate", &PixesEffect::setGhostRotate);
    return 1;
}
