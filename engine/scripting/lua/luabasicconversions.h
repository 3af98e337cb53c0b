#pragma once
// Conversions between Lua values and the engine's native types, the words the
// bindings use for their arguments and results. Every luaval_to_* returns false
// (and logs one line naming the function, the argument position, the type found
// and the type expected) when the value is not of the accepted kind; numbers
// that no integer holds convert to a defined value (NaN to 0, saturation at the
// ends of the range), never through an undefined cast.

#include <cstdint>
#include <string>
#include <vector>

#include "base/types.h"
#include "base/value.h"
#include "math/mat4.h"
#include "math/rect.h"
#include "math/size.h"
#include "math/vec2.h"

struct lua_State;

namespace cocos2d {

// Number to integer: truncated toward zero, NaN 0, saturated at the range ends.
int32_t luaNumberToInt32(double d);
int64_t luaNumberToInt64(double d);
// Halves to the even neighbour (the call operation's integer result).
int luaNumberRoundHalfEven(double d);

// Logs the standard conversion failure line for the value at lo.
void luaval_report_error(lua_State* L, int lo, const char* expected, const char* funcName);

// Argument words. lo is an absolute stack index.
bool luaval_to_int32(lua_State* L, int lo, int32_t* out, const char* funcName = "");
bool luaval_to_int16(lua_State* L, int lo, int16_t* out, const char* funcName = "");
bool luaval_to_int8(lua_State* L, int lo, int8_t* out, const char* funcName = "");
bool luaval_to_uint32(lua_State* L, int lo, uint32_t* out, const char* funcName = "");
bool luaval_to_ushort(lua_State* L, int lo, uint16_t* out, const char* funcName = "");
bool luaval_to_ubyte(lua_State* L, int lo, uint8_t* out, const char* funcName = "");
bool luaval_to_int64(lua_State* L, int lo, int64_t* out, const char* funcName = "");
bool luaval_to_uint64(lua_State* L, int lo, uint64_t* out, const char* funcName = "");
bool luaval_to_number(lua_State* L, int lo, double* out, const char* funcName = "");
bool luaval_to_float(lua_State* L, int lo, float* out, const char* funcName = "");
bool luaval_to_boolean(lua_State* L, int lo, bool* out, const char* funcName = "");
bool luaval_to_std_string(lua_State* L, int lo, std::string* out, const char* funcName = "");
bool luaval_to_vec2(lua_State* L, int lo, Vec2* out, const char* funcName = "");
bool luaval_to_size(lua_State* L, int lo, Size* out, const char* funcName = "");
bool luaval_to_rect(lua_State* L, int lo, Rect* out, const char* funcName = "");
bool luaval_to_color3b(lua_State* L, int lo, Color3B* out, const char* funcName = "");
bool luaval_to_color4b(lua_State* L, int lo, Color4B* out, const char* funcName = "");
bool luaval_to_mat4(lua_State* L, int lo, Mat4* out, const char* funcName = "");
bool luaval_to_ccvalue(lua_State* L, int lo, Value* out, const char* funcName = "");
bool luaval_to_ccvaluemap(lua_State* L, int lo, ValueMap* out, const char* funcName = "");
bool luaval_to_ccvaluevector(lua_State* L, int lo, ValueVector* out, const char* funcName = "");
bool luaval_to_std_vector_string(lua_State* L, int lo, std::vector<std::string>* out, const char* funcName = "");

// Result words: each pushes exactly one value.
void vec2_to_luaval(lua_State* L, const Vec2& v);
void size_to_luaval(lua_State* L, const Size& s);
void rect_to_luaval(lua_State* L, const Rect& r);
void color3b_to_luaval(lua_State* L, const Color3B& c);
void color4b_to_luaval(lua_State* L, const Color4B& c);
void mat4_to_luaval(lua_State* L, const Mat4& m);
void ccvalue_to_luaval(lua_State* L, const Value& v);
void ccvaluemap_to_luaval(lua_State* L, const ValueMap& map);
void ccvaluemapintkey_to_luaval(lua_State* L, const ValueMapIntKey& map);
void ccvaluevector_to_luaval(lua_State* L, const ValueVector& vec);
void std_vector_string_to_luaval(lua_State* L, const std::vector<std::string>& vec);

} // namespace cocos2d
