/*
 * Checks the functions that turn Lua stack values into native ones, and a few that go the other
 * way. Each test pushes the value of a Lua expression, converts it by stack index, and compares
 * both the success flag and the output. Between them the tests fix the rules for numeric range,
 * for which types are accepted, for missing table fields and for nested containers. The names
 * passed as the last argument turn up in the log lines that refusals produce.
 */
#include <climits>
#include <cstdint>

#include "logcapture.h"
#include "luafixture.h"

using namespace cocos2d;

using LuaConversionTest = LuaFixture;

namespace {

// Pushes the value of a Lua expression and returns its stack index.
int pushExpr(lua_State* L, const std::string& expr)
{
    // The leading return turns the expression into a chunk with one result, which replaces the
    // chunk on the stack and ends up on top.
    std::string code = "return " + expr;
    luaL_loadstring(L, code.c_str());
    lua_call(L, 0, 1);
    return lua_gettop(L);
}

} // namespace

TEST_F(LuaConversionTest, IntegerWordsTruncateSaturateAndKeepLowBits)
{
    struct Case {
        const char* expr;
        int32_t asInt;
        uint32_t asUint;
        uint16_t asUshort;
        uint8_t asUbyte;
    };
    // Fractions are cut toward zero, so -2.9 becomes -2, which is 4294967294 as a uint32. The
    // narrow types keep the low bits of the int32 result: 65537 gives 1, and 4294967296 saturates
    // to INT_MAX, whose low 16 bits are 65535. The uint32 column keeps the low 32 bits of that
    // same value, hence 0. NaN gives 0 everywhere.
    const Case cases[] = {
        {"2.9", 2, 2, 2, 2},
        {"-2.9", -2, 4294967294u, 65534, 254},
        {"-1", -1, 4294967295u, 65535, 255},
        {"'12'", 12, 12, 12, 12},
        {"65537", 65537, 65537, 1, 1},
        {"257", 257, 257, 257, 1},
        {"0/0", 0, 0, 0, 0},
        {"1e300", INT_MAX, 4294967295u, 65535, 255},
        {"-1e300", INT_MIN, 0, 0, 0},
        {"1/0", INT_MAX, 4294967295u, 65535, 255},
        {"4294967296", INT_MAX, 0, 65535, 255},
    };
    for (const auto& c : cases) {
        int lo = pushExpr(L, c.expr);
        // No case expects 7, so an output that was left untouched would show up.
        int32_t i = 7;
        uint32_t u = 7;
        uint16_t us = 7;
        uint8_t ub = 7;
        EXPECT_TRUE(luaval_to_int32(L, lo, &i, "t"));
        EXPECT_TRUE(luaval_to_uint32(L, lo, &u, "t"));
        EXPECT_TRUE(luaval_to_ushort(L, lo, &us, "t"));
        EXPECT_TRUE(luaval_to_ubyte(L, lo, &ub, "t"));
        EXPECT_EQ(c.asInt, i) << c.expr;
        EXPECT_EQ(c.asUint, u) << c.expr;
        EXPECT_EQ(c.asUshort, us) << c.expr;
        EXPECT_EQ(c.asUbyte, ub) << c.expr;
        lua_settop(L, 0);
    }
    int16_t s16 = 0;
    int8_t s8 = 0;
    // The signed types wrap as well: 40000 - 65536 = -25536, and 40000 - 156 * 256 = 64.
    int lo = pushExpr(L, "40000");
    EXPECT_TRUE(luaval_to_int16(L, lo, &s16, "t"));
    EXPECT_TRUE(luaval_to_int8(L, lo, &s8, "t"));
    EXPECT_EQ(-25536, s16);
    EXPECT_EQ(64, s8);
}

TEST_F(LuaConversionTest, RefusedValuesLogOneLineNamingFunctionPositionAndTypes)
{
    struct Case {
        const char* expr;
        bool intOk, boolOk, stringOk, numberOk;
    };
    // nil is accepted as a bool and as a string but not as a number. A number passes as a string,
    // never as a bool, and a table passes as none of the four.
    const Case cases[] = {
        {"nil", false, true, true, false},
        {"true", false, true, false, false},
        {"1", true, false, true, true},
        {"'abc'", false, false, true, false},
        {"{}", false, false, false, false},
    };
    for (const auto& c : cases) {
        int lo = pushExpr(L, c.expr);
        int32_t i;
        bool b;
        std::string s;
        double d;
        // A new capture for each case makes the line count start from zero.
        testsupport::LogCapture capture;
        EXPECT_EQ(c.intOk, luaval_to_int32(L, lo, &i, "Sample:fn")) << c.expr;
        EXPECT_EQ(c.boolOk, luaval_to_boolean(L, lo, &b, "Sample:fn")) << c.expr;
        EXPECT_EQ(c.stringOk, luaval_to_std_string(L, lo, &s, "Sample:fn")) << c.expr;
        EXPECT_EQ(c.numberOk, luaval_to_number(L, lo, &d, "Sample:fn")) << c.expr;
        // Each refusal logs exactly one line, so the false flags add up to the expected number:
        // two for nil, four for a table.
        int failures = !c.intOk + !c.boolOk + !c.stringOk + !c.numberOk;
        EXPECT_EQ(static_cast<size_t>(failures), capture.lines().size()) << c.expr;
        if (failures > 0) {
            EXPECT_TRUE(capture.contains("Sample:fn argument #1")) << c.expr;
        }
        // The converters must leave the stack height as they found it, whether they accept or
        // refuse.
        EXPECT_EQ(lo, lua_gettop(L));
        lua_settop(L, 0);
    }
}

TEST_F(LuaConversionTest, BoolStringAndNumberForms)
{
    // The outputs start as true and "x", so a nil that left them unchanged would be noticed.
    bool b = true;
    EXPECT_TRUE(luaval_to_boolean(L, pushExpr(L, "nil"), &b, "t"));
    EXPECT_FALSE(b);
    std::string s = "x";
    EXPECT_TRUE(luaval_to_std_string(L, pushExpr(L, "nil"), &s, "t"));
    EXPECT_EQ("", s);
    int lo = pushExpr(L, "12");
    EXPECT_TRUE(luaval_to_std_string(L, lo, &s, "t"));
    EXPECT_EQ("12", s);
    EXPECT_EQ(LUA_TNUMBER, lua_type(L, lo)); // the argument itself stays a number
    // Lua receives the escape \0, giving a five-byte string with a zero inside. Comparing through
    // c_str() looks only at the part before that zero.
    EXPECT_TRUE(luaval_to_std_string(L, pushExpr(L, "'ab\\0cd'"), &s, "t"));
    EXPECT_EQ("ab", std::string(s.c_str()));
    double d = 0;
    EXPECT_TRUE(luaval_to_number(L, pushExpr(L, "'2.5'"), &d, "t"));
    EXPECT_EQ(2.5, d);
    float f = 0;
    // The value fits a double but not a float, and becomes infinity instead of being refused.
    EXPECT_TRUE(luaval_to_float(L, pushExpr(L, "1e300"), &f, "t"));
    EXPECT_TRUE(std::isinf(f));
}

TEST_F(LuaConversionTest, TablesForEngineValueTypesReadMissingFieldsAsZero)
{
    Vec2 v;
    EXPECT_TRUE(luaval_to_vec2(L, pushExpr(L, "{x = 3}"), &v, "t"));
    EXPECT_EQ(Vec2(3, 0), v);
    Size size;
    EXPECT_TRUE(luaval_to_size(L, pushExpr(L, "{width = 4, height = 5}"), &size, "t"));
    EXPECT_EQ(Size(4, 5), size);
    Rect r;
    EXPECT_TRUE(luaval_to_rect(L, pushExpr(L, "{x = 1, y = 2, width = 3, height = 4}"), &r, "t"));
    EXPECT_EQ(4.0f, r.size.height);
    Color3B c3;
    // Colour channels keep their low eight bits: 256 becomes 0 and -1 becomes 255.
    EXPECT_TRUE(luaval_to_color3b(L, pushExpr(L, "{r = 255, g = 256, b = -1}"), &c3, "t"));
    EXPECT_EQ(Color3B(255, 0, 255), c3);
    Color4B c4;
    EXPECT_TRUE(luaval_to_color4b(L, pushExpr(L, "{r = 1, a = 2}"), &c4, "t"));
    EXPECT_EQ(Color4B(1, 0, 0, 2), c4);
    Mat4 m;
    EXPECT_TRUE(luaval_to_mat4(L, pushExpr(L, "{1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16}"), &m, "t"));
    // Lua's element 16 lands in m[15], as the native array counts from zero.
    EXPECT_EQ(16.0f, m.m[15]);
    EXPECT_FALSE(luaval_to_vec2(L, pushExpr(L, "5"), &v, "t"));

    vec2_to_luaval(L, Vec2(1, 2));
    color4b_to_luaval(L, Color4B(1, 2, 3, 4));
    // The colour was pushed last and is on top, so c has to be set before p.
    lua_setglobal(L, "c");
    lua_setglobal(L, "p");
    run("r = p.x .. ',' .. p.y .. ',' .. c.r .. c.g .. c.b .. c.a");
    EXPECT_EQ("1,2,1234", globalString("r"));
}

TEST_F(LuaConversionTest, ValueContainersRoundTripAndSelfNestingIsRefused)
{
    ValueMap map;
    // Only the entries with string keys are taken; [5] is left out, which leaves four.
    EXPECT_TRUE(luaval_to_ccvaluemap(L, pushExpr(L, "{a = 1, b = 'x', c = {1, 2}, d = {k = true}, [5] = 'skip'}"), &map, "t"));
    EXPECT_EQ(4u, map.size());
    EXPECT_EQ(1, map["a"].asInt());
    EXPECT_EQ("x", map["b"].asString());
    EXPECT_EQ(2u, map["c"].asValueVector().size());
    EXPECT_TRUE(map["d"].asValueMap()["k"].asBool());

    ValueVector vec;
    EXPECT_TRUE(luaval_to_ccvaluevector(L, pushExpr(L, "{1, 'two', false}"), &vec, "t"));
    ASSERT_EQ(3u, vec.size());
    EXPECT_EQ("two", vec[1].asString());

    testsupport::LogCapture capture;
    // A table that contains itself would make a plain recursive conversion run without end, so it
    // has to be refused.
    run("loop = {}; loop.self = loop");
    lua_getglobal(L, "loop");
    EXPECT_FALSE(luaval_to_ccvaluemap(L, lua_gettop(L), &map, "t"));
}
