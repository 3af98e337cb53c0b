// GuiTabGroup:addTabEventListener, the hand-written extra method: the script
// function becomes the group's tab listener.
#include <memory>

#include "bindings/manual/lua_cocos2dx_orvane_manual.h"
#include "bindings/manual/manualbindinghelpers.h"
#include "scripting/lua/bindings/luabindinghelpers.h"
#include "ui/guitabgroup.h"

using cocos2d::LuaHandlerRef;

namespace {

// Calls the script function with the chosen tab, pushed under the script name
// of its own class ("cc.Ref" for a class without one).
void tabListenerToLua(const std::shared_ptr<LuaHandlerRef>& function, cocos2d::Ref* tab)
{
    cocos2d::luabind::callHandler(function, [tab](lua_State* L) {
        cocos2d::pushNativeObject(L, "cc.Ref", tab);
        return 1;
    });
}

} // namespace

int lua_cocos2dx_GuiTabGroup_addTabEventListener(lua_State* L)
{
    const char* const method = "addTabEventListener";
    auto* self = manualbinding::extraSelfOrRaise<GuiTabGroup>(L, "GuiTabGroup", method);
    const int count = lua_gettop(L) - 1;
    if (count != 1) return manualbinding::raiseExtraWrongCount(L, "GuiTabGroup", method, count, 1);
    // The listener owns its reference to the function: replacing the listener
    // or the group's death releases it.
    std::shared_ptr<LuaHandlerRef> function = manualbinding::extraFunctionOrRaise(L, 2, method);
    self->addTabEventListener([function](cocos2d::Ref* tab) { tabListenerToLua(function, tab); });
    return 0;
}
