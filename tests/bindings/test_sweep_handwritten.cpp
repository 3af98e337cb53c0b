// The hand-written bindings against the API oracle: the global classes
// AnimateSprite and HttpDownloader (wrong counts logged, no values returned),
// UtilEx (wrong counts raised) and the extra methods added to generated
// classes. Each row is registered where the oracle puts it and answers every
// wrong call in its own family's words, and the script goes on.
#include <string>
#include <vector>

#include "bindings/manual/lua_animatesprite.h"
#include "bindings/manual/lua_cocos2dx_orvane_manual.h"
#include "bindings/manual/lua_httpdownloader.h"
#include "bindings/manual/lua_utilex.h"
#include "bindingsfixture.h"
#include "logcapture.h"
#include "scriptapi.h"

namespace {

using scriptapi::Row;

bool isNumberWord(const std::string& w)
{
    return w == "int" || w == "uint" || w == "ushort" || w == "ubyte" || w == "number";
}
// The empty test has to come first because w[0] is read next. Any word with a dot counts as an
// object too.
bool isObjectWord(const std::string& w)
{
    return !w.empty() && (std::isupper(static_cast<unsigned char>(w[0])) || w.find('.') != std::string::npos);
}

// Words with no case of their own, object words among them, end up as nil.
std::string validValue(const std::string& w)
{
    if (isNumberWord(w)) return "1";
    if (w == "bool") return "false";
    if (w == "string") return "'s'";
    if (w == "rect") return "{x = 0, y = 0, width = 0, height = 0}";
    if (w == "mat4") return "{}";
    if (w == "function") return "function() end";
    return "nil";
}

// nil is not in the number list here; the test of the extra methods adds it for itself. "function"
// does have wrong values, unlike in the sweep of the generated rows, because these bindings check
// that argument. An object word gets io.stdout, a userdata of a foreign type.
std::vector<std::string> wrongValues(const std::string& w)
{
    if (isNumberWord(w)) return {"true", "{}", "'abc'"};
    if (w == "bool") return {"1", "'x'", "{}"};
    if (w == "string") return {"true", "{}", "function() end"};
    if (w == "rect" || w == "mat4") return {"true", "1", "'abc'"};
    if (w == "function") return {"nil", "1", "{}"};
    if (isObjectWord(w)) return {"io.stdout"};
    return {};
}

std::string join(const std::vector<std::string>& values)
{
    std::string out;
    for (size_t i = 0; i < values.size(); ++i) out += (i ? ", " : "") + values[i];
    return out;
}

// Gives exactly count values. Past the end of args it fills in 1, so calls with too many arguments
// can be built from any overload.
std::vector<std::string> validArgs(const std::vector<scriptapi::Arg>& args, int count)
{
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i)
        out.push_back(i < static_cast<int>(args.size()) ? validValue(args[static_cast<size_t>(i)].word) : "1");
    return out;
}

// The pattern must take a string and then two integers, in that order. A text without a name still
// needs the %s and gets an empty string for it.
std::string format(const char* pattern, const char* name, int count, int expected)
{
    char text[256];
    std::snprintf(text, sizeof text, pattern, name, count, expected);
    return text;
}

// The counts a row does not accept that the sweep tries.
std::vector<int> unacceptedCounts(const Row& r)
{
    std::vector<int> out;
    // The count just above the minimum finds a gap between overloads. A row that takes 1 or 3
    // arguments gives 0, 2, 4 and 5; one that takes only 1 gives 0, 2 and 3. The find keeps a
    // count that comes up twice from being tried twice.
    for (int count : {0, r.minCount() - 1, r.minCount() + 1, r.maxCount() + 1, r.maxCount() + 2}) {
        if (count >= 0 && !r.accepts(count) && std::find(out.begin(), out.end(), count) == out.end())
            out.push_back(count);
    }
    return out;
}

class HandWrittenSweep : public BindingsTest {
protected:
    void SetUp() override
    {
        // The base SetUp has to run first, since the lines after it register the classes in L and
        // run script code there.
        BindingsTest::SetUp();
        register_UtilEx(L);
        register_HttpDownloader(L);
        register_client_AnimateSprite(L);
        run("other = cc.SystemUtil:new()");
    }

    std::vector<const Row*> globalRows(const std::string& cls)
    {
        std::vector<const Row*> out;
        for (const Row& r : scriptapi::rows()) {
            // The oracle's table name has to match as well as the class name, so only rows placed
            // in the global table are returned. The pointers lead into what scriptapi::rows()
            // returns, which therefore has to outlive them.
            if (r.table == "_G" && r.cls == cls) out.push_back(&r);
        }
        return out;
    }

    // A userdata of the class that holds no object.
    void makeDead(const std::string& userType)
    {
        // The null pointer under the class's metatable has the right type but no object, so a call
        // on it gets past the type check and fails at the null check.
        void** slot = static_cast<void**>(lua_newuserdata(L, sizeof(void*)));
        *slot = nullptr;
        luaL_getmetatable(L, userType.c_str());
        lua_setmetatable(L, -2);
        lua_setglobal(L, "dead");
    }

    // Counts the values a call returns; select('#') tells no values from a single nil. The call
    // must not raise an error, and the script global n is overwritten each time.
    int resultCount(const std::string& call)
    {
        run("n = select('#', " + call + ")");
        return static_cast<int>(globalNumber("n"));
    }

    // Read before and after a refused call: a script function that the binding kept in spite of
    // the refusal would raise the number.
    int liveHandlers() { return cocos2d::LuaStack::retainedFunctionCount(L); }

    // AnimateSprite and HttpDownloader: wrong counts and arguments are logged
    // and the call gives no values.
    void sweepLogging(const std::string& cls, const std::string& bindingPrefix, const std::string& maker)
    {
        // The class name doubles as the name of its metatable here. The object comes from the
        // maker expression because HttpDownloader has no new of its own.
        makeDead(cls);
        run("obj = " + maker);
        for (const Row* r : globalRows(cls)) {
            SCOPED_TRACE(r->name);
            const std::string binding = bindingPrefix + r->name;
            const std::vector<scriptapi::Arg>& args = r->overloads.back();
            const std::string report = "\n     argument #1 is '";
            if (r->isStatic()) {
                // Only the text up to the opening quote is fixed; after it comes the type of the
                // value that was passed.
                const std::string text = "error in function '" + binding + "'." + report;
                for (const char* self : {"", "other"})
                    EXPECT_EQ(text, raised(cls + "." + r->name + "(" + self + ")").substr(0, text.size())) << self;
            } else if (!r->isNew()) {
                // A missing self, another class's object and a number all fail the type check, and
                // the type report follows the message. nil and the dead object pass it and give
                // the shorter "null 'cobj'" text, which is compared in full.
                for (const char* self : {"", "other", "1"}) {
                    const std::string text = "invalid 'cobj' in function '" + binding + "'" + report;
                    EXPECT_EQ(text, raised(cls + "." + r->name + "(" + self + ")").substr(0, text.size())) << self;
                }
                for (const char* self : {"nil", "dead"})
                    EXPECT_EQ("null 'cobj' in function '" + binding + "'",
                              raised(cls + "." + r->name + "(" + self + ")"));
            }

            const std::string callee = r->isNew()      ? cls + ":new"
                                       : r->isStatic() ? cls + ":" + r->name
                                                       : "obj:" + r->name;
            for (int count : unacceptedCounts(*r)) {
                const std::string call = callee + "(" + join(validArgs(args, count)) + ")";
                // setCallback is the exception in this family: a wrong count raises an error
                // instead of logging, so the checks of the log and of the result count are skipped
                // for it.
                if (r->name == "setCallback") {
                    EXPECT_EQ("lua_HttpDownloader_setCallback in function 'setCallback' .", raised(call));
                    continue;
                }
                testsupport::LogCapture log;
                EXPECT_EQ(0, resultCount(call)) << call;
                // Static rows report 0 as the expected count, whatever the oracle gives as their
                // minimum.
                const int expected = r->isStatic() ? 0 : r->minCount();
                std::string line;
                if (r->name == "addEventListener") {
                    line = format("'addEventListener' function of AnimateSprite has wrong number of arguments: %s%d, "
                                  "was expecting %d\n",
                                  "", count, expected);
                } else if (r->isStatic()) {
                    // The two classes end this line differently: AnimateSprite stops at the
                    // number, while HttpDownloader adds a newline and a space.
                    line = format(cls == "AnimateSprite" ? "%s has wrong number of arguments: %d, was expecting %d"
                                                         : "%s has wrong number of arguments: %d, was expecting %d\n ",
                                  "create", count, 0);
                } else {
                    // Here the name stands alone, without "Class:" before it: the class name for a
                    // constructor and the method name for the rest.
                    line = format("%s has wrong number of arguments: %d, was expecting %d \n",
                                  r->isNew() ? cls.c_str() : r->name.c_str(), count, expected);
                }
                EXPECT_TRUE(log.contains(line)) << call << " should log " << line;
            }

            for (size_t i = 0; i < args.size(); ++i) {
                for (const std::string& wrong : wrongValues(args[i].word)) {
                    std::vector<std::string> values = validArgs(args, static_cast<int>(args.size()));
                    values[i] = wrong;
                    const std::string call = callee + "(" + join(values) + ")";
                    // A wrong value for a function argument raises an error even in this family.
                    // The text is compared up to the opening quote, and the log is not looked at.
                    if (args[i].word == "function") {
                        const std::string text =
                            "error in function '" + binding + "'.\n     argument #" + std::to_string(i + 2) + " is '";
                        EXPECT_EQ(text, raised(call).substr(0, text.size())) << call;
                        continue;
                    }
                    testsupport::LogCapture log;
                    EXPECT_EQ(0, resultCount(call)) << call;
                    // For a wrong object only the empty result is checked. For the other words
                    // some log line must also name the position, with #2 for the first argument
                    // because self is #1.
                    if (!isObjectWord(args[i].word)) {
                        const std::string needle = "argument #" + std::to_string(i + 2) + " is '";
                        bool logged = false;
                        for (const std::string& l : log.lines()) logged = logged || l.find(needle) != std::string::npos;
                        EXPECT_TRUE(logged) << call << " logs no conversion line";
                    }
                    // For a static AnimateSprite row a failed conversion also ends in the count
                    // message, although the count was accepted. The text is fixed at 8 given
                    // arguments.
                    if (r->isStatic() && cls == "AnimateSprite") {
                        EXPECT_TRUE(log.contains("create has wrong number of arguments: 8, was expecting 0")) << call;
                    }
                }
            }

            // A method whose native operation returns nothing returns nothing.
            if (r->result == "none") {
                // The arguments are all valid this time, so this shows that the successful call
                // returns no values either.
                const std::string call = callee + "(" + join(validArgs(args, static_cast<int>(args.size()))) + ")";
                EXPECT_EQ(0, resultCount(call)) << call;
            }
        }
    }
};

TEST_F(HandWrittenSweep, GlobalClassesHoldTheOracleRowsAndBases)
{
    for (const char* cls : {"AnimateSprite", "HttpDownloader", "UtilEx"}) {
        SCOPED_TRACE(cls);
        for (const Row* r : globalRows(cls)) {
            // rawget looks past the metatable, so a method that is merely inherited from a base
            // class does not pass for a registered one.
            EXPECT_EQ("function", eval(std::string("type(rawget(") + cls + ", '" + r->name + "'))")) << r->name;
        }
    }
    // The same function under both names shows that AnimateSprite gets it from cc.Sprite. The two
    // nil checks below use rawget, so they only say that these classes have no new of their own.
    EXPECT_EQ("true", eval("AnimateSprite.getPosition == cc.Sprite.getPosition"));
    EXPECT_EQ("nil", eval("rawget(HttpDownloader, 'new')"));
    EXPECT_EQ("nil", eval("rawget(UtilEx, 'new')"));
}

TEST_F(HandWrittenSweep, AnimateSpriteAndHttpDownloaderLogWrongCallsAndGoOn)
{
    sweepLogging("AnimateSprite", "lua_client_AnimateSprite_", "AnimateSprite:create()");
    sweepLogging("HttpDownloader", "lua_HttpDownloader_", "HttpDownloader:create()");
    // The script went on past every logged call.
    run("s = AnimateSprite:create() after = select('#', s:setLoops()) s:setLoops(2)");
    // The call of setLoops without its argument returned nothing and raised nothing, so the same
    // chunk went on to setLoops(2), and the 2 read back below proves it.
    EXPECT_EQ(0, globalNumber("after"));
    EXPECT_EQ("2", eval("s:getLoops()"));
}

TEST_F(HandWrittenSweep, UtilExRaisesItsOwnTexts)
{
    makeDead("UtilEx");
    for (const Row* r : globalRows("UtilEx")) {
        SCOPED_TRACE(r->name);
        const std::string binding = "lua_UtilEx_" + r->name;
        const std::vector<scriptapi::Arg>& args = r->overloads[0];
        // This text carries no numbers, so one string serves every wrong count of a row. unZipFile
        // ends it with an exclamation mark and the others with a space and a full stop.
        const std::string countText = binding + " in function '" + r->name + (r->name == "unZipFile" ? "'!" : "' .");

        // The class table is counted, not tested: anything in its place works.
        for (const char* self : {"UtilEx", "other", "nil", "5"}) {
            // The dot call puts the chosen value in the place of the class table and adds the full
            // arguments, so the count is right and one result must come back even for nil or 5.
            std::vector<std::string> values{self};
            for (const std::string& v : validArgs(args, static_cast<int>(args.size()))) values.push_back(v);
            EXPECT_EQ(1, resultCount("UtilEx." + r->name + "(" + join(values) + ")")) << self;
        }
        // A dot call without the class table counts one argument less.
        EXPECT_EQ(countText,
                  raised("UtilEx." + r->name + "(" + join(validArgs(args, static_cast<int>(args.size()))) + ")"));
        for (int count : unacceptedCounts(*r))
            EXPECT_EQ(countText, raised("UtilEx:" + r->name + "(" + join(validArgs(args, count)) + ")")) << count;

        for (size_t i = 0; i < args.size(); ++i) {
            for (const std::string& wrong : wrongValues(args[i].word)) {
                std::vector<std::string> values = validArgs(args, static_cast<int>(args.size()));
                values[i] = wrong;
                // Another position may hold a valid function while this one is wrong. The
                // unchanged number shows that a refused call does not leave that function
                // retained.
                const int before = liveHandlers();
                const std::string text =
                    "error in function '" + binding + "'.\n     argument #" + std::to_string(i + 2) + " is '";
                const std::string call = "UtilEx:" + r->name + "(" + join(values) + ")";
                EXPECT_EQ(text, raised(call).substr(0, text.size())) << call;
                EXPECT_EQ(before, liveHandlers()) << call;
            }
        }
        // nil strings read as "".
        if (!args.empty() && args[0].word == "string") {
            std::vector<std::string> values = validArgs(args, static_cast<int>(args.size()));
            // wrongValues has no nil for strings because nil is accepted there, so it gets a call
            // of its own that must succeed with one result.
            values[0] = "nil";
            EXPECT_EQ(1, resultCount("UtilEx:" + r->name + "(" + join(values) + ")"));
        }
    }
}

TEST_F(HandWrittenSweep, ExtraMethodsRaiseTheirOwnTextsAndKeepNoHandler)
{
    int swept = 0;
    for (const OrvaneExtraSlot& extra : orvaneExtraSlots()) {
        // A slot without a function, or one whose class is not in cc, is passed over. The check of
        // swept at the end makes sure that not every slot was.
        if (!extra.function || eval(std::string("cc.") + extra.className) == "nil") continue;
        const Row* row = nullptr;
        for (const Row& r : scriptapi::rows()) {
            // The family has to match too, since a class may have a generated row of the same
            // name. A slot the oracle does not list ends the whole test at the assertion below.
            if (r.cls == extra.className && r.name == extra.method && r.family == "extra") row = &r;
        }
        ASSERT_NE(nullptr, row) << extra.className << ":" << extra.method << " is not in the oracle";
        SCOPED_TRACE(row->name);
        const std::string cls = extra.className;
        const std::string method = extra.method;
        makeDead(cls);
        // The object is made without arguments, so a class with extra methods has to have a
        // constructor that accepts none.
        run("obj = cc." + cls + ":new()");
        const std::string dotted = "cc." + cls + "." + method;

        for (const char* self : {"", "other"}) {
            // These texts name the bare method, while the ones for nil and the dead object below
            // give a longer name with the class in it and end in a newline.
            const std::string text = "error in function '" + method + "'.\n     argument #1 is '";
            EXPECT_EQ(text, raised(dotted + "(" + self + ")").substr(0, text.size())) << self;
        }
        for (const char* self : {"nil", "dead"}) {
            EXPECT_EQ("invalid 'self' in function 'lua_cocos2dx_" + cls + "_" + method + "'\n",
                      raised(dotted + "(" + self + ")"));
        }

        // The last overload supplies the values for the wrong counts. The message gives maxCount()
        // as the expected number, where the generated rows give their minimum.
        const std::vector<scriptapi::Arg>& widest = row->overloads.back();
        for (int count : unacceptedCounts(*row)) {
            const int before = liveHandlers();
            EXPECT_EQ("'" + method + "' function of " + cls + " has wrong number of arguments: " +
                          std::to_string(count) + ", was expecting " + std::to_string(row->maxCount()) + "\n",
                      raised("obj:" + method + "(" + join(validArgs(widest, count)) + ")"));
            EXPECT_EQ(before, liveHandlers());
        }

        // Every overload is probed with its own full argument list, so a wrong value is tried at
        // each position for each accepted form.
        for (const std::vector<scriptapi::Arg>& args : row->overloads) {
            for (size_t i = 0; i < args.size(); ++i) {
                std::vector<std::string> wrongs = wrongValues(args[i].word);
                if (args[i].word == "string") wrongs = {"true", "{}", "function() end"};
                // The extra methods refuse nil for a number, so a number argument is tried with
                // true, {}, 'abc' and nil.
                if (isNumberWord(args[i].word)) wrongs.push_back("nil");
                for (const std::string& wrong : wrongs) {
                    std::vector<std::string> values = validArgs(args, static_cast<int>(args.size()));
                    values[i] = wrong;
                    const int before = liveHandlers();
                    const std::string text =
                        "error in function '" + method + "'.\n     argument #" + std::to_string(i + 2) + " is '";
                    const std::string call = "obj:" + method + "(" + join(values) + ")";
                    EXPECT_EQ(text, raised(call).substr(0, text.size())) << call;
                    EXPECT_EQ(before, liveHandlers()) << call;
                }
            }
        }
        ++swept;
    }
    // If every slot were skipped, the loop would check nothing and the test would still pass
    // without this.
    EXPECT_GT(swept, 0);
}

} // namespace
