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

#include <cstddef>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "base/ref.h"
#include "base/value.h"
#include "scripting/lua/luatrackedobject.h"

struct lua_State;
typedef int (*lua_CFunction)(lua_State* L);

namespace cocos2d {

// A native object handed to a script function as typed userdata. Engine Refs
// and LuaTrackedObjects are pushed tracked (a script that keeps one sees a null
// object once it dies); anything else as a plain userdata. A polymorphic
// object keeps its run-time class, so it is pushed under its own script name.
class LuaNativePointer {
public:
    LuaNativePointer() = default;
    LuaNativePointer(std::nullptr_t) {}
    // A pointer of no known class: pushed under the requested name.
    LuaNativePointer(void* object) : _object(object) {}

    template <class T, std::enable_if_t<std::is_class_v<T>, int> = 0>
    LuaNativePointer(T* object)
    {
        using U = std::remove_cv_t<T>;
        U* mutableObject = const_cast<U*>(object);
        _object = static_cast<void*>(mutableObject);
        if (!object) return;
        if constexpr (std::is_base_of_v<Ref, U> || std::is_base_of_v<LuaTrackedObject, U>) {
            _luaIdSlot = &mutableObject->_luaID;
        }
        if constexpr (std::is_polymorphic_v<U>) {
            _runtimeType = &typeid(*mutableObject);
        } else {
            _runtimeType = &typeid(U);
        }
    }

    void* get() const { return _object; }
    // The object's script-id slot; null for an untracked object.
    int* luaIdSlot() const { return _luaIdSlot; }
    // Null for an object of no known class.
    const std::type_info* runtimeType() const { return _runtimeType; }

private:
    void* _object = nullptr;
    int* _luaIdSlot = nullptr;
    const std::type_info* _runtimeType = nullptr;
};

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

    // Reads of globals and fields from native code, never raising: a metatable
    // is consulted in a protected call, and an error there reads as nil (a
    // "strict" _G must not abort the process). pushField replaces the key on
    // top of the stack with t[key].
    static void pushField(lua_State* L, int t);
    static void pushGlobal(lua_State* L, const char* name);

    // The call operation: the function lies below numArgs arguments; both are
    // consumed. "__G__TRACKBACK__" is the error handler when it is a function,
    // else errors are logged as "[LUA ERROR] %s" with the message and the Lua
    // stack trace. A numeric result is rounded
    // to the nearest integer, halves to even; a boolean gives 1 or 0; anything
    // else 0.
    int executeFunction(int numArgs);
    // The function of a handler id below numArgs pushed arguments.
    int executeFunctionByHandler(int handler, int numArgs);

    // Handler ids: functions kept in the registry.
    static int retainFunction(lua_State* L, int lo);
    static bool pushFunction(lua_State* L, int handler);
    static void releaseFunction(lua_State* L, int handler);
    // How many handler ids still hold a function (for leak checks).
    static int retainedFunctionCount(lua_State* L);

    // The chunk-loader hook: decode in place (FileUtils::TovinBuffer with the
    // password from FileUtils::obscurePassword), then compile whatever the
    // decoder returned. On 0 the chunk is left on the stack; otherwise the
    // failure is logged by kind and the error message is left there.
    static int loadScriptChunk(lua_State* L, char* chunk, int size, const char* chunkName);
    // Loads every .lua/.luac of a zip archive through the hook into
    // package.preload (path "a/b.lua" -> module "a.b"); the number loaded.
    static int loadChunksFromZIP(lua_State* L, const char* zipFilePath);

    // Calls the global function funcName with the arguments of the shape named
    // by the letters (N integer, or a Lua number in SNN; S text; V native
    // pointer; O engine object; I integer). A text is passed only when not
    // empty (SNN always passes its text); an object or pointer only when it is
    // not null and its type name, after the push-name rule, is not empty.
    // When the global is not a function the call is logged as
    // "[LUA ERROR] doLuaFuncByNNN '%s' does not represent a Lua function"
    // (with the shape's own letters) and gives 0. Results as executeFunction.
    // The stack is left at the height these calls found it.
    int doLuaFuncByNNN(const char* funcName, int a, int b, int c);
    int doLuaFuncBySSS(const char* funcName, const char* s1, const char* s2, const char* s3);
    int doLuaFuncByVVS(const char* funcName, LuaNativePointer p1, const char* type1, LuaNativePointer p2,
                       const char* type2, const char* s);
    int doLuaFuncByOOS(const char* funcName, Ref* o1, const char* type1, Ref* o2, const char* type2,
                       const char* s);
    int doLuaFuncByIVS(const char* funcName, int i, LuaNativePointer p, const char* type, const char* s);
    int doLuaFuncByIOS(const char* funcName, int i, Ref* o, const char* type, const char* s);
    int doLuaFuncBySO(const char* funcName, const char* s, Ref* o, const char* type);
    int doLuaFuncBySNN(const char* funcName, const char* s, double a, double b);

    // A global read as a value: a number, or a string that reads as one, gives
    // the nearest integer (halves to even); another string gives the string;
    // anything else the null value.
    Value getGlobalValue(const std::string& name);
    // Field key of the global table named table, read as getGlobalValue reads;
    // the null value when that global is not a table.
    Value getTableValue(const std::string& table, const std::string& key);

private:
    LuaStack() = default;
    bool init();

    lua_State* _state = nullptr;
    // Registry reference of the interned "__G__TRACKBACK__" string.
    int _tracebackKey = 0;
    // Registry reference of the handler used when the scripts define none.
    int _defaultHandler = 0;
};

} // namespace cocos2d
