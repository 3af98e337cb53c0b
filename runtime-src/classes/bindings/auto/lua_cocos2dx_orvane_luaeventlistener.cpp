/*
 * Gives scripts access to LuaEventListener as a set of class-level functions; no constructor is
 * registered, so no object is needed to call them. One group binds, tests and unbinds numbered
 * events, a second calls global functions by name with various argument shapes, and the rest run a
 * script file or read globals. State set by one call, such as an event binding, is therefore
 * shared by the later callers rather than held per object.
 */
#include "bindings/auto/lua_cocos2dx_orvane_auto.h"
#include "core/luaeventlistener.h"
#include "scripting/lua/cclua.h"

using cocos2d::LuaClass;
using cocos2d::LuaDefaults;
using cocos2d::LuaDoc;
using cocos2d::Ref;

// Script events and calls into the scripts, all class-level. The untyped
// pointers of doLuaFuncByIVS and doLuaFuncByVVS have no script conversion, so
// a call that passes one always fails its conversion.
int lua_register_cocos2dx_orvane_LuaEventListener(lua_State* L)
{
    // Ref is the type behind the object arguments of the calls by name, so it needs a script name
    // before the functions below are used. The name is held per process, and a name that exists
    // already is left alone.
    if (!cocos2d::LuaUserType<Ref>::name()) cocos2d::luaDeclareType<Ref>("cc.Ref");
    // The metatable lives in the Lua state, so each state that runs this registration needs the
    // call, whether or not the line above declared anything.
    tolua_usertype(L, "cc.Ref");

    // The calls by name return 0 on failure, but a script function may return 0 too, so the result
    // alone cannot tell the two apart. Defaults differ between the forms: doLuaFuncByNNN can leave
    // its last two numbers at 0, while doLuaFuncBySNN has no defaults and needs every argument.
    LuaClass<LuaEventListener>(L, "LuaEventListener")
        .describe("The native side's road into the scripts: numbered script events bound to global functions, "
                  "functions called by name, and globals read as values.")
        .function(
            "doLuaFuncByIVS",
            [](const char* funcName, int i, void* p, const char* type, const char* s) {
                // A script can still use this form by leaving p out: ("f", 5) arrives here with p
                // null and both texts empty. To pass s it must write nil for p.
                return LuaEventListener::doLuaFuncByIVS(funcName, i, p, type, s);
            },
            LuaDefaults(nullptr, "", ""),
            LuaDoc("Calls the global function funcName with (i, s) and gives its first result as an int; 0 when it "
                   "is not a function or fails. Giving p raises an error: a pointer has no script conversion."))
        .function("getTableValue", &LuaEventListener::getTableValue,
                  LuaDoc("Field key of the global table tableName, read as getGlobalValue reads."))
        .function("doLuaFuncByNNN", &LuaEventListener::doLuaFuncByNNN, LuaDefaults(0, 0),
                  LuaDoc("Calls the global function funcName with the arguments (an empty text or nil object is not "
                         "passed) and gives its first result as an int; 0 when it is not a function or fails."))
        .function("doLuaFuncBySO", &LuaEventListener::doLuaFuncBySO, LuaDefaults(nullptr, ""),
                  LuaDoc("Calls the global function funcName with the arguments (an empty text or nil object is not "
                         "passed) and gives its first result as an int; 0 when it is not a function or fails."))
        .function("executeScriptFile", &LuaEventListener::executeScriptFile,
                  LuaDoc("Runs a script file found through the search paths; its first result as an int, 0 when it is "
                         "missing or fails."))
        .function(
            "addLuaEventListener", &LuaEventListener::addLuaEventListener,
            LuaDoc(
                "Binds event id 0 to 39 to the global function funcName (replacing the last); other ids are ignored."))
        .function("getGlobalValue", &LuaEventListener::getGlobalValue,
                  LuaDoc("A global as a value: an integer for a number or numeric text, the text for other text, nil "
                         "otherwise."))
        .function("doLuaFuncByOOS", &LuaEventListener::doLuaFuncByOOS, LuaDefaults(nullptr, "", ""),
                  LuaDoc("Calls the global function funcName with the arguments (an empty text or nil object is not "
                         "passed) and gives its first result as an int; 0 when it is not a function or fails."))
        .function("isLuaEventListener", &LuaEventListener::isLuaEventListener, LuaDoc("Whether the event id is bound."))
        .function("doLuaFuncByIOS", &LuaEventListener::doLuaFuncByIOS, LuaDefaults(nullptr, "", ""),
                  LuaDoc("Calls the global function funcName with the arguments (an empty text or nil object is not "
                         "passed) and gives its first result as an int; 0 when it is not a function or fails."))
        .function("doLuaFuncBySSS", &LuaEventListener::doLuaFuncBySSS, LuaDefaults("", ""),
                  LuaDoc("Calls the global function funcName with the arguments (an empty text or nil object is not "
                         "passed) and gives its first result as an int; 0 when it is not a function or fails."))
        .function("doLuaFuncBySNN", &LuaEventListener::doLuaFuncBySNN,
                  LuaDoc("Calls the global function funcName with the arguments (an empty text or nil object is not "
                         "passed) and gives its first result as an int; 0 when it is not a function or fails."))
        .function(
            "doLuaFuncByVVS",
            [](const char* funcName, void* p1, const char* type1, void* p2, const char* type2, const char* s) {
                // Unlike the form with one pointer, this one cannot be reached by omission: the
                // three defaults cover p2, type2 and s, so p1 must be given, and its conversion
                // fails before this body runs.
                return LuaEventListener::doLuaFuncByVVS(funcName, p1, type1, p2, type2, s);
            },
            LuaDefaults(nullptr, "", ""),
            LuaDoc("Calls the global function funcName with two native pointers; a pointer has no script "
                   "conversion, so a call from a script raises an invalid-arguments error."))
        .function("remLuaEventListener", &LuaEventListener::remLuaEventListener,
                  LuaDoc("Unbinds the event id; its function name is kept."));
    return 1;
}
