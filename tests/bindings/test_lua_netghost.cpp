// NetGhost as the scripts use it: the value word of setNetValue (arrays and
// maps, number keys, what has no value), the 16-bit ids of NetAttr and
// setNetValue, and what NetAttr gives back for each kind of stored value.
#include <algorithm>
#include <string>
#include <vector>

#include "bindingsfixture.h"
#include "logcapture.h"
#include "net/netghost.h"

using cocos2d::Value;

namespace {

// A stored value written out with its kinds: numbers as "n:3", texts as
// 's:x', booleans, arrays in [], maps in {} with their keys sorted, "none".
std::string describe(const Value& v)
{
    switch (v.getType()) {
    case Value::Type::NONE:
        return "none";
    case Value::Type::BOOLEAN:
        return v.asBool() ? "true" : "false";
    case Value::Type::STRING:
        return "'" + v.asString() + "'";
    case Value::Type::VECTOR: {
        std::string out = "[";
        for (const Value& item : v.asValueVector()) out += (out.size() > 1 ? "," : "") + describe(item);
        return out + "]";
    }
    case Value::Type::MAP: {
        std::vector<std::string> fields;
        for (const auto& kv : v.asValueMap()) fields.push_back(kv.first + "=" + describe(kv.second));
        std::sort(fields.begin(), fields.end());
        std::string out = "{";
        for (const std::string& f : fields) out += (out.size() > 1 ? "," : "") + f;
        return out + "}";
    }
    case Value::Type::DOUBLE:
        return "n:" + v.asString();
    default:
        return "other:" + v.asString();
    }
}

class LuaNetGhostTest : public BindingsTest {
protected:
    void SetUp() override
    {
        BindingsTest::SetUp();
        run("g = cc.NetGhost:new()");
        lua_getglobal(L, "g");
        ghost = *static_cast<NetGhost**>(lua_touserdata(L, -1));
        lua_pop(L, 1);
    }

    // The native record behind the script's g.
    NetGhost* ghost = nullptr;
};

TEST_F(LuaNetGhostTest, TheValueWordStoresEveryScriptValueAsTheTableSays)
{
    const struct {
        const char* value; // a script expression, given as setNetValue(5, <value>)
        const char* stored;
        const char* logged; // "" for no log line
    } cases[] = {
        {"3", "n:3", ""},
        {"-2.5", "n:-2.5", ""},
        {"'text'", "'text'", ""},
        {"true", "true", ""},
        {"false", "false", ""},
        {"nil", "none", ""},
        {"print", "none", ""},
        {"io.stdout", "none", ""},
        {"cc.ByteArray:new()", "none", ""},
        {"{}", "{}", ""},
        {"{1, 'a', {true, {2}}}", "[n:1,'a',[true,[n:2]]]", ""},
        // Field 1 decides: an array of 1..length, the other keys left out.
        {"{'a', 'b', x = 1}", "['a','b']", ""},
        // No field 1: a map of text keys and number keys by their text; a
        // boolean or table key has no place in it.
        {"{x = 1, [2] = 'two', [3] = 'three', [10] = 'ten', [0.5] = 'half', [true] = 1, [{}] = 2}",
         "{0.5='half',10='ten',2='two',3='three',x=n:1}", ""},
        {"{[-1] = 'minus', [0] = 'zero'}", "{-1='minus',0='zero'}", ""},
        {"{f = print, n = {k = 'v'}}", "{f=none,n={k='v'}}", ""},
        {"{{}, {x = {}}}", "[{},{x={}}]", ""},
        // The same table twice is no cycle.
        {"(function() local s = {7} return {s, s, m = s} end)()", "[[n:7],[n:7]]", ""},
        // What holds itself, at any depth, has no value at all.
        {"(function() local t = {} t.me = t return t end)()", "none", "a table that holds itself"},
        {"(function() local t = {1} t[2] = t return t end)()", "none", "a table that holds itself"},
        {"(function() local t = {a = {b = {}}} t.a.b.c = t.a return t end)()", "none", "a table that holds itself"},
        {"nest(64)", "deep64", ""},
        {"nest(65)", "none", "nested deeper than 64"},
    };
    run(R"(
        function nest(levels)
            local t = {}
            for i = 2, levels do t = {t} end
            return t
        end
    )");
    std::string deep64 = "{}";
    for (int i = 2; i <= 64; ++i) deep64 = "[" + deep64 + "]";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        ghost->setNetValue(5, Value(1234));
        testsupport::LogCapture log;
        run(std::string("assert(g:setNetValue(5, ") + c.value + ") == g)");
        const std::string expected = std::string(c.stored) == "deep64" ? deep64 : c.stored;
        const Value stored = ghost->NetAttr(5);
        EXPECT_EQ(expected == "none" ? "false" : expected, describe(stored));
        if (*c.logged) {
            EXPECT_TRUE(log.contains(std::string("NetGhost:setNetValue argument #3: ")) && log.contains(c.logged));
        } else {
            EXPECT_FALSE(log.contains("NetGhost:setNetValue"));
        }
    }
}

TEST_F(LuaNetGhostTest, NetAttrGivesNumbersTextsBooleansAndTablesButNeverNil)
{
    ghost->setNetValue(1, Value(501));
    ghost->setNetValue(12, Value(int64_t(1) << 40));
    ghost->setNetValue(10, Value(1.5f));
    ghost->setNetValue(26, Value(true));
    ghost->setNetValue(33, Value("name"));
    run(R"(
        assert(g:NetAttr(1) == 501 and g:NetAttr(12) == 2 ^ 40 and g:NetAttr(10) == 1.5)
        assert(g:NetAttr(26) == true and g:NetAttr(33) == 'name')
        -- Never set, out of range, or set to no value: false.
        assert(g:NetAttr(2) == false and g:NetAttr(65) == false and g:NetAttr(66) == false)
        assert(g:NetAttr(1000) == false and g:NetAttr(-1) == false)
        g:setNetValue(5, 3)
        assert(g:NetAttr(5) == 3)
        g:setNetValue(5, nil)
        assert(g:NetAttr(5) == false)
        g:setNetValue(6, {1, {x = 'y'}})
        local t = g:NetAttr(6)
        assert(#t == 2 and t[1] == 1 and t[2].x == 'y')
        g:setNetValue(7, {f = print, n = 2})
        t = g:NetAttr(7)
        assert(t.f == nil and t.n == 2)
    )");
}

TEST_F(LuaNetGhostTest, IdsKeepTheirLow16Bits)
{
    run(R"(
        g:setNetValue(7, 'seven')
        assert(g:NetAttr(65536 + 7) == 'seven')
        assert(g:NetAttr(-65536 + 7) == 'seven')
        -- 65536 + 9 as a 16-bit id is 9; -1 is 65535, past the last id.
        g:setNetValue(65536 + 9, 'nine')
        assert(g:NetAttr(9) == 'nine')
        g:setNetValue(66, 'x')
        g:setNetValue(-1, 'x')
        assert(g:NetAttr(66) == false and g:NetAttr(65535) == false)
        g:setNetValue(65, 'last')
        assert(g:NetAttr(65) == 'last')
    )");
    EXPECT_EQ("nine", ghost->NetAttr(9).asString());
    EXPECT_TRUE(ghost->NetAttr(65).asString() == "last");
}

} // namespace
