#include "bindings/auto/ghostscriptcalls.h"
#include "bindings/auto/lua_cocos2dx_orvane_auto.h"
#include "net/netghost.h"
#include "scripting/lua/cclua.h"
#include "world/pixesghost.h"
#include "world/pixesitem.h"
#include "world/pixestrap.h"

using cocos2d::LuaClass;
using cocos2d::LuaDefaults;

// The base of everything on the map. `new` with nil makes a bare ghost of
// type 0; its NetAttr has no record to read and gives nil.
int lua_register_cocos2dx_orvane_PixesGhost(lua_State* L)
{
    LuaClass<PixesGhost>(L, "PixesGhost")
        .constructor<NetGhost*>()
        .method("getLogicY", &PixesGhost::getLogicY)
        .method("getLogicX", &PixesGhost::getLogicX)
        .method("handleTouchPixels", &PixesGhost::handleTouchPixels)
        .method("toBeSelected", &PixesGhost::toBeSelected)
        .method("onTickUpdate", [](PixesGhost* g, float) { g->onTickUpdate(); })
        .method("handleTouch", &PixesGhost::handleTouch)
        .method("getType", &PixesGhost::getType)
        .method("getNetGhost", &PixesGhost::getNetGhost)
        .method("getSprite", &PixesGhost::getSprite)
        .method("getLogicPosition", &PixesGhost::getLogicPosition)
        .method("onUpdate", &PixesGhost::onUpdate)
        .method("attach", &ghostscript::attach<PixesGhost>)
        .method("onRender", &ghostscript::onRender<PixesGhost>, LuaDefaults(0.0f))
        .method("updateName", &PixesGhost::updateName, LuaDefaults(true))
        .method(
            "updateGuildName", [](PixesGhost* g, bool) { g->updateGuildName(); }, LuaDefaults(false))
        .method("detach", &ghostscript::detach<PixesGhost>)
        .method("setLogicPosition", &PixesGhost::setLogicPosition)
        .method("NetAttr", [](PixesGhost* g, unsigned key) {
            if (!g->getNetGhost()) return cocos2d::Value();
            return g->NetAttr(static_cast<uint16_t>(key));
        });
    // Items reach the scripts as PixesGhost until their own class registers
    // (it overwrites this entry); traps have no script class of their own.
    cocos2d::LuaTypeRegistry::registerClass(typeid(PixesItem), "PixesGhost", "PixesGhost");
    cocos2d::LuaTypeRegistry::registerClass(typeid(PixesTrap), "PixesGhost", "PixesGhost");
    lua_getfield(L, -1, "PixesGhost");
    ghostscript::keepRecordOfNew(L);
    lua_pop(L, 1);
    return 1;
}
