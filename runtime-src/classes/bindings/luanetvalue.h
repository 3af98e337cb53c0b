#pragma once
// The value word of the game's rows (NetGhost:setNetValue): any script value
// as one engine value, never failing. A number becomes a double, a string a
// string, a boolean a boolean; a table whose field 1 is not nil an array of
// its fields 1 to its length, any other table a map of its string keys and
// its number keys (by their text), other keys left out, each field converted
// the same way. Everything else (nil, a function, a userdata), a table that
// holds itself and tables nested past MAX_DEPTH give the empty value; the last
// two also log a line naming the signature and the position.

#include "base/value.h"
#include "scripting/lua/bindingkit.h"

struct lua_State;

struct LuaNetValue {
    static constexpr int MAX_DEPTH = 64;
    cocos2d::Value value;
};

// The value at lo (an absolute index).
LuaNetValue luaToNetValue(lua_State* L, int lo, const char* signature);

namespace cocos2d {
namespace luakit {

template <>
struct Arg<LuaNetValue> {
    using Store = LuaNetValue;
    static bool get(lua_State* L, int lo, Store& s, const char* sig)
    {
        s = luaToNetValue(L, lo, sig);
        return true;
    }
    static const Store& pass(Store& s) { return s; }
};
template <>
struct WordOf<LuaNetValue> {
    static constexpr LuaWord value{"value", nullptr};
};

} // namespace luakit
} // namespace cocos2d
