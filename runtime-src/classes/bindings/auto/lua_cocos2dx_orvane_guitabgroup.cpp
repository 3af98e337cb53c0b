/*
 * Makes GuiTabGroup available to scripts through one registration function. Node gets its script
 * type first, because addChild takes one, and the chain then adds the class under ccui.Widget with
 * its constructor, methods and create. A script normally starts from create, since an object from
 * `new` has not been initialised.
 */
#include <string>

#include "bindings/auto/lua_cocos2dx_orvane_auto.h"
#include "scripting/lua/cclua.h"
#include "ui/guitabgroup.h"

using cocos2d::LuaClass;
using cocos2d::LuaDoc;
using cocos2d::Node;

// The tab group. addTabEventListener takes a script function and is the
// hand-written extra method; no generated form of it is registered.
int lua_register_cocos2dx_orvane_GuiTabGroup(lua_State* L)
{
    // luaDeclareType takes no Lua state, so the name belongs to the process; the test keeps a name
    // that is already set.
    if (!cocos2d::LuaUserType<Node>::name()) cocos2d::luaDeclareType<Node>("cc.Node");
    // This part belongs to the state L, so it runs even when the name above was already there.
    tolua_usertype(L, "cc.Node");

    LuaClass<GuiTabGroup>(L, "GuiTabGroup", nullptr, "ccui.Widget")
        .describe("A row of buttons of which one is chosen: touching a button chooses it, colours it and calls the tab "
                  "listener.")
        .constructor<>(LuaDoc("Makes a group that is not initialised (use create)."))
        .method(
            "addChild", [](GuiTabGroup* self, Node* child) { self->addChild(child); },
            LuaDoc("Adds a child; a widget without a parent becomes a tab of the group; nil is refused (logged)."))
        .method("setTextColor", &GuiTabGroup::setTextColor,
                LuaDoc("Title colours of the normal and chosen tab, as \"0xRRGGBB\" (white for anything else)."))
        .function(
            "create", []() { return GuiTabGroup::create(); },
            LuaDoc("Makes a group (autoreleased); nil when it cannot be initialised."));
    return 1;
}
