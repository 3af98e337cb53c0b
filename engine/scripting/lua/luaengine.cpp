/*
 * Holds the single LuaEngine and passes the engine's calls on to its LuaStack. getInstance makes
 * the object and runs init, which creates the stack and then registers the bindings in its state.
 * The forwarding methods do nothing, or return 0, while there is no stack.
 */
#include "scripting/lua/luaengine.h"

#include "base/log.h"
#include "scripting/lua/bindings/luaenginebindings.h"
#include "scripting/lua/scripthandlermgr.h"

namespace cocos2d {

namespace {
LuaEngine* g_instance = nullptr;
}

LuaEngine* LuaEngine::getInstance()
{
    if (!g_instance) {
        // Owned by ScriptEngineManager once installed; until then by this slot.
        g_instance = new LuaEngine();
        // The slot is already set, so a getInstance call made during init gets this object instead
        // of starting a second one. A failed init is not retried: the instance stays, without a
        // stack.
        if (!g_instance->init()) {
            log("LuaEngine::getInstance: the Lua stack could not be made");
        }
    }
    return g_instance;
}

LuaEngine* LuaEngine::peekInstance()
{
    return g_instance;
}

LuaEngine::~LuaEngine()
{
    // Objects collected while the state closes must not call back in.
    if (g_instance == this) g_instance = nullptr;
    // Cleared before the stack is destroyed, while the Lua state still exists.
    ScriptHandlerMgr::getInstance()->clear();
    _stack.reset();
}

bool LuaEngine::init()
{
    _stack = LuaStack::create();
    if (!_stack) return false;
    register_all_cocos2dx(_stack->getLuaState());
    return true;
}

void LuaEngine::addSearchPath(const char* path)
{
    if (_stack) _stack->addSearchPath(path);
}

void LuaEngine::addLuaLoader(lua_CFunction func)
{
    if (_stack) _stack->addLuaLoader(func);
}

void LuaEngine::removeScriptObjectByObject(Ref* object)
{
    if (_stack) _stack->removeScriptObjectByObject(object);
}

void LuaEngine::removeScriptHandler(int handler)
{
    if (_stack) _stack->removeScriptHandler(handler);
}

void LuaEngine::removeTrackedObject(void* object, int luaId)
{
    if (_stack) _stack->removeTrackedObject(object, luaId);
}

int LuaEngine::executeString(const char* codes)
{
    return _stack ? _stack->executeString(codes) : 0;
}

int LuaEngine::executeScriptFile(const char* filename)
{
    return _stack ? _stack->executeScriptFile(filename) : 0;
}

int LuaEngine::executeGlobalFunction(const char* functionName)
{
    return _stack ? _stack->executeGlobalFunction(functionName) : 0;
}

int LuaEngine::executeSchedule(int handler, float dt, Ref*)
{
    if (!_stack) return 0;
    _stack->pushFloat(dt);
    // The 1 is the argument count: dt, pushed just above.
    return _stack->executeFunctionByHandler(handler, 1);
}

} // namespace cocos2d
