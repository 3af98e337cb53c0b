#pragma once
// The native side's road into the scripts: the 40 numbered script events the
// scripts bind to global functions, script functions called by a fixed name
// with one of eight argument shapes, and script globals read as values.
//
// Raising an event (every raiser does this; only event 6 skips the test):
//
//   if (LuaEventListener::isLuaEventListener(3))
//       LuaEventListener::doLuaFuncByNNN(LuaEventListener::handlerNames[3].c_str(), code, 0, 0);
//
// Shapes, after the function name: N integer (a Lua number in SNN), S text,
// V native pointer, O engine object, I integer. A text is passed only when it
// is not empty (SNN always passes its text); an object or pointer only when it
// is not null and has a type name; what is not passed is not counted. An
// object is pushed under the script name of its run-time class when that class
// is registered, else under the given name ("HtmlNode" is always kept).
//
// The result is the function's first result as an int (a number or numeric
// string rounded to the nearest integer, halves to even; a boolean 1 or 0;
// anything else 0); 0 after a script error or when the name is not a global
// function ("[LUA ERROR] doLuaFuncByNNN '%s' does not represent a Lua
// function", logged once per shape and name; when the name is an event's
// entry of handlerNames, one more line names the event, once). Every call
// leaves the Lua stack at the height it found, so a binding that raises an
// event keeps its own arguments.
//
// Main thread only: a raiser on another thread hands its event over first.

#include <string>
#include <unordered_map>

#include "base/ref.h"
#include "base/value.h"
#include "scripting/lua/luastack.h"

class LuaEventListener {
public:
    static constexpr int EVENT_COUNT = 40;

    // Handler name of each event id; a removed id keeps its name.
    static std::string handlerNames[EVENT_COUNT];
    // The registered ids (the value is always true).
    static std::unordered_map<int, bool> registeredIds;

    // For 0 <= id < 40: registers the id with the global function funcName
    // (replacing an earlier name); other ids are ignored.
    static void addLuaEventListener(int id, const std::string& funcName);
    // Unregisters the id; its name stays.
    static void remLuaEventListener(int id);
    static bool isLuaEventListener(int id);

    static int doLuaFuncByNNN(const char* funcName, int a, int b, int c);
    static int doLuaFuncBySSS(const char* funcName, const char* s1, const char* s2, const char* s3);
    static int doLuaFuncByVVS(const char* funcName, cocos2d::LuaNativePointer p1, const char* type1,
                              cocos2d::LuaNativePointer p2, const char* type2, const char* s);
    static int doLuaFuncByOOS(const char* funcName, cocos2d::Ref* o1, const char* type1, cocos2d::Ref* o2,
                              const char* type2, const char* s);
    static int doLuaFuncByIVS(const char* funcName, int i, cocos2d::LuaNativePointer p, const char* type,
                              const char* s);
    static int doLuaFuncByIOS(const char* funcName, int i, cocos2d::Ref* o, const char* type, const char* s);
    static int doLuaFuncBySO(const char* funcName, const char* s, cocos2d::Ref* o, const char* type);
    static int doLuaFuncBySNN(const char* funcName, const char* s, double a, double b);

    // Runs a script file found through the search paths; its first result as
    // an int, 0 when the file is missing or does not load or run.
    static int executeScriptFile(const char* path);
    // A global as a value: an integer for a number or numeric string, a string
    // for another string, the null value otherwise (so a boolean reads 0).
    // The read goes through the metatable of the global table, so it may run
    // script code: the caller re-checks what it holds, as after a call.
    static cocos2d::Value getGlobalValue(const std::string& name);
    // Field key of the global table named table, read as getGlobalValue reads.
    static cocos2d::Value getTableValue(const std::string& table, const std::string& key);
};
