/*
 * Shared checks, error texts and class registration for hand-written bindings. The checks read the
 * Lua stack with argument 1 as the object or class table, so counts leave it out and script
 * arguments start at 2. Failures either come back as a value, for the caller to act on, or go
 * through tolua's report or luaL_error, which do not return.
 */
#include "bindings/manual/manualbindinghelpers.h"

namespace manualbinding {

bool countIs(lua_State* L, const char* method, int expected)
{
    // For example, d:addRequest(url, path) has a top of 3 and so a count of 2, which is logged
    // against the expected 3.
    const int count = lua_gettop(L) - 1;
    if (count == expected) return true;
    cocos2d::log("%s has wrong number of arguments: %d, was expecting %d \n", method, count, expected);
    return false;
}

bool classTableOrRaise(lua_State* L, const char* typeName, const char* binding)
{
    tolua_Error err{};
    if (tolua_isusertable(L, 1, typeName, 0, &err)) return true;
    raiseError(L, binding, &err);
    return false;
}

bool isFunctionArg(lua_State* L, int lo, tolua_Error* err)
{
    if (lua_isfunction(L, lo)) return true;
    // These are the fields tolua's report reads: the argument's position, no array element, and
    // the expected type, a literal that outlives this frame.
    err->index = lo;
    err->array = 0;
    err->type = "function";
    return false;
}

void raiseError(lua_State* L, const char* binding, tolua_Error* err)
{
    char text[160];
    // The leading "#f" is tolua's mark for a wrong function argument: it is cut from the message,
    // and the argument's position, actual type and expected type are added. A longer name is cut
    // to fit the buffer.
    std::snprintf(text, sizeof text, "#ferror in function '%s'.", binding);
    tolua_error(L, text, err);
}

int raiseExtraWrongCount(lua_State* L, const char* className, const char* method, int count, int expected)
{
    return luaL_error(L, "'%s' function of %s has wrong number of arguments: %d, was expecting %d\n", method, className,
                      count, expected);
}

namespace {

void raiseArgument(lua_State* L, int lo, const char* expected, const char* method)
{
    tolua_Error err{};
    err.index = lo;
    err.array = 0;
    err.type = expected;
    raiseError(L, method, &err);
}

} // namespace

int extraHandlerOrRaise(lua_State* L, int lo, const char* method)
{
    // The raise leaves before retainFunction, so a wrong argument takes no id.
    if (!lua_isfunction(L, lo)) raiseArgument(L, lo, "function", method);
    return cocos2d::LuaStack::retainFunction(L, lo);
}

std::shared_ptr<cocos2d::LuaHandlerRef> extraFunctionOrRaise(lua_State* L, int lo, const char* method)
{
    const int handler = extraHandlerOrRaise(L, lo, method);
    // The copy is made while the first id is still held, and then that id is released, so just the
    // returned reference remains. The raising check ran before this shared pointer existed.
    std::shared_ptr<cocos2d::LuaHandlerRef> function = cocos2d::LuaHandlerRef::copyOf(handler);
    cocos2d::LuaStack::releaseFunction(L, handler);
    return function;
}

const char* extraStringOrRaise(lua_State* L, int lo, const char* method)
{
    // Nil is tested first because lua_isstring refuses it. A missing argument is not nil to Lua
    // and would raise, so callers check the count beforehand.
    if (lua_isnil(L, lo)) return "";
    if (!lua_isstring(L, lo)) raiseArgument(L, lo, "string", method);
    return lua_tostring(L, lo);
}

double extraNumberOrRaise(lua_State* L, int lo, const char* method)
{
    // lua_isnumber also accepts text that reads as a number, so "80" gives 80; nil raises.
    if (!lua_isnumber(L, lo)) raiseArgument(L, lo, "number", method);
    return lua_tonumber(L, lo);
}

bool extraBoolOrRaise(lua_State* L, int lo, const char* method)
{
    // The type is tested because lua_toboolean alone would read 0 and "" as true.
    if (!lua_isnil(L, lo) && !lua_isboolean(L, lo)) raiseArgument(L, lo, "boolean", method);
    return lua_toboolean(L, lo) != 0;
}

void registerClass(lua_State* L, const char* typeName, const char* baseName, const char* classText,
                   std::initializer_list<BindingFunction> functions)
{
    cocos2d::LuaBindingCatalog::describeClass(typeName, classText);
    for (const BindingFunction& f : functions) {
        cocos2d::LuaBindingCatalog::addDeclaredRow(typeName, f.name, f.kind, f.args, f.result, f.text);
    }
    // tolua must be open before types are declared, and the types must be declared before
    // tolua_cclass links them. The null module is the global table; each beginmodule needs its
    // endmodule to keep the stack level.
    tolua_open(L);
    tolua_module(L, nullptr, 0);
    tolua_beginmodule(L, nullptr);
    // The base may not be registered yet (no engine modules without _G).
    if (*baseName) tolua_usertype(L, baseName);
    tolua_usertype(L, typeName);
    tolua_cclass(L, typeName, typeName, baseName, nullptr);
    tolua_beginmodule(L, typeName);
    for (const BindingFunction& f : functions) tolua_function(L, f.name, f.function);
    tolua_endmodule(L);
    tolua_endmodule(L);
}

} // namespace manualbinding
