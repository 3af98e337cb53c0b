/*
 * Converts between Lua stack values and engine types. The luaval_to_* readers check the argument
 * at lo, log a mismatch and return false, or fill out and return true; the *_to_luaval writers
 * leave their result on top of the stack. Integer readers clamp through luaNumberToInt32 or
 * luaNumberToInt64, and the narrower ones then keep the low bits. Nested values are read by
 * tableToValue, tableToVector and tableToMap calling one another with a depth count, and written
 * by a matching recursion from ccvalue_to_luaval. lo should be an absolute index, since the
 * readers push onto the stack while still using it.
 */
#include "scripting/lua/luabasicconversions.h"

#include <cmath>
#include <limits>

#include "base/log.h"
#include "tolua++.h"

namespace cocos2d {

namespace {

// Nested script tables deeper than this are refused (a table that holds
// itself would otherwise recurse without end).
constexpr int kMaxTableDepth = 64;

// lua_isnumber also accepts numeric strings, so "12" passes and is later read as 12.
bool isNumberArg(lua_State* L, int lo)
{
    return lua_gettop(L) >= lo && lua_isnumber(L, lo);
}

// A missing or non-numeric field reads as 0 without a report, so {x=5} read as a Vec2 gives (5,
// 0).
lua_Number fieldNumber(lua_State* L, int lo, const char* key)
{
    lua_getfield(L, lo, key);
    lua_Number n = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : 0;
    lua_pop(L, 1);
    return n;
}

// Clamps to the int32 range and then keeps the low 8 bits; it does not saturate at 255. So 300
// gives 44 and -1 gives 255.
uint8_t toUbyte(lua_Number n)
{
    return static_cast<uint8_t>(static_cast<uint32_t>(luaNumberToInt32(n)));
}

// Declared ahead because the two table readers call it for their elements and it calls them for
// nested tables.
bool tableToValue(lua_State* L, int lo, Value* out, int depth, const char* funcName);

bool tableToVector(lua_State* L, int lo, ValueVector* out, int depth, const char* funcName)
{
    // The outermost table has depth 0 and each nested one adds 1, so depth 64 is still read and
    // depth 65 fails the whole conversion.
    if (depth > kMaxTableDepth) {
        log("%s: argument #%d nests tables deeper than %d", funcName, lo, kMaxTableDepth);
        return false;
    }
    // The old contents go before anything is read, so after a failure part way out holds the
    // elements read so far and should not be used.
    out->clear();
    size_t len = lua_objlen(L, lo);
    out->reserve(len);
    for (size_t i = 1; i <= len; ++i) {
        lua_rawgeti(L, lo, static_cast<int>(i));
        Value v;
        // The element has just been pushed, so the stack height is its absolute index, which stays
        // valid while the nested call pushes more. A nil hole below len becomes a null Value and
        // keeps its position.
        bool ok = tableToValue(L, lua_gettop(L), &v, depth + 1, funcName);
        lua_pop(L, 1);
        if (!ok) return false;
        out->push_back(std::move(v));
    }
    return true;
}

bool tableToMap(lua_State* L, int lo, ValueMap* out, int depth, const char* funcName)
{
    if (depth > kMaxTableDepth) {
        log("%s: argument #%d nests tables deeper than %d", funcName, lo, kMaxTableDepth);
        return false;
    }
    out->clear();
    // lua_next takes the previous key from the stack, and nil starts the traversal.
    lua_pushnil(L);
    while (lua_next(L, lo) != 0) {
        // Only text keys have a place in a string-keyed map.
        if (lua_type(L, -2) == LUA_TSTRING) {
            // The key is known to be a string, so lua_tostring leaves it unchanged. Converting a
            // number key in place would confuse the following lua_next.
            std::string key = lua_tostring(L, -2);
            Value v;
            if (!tableToValue(L, lua_gettop(L), &v, depth + 1, funcName)) {
                // Leaving the loop early must drop both the value and the key to restore the
                // stack.
                lua_pop(L, 2);
                return false;
            }
            (*out)[key] = std::move(v);
        }
        // Only the value is popped; the key stays for the next lua_next.
        lua_pop(L, 1);
    }
    return true;
}

// One script value as an engine value; functions, userdata and the like read null.
bool tableToValue(lua_State* L, int lo, Value* out, int depth, const char* funcName)
{
    switch (lua_type(L, lo)) {
    case LUA_TBOOLEAN: *out = Value(lua_toboolean(L, lo) != 0); return true;
    // Whole numbers become doubles as well, so the script's 3 is stored as 3.0 and not as an
    // integer Value.
    case LUA_TNUMBER: *out = Value(static_cast<double>(lua_tonumber(L, lo))); return true;
    case LUA_TSTRING: *out = Value(std::string(lua_tostring(L, lo))); return true;
    case LUA_TTABLE:
        // The length decides the shape. {10, 20} becomes a vector and {a=1} a map; an empty table
        // becomes an empty map, and in a mixed table such as {1, 2, a=3} the text key is dropped.
        if (lua_objlen(L, lo) > 0) {
            ValueVector vec;
            if (!tableToVector(L, lo, &vec, depth, funcName)) return false;
            *out = Value(std::move(vec));
        } else {
            ValueMap map;
            if (!tableToMap(L, lo, &map, depth, funcName)) return false;
            *out = Value(std::move(map));
        }
        return true;
    default: *out = Value(); return true;
    }
}

bool checkTable(lua_State* L, int lo, const char* expected, const char* funcName)
{
    if (lua_gettop(L) >= lo && lua_istable(L, lo)) return true;
    luaval_report_error(L, lo, expected, funcName);
    return false;
}

} // namespace

// Truncates toward zero and clamps at the limits: -2.9 gives -2, 3e9 gives 2147483647, and NaN
// gives 0. The limits are tested first because casting a double that does not fit is undefined.
int32_t luaNumberToInt32(double d)
{
    if (std::isnan(d)) return 0;
    if (d >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (d <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(d);
}

int64_t luaNumberToInt64(double d)
{
    if (std::isnan(d)) return 0;
    // As a double this literal rounds up to 2^63, so >= catches the first value that no longer
    // fits; the next double below it does fit.
    if (d >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (d <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(d);
}

// Rounds to the nearest integer, with ties going to the even neighbour: 2.5 gives 2, 3.5 gives 4
// and -2.5 gives -2. For an infinity diff is NaN, both tests fail, and the final conversion clamps
// it.
int luaNumberRoundHalfEven(double d)
{
    if (std::isnan(d)) return 0;
    double lower = std::floor(d);
    double diff = d - lower;
    double r = lower;
    if (diff > 0.5 || (diff == 0.5 && std::fmod(lower, 2.0) != 0.0)) r = lower + 1.0;
    return luaNumberToInt32(r);
}

void luaval_report_error(lua_State* L, int lo, const char* expected, const char* funcName)
{
    int top = lua_gettop(L);
    const char* found = lo <= top ? tolua_typename(L, lo) : "no value";
    log("%s argument #%d is '%s'; '%s' expected.", funcName ? funcName : "", lo, found ? found : "?", expected);
    // tolua_typename leaves its text on the stack, so the height is restored here, after the log
    // has used that text.
    lua_settop(L, top);
}

bool luaval_to_int32(lua_State* L, int lo, int32_t* out, const char* funcName)
{
    if (!isNumberArg(L, lo)) {
        luaval_report_error(L, lo, "number", funcName);
        return false;
    }
    *out = luaNumberToInt32(lua_tonumber(L, lo));
    return true;
}

// Clamps to int32 first and then keeps the low 16 bits, so 40000 becomes -25536 instead of
// failing.
bool luaval_to_int16(lua_State* L, int lo, int16_t* out, const char* funcName)
{
    int32_t v = 0;
    if (!luaval_to_int32(L, lo, &v, funcName)) return false;
    *out = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v)));
    return true;
}

// Keeps the low 8 bits as a signed value: 200 becomes -56.
bool luaval_to_int8(lua_State* L, int lo, int8_t* out, const char* funcName)
{
    int32_t v = 0;
    if (!luaval_to_int32(L, lo, &v, funcName)) return false;
    *out = static_cast<int8_t>(static_cast<uint8_t>(static_cast<uint32_t>(v)));
    return true;
}

// Goes through int64 because int32 would clamp 3000000000 to 2147483647. The low 32 bits are kept,
// so -1 gives 4294967295 and 4294967296 gives 0.
bool luaval_to_uint32(lua_State* L, int lo, uint32_t* out, const char* funcName)
{
    if (!isNumberArg(L, lo)) {
        luaval_report_error(L, lo, "number", funcName);
        return false;
    }
    *out = static_cast<uint32_t>(static_cast<uint64_t>(luaNumberToInt64(lua_tonumber(L, lo))));
    return true;
}

// Wraps rather than fails: 65536 gives 0 and -1 gives 65535.
bool luaval_to_ushort(lua_State* L, int lo, uint16_t* out, const char* funcName)
{
    int32_t v = 0;
    if (!luaval_to_int32(L, lo, &v, funcName)) return false;
    *out = static_cast<uint16_t>(static_cast<uint32_t>(v));
    return true;
}

bool luaval_to_ubyte(lua_State* L, int lo, uint8_t* out, const char* funcName)
{
    int32_t v = 0;
    if (!luaval_to_int32(L, lo, &v, funcName)) return false;
    *out = static_cast<uint8_t>(static_cast<uint32_t>(v));
    return true;
}

bool luaval_to_int64(lua_State* L, int lo, int64_t* out, const char* funcName)
{
    if (!isNumberArg(L, lo)) {
        luaval_report_error(L, lo, "number", funcName);
        return false;
    }
    *out = luaNumberToInt64(lua_tonumber(L, lo));
    return true;
}

// Reads through the signed conversion, so -1 becomes the largest uint64_t, while numbers from 2^63
// up all clamp to 2^63 - 1.
bool luaval_to_uint64(lua_State* L, int lo, uint64_t* out, const char* funcName)
{
    int64_t v = 0;
    if (!luaval_to_int64(L, lo, &v, funcName)) return false;
    *out = static_cast<uint64_t>(v);
    return true;
}

bool luaval_to_number(lua_State* L, int lo, double* out, const char* funcName)
{
    if (!isNumberArg(L, lo)) {
        luaval_report_error(L, lo, "number", funcName);
        return false;
    }
    *out = lua_tonumber(L, lo);
    return true;
}

bool luaval_to_float(lua_State* L, int lo, float* out, const char* funcName)
{
    double d = 0;
    if (!luaval_to_number(L, lo, &d, funcName)) return false;
    *out = static_cast<float>(d);
    return true;
}

// Accepts only a boolean or an explicit nil, which reads as false. Numbers are refused, although
// Lua itself treats 0 as true.
bool luaval_to_boolean(lua_State* L, int lo, bool* out, const char* funcName)
{
    if (lua_gettop(L) < lo || !(lua_isnil(L, lo) || lua_isboolean(L, lo))) {
        luaval_report_error(L, lo, "boolean", funcName);
        return false;
    }
    *out = lua_toboolean(L, lo) != 0;
    return true;
}

// An explicit nil reads as an empty string, but a missing argument is an error. The text ends at
// the first zero byte because it is copied as a C string.
bool luaval_to_std_string(lua_State* L, int lo, std::string* out, const char* funcName)
{
    if (lua_gettop(L) < lo || !(lua_isnil(L, lo) || lua_isstring(L, lo))) {
        luaval_report_error(L, lo, "string", funcName);
        return false;
    }
    if (lua_isnil(L, lo)) {
        out->clear();
        return true;
    }
    // A copy is converted so a number argument stays a number on the stack.
    lua_pushvalue(L, lo);
    const char* s = lua_tostring(L, -1);
    *out = s ? s : "";
    lua_pop(L, 1);
    return true;
}

bool luaval_to_vec2(lua_State* L, int lo, Vec2* out, const char* funcName)
{
    if (!checkTable(L, lo, "table", funcName)) return false;
    out->x = static_cast<float>(fieldNumber(L, lo, "x"));
    out->y = static_cast<float>(fieldNumber(L, lo, "y"));
    return true;
}

bool luaval_to_size(lua_State* L, int lo, Size* out, const char* funcName)
{
    if (!checkTable(L, lo, "table", funcName)) return false;
    out->width = static_cast<float>(fieldNumber(L, lo, "width"));
    out->height = static_cast<float>(fieldNumber(L, lo, "height"));
    return true;
}

bool luaval_to_rect(lua_State* L, int lo, Rect* out, const char* funcName)
{
    if (!checkTable(L, lo, "table", funcName)) return false;
    out->origin.x = static_cast<float>(fieldNumber(L, lo, "x"));
    out->origin.y = static_cast<float>(fieldNumber(L, lo, "y"));
    out->size.width = static_cast<float>(fieldNumber(L, lo, "width"));
    out->size.height = static_cast<float>(fieldNumber(L, lo, "height"));
    return true;
}

bool luaval_to_color3b(lua_State* L, int lo, Color3B* out, const char* funcName)
{
    if (!checkTable(L, lo, "table", funcName)) return false;
    out->r = toUbyte(fieldNumber(L, lo, "r"));
    out->g = toUbyte(fieldNumber(L, lo, "g"));
    out->b = toUbyte(fieldNumber(L, lo, "b"));
    return true;
}

// A table without an a field gives alpha 0, not 255, as absent fields read as 0.
bool luaval_to_color4b(lua_State* L, int lo, Color4B* out, const char* funcName)
{
    if (!checkTable(L, lo, "table", funcName)) return false;
    out->r = toUbyte(fieldNumber(L, lo, "r"));
    out->g = toUbyte(fieldNumber(L, lo, "g"));
    out->b = toUbyte(fieldNumber(L, lo, "b"));
    out->a = toUbyte(fieldNumber(L, lo, "a"));
    return true;
}

// Script slots 1..16 map straight to m[0]..m[15], the same order mat4_to_luaval writes. Absent or
// non-numeric slots become 0, so an empty table gives an all-zero matrix, not the identity.
bool luaval_to_mat4(lua_State* L, int lo, Mat4* out, const char* funcName)
{
    if (!checkTable(L, lo, "table", funcName)) return false;
    for (int i = 0; i < 16; ++i) {
        lua_rawgeti(L, lo, i + 1);
        out->m[i] = lua_isnumber(L, -1) ? static_cast<float>(lua_tonumber(L, -1)) : 0.0f;
        lua_pop(L, 1);
    }
    return true;
}

// Only a missing argument fails the first check; an explicit nil is accepted and reads as a null
// Value.
bool luaval_to_ccvalue(lua_State* L, int lo, Value* out, const char* funcName)
{
    if (lua_gettop(L) < lo) {
        luaval_report_error(L, lo, "value", funcName);
        return false;
    }
    return tableToValue(L, lo, out, 0, funcName);
}

// Reads the table as a map whatever its length, so {1, 2} gives an empty map: its number keys are
// skipped.
bool luaval_to_ccvaluemap(lua_State* L, int lo, ValueMap* out, const char* funcName)
{
    if (!checkTable(L, lo, "table", funcName)) return false;
    return tableToMap(L, lo, out, 0, funcName);
}

bool luaval_to_ccvaluevector(lua_State* L, int lo, ValueVector* out, const char* funcName)
{
    if (!checkTable(L, lo, "table", funcName)) return false;
    return tableToVector(L, lo, out, 0, funcName);
}

bool luaval_to_std_vector_string(lua_State* L, int lo, std::vector<std::string>* out, const char* funcName)
{
    if (!checkTable(L, lo, "table", funcName)) return false;
    out->clear();
    size_t len = lua_objlen(L, lo);
    for (size_t i = 1; i <= len; ++i) {
        lua_rawgeti(L, lo, static_cast<int>(i));
        std::string s;
        // Elements follow the string reader's rules: numbers become text and a nil hole becomes an
        // empty string. Another type stops the loop with the earlier strings still in out.
        bool ok = luaval_to_std_string(L, lua_gettop(L), &s, funcName);
        lua_pop(L, 1);
        if (!ok) return false;
        out->push_back(std::move(s));
    }
    return true;
}

// The table stays on top as the result: each setfield pops the value it stores, so -2 is the table
// each time.
void vec2_to_luaval(lua_State* L, const Vec2& v)
{
    lua_createtable(L, 0, 2);
    lua_pushnumber(L, v.x);
    lua_setfield(L, -2, "x");
    lua_pushnumber(L, v.y);
    lua_setfield(L, -2, "y");
}

void size_to_luaval(lua_State* L, const Size& s)
{
    lua_createtable(L, 0, 2);
    lua_pushnumber(L, s.width);
    lua_setfield(L, -2, "width");
    lua_pushnumber(L, s.height);
    lua_setfield(L, -2, "height");
}

void rect_to_luaval(lua_State* L, const Rect& r)
{
    lua_createtable(L, 0, 4);
    lua_pushnumber(L, r.origin.x);
    lua_setfield(L, -2, "x");
    lua_pushnumber(L, r.origin.y);
    lua_setfield(L, -2, "y");
    lua_pushnumber(L, r.size.width);
    lua_setfield(L, -2, "width");
    lua_pushnumber(L, r.size.height);
    lua_setfield(L, -2, "height");
}

void color3b_to_luaval(lua_State* L, const Color3B& c)
{
    lua_createtable(L, 0, 3);
    lua_pushnumber(L, c.r);
    lua_setfield(L, -2, "r");
    lua_pushnumber(L, c.g);
    lua_setfield(L, -2, "g");
    lua_pushnumber(L, c.b);
    lua_setfield(L, -2, "b");
}

void color4b_to_luaval(lua_State* L, const Color4B& c)
{
    // Builds on the three-field table, which is left on top ready to take the alpha.
    color3b_to_luaval(L, Color3B(c.r, c.g, c.b));
    lua_pushnumber(L, c.a);
    lua_setfield(L, -2, "a");
}

void mat4_to_luaval(lua_State* L, const Mat4& m)
{
    lua_createtable(L, 16, 0);
    for (int i = 0; i < 16; ++i) {
        lua_pushnumber(L, m.m[i]);
        lua_rawseti(L, -2, i + 1);
    }
}

// NONE pushes nil rather than nothing, because the container writers count on finding one new
// value on the stack. The number kinds all go out as doubles, so an INT64 beyond 2^53 can lose its
// lowest digits.
void ccvalue_to_luaval(lua_State* L, const Value& v)
{
    switch (v.getType()) {
    case Value::Type::NONE: lua_pushnil(L); break;
    case Value::Type::BYTE:
    case Value::Type::INTEGER:
    case Value::Type::UNSIGNED:
    case Value::Type::INT64:
    case Value::Type::FLOAT:
    case Value::Type::DOUBLE: lua_pushnumber(L, v.asDouble()); break;
    case Value::Type::BOOLEAN: lua_pushboolean(L, v.asBool()); break;
    case Value::Type::STRING: lua_pushstring(L, v.asString().c_str()); break;
    case Value::Type::VECTOR: ccvaluevector_to_luaval(L, v.asValueVector()); break;
    case Value::Type::MAP: ccvaluemap_to_luaval(L, v.asValueMap()); break;
    case Value::Type::INT_KEY_MAP: ccvaluemapintkey_to_luaval(L, v.asIntKeyMap()); break;
    }
}

void ccvaluemap_to_luaval(lua_State* L, const ValueMap& map)
{
    lua_createtable(L, 0, static_cast<int>(map.size()));
    for (const auto& kv : map) {
        lua_pushstring(L, kv.first.c_str());
        ccvalue_to_luaval(L, kv.second);
        // The key and value lie above the table, hence -3. A null value stores nil, so its key is
        // simply absent for the script.
        lua_rawset(L, -3);
    }
}

// Keys go out as Lua numbers. This does not survive a round trip as a map: tableToMap skips number
// keys, and a run starting at 1 reads back as a vector.
void ccvaluemapintkey_to_luaval(lua_State* L, const ValueMapIntKey& map)
{
    lua_createtable(L, 0, static_cast<int>(map.size()));
    for (const auto& kv : map) {
        lua_pushnumber(L, kv.first);
        ccvalue_to_luaval(L, kv.second);
        lua_rawset(L, -3);
    }
}

void ccvaluevector_to_luaval(lua_State* L, const ValueVector& vec)
{
    lua_createtable(L, static_cast<int>(vec.size()), 0);
    int i = 1;
    for (const auto& v : vec) {
        ccvalue_to_luaval(L, v);
        // The index advances for null elements too, leaving a hole so that later elements keep
        // their positions.
        lua_rawseti(L, -2, i++);
    }
}

void std_vector_string_to_luaval(lua_State* L, const std::vector<std::string>& vec)
{
    lua_createtable(L, static_cast<int>(vec.size()), 0);
    int i = 1;
    for (const auto& s : vec) {
        lua_pushstring(L, s.c_str());
        lua_rawseti(L, -2, i++);
    }
}

} // namespace cocos2d
