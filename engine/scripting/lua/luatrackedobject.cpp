/*
 * Passes a dying object's address and script id to the engine, if there is one.
 */
#include "scripting/lua/luatrackedobject.h"

#include "scripting/lua/luaengine.h"
#include "scripting/lua/scripthandlermgr.h"

namespace cocos2d {

LuaTrackedObject::~LuaTrackedObject()
{
    LuaEngine* engine = LuaEngine::peekInstance();
    if (!engine) return;
    engine->removeTrackedObject(this, _luaID);
}

} // namespace cocos2d
