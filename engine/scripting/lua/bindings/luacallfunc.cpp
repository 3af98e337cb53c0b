/*
 * Runs a script function as an instant action. The action holds no handler id itself: create files
 * the id in ScriptHandlerMgr under the action's address and the CALLFUNC type, and execute and
 * clone look it up by that same pair.
 */
#include "scripting/lua/bindings/luacallfunc.h"

#include <new>

#include "2d/node.h"
#include "scripting/lua/bindings/luabindinghelpers.h"

namespace cocos2d {

LuaCallFunc* LuaCallFunc::create(int handler)
{
    auto* action = new (std::nothrow) LuaCallFunc();
    if (!action || handler == 0) {
        log("LuaCallFunc::create: no script function");
        delete action;
        LuaStack::releaseFunction(luabind::liveState(), handler);
        return nullptr;
    }
    ScriptHandlerMgr::getInstance()->addObjectHandler(action, handler, ScriptHandlerMgr::HandlerType::CALLFUNC);
    action->autorelease();
    return action;
}

LuaCallFunc* LuaCallFunc::clone() const
{
    int handler = ScriptHandlerMgr::getInstance()->getObjectHandler(const_cast<LuaCallFunc*>(this),
                                                                     ScriptHandlerMgr::HandlerType::CALLFUNC);
    lua_State* L = luabind::liveState();
    // Stays 0 when the state is gone or no function is found; create then logs and returns null,
    // so clone can return null too.
    int copy = 0;
    if (L && handler != 0 && LuaStack::pushFunction(L, handler)) {
        // The clone gets a new reference because create takes over the id it is given; sharing one
        // id would give it two owners.
        copy = LuaStack::retainFunction(L, -1);
        lua_pop(L, 1);
    }
    return create(copy);
}

void LuaCallFunc::execute()
{
    Node* target = _target;
    luabind::callObjectHandler(this, ScriptHandlerMgr::HandlerType::CALLFUNC, [target](lua_State* L) {
        pushNativeObject(L, "cc.Node", target);
        return 1;
    });
}

} // namespace cocos2d
