/*
 * Turns one Lua argument into an engine value by walking it recursively. luaToNetValue makes a
 * Converter for the argument; convert handles the plain types itself and hands tables to
 * convertTable, which guards against cycles and depth before choosing the array or map form. A
 * failure at any level travels back up as false, and the caller then gets the empty value and no
 * partly filled one.
 */
#include "bindings/luanetvalue.h"

#include <string>
#include <vector>

#include "base/log.h"
#include "tolua++.h"

using cocos2d::Value;
using cocos2d::ValueMap;
using cocos2d::ValueVector;

namespace {

// Holds what the recursion shares for one argument: the state, the position and signature for log
// lines, and the path of open tables.
class Converter {
public:
    Converter(lua_State* L, int lo, const char* signature) : _L(L), _lo(lo), _signature(signature) {}

    // False when the value holds itself or nests too deep: the whole value is then empty.
    bool convert(int index, Value& out, int depth)
    {
        switch (lua_type(_L, index)) {
        case LUA_TNUMBER:
            out = Value(static_cast<double>(lua_tonumber(_L, index)));
            return true;
        case LUA_TBOOLEAN:
            out = Value(lua_toboolean(_L, index) != 0);
            return true;
        case LUA_TSTRING: {
            size_t length = 0;
            const char* text = lua_tolstring(_L, index, &length);
            // The length is passed on so that zero bytes inside the string survive.
            out = Value(std::string(text, length));
            return true;
        }
        case LUA_TTABLE:
            return convertTable(index, out, depth);
        default:
            out = Value();
            return true;
        }
    }

private:
    bool convertTable(int index, Value& out, int depth)
    {
        const void* table = lua_topointer(_L, index);
        // Only tables still open count as a cycle. A table that appears twice side by side is
        // converted twice, since it leaves the path when it is done.
        for (const void* open : _path) {
            if (open == table) {
                cocos2d::log("%s argument #%d: a table that holds itself has no value", _signature, _lo);
                return false;
            }
        }
        // The outermost table has depth 0, so 64 nested tables convert and a 65th, at depth 64, is
        // refused. The four slots cover this level's pushes, at most a key, its value and a copy
        // of the key.
        if (depth >= LuaNetValue::MAX_DEPTH || !lua_checkstack(_L, 4)) {
            cocos2d::log("%s argument #%d: tables nested deeper than %d have no value", _signature, _lo,
                         LuaNetValue::MAX_DEPTH);
            return false;
        }
        _path.push_back(table);
        lua_rawgeti(_L, index, 1);
        const bool isArray = !lua_isnil(_L, -1);
        lua_pop(_L, 1);
        const bool ok = isArray ? convertArray(index, out, depth) : convertMap(index, out, depth);
        _path.pop_back();
        return ok;
    }

    bool convertArray(int index, Value& out, int depth)
    {
        ValueVector items;
        // Fields outside 1 to the length are lost: {10, 20, x = 5} becomes an array of two. A nil
        // inside the range becomes an empty value, so later items keep their positions.
        const size_t length = lua_objlen(_L, index);
        items.reserve(length);
        for (size_t i = 1; i <= length; ++i) {
            lua_rawgeti(_L, index, static_cast<int>(i));
            Value item;
            const bool ok = convert(lua_gettop(_L), item, depth + 1);
            lua_pop(_L, 1);
            if (!ok) return false;
            items.push_back(std::move(item));
        }
        out = Value(std::move(items));
        return true;
    }

    bool convertMap(int index, Value& out, int depth)
    {
        ValueMap fields;
        lua_pushnil(_L);
        while (lua_next(_L, index) != 0) {
            const int keyType = lua_type(_L, -2);
            if (keyType == LUA_TSTRING || keyType == LUA_TNUMBER) {
                // The text of a copy: lua_tolstring on the key itself would
                // turn a number key into a string and break lua_next.
                lua_pushvalue(_L, -2);
                size_t length = 0;
                const char* text = lua_tolstring(_L, -1, &length);
                std::string key(text, length);
                lua_pop(_L, 1);
                Value field;
                if (!convert(lua_gettop(_L), field, depth + 1)) {
                    // Drops the value and the key, as the walk ends here; after a good field only
                    // the value goes, because lua_next needs the key.
                    lua_pop(_L, 2);
                    return false;
                }
                // The keys 2 and "2" have the same text, so the one visited later wins, and Lua
                // does not fix that order.
                fields[key] = std::move(field);
            }
            lua_pop(_L, 1);
        }
        out = Value(std::move(fields));
        return true;
    }

    lua_State* _L;
    int _lo;
    const char* _signature;
    // The tables being converted, outermost first.
    std::vector<const void*> _path;
};

} // namespace

LuaNetValue luaToNetValue(lua_State* L, int lo, const char* signature)
{
    LuaNetValue result;
    // An argument the script left out gives the empty value without a log line.
    if (lua_gettop(L) < lo) return result;
    Converter converter(L, lo, signature);
    if (!converter.convert(lo, result.value, 0)) result.value = Value();
    return result;
}
