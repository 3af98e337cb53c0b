#include <string>

#include "bindings/auto/lua_cocos2dx_orvane_auto.h"
#include "scripting/lua/cclua.h"
#include "ui/guitabgroup.h"

using cocos2d::LuaClass;
using cocos2d::Node;

// The tab group. addTabEventListener takes a script function and is the
// hand-written extra method; no generated form of it is registered.
int lua_register_cocos2dx_orvane_GuiTabGroup(lua_State* L)
{
    if (!cocos2d::LuaUserType<Node>::name()) cocos2d::luaDeclareType<Node>("cc.Node");
    tolua_usertype(L, "cc.Node");

    LuaClass<GuiTabGroup>(L, "GuiTabGroup", nullptr, "ccui.Widget")
        .constructor<>()
        .method("addChild", [](GuiTabGroup* self, Node* child) { self->addChild(child); })
        .method("setTextColor", &GuiTabGroup::setTextColor)
        .function("create", []() { return GuiTabGroup::create(); });
    return 1;
}
