#pragma once
// The installed script engine for Lua: a singleton made on first use, owned by
// ScriptEngineManager once installed there. It owns the LuaStack and answers
// the engine's calls (dying objects, released handlers, scheduled functions).

#include <memory>

#include "base/scriptenginemanager.h"
#include "scripting/lua/luastack.h"

namespace cocos2d {

class LuaEngine : public ScriptEngineProtocol {
public:
    static LuaEngine* getInstance();
    // The instance when one exists, without making one.
    static LuaEngine* peekInstance();
    ~LuaEngine() override;

    LuaStack* getLuaStack() const { return _stack.get(); }
    LuaStack* currentLuaStack() const { return _stack.get(); }

    ccScriptType getScriptType() override { return kScriptTypeLua; }

    void addSearchPath(const char* path);
    void addLuaLoader(lua_CFunction func);

    void removeScriptObjectByObject(Ref* object) override;
    void removeScriptHandler(int handler) override;
    // A dying LuaTrackedObject.
    void removeTrackedObject(void* object, int luaId);

    int executeString(const char* codes);
    int executeScriptFile(const char* filename);
    int executeGlobalFunction(const char* functionName);
    int executeSchedule(int handler, float dt, Ref* target) override;

private:
    LuaEngine() = default;
    bool init();

    std::unique_ptr<LuaStack> _stack;
};

} // namespace cocos2d
