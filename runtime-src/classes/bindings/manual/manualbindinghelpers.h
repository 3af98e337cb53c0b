#pragma once
// Pieces of the hand-written bindings in this folder: the self, count and
// function-argument checks and the registration of a class table, with the
// texts the generated bindings give.
//
// The helpers that raise keep only trivial locals: a raise unwinds their frame
// and their caller's, so callers raise before making anything with a destructor.

#include <cstdio>
#include <initializer_list>
#include <memory>

#include "scripting/lua/cclua.h"
#include "scripting/lua/luahandlerref.h"

namespace manualbinding {

// Argument 1 as the native object of script type `typeName`; raises
// "#finvalid 'cobj' in function '<binding>'" (with tolua's argument report)
// or "null 'cobj' in function '<binding>'" otherwise.
template <class T>
T* selfOrRaise(lua_State* L, const char* typeName, const char* binding)
{
    char text[160];
    tolua_Error err{};
    if (!tolua_isusertype(L, 1, typeName, 0, &err)) {
        std::snprintf(text, sizeof text, "#finvalid 'cobj' in function '%s'", binding);
        tolua_error(L, text, &err);
        return nullptr;
    }
    auto* self = static_cast<T*>(tolua_tousertype(L, 1, nullptr));
    if (!self) luaL_error(L, "null 'cobj' in function '%s'", binding);
    return self;
}

// Whether a method got `expected` arguments after self. A wrong count is not
// an error: a log line and the binding returns no values.
bool countIs(lua_State* L, const char* method, int expected);

// Whether argument 1 is the class table of `typeName` (a static call); raises
// "#ferror in function '<binding>'." otherwise.
bool classTableOrRaise(lua_State* L, const char* typeName, const char* binding);

// Whether argument `lo` is a function; fills `err` for tolua's report when not.
bool isFunctionArg(lua_State* L, int lo, tolua_Error* err);

// Raises "#ferror in function '<binding>'." with tolua's report of `err`.
void raiseError(lua_State* L, const char* binding, tolua_Error* err);

// The extra methods that the hand-written set adds to generated classes share
// these checks and texts (method and class name the method, as in
// "addTabEventListener" of "GuiTabGroup"):
// - argument 1 not an object of the class, or an argument of the wrong type:
//   "#ferror in function '<method>'." with tolua's report of the argument;
// - a userdata without an object: "invalid 'self' in function
//   'lua_cocos2dx_<Class>_<method>'\n";
// - a wrong count: "'<method>' function of <Class> has wrong number of
//   arguments: %d, was expecting %d\n".
// Script functions are kept as handler ids (one more reference per call).
template <class T>
T* extraSelfOrRaise(lua_State* L, const char* className, const char* method)
{
    tolua_Error err{};
    if (!tolua_isusertype(L, 1, className, 0, &err)) {
        raiseError(L, method, &err);
        return nullptr;
    }
    auto* self = static_cast<T*>(tolua_tousertype(L, 1, nullptr));
    if (!self) luaL_error(L, "invalid 'self' in function 'lua_cocos2dx_%s_%s'\n", className, method);
    return self;
}

// Raises the wrong-count text of an extra method.
int raiseExtraWrongCount(lua_State* L, const char* className, const char* method, int count, int expected);

// Argument lo as a handler id; raises the argument error unless it is a function.
int extraHandlerOrRaise(lua_State* L, int lo, const char* method);

// Argument lo as the function a native callback owns: a reference of its own,
// released with the callback's last copy. Raises as extraHandlerOrRaise.
std::shared_ptr<cocos2d::LuaHandlerRef> extraFunctionOrRaise(lua_State* L, int lo, const char* method);

// Argument lo as a text (nil reads "", a number its text); raises the argument
// error for other values. The text stays valid while the argument is on the stack.
const char* extraStringOrRaise(lua_State* L, int lo, const char* method);

// Argument lo as a number (raises for other values) or a boolean (raises for
// other values; nil reads false).
double extraNumberOrRaise(lua_State* L, int lo, const char* method);
bool extraBoolOrRaise(lua_State* L, int lo, const char* method);

// A hand-written function with what the script author's reference says of
// it: its kind, arguments and result as the API list writes them ("-" for no
// arguments) and one line on what it does.
struct BindingFunction {
    const char* name;
    lua_CFunction function;
    const char* kind;
    const char* args;
    const char* result;
    const char* text;
};

// Declares the global class table `typeName` (derived from `baseName`, "" for
// none) with the functions, in order, and records the class's sentence and
// the functions for the reference. No collector: the native side owns what
// the bindings hand out.
void registerClass(lua_State* L, const char* typeName, const char* baseName, const char* classText,
                   std::initializer_list<BindingFunction> functions);

} // namespace manualbinding
