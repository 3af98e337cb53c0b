/*
 * Delays destruction by moving the last reference into an autoreleased holder, whose release by
 * the pool lets go of the object.
 */
#include "core/deferreddelete.h"

#include <new>
#include <utility>

#include "cocos2d.h"
#include "scripting/lua/cclua.h"

namespace {

// Holds one removed object until the autorelease pool releases it.
class HeldUntilFrameEnd : public cocos2d::Ref {
public:
    static void hold(std::shared_ptr<void> object)
    {
        auto* held = new (std::nothrow) HeldUntilFrameEnd(std::move(object));
        if (held) held->autorelease();
    }

private:
    explicit HeldUntilFrameEnd(std::shared_ptr<void> object) : object(std::move(object)) {}

    std::shared_ptr<void> object;
};

} // namespace

bool DeferredDelete::scriptRunning()
{
    cocos2d::LuaEngine* engine = cocos2d::LuaEngine::peekInstance();
    cocos2d::LuaStack* stack = engine ? engine->getLuaStack() : nullptr;
    lua_State* L = stack ? stack->getLuaState() : nullptr;
    // Level 0 is the function now running; lua_getstack returns 0 when none is active.
    lua_Debug frame;
    return L && lua_getstack(L, 0, &frame) != 0;
}

void DeferredDelete::dispose(std::shared_ptr<cocos2d::LuaTrackedObject> object)
{
    if (!object) return;
    if (cocos2d::LuaEngine* engine = cocos2d::LuaEngine::peekInstance()) {
        // Must precede the reset below, because the removal is given the current _luaID.
        engine->removeTrackedObject(object.get(), object->_luaID);
    }
    object->_luaID = 0;
    // Outside a script, this parameter's reference simply ends on return.
    if (scriptRunning()) HeldUntilFrameEnd::hold(std::move(object));
}

void DeferredDelete::keepUntilFrameEnd(std::shared_ptr<void> object)
{
    // Holds without asking scriptRunning(), since the caller may be inside the object's own native
    // call.
    if (object) HeldUntilFrameEnd::hold(std::move(object));
}
