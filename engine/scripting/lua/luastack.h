#pragma once
// The engine's Lua state and the operations the engine and the game use on it:
// pushes, executing strings, files, global functions and handlers, the call
// operation, the chunk-loader hook every chunk passes, the require loader over
// the FileUtils search paths and the loader of chunks from zip archives.
//
// Every call from native code into Lua leaves the stack at the height it found
// (the caller's pushed arguments are consumed): a binding that runs script code
// in the middle of its native call keeps its own arguments anchored, and a
// coroutine's resume frame on the main state stays intact.

#include <memory>
#include <string>

#include "base/value.h"

struct lua_State;
typedef int (*lua_CFunction)(lua_State* L);

namespace cocos2d {

class Ref;

class LuaStack {
public:
    // Null when the state cannot be made.
    static std::unique_ptr<LuaStack> create();
    ~LuaStack();
    LuaStack(const LuaStack&) = delete;
    LuaStack& operator=(const LuaStack&) = delete;

    lua_State* getLuaState() const { return _state; }

    // Appends path/?.lua to package.path.
    void addSearchPath(const char* path);
    // Inserts a loader right after package.preload's in package.loaders.
    void addLuaLoader(lua_CFunction func);

    void removeScriptObjectByObject(Ref* object);
    void removeTrackedObject(void* object, int luaId);
    void removeScriptHandler(int handler);

    // Each returns the call operation's result (0 after a logged error).
    int executeString(const char* codes);
    int executeScriptFile(const char* filename);
    int executeGlobalFunction(const char* functionName);
    // Empties the whole stack; no native-to-Lua call path uses it.
    void clean();

    void pushInt(int value);
    void pushFloat(float value);
    void pushLong(long value);
    void pushBoolean(bool value);
    void pushString(const char* value);
    void pushString(const char* value, int length);
    void pushNil();
    // An engine object as its tracked userdata, named by the push-name rule.
    void pushObject(Ref* object, const char* typeName);
    void pushLuaValue(const Value& value);
    void pushLuaValueDict(const ValueMap& dict);
    void pushLuaValueArray(const ValueVector& array);
    bool pushFunctionByHandler(int handler);

    // The call operation: the function lies below numArgs arguments; both are
    // consumed. "__G__TRACKBACK__" is the error handler when it is a function,
    // else errors are logged as "[LUA ERROR] %s". A numeric result is rounded
    // to the nearest integer, halves to even; a boolean gives 1 or 0; anything
    // else 0.
    int executeFunction(int numArgs);
    // The function of a handler id below numArgs pushed arguments.
    int executeFunctionByHandler(int handler, int numArgs);

    // Handler ids: functions kept in the registry.
    static int retainFunction(lua_State* L, int lo);
    static bool pushFunction(lua_State* L, int handler);
    static void releaseFunction(lua_State* L, int handler);

    // The chunk-loader hook: decode in place (FileUtils::TovinBuffer with the
    // password from FileUtils::obscurePassword), then compile whatever the
    // decoder returned. On 0 the chunk is left on the stack; otherwise the
    // failure is logged by kind and the error message is left there.
    static int loadScriptChunk(lua_State* L, char* chunk, int size, const char* chunkName);
    // Loads every .lua/.luac of a zip archive through the hook into
    // package.preload (path "a/b.lua" -> module "a.b"); the number loaded.
    static int loadChunksFromZIP(lua_State* L, const char* zipFilePath);

private:
    LuaStack() = default;
    bool init();

    lua_State* _state = nullptr;
};

} // namespace cocos2d
