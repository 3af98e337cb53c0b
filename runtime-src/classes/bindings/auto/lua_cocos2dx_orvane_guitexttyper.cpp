#include <string>

#include "bindings/auto/lua_cocos2dx_orvane_auto.h"
#include "scripting/lua/cclua.h"
#include "ui/guitexttyper.h"

using cocos2d::Color3B;
using cocos2d::LuaClass;
using cocos2d::LuaDefaults;

// The typewriter text widget. `new` makes a typer without its label: it
// refuses to work (logged) until init.
int lua_register_cocos2dx_orvane_GuiTextTyper(lua_State* L)
{
    if (!cocos2d::LuaUserType<cocos2d::Label>::name()) cocos2d::luaDeclareType<cocos2d::Label>("cc.Label");
    tolua_usertype(L, "cc.Label");

    LuaClass<GuiTextTyper>(L, "GuiTextTyper", nullptr, "ccui.Widget")
        .constructor<>()
        .method("setTextTyper", &GuiTextTyper::setTextTyper, LuaDefaults(20, Color3B::WHITE))
        .method("runScheduler", &GuiTextTyper::runScheduler)
        .method("onEnter", [](GuiTextTyper* self) { self->onEnter(); })
        .method("onExit", [](GuiTextTyper* self) { self->onExit(); })
        .method("init", [](GuiTextTyper* self, int width, int height,
                           int fontSize) { return self->init(width, height, fontSize); })
        .method("getContent", &GuiTextTyper::getContent)
        .function(
            "create", [](int width, int height, int fontSize) { return GuiTextTyper::create(width, height, fontSize); },
            LuaDefaults(0, 0, 24));
    return 1;
}
