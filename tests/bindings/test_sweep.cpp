// The conformance sweep: every registered row of the game classes, driven by
// the API oracle, is called wrongly in every way its words allow (no
// argument, nil self, another class's object, a dead object, unaccepted
// counts, each wrong-typed value at each position, two at once), and must
// raise the binding layer's exact text, log one line per failing scalar, and
// never reach its native call.
#include <sstream>
#include <string>
#include <vector>

#include "bindings/auto/lua_cocos2dx_orvane_auto.h"
#include "bindingsfixture.h"
#include "logcapture.h"
#include "scriptapi.h"

namespace {

using scriptapi::Row;

bool isNumberWord(const std::string& w)
{
    return w == "int" || w == "uint" || w == "ushort" || w == "ubyte" || w == "number";
}
bool isTableWord(const std::string& w) { return w == "vec2" || w == "color3b" || w == "rect" || w == "mat4"; }
// An object word starts with a capital or holds a dot: "ByteArray" is one, "rect" is not. The
// empty test comes first because w[0] is read next, and the cast keeps std::isupper away from
// negative values, for which it is undefined.
bool isObjectWord(const std::string& w)
{
    return !w.empty() && (std::isupper(static_cast<unsigned char>(w[0])) || w.find('.') != std::string::npos);
}
// These are the words whose failed conversion is expected to log a line of its own. "function",
// "value", "pointer" and the object words are left out, so sweepTypes expects no such line for
// them.
bool isScalarWord(const std::string& w)
{
    return isNumberWord(w) || w == "bool" || w == "string" || w == "bytes" || isTableWord(w);
}

// A value each word converts.
std::string validValue(const std::string& w)
{
    if (isNumberWord(w) || w == "value") return "1";
    if (w == "bool") return "false";
    if (w == "string" || w == "bytes") return "'s'";
    if (w == "vec2") return "{x = 0, y = 0}";
    if (w == "color3b") return "{r = 0, g = 0, b = 0}";
    if (w == "rect") return "{x = 0, y = 0, width = 0, height = 0}";
    if (w == "mat4") return "{}";
    if (w == "function") return "function() end";
    return "nil"; // objects (and untyped pointers, which nothing converts)
}

// The wrong-typed values of each word.
std::vector<std::string> wrongValues(const std::string& w)
{
    // The lists leave out what Lua itself would convert: 'abc' and not '1' for a number, no number
    // for a string. nil stands only in the number list. Words that end in the empty list, such as
    // "function" and "value", are not probed at all.
    if (isNumberWord(w)) return {"nil", "true", "{}", "'abc'", "function() end"};
    if (w == "bool") return {"1", "'x'", "{}"};
    if (w == "string" || w == "bytes") return {"true", "{}", "function() end"};
    if (isTableWord(w)) return {"true", "1", "'abc'"};
    if (isObjectWord(w)) return {"io.stdout", "1", "{}"};
    return {};
}

std::string join(const std::vector<std::string>& values)
{
    std::string out;
    for (size_t i = 0; i < values.size(); ++i) out += (i ? ", " : "") + values[i];
    return out;
}

// Builds the exact count error for a row. The three formats differ only in their tails: an
// overloaded static row ends at the number, another static row adds a newline and a space, and the
// rest add a space and a newline. The expected number is minCount() even when too many arguments
// were given.
std::string wrongCountText(const Row& r, int count)
{
    const char* format = r.isStatic() ? (r.overloaded() ? "%s has wrong number of arguments: %d, was expecting %d"
                                                        : "%s has wrong number of arguments: %d, was expecting %d\n ")
                                      : "%s has wrong number of arguments: %d, was expecting %d \n";
    char text[256];
    std::snprintf(text, sizeof text, format, r.signature().c_str(), count, r.minCount());
    return text;
}

class SweepTest : public BindingsTest
{
protected:
    // The registered classes whose rows the sweep can reach.
    std::vector<std::string> filledClasses()
    {
        std::vector<std::string> out;
        for (const OrvaneClassSlot& slot : orvaneClassSlots()) {
            // A slot without a register function has no class table in the script yet, so its rows
            // are left out instead of failing.
            if (slot.registerClass) out.push_back(slot.scriptName);
        }
        return out;
    }

    // Sets global `obj` to a live object of the class (false when the oracle
    // gives no way to make one), `other` to an object of an unrelated class
    // and `dead` to a userdata of the class without an object.
    bool makeSubjects(const std::string& cls)
    {
        // SystemUtil serves as the unrelated class for every class but itself; when it is the one
        // under test, a ByteArray takes its place.
        run(cls == "SystemUtil" ? "other = cc.ByteArray:new()" : "other = cc.SystemUtil:new()");
        // A userdata of one null pointer under the class's metatable passes the type check as the
        // class. It therefore gets as far as the null object check, which is where sweepSelf wants
        // it for instance methods.
        void** slot = static_cast<void**>(lua_newuserdata(L, sizeof(void*)));
        *slot = nullptr;
        luaL_getmetatable(L, cls.c_str());
        lua_setmetatable(L, -2);
        lua_setglobal(L, "dead");
        for (const Row* r : scriptapi::classRows(cls)) {
            // Only a constructor whose result is the class itself counts, and it is called with
            // the required arguments of its first overload; optional ones are skipped.
            if (r->isNew() && r->result == cls) {
                // An object argument is a fresh one of its class when the
                // class makes one (kept in a global: obj may point at it).
                std::vector<std::string> args;
                for (const auto& a : r->overloads[0]) {
                    if (a.optional) continue;
                    if (isObjectWord(a.word) && a.word.find('.') == std::string::npos) {
                        const std::string kept = "subjectArg" + std::to_string(args.size() + 1);
                        // The "and ... or nil" form gives nil when cc has no such class, where a
                        // plain call would raise an error and stop the setup.
                        run(kept + " = cc." + a.word + " and cc." + a.word + ":new() or nil");
                        args.push_back(kept);
                    } else {
                        args.push_back(validValue(a.word));
                    }
                }
                run("obj = cc." + cls + ":new(" + join(args) + ")");
                return eval("obj") != "nil";
            }
        }
        // Clears the object left by the class before, so no method is called on an object of the
        // wrong class.
        run("obj = nil");
        return false;
    }

    // Runs a call that must fail: its text raised, the row's native call not made.
    void expectRaised(const Row& r, const std::string& code, const std::string& expected, bool prefixOnly = false)
    {
        // The counter is read before the call and compared after it, because earlier calls may
        // have raised it above zero already.
        const unsigned long long calls = nativeCalls(r.cls, r.name);
        const std::string got = raised(code);
        if (prefixOnly) {
            // Only the opening of the text is compared; what follows it names the type that was
            // found, which differs from one call to the next.
            EXPECT_EQ(expected, got.substr(0, expected.size())) << code;
        } else {
            EXPECT_EQ(expected, got) << code;
        }
        EXPECT_EQ(calls, nativeCalls(r.cls, r.name)) << "native call reached: " << code;
    }

    // Every form uses the colon, so the class table or the object is argument #1 and the first
    // value in args is argument #2. Calls that need a wrong self are written with a dot in
    // sweepSelf instead.
    std::string call(const Row& r, const std::vector<std::string>& args)
    {
        if (r.isNew()) return "cc." + r.cls + ":new(" + join(args) + ")";
        if (r.isStatic()) return "cc." + r.cls + ":" + r.name + "(" + join(args) + ")";
        return "obj:" + r.name + "(" + join(args) + ")";
    }

    // Log lines of the conversions that name the signature and position.
    static int conversionLines(const testsupport::LogCapture& log, const Row& r, int position)
    {
        int n = 0;
        // The space after the number keeps position 1 from also counting lines about position 10
        // or 12.
        const std::string needle = r.signature() + " argument #" + std::to_string(position) + " ";
        for (const std::string& line : log.lines()) {
            if (line.rfind(needle, 0) == 0) ++n;
        }
        return n;
    }

    // Tries each row with a missing or wrong first argument. Dot calls are used because they let
    // the test choose what stands in the place of self.
    void sweepSelf(const Row& r, bool haveObject)
    {
        const std::string selfText = "error in function '" + r.binding() + "'.\n     argument #1 is '";
        if (r.isNew()) {
            // The count leaves out self, so a dot call with nothing at all counts as -1:
            // cc.ByteArray.new() reports "-1, was expecting 0".
            if (!r.accepts(-1)) expectRaised(r, "cc." + r.cls + ".new()", wrongCountText(r, -1));
            return;
        }
        const std::string dotted = "cc." + r.cls + "." + r.name;
        expectRaised(r, dotted + "()", selfText, true);
        expectRaised(r, dotted + "(other)", selfText, true);
        if (r.isStatic()) {
            // A static row wants the class table itself, so nil and the dead object fail its type
            // check like any other value. For instance methods both pass that check and fail on
            // the null object, with a text compared in full.
            expectRaised(r, dotted + "(nil)", selfText, true);
            expectRaised(r, dotted + "(dead)", selfText, true);
        } else {
            expectRaised(r, dotted + "(nil)", "invalid 'cobj' in function '" + r.binding() + "'");
            expectRaised(r, dotted + "(dead)", "invalid 'cobj' in function '" + r.binding() + "'");
        }
        (void)haveObject;
    }

    void sweepCounts(const Row& r)
    {
        const std::vector<scriptapi::Arg>& first = r.overloads[0];
        // Tries zero and the counts just outside the accepted range. A row that takes exactly 2
        // arguments is called with 0, 1, 3 and 4. Negative counts are dropped, and accepts() drops
        // those the row does take, such as 0 when all its arguments are optional.
        for (int count : {0, r.minCount() - 1, r.maxCount() + 1, r.maxCount() + 2}) {
            if (count < 0 || r.accepts(count)) continue;
            std::vector<std::string> args;
            // Positions past the first overload are filled with 1, so the call has the wanted
            // count whatever the oracle lists.
            for (int i = 0; i < count; ++i)
                args.push_back(i < static_cast<int>(first.size()) ? validValue(first[i].word) : "1");
            expectRaised(r, call(r, args), wrongCountText(r, count));
        }
    }

    // Puts each wrong value at each position of the first overload while the other positions keep
    // valid values, then tries two wrong positions together.
    void sweepTypes(const Row& r)
    {
        const std::vector<scriptapi::Arg>& args = r.overloads[0];
        if (args.empty()) return;
        std::vector<std::string> valid;
        for (const auto& a : args) valid.push_back(validValue(a.word));
        // When no overload converts, an overloaded row ends in its count error although the count
        // is right. With two arguments given, the text says 2 were wrong. A row with one signature
        // names its binding instead.
        const std::string failure = r.overloaded() ? wrongCountText(r, static_cast<int>(args.size()))
                                                   : "invalid arguments in function '" + r.binding() + "'";
        bool hasPointer = false;
        for (const auto& a : args) hasPointer = hasPointer || a.word == "pointer";

        std::vector<size_t> probed;
        for (size_t i = 0; i < args.size(); ++i) {
            for (const std::string& wrong : wrongValues(args[i].word)) {
                std::vector<std::string> values = valid;
                values[i] = wrong;
                testsupport::LogCapture log;
                expectRaised(r, call(r, values), failure);
                // Lua counts arguments from 1 and self takes the first place, so args[0] is
                // reported as argument #2.
                const int position = static_cast<int>(i) + 2;
                if (isScalarWord(args[i].word) && !hasPointer) {
                    // A row with one signature must log the failure exactly once. An overloaded
                    // row only needs one line or more, which leaves room for a second overload
                    // that tries the same value.
                    const int lines = conversionLines(log, r, position);
                    if (r.overloaded())
                        EXPECT_GE(lines, 1) << call(r, values);
                    else
                        EXPECT_EQ(1, lines) << call(r, values);
                }
                // Each nil object on the way is warned about, and still nothing is called.
                for (size_t j = 0; j < args.size() && !r.overloaded(); ++j) {
                    // validValue gives nil for an object, so every other object position of a row
                    // with one signature must be warned about. Position i is skipped because it
                    // holds the wrong value and not nil.
                    if (j == i || !isObjectWord(args[j].word)) continue;
                    const std::string warning = "Warning: " + r.signature() + " argument " + std::to_string(j + 2) +
                                                " is invalid native object(nullptr)";
                    EXPECT_TRUE(log.contains(warning)) << warning << " in " << call(r, values);
                }
            }
            // Only positions that have wrong values can serve in the double probe below, which
            // needs two of them.
            if (!wrongValues(args[i].word).empty()) probed.push_back(i);
        }
        // Two wrong values at once: both are reported, the call is refused once.
        if (probed.size() >= 2) {
            std::vector<std::string> values = valid;
            values[probed[0]] = wrongValues(args[probed[0]].word)[0];
            values[probed[1]] = wrongValues(args[probed[1]].word)[0];
            testsupport::LogCapture log;
            expectRaised(r, call(r, values), failure);
            if (!r.overloaded() && !hasPointer) {
                // A line for each of the two positions shows that conversion goes on after the
                // first failure instead of stopping there.
                for (size_t k : {probed[0], probed[1]}) {
                    if (isScalarWord(args[k].word)) {
                        EXPECT_EQ(1, conversionLines(log, r, static_cast<int>(k) + 2)) << call(r, values);
                    }
                }
            }
        }
        // An untyped pointer never converts, whatever is given.
        if (hasPointer) {
            // Goes through the counts in the row's range and keeps those that include a pointer;
            // the pointer itself is given as nil by validValue. Indexing args and cutting valid at
            // count both need the first overload to list at least maxCount() arguments.
            for (int count = r.minCount(); count <= r.maxCount(); ++count) {
                bool needsPointer = false;
                for (int i = 0; i < count; ++i)
                    needsPointer = needsPointer || args[static_cast<size_t>(i)].word == "pointer";
                if (!needsPointer) continue;
                std::vector<std::string> values(valid.begin(), valid.begin() + count);
                expectRaised(r, call(r, values), "invalid arguments in function '" + r.binding() + "'");
            }
        }
    }
};

TEST_F(SweepTest, EveryRegisteredRowRefusesEveryWrongCall)
{
    int swept = 0;
    for (const std::string& cls : filledClasses()) {
        SCOPED_TRACE(cls);
        const bool haveObject = makeSubjects(cls);
        for (const Row* r : scriptapi::classRows(cls)) {
            SCOPED_TRACE(r->name);
            // Placeholder rows take any arguments and return no values. select('#') counts the
            // results, so a returned nil would be noticed too.
            if (r->family == "placeholder") {
                run("assert(select('#', cc." + cls + "." + r->name + "(1, {}, 'x', nil, true)) == 0)");
                run("assert(select('#', cc." + cls + ":" + r->name + "()) == 0)");
                continue;
            }
            if (r->family != "gen") continue;
            // Constructors and static rows need no object. For the rest a missing object is a
            // failure and not a silent skip, since their checks would otherwise vanish without a
            // trace.
            if (!r->isStatic() && !r->isNew() && !haveObject) {
                ADD_FAILURE() << "no object of " << cls << " to call its methods on";
                continue;
            }
            sweepSelf(*r, haveObject);
            sweepCounts(*r);
            sweepTypes(*r);
            ++swept;
        }
    }
    // Without this the test would pass with nothing checked if no class were registered or no row
    // were of the "gen" family.
    EXPECT_GT(swept, 0);
}

// The texts the API Parts give word for word, each checked once its class lands.
TEST_F(SweepTest, GoldenTexts)
{
    struct Golden {
        const char* cls;
        const char* setup;
        const char* code;
        const char* text;
    };
    // These texts are written out in full and do not come from wrongCountText, so a mistake in
    // that helper cannot hide the same mistake in a binding.
    const Golden goldens[] = {
        {"PixesMap", "", "cc.PixesMap:new():initSafeArea(1, 2, 3)",
         "PixesMap:initSafeArea has wrong number of arguments: 3, was expecting 4 \n"},
        {"ActionInfo", "", "cc.ActionInfo:new()",
         "ActionInfo:ActionInfo has wrong number of arguments: 0, was expecting 1 \n"},
        {"LuaEventListener", "", "cc.LuaEventListener:doLuaFuncByVVS('f', nil)",
         "LuaEventListener:doLuaFuncByVVS has wrong number of arguments: 2, was expecting 3\n "},
        {"HtmlParser", "", "cc.HtmlParser:getAttribute(nil)",
         "HtmlParser:getAttribute has wrong number of arguments: 1, was expecting 2"},
        {"HtmlNode", "", "cc.HtmlNode.getType()",
         "error in function 'lua_cocos2dx_orvane_HtmlNode_getType'.\n     argument #1 is '[no object]'; 'HtmlNode' "
         "expected.\n"},
        {"HtmlNode", "", "cc.HtmlNode.getType(nil)",
         "invalid 'cobj' in function 'lua_cocos2dx_orvane_HtmlNode_getType'"},
        {"HtmlNode", "", "cc.HtmlNode:new():getType(1)",
         "HtmlNode:getType has wrong number of arguments: 1, was expecting 0 \n"},
        {"ByteArray", "", "cc.ByteArray.getLen()",
         "error in function 'lua_cocos2dx_orvane_ByteArray_getLen'.\n     argument #1 is '[no object]'; 'ByteArray' "
         "expected.\n"},
        {"ByteArray", "", "cc.ByteArray:build():setPos(nil)",
         "invalid arguments in function 'lua_cocos2dx_orvane_ByteArray_setPos'"},
        {"ByteArray", "", "cc.ByteArray:build(1, 2)",
         "ByteArray:build has wrong number of arguments: 2, was expecting 0\n "},
        {"ByteArray", "", "cc.ByteArray.new()",
         "ByteArray:ByteArray has wrong number of arguments: -1, was expecting 0 \n"},
    };
    for (const Golden& g : goldens) {
        bool filled = false;
        // Wrapping scriptName in std::string makes this compare the characters; two const char
        // pointers would be compared by address.
        for (const OrvaneClassSlot& slot : orvaneClassSlots())
            filled = filled || (slot.registerClass && g.cls == std::string(slot.scriptName));
        if (!filled) continue;
        run(g.setup);
        EXPECT_EQ(g.text, raised(g.code)) << g.code;
    }
}

} // namespace
