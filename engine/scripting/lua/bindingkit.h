#pragma once
// The binding kit: script functions are declared, one row each, not written out.
//
// Why: the engine and the game publish hundreds of script functions, and every
// one must behave exactly alike: the self or class test, the argument-count
// branches with defaults, the conversion of each argument by its native type,
// overload trials, the result form, chaining, and the same error texts. Copying
// that by hand per function is where bindings go wrong; here it follows from a
// row, and the row reads like the API table it implements.
//
// How a row is written (inside a class declaration, which enters the class
// table, records the type tables and leaves again at the end of the statement):
//
//   LuaModule cc(L, "cc");                                    // module table
//   LuaClass<Gauge>(L, "Gauge")                                // script name = user type
//       .constructor<>()                                       // `new`, no arguments
//       .method("getMarker", &Gauge::getMarker)                // int -> Marker
//       .method("setLevel", &Gauge::setLevel, LuaDefaults(true))
//       .function("getAttribute", LuaOverload(                // a static with two
//            LuaCandidate(getByName), LuaCandidate(getByIndex)))//   overloads, in order
//       .method("addChild", &Node::addChild, LuaOwned(1));     // callee takes arg 1
//
// - The native call is a member function pointer, a function pointer or a
//   lambda. A method row's lambda takes the object pointer first.
// - The argument words follow from the native parameter types (int, unsigned,
//   short, char, float, double, bool, std::string, const char*, T*, Vec2, Size,
//   Rect, Color3B, Color4B, Mat4, Value, ValueMap, ValueVector, LuaFunction),
//   and so does the result word (void chains: a method returns its object, a
//   static its class table).
// - LuaDefaults(v...) gives the trailing parameters' defaults: each count from
//   the required arguments to all of them is accepted.
// - LuaOwned(i...) names the script arguments (1 = first after self) whose
//   callee takes ownership: an object the script made with `new` stops being
//   collected by the script.
// - LuaExpecting(n) replaces the smallest accepted count in the wrong-count text.
// - A last parameter LuaRest<T> takes every remaining argument (at least one)
//   as a list of T objects, or one array table of them (`create(a, b, c)` and
//   `create({a, b, c})` alike); a nil or dead entry fails the conversion.
// - Vector<T*> is an array table of T objects as an argument, and reaches the
//   script as such an array as a result.
// - A std::pair<A, B> result reaches the script as two results (a native
//   getter with two out-values).
// - constructor<Args...>() makes `new`: a plain object is handed to the
//   script's collector, which runs its destructor; an engine Ref is
//   autoreleased and pushed as a tracked object. A std::unique_ptr<T> result
//   of any row is handed to the script's collector the same way.
// - LuaBytes is the bytes word: an argument takes the whole script string
//   (zero bytes included), a result reaches the script whole. Text words
//   (std::string, const char*) stop at the first zero byte.
// - An argument named by LuaOwned must be an object the script owns (or nil):
//   a borrowed one is refused with a log line naming the signature and the
//   position, the native call is not made and the row returns its argument 1.
// - LuaOwnedWhen(test) with LuaOwned: test(self, L), asked before the call
//   with the arguments still on the stack, tells whether the callee will keep
//   them; when it will not (a slot already taken), the script keeps owning
//   them and the call is still made.
// - placeholder(name) registers a function that checks nothing, does nothing
//   and returns no value.
// - LuaDoc(text) or LuaDoc(names, text) says, for the script author's
//   reference, what the function does (one short line: units, coordinate
//   space, what it gives on failure) and names its script arguments ("x, y";
//   "|" between the overloads of an overloaded row); describe(text) on the
//   class gives the class's sentence. The words of the arguments and the
//   result follow from the native call, as the checks do.
// Every class and row is recorded in LuaBindingCatalog (see there).
//
// Texts raised (binding name = prefix + class + "_" + function; signature =
// user type + ":" + function; `new` uses "_constructor" and class + ":" + class):
//   "#ferror in function '<binding>'." (tolua++ adds the argument report)
//   "invalid 'cobj' in function '<binding>'"
//   "invalid arguments in function '<binding>'"
//   "%s has wrong number of arguments: %d, was expecting %d \n" (methods, new, overloaded methods)
//   "%s has wrong number of arguments: %d, was expecting %d\n " (statics)
//   "%s has wrong number of arguments: %d, was expecting %d"    (overloaded statics)

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "base/log.h"
#include "base/ref.h"
#include "base/vector.h"
#include "scripting/lua/luabasicconversions.h"
#include "scripting/lua/luabindingcatalog.h"
#include "scripting/lua/luaobjectregistry.h"
#include "scripting/lua/luastack.h"
#include "scripting/lua/luatrackedobject.h"
#include "scripting/lua/luatyperegistry.h"
#include "tolua++.h"

namespace cocos2d {

// A script function handed to native code as a handler id (kept in the
// registry until released with LuaStack::releaseFunction or by its owner).
struct LuaFunction {
    int handler = 0;
};

// The user-type name of a native class, set by its registration (or declared
// with luaDeclareType for classes registered elsewhere).
template <class T>
struct LuaUserType {
    static std::string& slot()
    {
        static std::string name;
        return name;
    }
    static const char* name() { return slot().empty() ? nullptr : slot().c_str(); }
};

template <class T>
void luaDeclareType(const char* userType)
{
    LuaUserType<std::remove_cv_t<T>>::slot() = userType;
}

// The name an object is pushed under (see LuaTypeRegistry::resolve); classes
// without virtual functions are named by their declared type.
template <class T>
const char* getLuaTypeName(T* object, const char* typeName)
{
    if (!object) return LuaTypeRegistry::resolve(nullptr, typeid(T), typeName);
    if constexpr (std::is_polymorphic_v<T>) {
        return LuaTypeRegistry::resolve(object, typeid(*object), typeName);
    } else {
        return LuaTypeRegistry::resolve(object, typeid(T), typeName);
    }
}

// Pushes exactly one value: nil for null, a tracked userdata for engine Refs
// and LuaTrackedObjects, else a plain userdata. The native side keeps owning it.
template <class T>
void pushNativeObject(lua_State* L, const char* typeName, T* object)
{
    using U = std::remove_cv_t<T>;
    if (!object) {
        lua_pushnil(L);
        return;
    }
    U* mutableObject = const_cast<U*>(object);
    const char* name = getLuaTypeName(object, typeName);
    if constexpr (std::is_base_of_v<Ref, U>) {
        LuaObjectRegistry::pushTracked(L, static_cast<void*>(mutableObject), &mutableObject->_luaID, name);
    } else if constexpr (std::is_base_of_v<LuaTrackedObject, U>) {
        LuaObjectRegistry::pushTracked(L, static_cast<void*>(mutableObject), &mutableObject->_luaID, name);
    } else {
        LuaObjectRegistry::pushPlain(L, static_cast<void*>(mutableObject), name);
    }
}

// Reads an object argument: nil or a userdata of the type (or derived from it).
// A null result (nil, or a dead object) is accepted with a warning line.
template <class T>
bool toNativeObject(lua_State* L, int lo, const char* typeName, T** out, const char* signature)
{
    if (lua_gettop(L) < lo || !typeName) return false;
    tolua_Error err;
    if (!tolua_isusertype(L, lo, typeName, 0, &err)) return false;
    *out = static_cast<T*>(tolua_tousertype(L, lo, nullptr));
    if (!*out) log("Warning: %s argument %d is invalid native object(nullptr)", signature, lo);
    return true;
}

// A byte string that may hold zero bytes (the bytes word).
struct LuaBytes {
    std::string data;
};

namespace luakit {

// ---------------------------------------------------------------- arguments
// Arg<P>: Store holds the converted value; get converts (logging its failure);
// pass hands it to the native call; setDefault fills it from a row default.

template <class T, bool (*Convert)(lua_State*, int, T*, const char*)>
struct ArgVia {
    using Store = T;
    static bool get(lua_State* L, int lo, Store& s, const char* sig) { return Convert(L, lo, &s, sig); }
    static const Store& pass(Store& s) { return s; }
    template <class D>
    static void setDefault(Store& s, const D& d) { s = static_cast<T>(d); }
};

template <class P, class = void>
struct Arg;

template <> struct Arg<int> : ArgVia<int32_t, luaval_to_int32> {};
template <> struct Arg<short> : ArgVia<int16_t, luaval_to_int16> {};
template <> struct Arg<signed char> : ArgVia<int8_t, luaval_to_int8> {};
template <> struct Arg<unsigned int> : ArgVia<uint32_t, luaval_to_uint32> {};
template <> struct Arg<unsigned short> : ArgVia<uint16_t, luaval_to_ushort> {};
template <> struct Arg<unsigned char> : ArgVia<uint8_t, luaval_to_ubyte> {};
template <> struct Arg<long> : ArgVia<int64_t, luaval_to_int64> {};
template <> struct Arg<unsigned long> : ArgVia<uint64_t, luaval_to_uint64> {};
template <> struct Arg<float> : ArgVia<float, luaval_to_float> {};
template <> struct Arg<double> : ArgVia<double, luaval_to_number> {};
template <> struct Arg<bool> : ArgVia<bool, luaval_to_boolean> {};
template <> struct Arg<Vec2> : ArgVia<Vec2, luaval_to_vec2> {};
template <> struct Arg<Size> : ArgVia<Size, luaval_to_size> {};
template <> struct Arg<Rect> : ArgVia<Rect, luaval_to_rect> {};
template <> struct Arg<Color3B> : ArgVia<Color3B, luaval_to_color3b> {};
template <> struct Arg<Color4B> : ArgVia<Color4B, luaval_to_color4b> {};
template <> struct Arg<Mat4> : ArgVia<Mat4, luaval_to_mat4> {};
template <> struct Arg<Value> : ArgVia<Value, luaval_to_ccvalue> {};
template <> struct Arg<ValueMap> : ArgVia<ValueMap, luaval_to_ccvaluemap> {};
template <> struct Arg<ValueVector> : ArgVia<ValueVector, luaval_to_ccvaluevector> {};
template <> struct Arg<std::vector<std::string>> : ArgVia<std::vector<std::string>, luaval_to_std_vector_string> {};

template <>
struct Arg<char> {
    using Store = char;
    static bool get(lua_State* L, int lo, Store& s, const char* sig)
    {
        int8_t v = 0;
        if (!luaval_to_int8(L, lo, &v, sig)) return false;
        s = static_cast<char>(v);
        return true;
    }
    static char pass(Store& s) { return s; }
    template <class D>
    static void setDefault(Store& s, const D& d) { s = static_cast<char>(d); }
};

template <>
struct Arg<std::string> {
    using Store = std::string;
    static bool get(lua_State* L, int lo, Store& s, const char* sig) { return luaval_to_std_string(L, lo, &s, sig); }
    static const Store& pass(Store& s) { return s; }
    static void setDefault(Store& s, std::nullptr_t) { s.clear(); }
    static void setDefault(Store& s, const char* d) { s = d ? d : ""; }
    static void setDefault(Store& s, const std::string& d) { s = d; }
};

// Bytes: the whole script string; checked, logged and defaulted as a string.
template <>
struct Arg<LuaBytes> {
    using Store = LuaBytes;
    static bool get(lua_State* L, int lo, Store& s, const char* sig)
    {
        if (!luaval_to_std_string(L, lo, &s.data, sig)) return false;
        if (lua_type(L, lo) == LUA_TSTRING) {
            size_t length = 0;
            const char* bytes = lua_tolstring(L, lo, &length);
            s.data.assign(bytes, length);
        }
        return true;
    }
    static const Store& pass(Store& s) { return s; }
    static void setDefault(Store& s, const char* d) { s.data = d ? d : ""; }
};

// C text: nil reads as ""; only a row default can give the native side null.
template <>
struct Arg<const char*> {
    struct Store {
        std::string text;
        bool null = false;
    };
    static bool get(lua_State* L, int lo, Store& s, const char* sig)
    {
        s.null = false;
        return luaval_to_std_string(L, lo, &s.text, sig);
    }
    static const char* pass(Store& s) { return s.null ? nullptr : s.text.c_str(); }
    static void setDefault(Store& s, std::nullptr_t) { s.null = true; }
    static void setDefault(Store& s, const char* d)
    {
        s.null = d == nullptr;
        s.text = d ? d : "";
    }
};

// An untyped pointer has no conversion: a branch that needs one always fails.
template <>
struct Arg<void*> {
    using Store = void*;
    static bool get(lua_State*, int lo, Store&, const char* sig)
    {
        log("%s argument #%d: an untyped pointer has no script conversion", sig, lo);
        return false;
    }
    static void* pass(Store& s) { return s; }
    static void setDefault(Store& s, std::nullptr_t) { s = nullptr; }
};

template <>
struct Arg<LuaFunction> {
    struct Store {
        lua_State* L = nullptr;
        int lo = 0;
        int handler = 0;
    };
    static bool get(lua_State* L, int lo, Store& s, const char* sig)
    {
        if (lua_gettop(L) < lo || !lua_isfunction(L, lo)) {
            luaval_report_error(L, lo, "function", sig);
            return false;
        }
        s.L = L;
        s.lo = lo;
        return true;
    }
    // Retained only once the call is certain, so an abandoned overload leaks nothing.
    static LuaFunction pass(Store& s)
    {
        if (s.L && s.handler == 0) s.handler = LuaStack::retainFunction(s.L, s.lo);
        return LuaFunction{s.handler};
    }
    static void setDefault(Store& s, std::nullptr_t) { s = Store(); }
};

template <class T>
struct Arg<T*, std::enable_if_t<std::is_class_v<T>>> {
    using U = std::remove_cv_t<T>;
    using Store = T*;
    static bool get(lua_State* L, int lo, Store& s, const char* sig)
    {
        U* object = nullptr;
        if (!toNativeObject<U>(L, lo, LuaUserType<U>::name(), &object, sig)) return false;
        s = object;
        return true;
    }
    static T* pass(Store& s) { return s; }
    static void setDefault(Store& s, std::nullptr_t) { s = nullptr; }
    static void setDefault(Store& s, T* d) { s = d; }
};

// The rest of the arguments as a list of objects (see the note at the top).
template <class T>
struct LuaRest {
    std::vector<T*> items;
};

template <class T>
struct Arg<LuaRest<T>> {
    using U = std::remove_cv_t<T>;
    using Store = LuaRest<T>;
    static bool getOne(lua_State* L, int lo, Store& s, const char* sig)
    {
        U* object = nullptr;
        if (lua_isnil(L, lo) || !toNativeObject<U>(L, lo, LuaUserType<U>::name(), &object, sig) || !object) {
            luaval_report_error(L, lo, LuaUserType<U>::name() ? LuaUserType<U>::name() : "object", sig);
            return false;
        }
        s.items.push_back(object);
        return true;
    }
    static bool get(lua_State* L, int lo, Store& s, const char* sig)
    {
        s.items.clear();
        const int top = lua_gettop(L);
        if (top == lo && lua_istable(L, lo)) {
            const int n = static_cast<int>(lua_objlen(L, lo));
            if (n == 0) {
                luaval_report_error(L, lo, "non-empty table", sig);
                return false;
            }
            for (int i = 1; i <= n; ++i) {
                lua_rawgeti(L, lo, i);
                bool ok = getOne(L, lua_gettop(L), s, sig);
                lua_pop(L, 1);
                if (!ok) return false;
            }
            return true;
        }
        for (int i = lo; i <= top; ++i) {
            if (!getOne(L, i, s, sig)) return false;
        }
        return !s.items.empty();
    }
    static const Store& pass(Store& s) { return s; }
};

// An array table of objects (nil, dead or wrong-typed entries fail).
template <class T>
struct Arg<Vector<T*>, std::enable_if_t<std::is_class_v<T>>> {
    using U = std::remove_cv_t<T>;
    using Store = Vector<T*>;
    static bool get(lua_State* L, int lo, Store& s, const char* sig)
    {
        s.clear();
        if (lua_gettop(L) < lo || !lua_istable(L, lo)) {
            luaval_report_error(L, lo, "table", sig);
            return false;
        }
        const int n = static_cast<int>(lua_objlen(L, lo));
        for (int i = 1; i <= n; ++i) {
            lua_rawgeti(L, lo, i);
            U* object = nullptr;
            int at = lua_gettop(L);
            bool ok = !lua_isnil(L, at) && toNativeObject<U>(L, at, LuaUserType<U>::name(), &object, sig) && object;
            if (!ok) luaval_report_error(L, at, LuaUserType<U>::name() ? LuaUserType<U>::name() : "object", sig);
            lua_pop(L, 1);
            if (!ok) return false;
            s.pushBack(object);
        }
        return true;
    }
    static const Store& pass(Store& s) { return s; }
};

template <class P>
struct IsRest : std::false_type {};
template <class T>
struct IsRest<LuaRest<T>> : std::true_type {};

template <class P>
using ArgOf = Arg<std::decay_t<P>>;

// ------------------------------------------------------------------ results

template <class R, class = void>
struct Ret;

template <class R>
struct Ret<R, std::enable_if_t<std::is_arithmetic_v<R> && !std::is_same_v<R, bool>>> {
    static void push(lua_State* L, R r) { lua_pushnumber(L, static_cast<lua_Number>(r)); }
};
template <> struct Ret<bool> {
    static void push(lua_State* L, bool r) { lua_pushboolean(L, r); }
};
template <> struct Ret<std::string> {
    static void push(lua_State* L, const std::string& r) { lua_pushstring(L, r.c_str()); }
};
template <> struct Ret<const char*> {
    static void push(lua_State* L, const char* r)
    {
        if (r) lua_pushstring(L, r);
        else lua_pushnil(L);
    }
};
template <> struct Ret<char*> : Ret<const char*> {};
template <>
struct Ret<LuaBytes> {
    static void push(lua_State* L, const LuaBytes& r) { lua_pushlstring(L, r.data.data(), r.data.size()); }
};

// Objects of a bound class; a record type with no script class reaches the
// script as an opaque handle (nil for null).
template <class T>
struct Ret<T*, std::enable_if_t<std::is_class_v<T>>> {
    static void push(lua_State* L, T* r)
    {
        const char* name = LuaUserType<std::remove_cv_t<T>>::name();
        if (name) {
            pushNativeObject(L, name, r);
        } else if (r) {
            lua_pushlightuserdata(L, const_cast<std::remove_cv_t<T>*>(r));
        } else {
            lua_pushnil(L);
        }
    }
};

template <class T>
struct Ret<Vector<T*>, std::enable_if_t<std::is_class_v<T>>> {
    static void push(lua_State* L, const Vector<T*>& r)
    {
        lua_createtable(L, static_cast<int>(r.size()), 0);
        int index = 1;
        for (T* object : r) {
            Ret<T*>::push(L, object);
            lua_rawseti(L, -2, index++);
        }
    }
};

// Two results, in order.
template <class A, class B>
struct Ret<std::pair<A, B>> {
    static constexpr int count = 2;
    static void push(lua_State* L, const std::pair<A, B>& r)
    {
        Ret<std::remove_cv_t<A>>::push(L, r.first);
        Ret<std::remove_cv_t<B>>::push(L, r.second);
    }
};

// The number of script values a result word pushes.
template <class R, class = void>
struct RetCount : std::integral_constant<int, 1> {};
template <class R>
struct RetCount<R, std::void_t<decltype(R::count)>> : std::integral_constant<int, R::count> {};

#define QUENMAR_LUA_RESULT(Type, fn) \
    template <> struct Ret<Type> { \
        static void push(lua_State* L, const Type& r) { fn(L, r); } \
    };
QUENMAR_LUA_RESULT(Vec2, vec2_to_luaval)
QUENMAR_LUA_RESULT(Size, size_to_luaval)
QUENMAR_LUA_RESULT(Rect, rect_to_luaval)
QUENMAR_LUA_RESULT(Color3B, color3b_to_luaval)
QUENMAR_LUA_RESULT(Color4B, color4b_to_luaval)
QUENMAR_LUA_RESULT(Mat4, mat4_to_luaval)
QUENMAR_LUA_RESULT(Value, ccvalue_to_luaval)
QUENMAR_LUA_RESULT(ValueMap, ccvaluemap_to_luaval)
QUENMAR_LUA_RESULT(ValueVector, ccvaluevector_to_luaval)
QUENMAR_LUA_RESULT(std::vector<std::string>, std_vector_string_to_luaval)
#undef QUENMAR_LUA_RESULT

template <class R>
using RetOf = Ret<std::remove_cv_t<std::remove_reference_t<R>>>;

// --------------------------------------------------------- callable traits

template <class R, class... A>
struct SigTraits {
    using Result = R;
    using Args = std::tuple<A...>;
};

template <class F, class = void>
struct FnTraits;

template <class R, class... A>
struct FnTraits<R (*)(A...)> : SigTraits<R, A...> {
    static constexpr bool member = false;
    using Class = void;
};
template <class R, class C, class... A>
struct FnTraits<R (C::*)(A...)> : SigTraits<R, A...> {
    static constexpr bool member = true;
    using Class = C;
};
template <class R, class C, class... A>
struct FnTraits<R (C::*)(A...) const> : SigTraits<R, A...> {
    static constexpr bool member = true;
    using Class = C;
};

template <class M>
struct LambdaTraits;
template <class R, class C, class... A>
struct LambdaTraits<R (C::*)(A...) const> : SigTraits<R, A...> {
    static constexpr bool member = false;
    using Class = void;
};
template <class R, class C, class... A>
struct LambdaTraits<R (C::*)(A...)> : SigTraits<R, A...> {
    static constexpr bool member = false;
    using Class = void;
};
template <class F>
struct FnTraits<F, std::void_t<decltype(&F::operator())>> : LambdaTraits<decltype(&F::operator())> {};

template <class Tuple>
struct TupleTail;
template <class H, class... T>
struct TupleTail<std::tuple<H, T...>> {
    using type = std::tuple<T...>;
    using head = H;
};

enum class Kind { Method, Static, New };

constexpr int kRefused = -2;

// ----------------------------------------------------------- row options

// Whether the callee of a row with owned arguments will keep them.
using LuaKeepsTest = bool (*)(void* self, lua_State* L);

struct RowOptions {
    unsigned owned = 0;  // bit i: script argument i (1 = first after self)
    int expecting = -1;  // replaces the smallest accepted count in the text
    LuaKeepsTest keeps = nullptr; // null: the callee always keeps them
    const char* argNames = nullptr; // the reference's texts (LuaDoc)
    const char* text = nullptr;
};

} // namespace luakit

using luakit::LuaRest;

template <class... D>
struct LuaDefaultsT {
    std::tuple<D...> values;
};
template <class... D>
LuaDefaultsT<D...> LuaDefaults(D... values)
{
    return LuaDefaultsT<D...>{std::tuple<D...>(values...)};
}

struct LuaOwnedT {
    unsigned mask = 0;
};
template <class... I>
LuaOwnedT LuaOwned(I... argumentIndex)
{
    LuaOwnedT owned;
    ((owned.mask |= 1u << static_cast<unsigned>(argumentIndex)), ...);
    return owned;
}

struct LuaExpectingT {
    int count;
};
inline LuaExpectingT LuaExpecting(int count) { return LuaExpectingT{count}; }

struct LuaOwnedWhenT {
    luakit::LuaKeepsTest keeps;
};
inline LuaOwnedWhenT LuaOwnedWhen(luakit::LuaKeepsTest keeps) { return LuaOwnedWhenT{keeps}; }

struct LuaDocT {
    const char* argNames;
    const char* text;
};
inline LuaDocT LuaDoc(const char* text) { return LuaDocT{nullptr, text}; }
inline LuaDocT LuaDoc(const char* argNames, const char* text) { return LuaDocT{argNames, text}; }

namespace luakit {

inline void applyOption(RowOptions& o, const LuaOwnedT& owned) { o.owned |= owned.mask; }
inline void applyOption(RowOptions& o, const LuaExpectingT& e) { o.expecting = e.count; }
inline void applyOption(RowOptions& o, const LuaOwnedWhenT& w) { o.keeps = w.keeps; }
inline void applyOption(RowOptions& o, const LuaDocT& d)
{
    o.argNames = d.argNames;
    o.text = d.text;
}
template <class... D>
void applyOption(RowOptions&, const LuaDefaultsT<D...>&) {}

template <class... Opts>
struct DefaultsOf {
    using type = LuaDefaultsT<>;
    static type get(const Opts&...) { return {}; }
};
template <class... D, class... Rest>
struct DefaultsOf<LuaDefaultsT<D...>, Rest...> {
    using type = LuaDefaultsT<D...>;
    static type get(const LuaDefaultsT<D...>& d, const Rest&...) { return d; }
};
template <class First, class... Rest>
struct DefaultsOf<First, Rest...> {
    using type = typename DefaultsOf<Rest...>::type;
    static type get(const First&, const Rest&... rest) { return DefaultsOf<Rest...>::get(rest...); }
};

// --------------------------------------------------------------- candidate
// One native callable with its defaults: accepts the counts from its required
// arguments to all of them, converts, calls and pushes the result.

template <class F, class Defaults>
struct Candidate;

template <class F, class... D>
struct Candidate<F, LuaDefaultsT<D...>> {
    F fn;
    std::tuple<D...> defaults;
    unsigned owned = 0;
    std::string userType; // the class being declared, for `new` results
    LuaKeepsTest keeps = nullptr;

    using Traits = FnTraits<F>;
    using AllArgs = typename Traits::Args;
    using Result = typename Traits::Result;
};

template <Kind K, class F, class AllArgs, bool Member>
struct ScriptArgsOf {
    using type = AllArgs;
    using Self = void;
};
template <class F, class AllArgs>
struct ScriptArgsOf<Kind::Method, F, AllArgs, true> {
    using type = AllArgs;
    using Self = typename FnTraits<F>::Class;
};
template <class F, class AllArgs>
struct ScriptArgsOf<Kind::Method, F, AllArgs, false> {
    using type = typename TupleTail<AllArgs>::type;
    using Self = std::remove_pointer_t<typename TupleTail<AllArgs>::head>;
};

template <class T>
void finishNew(lua_State* L, T* object, const std::string& userType)
{
    using U = std::remove_cv_t<T>;
    if (!object) {
        lua_pushnil(L);
        return;
    }
    if constexpr (std::is_base_of_v<Ref, U>) {
        object->autorelease();
        pushNativeObject(L, userType.c_str(), object);
    } else {
        pushNativeObject(L, userType.c_str(), object);
        if (lua_isuserdata(L, -1) && tolua_register_gc(L, lua_gettop(L))) {
            LuaBindingCatalog::objectOwned(userType.c_str());
        }
    }
}

// A native result the caller owns becomes the script's, as `new` makes it.
template <class T>
struct Ret<std::unique_ptr<T>> {
    static void push(lua_State* L, std::unique_ptr<T>&& r)
    {
        const char* name = LuaUserType<std::remove_cv_t<T>>::name();
        if (!name) {
            lua_pushnil(L);
            return;
        }
        finishNew(L, r.release(), name);
    }
};

// ------------------------------------------------------------------- words
// The words the script author's reference shows for an argument or result
// type (the same types the conversions above take).

template <class T, class = void>
struct WordOf;

#define QUENMAR_LUA_WORD(Type, text)                   \
    template <>                                        \
    struct WordOf<Type> {                              \
        static constexpr LuaWord value{text, nullptr}; \
    };
QUENMAR_LUA_WORD(int, "int")
QUENMAR_LUA_WORD(short, "int")
QUENMAR_LUA_WORD(signed char, "int")
QUENMAR_LUA_WORD(char, "int")
QUENMAR_LUA_WORD(long, "int")
QUENMAR_LUA_WORD(unsigned int, "uint")
QUENMAR_LUA_WORD(unsigned short, "ushort")
QUENMAR_LUA_WORD(unsigned char, "ubyte")
QUENMAR_LUA_WORD(unsigned long, "int")
QUENMAR_LUA_WORD(float, "number")
QUENMAR_LUA_WORD(double, "number")
QUENMAR_LUA_WORD(bool, "bool")
QUENMAR_LUA_WORD(std::string, "string")
QUENMAR_LUA_WORD(const char*, "string")
QUENMAR_LUA_WORD(char*, "string")
QUENMAR_LUA_WORD(LuaBytes, "bytes")
QUENMAR_LUA_WORD(Vec2, "vec2")
QUENMAR_LUA_WORD(Size, "size")
QUENMAR_LUA_WORD(Rect, "rect")
QUENMAR_LUA_WORD(Color3B, "color3b")
QUENMAR_LUA_WORD(Color4B, "color4b")
QUENMAR_LUA_WORD(Mat4, "mat4")
QUENMAR_LUA_WORD(Value, "value")
QUENMAR_LUA_WORD(ValueMap, "table")
QUENMAR_LUA_WORD(ValueVector, "table")
QUENMAR_LUA_WORD(std::vector<std::string>, "table of string")
QUENMAR_LUA_WORD(void*, "pointer")
QUENMAR_LUA_WORD(LuaFunction, "function")
#undef QUENMAR_LUA_WORD

template <class T>
struct WordOf<T*, std::enable_if_t<std::is_class_v<T>>> {
    static constexpr LuaWord value{"", &LuaUserType<std::remove_cv_t<T>>::slot};
};
template <class T>
struct WordOf<Vector<T*>, std::enable_if_t<std::is_class_v<T>>> {
    static constexpr LuaWord value{"table of ", &LuaUserType<std::remove_cv_t<T>>::slot};
};
template <class T>
struct WordOf<LuaRest<T>> {
    static constexpr LuaWord value{"...", &LuaUserType<std::remove_cv_t<T>>::slot};
};
template <class T>
struct WordOf<std::unique_ptr<T>> {
    static constexpr LuaWord value{"", &LuaUserType<std::remove_cv_t<T>>::slot};
};

// A result: one word, two for a pair; void is the object (methods), the
// class table (statics) or nothing (`new`); a `new` that makes an object
// gives the class being declared (an empty word).
template <Kind K, class R>
struct ResultWords {
    static constexpr std::array<LuaWord, 2> value{
        {WordOf<std::remove_cv_t<std::remove_reference_t<R>>>::value, LuaWord{}}};
};
template <Kind K, class A, class B>
struct ResultWords<K, std::pair<A, B>> {
    static constexpr std::array<LuaWord, 2> value{
        {WordOf<std::remove_cv_t<A>>::value, WordOf<std::remove_cv_t<B>>::value}};
};
template <Kind K>
struct ResultWords<K, void> {
    static constexpr std::array<LuaWord, 2> value{{LuaWord{K == Kind::Method   ? "self"
                                                           : K == Kind::Static ? "class"
                                                                               : "none",
                                                           nullptr},
                                                   LuaWord{}}};
};

// The text of each default value, in order.
void defaultText(std::string& out, long long v);
void defaultText(std::string& out, unsigned long long v);
void defaultText(std::string& out, double v);
void defaultText(std::string& out, bool v);
void defaultText(std::string& out, const char* v);
void defaultText(std::string& out, const Vec2& v);
void defaultText(std::string& out, const Size& v);
void defaultText(std::string& out, const Rect& v);
void defaultText(std::string& out, const Color3B& v);

template <class D>
void defaultTextOf(std::string& out, const D& d)
{
    if constexpr (std::is_same_v<D, bool>) {
        defaultText(out, d);
    } else if constexpr (std::is_integral_v<D> && std::is_signed_v<D>) {
        defaultText(out, static_cast<long long>(d));
    } else if constexpr (std::is_integral_v<D>) {
        defaultText(out, static_cast<unsigned long long>(d));
    } else if constexpr (std::is_floating_point_v<D>) {
        defaultText(out, static_cast<double>(d));
    } else if constexpr (std::is_same_v<D, std::nullptr_t>) {
        out = "nil";
    } else if constexpr (std::is_convertible_v<const D&, const char*>) {
        defaultText(out, static_cast<const char*>(d));
    } else if constexpr (std::is_same_v<D, std::string>) {
        defaultText(out, d.c_str());
    } else if constexpr (std::is_same_v<D, Vec2> || std::is_same_v<D, Size> || std::is_same_v<D, Rect> ||
                         std::is_same_v<D, Color3B>) {
        defaultText(out, d);
    } else {
        out = "(default)";
    }
}

template <class Tuple>
[[gnu::noinline]] void defaultTexts(const void* tuple, std::vector<std::string>& out)
{
    std::apply(
        [&](const auto&... d) {
            out.resize(sizeof...(d));
            size_t i = 0;
            (defaultTextOf(out[i++], d), ...);
            (void)i;
        },
        *static_cast<const Tuple*>(tuple));
}

// What a candidate's row tells the reference, pointing at static word tables
// and at the candidate's defaults (read while the row is registered).
struct SignatureRef {
    const LuaWord* args;
    int count;
    int required;
    const LuaWord* result;
    void (*defaults)(const void* tuple, std::vector<std::string>& out);
    const void* tuple;
};

template <Kind K, class C>
struct CandidateRunner;

template <Kind K, class C>
struct SignatureOf {
    using R = CandidateRunner<K, C>;
    template <size_t... I>
    static constexpr std::array<LuaWord, sizeof...(I) + 1> words(std::index_sequence<I...>)
    {
        return {{WordOf<std::decay_t<typename R::template A<I>>>::value..., LuaWord{}}};
    }
    static constexpr auto args = words(std::make_index_sequence<R::N>());
    static constexpr auto result = ResultWords<K, typename R::Result>::value;
};

template <Kind K, class C, class Tuple>
SignatureRef signatureOf(const Tuple& defaults)
{
    using S = SignatureOf<K, C>;
    return SignatureRef{S::args.data(),   CandidateRunner<K, C>::N, CandidateRunner<K, C>::minCount(),
                        S::result.data(), &defaultTexts<Tuple>,     &defaults};
}

template <Kind K, class C>
struct CandidateRunner {
    using Traits = typename C::Traits;
    using Map = ScriptArgsOf<K, decltype(C::fn), typename C::AllArgs, Traits::member>;
    using ScriptArgs = typename Map::type;
    using Self = typename Map::Self;
    using Result = typename C::Result;
    static constexpr int N = static_cast<int>(std::tuple_size_v<ScriptArgs>);
    static constexpr int K_ = static_cast<int>(std::tuple_size_v<decltype(C::defaults)>);
    static_assert(K_ <= N, "more defaults than parameters");

    template <size_t I>
    using A = std::tuple_element_t<I, ScriptArgs>;

    static constexpr bool hasRest()
    {
        if constexpr (N > 0) return IsRest<std::decay_t<A<N - 1>>>::value;
        else return false;
    }

    static constexpr int minCount() { return N - K_; }
    static bool accepts(int count) { return count >= N - K_ && (count <= N || hasRest()); }

    // Returns the number of results, -1 when a conversion failed, or kRefused
    // (argument 1 pushed as the one result) when a borrowed object was given
    // where ownership is handed over.
    static int run(C& c, lua_State* L, void* self, int count, bool trial, const char* sig)
    {
        return runIndexed(c, L, self, count, trial, sig, std::make_index_sequence<N>());
    }

    template <size_t... I>
    static int runIndexed(C& c, lua_State* L, void* self, int count, bool trial, const char* sig,
                          std::index_sequence<I...>)
    {
        std::tuple<typename ArgOf<A<I>>::Store...> stores{};
        bool ok = true;
        (void)trial; // unread when the candidate takes no argument
        (convertOne<I>(c, L, count, trial, sig, stores, ok), ...);
        if (!ok) return -1;
        if (c.owned != 0) {
            for (int i = 1; i <= count && i < 32; ++i) {
                if ((c.owned & (1u << i)) && LuaObjectRegistry::isLive(L, 1 + i) &&
                    !LuaBindingCatalog::isScriptOwned(L, 1 + i)) {
                    log("%s argument %d is borrowed, not owned by the script: refused", sig, 1 + i);
                    lua_pushvalue(L, 1);
                    return kRefused;
                }
            }
            const bool kept = !c.keeps || c.keeps(self, L);
            for (int i = 1; kept && i <= count && i < 32; ++i) {
                if (c.owned & (1u << i)) LuaBindingCatalog::endScriptOwnership(L, 1 + i);
            }
        }
        return invoke(c, L, self, stores, std::index_sequence<I...>());
    }

    template <size_t I, class Stores>
    static void convertOne(C& c, lua_State* L, int count, bool trial, const char* sig, Stores& stores, bool& ok)
    {
        if (!ok && trial) return;
        if (static_cast<int>(I) < count) {
            if (!ArgOf<A<I>>::get(L, 2 + static_cast<int>(I), std::get<I>(stores), sig)) ok = false;
        } else {
            if constexpr (static_cast<int>(I) >= N - K_) {
                ArgOf<A<I>>::setDefault(std::get<I>(stores), std::get<I - (N - K_)>(c.defaults));
            }
        }
    }

    template <class Stores, size_t... I>
    static int invoke(C& c, lua_State* L, void* self, Stores& stores, std::index_sequence<I...>)
    {
        if constexpr (K == Kind::Method) {
            Self* object = static_cast<Self*>(self);
            if constexpr (std::is_void_v<Result>) {
                std::invoke(c.fn, object, ArgOf<A<I>>::pass(std::get<I>(stores))...);
                lua_pushvalue(L, 1);
                return 1;
            } else {
                RetOf<Result>::push(L, std::invoke(c.fn, object, ArgOf<A<I>>::pass(std::get<I>(stores))...));
                return RetCount<RetOf<Result>>::value;
            }
        } else {
            (void)self;
            if constexpr (std::is_void_v<Result>) {
                std::invoke(c.fn, ArgOf<A<I>>::pass(std::get<I>(stores))...);
                if constexpr (K == Kind::Static) {
                    lua_pushvalue(L, 1);
                    return 1;
                } else {
                    return 0;
                }
            } else if constexpr (K == Kind::New && std::is_pointer_v<Result>) {
                finishNew(L, std::invoke(c.fn, ArgOf<A<I>>::pass(std::get<I>(stores))...), c.userType);
                return 1;
            } else {
                RetOf<Result>::push(L, std::invoke(c.fn, ArgOf<A<I>>::pass(std::get<I>(stores))...));
                return RetCount<RetOf<Result>>::value;
            }
        }
    }
};

// ---------------------------------------------------------------------- row

enum class Failure { None, SelfTest, Cobj, InvalidArguments, WrongCount };

struct CallState {
    Failure failure = Failure::None;
    tolua_Error err{};
    int count = 0;
    int expected = 0;
};

class RowBase {
public:
    RowBase() = default;
    RowBase(const RowBase&) = default;
    RowBase(RowBase&&) = default;
    RowBase& operator=(const RowBase&) = default;
    virtual ~RowBase() = default;
    virtual int call(lua_State* L, CallState& state) = 0;

    std::string binding;     // lua_..._Class_function
    std::string signature;   // UserType:function
    std::string userType;
    std::string selfTestText;
    std::string cobjText;
    std::string invalidText;
    const char* wrongCountFormat = "";
    RowOptions options;
    std::shared_ptr<LuaCatalogRow> record;

    void setNames(const std::string& bindingName, const std::string& sig, const std::string& type)
    {
        binding = bindingName;
        signature = sig;
        userType = type;
        selfTestText = "#ferror in function '" + binding + "'.";
        cobjText = "invalid 'cobj' in function '" + binding + "'";
        invalidText = "invalid arguments in function '" + binding + "'";
    }

    // The closure every row is registered as; raises after all C++ state of
    // the call is gone.
    static int dispatch(lua_State* L)
    {
        auto* row = static_cast<RowBase*>(lua_touserdata(L, lua_upvalueindex(1)));
        CallState state;
        int results = row->call(L, state);
        switch (state.failure) {
        case Failure::None: return results;
        case Failure::SelfTest: tolua_error(L, row->selfTestText.c_str(), &state.err); return 0;
        case Failure::Cobj: return luaL_error(L, "%s", row->cobjText.c_str());
        case Failure::InvalidArguments: return luaL_error(L, "%s", row->invalidText.c_str());
        case Failure::WrongCount:
            return luaL_error(L, row->wrongCountFormat, row->signature.c_str(), state.count, state.expected);
        }
        return 0;
    }

    static int collect(lua_State* L)
    {
        static_cast<RowBase*>(lua_touserdata(L, 1))->~RowBase();
        return 0;
    }
};

template <Kind K, class... Cs>
class Row : public RowBase {
public:
    explicit Row(Cs... cs) : _candidates(std::move(cs)...) {}

    int call(lua_State* L, CallState& state) override
    {
        void* self = nullptr;
        if constexpr (K == Kind::Method) {
            if (!tolua_isusertype(L, 1, userType.c_str(), 0, &state.err)) {
                state.failure = Failure::SelfTest;
                return 0;
            }
            self = tolua_tousertype(L, 1, nullptr);
            if (!self) {
                state.failure = Failure::Cobj;
                return 0;
            }
        } else if constexpr (K == Kind::Static) {
            if (!tolua_isusertable(L, 1, userType.c_str(), 0, &state.err)) {
                state.failure = Failure::SelfTest;
                return 0;
            }
        }

        const int count = lua_gettop(L) - 1;
        constexpr bool overloaded = sizeof...(Cs) > 1;
        int results = -1;
        bool conversionFailed = false;
        int smallest = -1;
        std::apply(
            [&](auto&... candidate) {
                auto attempt = [&](auto& c) {
                    using Runner = CandidateRunner<K, std::remove_reference_t<decltype(c)>>;
                    if (smallest < 0 || Runner::minCount() < smallest) smallest = Runner::minCount();
                    if (results >= 0 || !Runner::accepts(count)) return;
                    int n = Runner::run(c, L, self, count, overloaded, signature.c_str());
                    if (n >= 0) {
                        results = n;
                        if (record) ++record->nativeCalls;
                    } else if (n == kRefused) {
                        results = 1;
                    } else {
                        conversionFailed = true;
                    }
                };
                (attempt(candidate), ...);
            },
            _candidates);

        if (results >= 0) return results;
        if (conversionFailed && !overloaded) {
            state.failure = Failure::InvalidArguments;
            return 0;
        }
        state.failure = Failure::WrongCount;
        state.count = count;
        state.expected = options.expecting >= 0 ? options.expecting : (smallest < 0 ? 0 : smallest);
        return 0;
    }

private:
    std::tuple<Cs...> _candidates;
};

// The non-template halves of registering a row (bindingkit.cpp). A class's
// registration function is one long chain of rows; with these out of line and
// each row's own part kept from being inlined into the chain, the optimiser
// sees many small functions instead of one huge one (which cost most of a
// binding unit's compile time).

// Pushes the row's name and a userdata of `size` bytes for the row to be
// placed in; endRow completes the entry.
void* beginRow(lua_State* L, const char* name, size_t size);
// The names a class's rows are made from.
struct ClassNames {
    std::string scriptName;
    std::string userType;
    std::string prefix;
};
// Names the placed row (binding prefix + class + "_" + name, signature
// user type + ":" + name; `new` as "_constructor" and class), records it in
// the catalog, and sets table[name] = closure on the table below the name and
// userdata.
// `signatures` (one per candidate) go into the catalog for the reference.
void endRow(lua_State* L, RowBase* row, Kind kind, const char* name, const ClassNames& names, const RowOptions& o,
            bool overloaded, const SignatureRef* signatures, size_t count);

// A class with a member collectedByScript() decides itself what becomes of
// an object the script dropped (a world object that native code may still be
// running for is freed later); any other is deleted by its collector.
template <class T, class = void>
struct CollectsItself : std::false_type {};
template <class T>
struct CollectsItself<T, std::void_t<decltype(std::declval<T&>().collectedByScript())>> : std::true_type {};

template <class T>
int collectOwned(lua_State* L)
{
    // Runs only for objects the script made with `new` and still owns.
    T* self = static_cast<T*>(tolua_tousertype(L, 1, nullptr));
    if (self) LuaBindingCatalog::objectReleased(LuaUserType<T>::name());
    if constexpr (CollectsItself<T>::value) {
        if (self) self->collectedByScript();
    } else if constexpr (std::is_destructible_v<T>) {
        delete self;
    }
    return 0;
}

} // namespace luakit

template <class F, class Defaults>
struct LuaCandidateT {
    F fn;
    Defaults defaults;
    unsigned owned = 0;
    luakit::LuaKeepsTest keeps = nullptr;
};

// One alternative of an overloaded row, with its own options.
template <class F, class... Opts>
auto LuaCandidate(F fn, Opts... opts)
{
    using Defaults = typename luakit::DefaultsOf<Opts...>::type;
    luakit::RowOptions o;
    (luakit::applyOption(o, opts), ...);
    return LuaCandidateT<F, Defaults>{fn, luakit::DefaultsOf<Opts...>::get(opts...), o.owned, o.keeps};
}

template <class... Cs>
struct LuaOverloadT {
    std::tuple<Cs...> candidates;
};
template <class... Cs>
LuaOverloadT<Cs...> LuaOverload(Cs... candidates)
{
    return LuaOverloadT<Cs...>{std::tuple<Cs...>(candidates...)};
}

// Opens (creating it when missing) a module table in the table on top of the
// stack, enters it, and leaves it when the object goes out of scope.
class LuaModule {
public:
    LuaModule(lua_State* L, const char* name) : _L(L)
    {
        tolua_module(L, name, 0);
        tolua_beginmodule(L, name);
    }
    ~LuaModule() { tolua_endmodule(_L); }
    LuaModule(const LuaModule&) = delete;
    LuaModule& operator=(const LuaModule&) = delete;

private:
    lua_State* _L;
};

// One class declaration: declares the user type and the class table (with its
// base and, for plain classes, the collector of objects made by `new`), enters
// it for the rows, and at the end leaves it and writes the two type tables.
template <class T>
class LuaClass {
public:
    LuaClass(lua_State* L, const char* scriptName, const char* userType = nullptr, const char* base = nullptr,
             const char* bindingPrefix = nullptr)
        : _L(L),
          _names{scriptName, userType ? userType : scriptName,
                 bindingPrefix ? bindingPrefix : LuaTypeRegistry::defaultBindingPrefix()}
    {
        luaDeclareType<T>(_names.userType.c_str());
        tolua_usertype(L, _names.userType.c_str());
        if (base && *base) tolua_usertype(L, base);
        lua_CFunction collector = nullptr;
        if constexpr (!std::is_base_of_v<Ref, T> && std::is_destructible_v<T>) collector = luakit::collectOwned<T>;
        tolua_cclass(L, _names.scriptName.c_str(), _names.userType.c_str(), base ? base : "", collector);
        tolua_beginmodule(L, _names.scriptName.c_str());
        LuaBindingCatalog::beginClass(_names.scriptName, _names.userType, base ? base : "", typeid(T));
    }

    ~LuaClass()
    {
        tolua_endmodule(_L);
        LuaTypeRegistry::registerClass(typeid(T), _names.scriptName, _names.userType);
    }

    LuaClass(const LuaClass&) = delete;
    LuaClass& operator=(const LuaClass&) = delete;

    template <class F, class... Opts>
    LuaClass& method(const char* name, F fn, Opts... opts)
    {
        return add<luakit::Kind::Method>(name, LuaCandidate(fn, opts...), opts...);
    }
    template <class... Cs, class... Opts>
    LuaClass& method(const char* name, LuaOverloadT<Cs...> overload, Opts... opts)
    {
        return addOverload<luakit::Kind::Method>(name, overload, opts...);
    }

    // A static: called on the class table.
    template <class F, class... Opts>
    LuaClass& function(const char* name, F fn, Opts... opts)
    {
        return add<luakit::Kind::Static>(name, LuaCandidate(fn, opts...), opts...);
    }
    template <class... Cs, class... Opts>
    LuaClass& function(const char* name, LuaOverloadT<Cs...> overload, Opts... opts)
    {
        return addOverload<luakit::Kind::Static>(name, overload, opts...);
    }

    // `new` with the native constructor's parameter types.
    template <class... Args, class... Opts>
    LuaClass& constructor(Opts... opts)
    {
        auto make = [](Args... args) -> T* { return new T(std::forward<Args>(args)...); };
        return constructWith(make, opts...);
    }

    // `new` through a custom native call: a T* result is owned as `new` owns;
    // a void result returns nothing to the script.
    template <class F, class... Opts>
    LuaClass& constructWith(F fn, Opts... opts)
    {
        return add<luakit::Kind::New>("new", LuaCandidate(fn, opts...), opts...);
    }

    // A function that checks nothing, does nothing and returns no value.
    LuaClass& placeholder(const char* name, const char* text = nullptr)
    {
        tolua_function(_L, name, [](lua_State*) { return 0; });
        LuaBindingCatalog::addRow(_names.userType, name, "placeholder")->text = text;
        return *this;
    }

    // The reference's sentence on what the class is.
    LuaClass& describe(const char* text)
    {
        LuaBindingCatalog::describeClass(_names.userType, text);
        return *this;
    }

    LuaClass& constant(const char* name, double value)
    {
        tolua_constant(_L, name, value);
        return *this;
    }

private:
    template <luakit::Kind K, class... Cs, class... Opts>
    [[gnu::noinline]] LuaClass& addOverload(const char* name, LuaOverloadT<Cs...> overload, Opts... opts)
    {
        luakit::RowOptions o;
        (luakit::applyOption(o, opts), ...);
        std::apply(
            [&](auto&... c) {
                using RowType = luakit::Row<K, decltype(toCandidate(c))...>;
                const luakit::SignatureRef signatures[] = {
                    luakit::signatureOf<K, decltype(toCandidate(c))>(c.defaults.values)...};
                void* memory = luakit::beginRow(_L, name, sizeof(RowType));
                auto* row = new (memory) RowType(toCandidate(c)...);
                luakit::endRow(_L, row, K, name, _names, o, sizeof...(Cs) > 1, signatures, sizeof...(Cs));
            },
            overload.candidates);
        return *this;
    }

    template <luakit::Kind K, class Cand, class... Opts>
    [[gnu::noinline]] LuaClass& add(const char* name, Cand cand, Opts... opts)
    {
        luakit::RowOptions o;
        (luakit::applyOption(o, opts), ...);
        using RowType = luakit::Row<K, decltype(toCandidate(cand))>;
        const luakit::SignatureRef signature =
            luakit::signatureOf<K, decltype(toCandidate(cand))>(cand.defaults.values);
        void* memory = luakit::beginRow(_L, name, sizeof(RowType));
        auto* row = new (memory) RowType(toCandidate(cand));
        luakit::endRow(_L, row, K, name, _names, o, false, &signature, 1);
        return *this;
    }

    template <class F, class Defaults>
    auto toCandidate(const LuaCandidateT<F, Defaults>& c)
    {
        luakit::Candidate<F, Defaults> out{c.fn, c.defaults.values, c.owned, _names.userType, c.keeps};
        return out;
    }

    lua_State* _L;
    luakit::ClassNames _names;
};

} // namespace cocos2d
