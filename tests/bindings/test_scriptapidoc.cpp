// The committed script author's reference must say what the client
// registers: it is regenerated from a registered Lua state and compared.
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bindings/manual/lua_utilex.h"
#include "luatestsupport.h"
#include "scriptapidoc.h"
#include "scriptcalls.h"
#include "scripting/lua/cclua.h"

namespace {

// Regenerates the script reference from a live Lua state and checks its text: against the
// committed copy, and for single rows, their order and their descriptions. The fixture registers
// the script interface into a new state for each test; generated() and undescribed() both read
// that state together with the API list, so a test can alter the state and ask again. The last
// part reads the client's C++ sources with regular expressions and compares the events and
// function names found there with the lists in ScriptCalls.
class ScriptApiDocTest : public ::testing::Test, protected testsupport::LuaTestState {
protected:
    void SetUp() override
    {
        // attach comes first, since registering needs the Lua state it provides.
        attach();
        ScriptApiDoc::registerScriptInterface(L);
    }
    void TearDown() override { detach(); }

    // The path is built from the source directory fixed at compile time, so the tests do not
    // depend on the folder they are started in.
    static std::string apiList() { return std::string(QUENMAR_SOURCE_DIR) + "/tests/bindings/script-api.tsv"; }
    // Nothing is cached: a second call shows what a test has changed in the state since the first.
    std::string generated() { return ScriptApiDoc::write(L, apiList()); }
    std::vector<std::string> undescribed() { return ScriptApiDoc::undescribed(L, apiList()); }

    static bool mentions(const std::vector<std::string>& problems, const std::string& text)
    {
        for (const std::string& p : problems) {
            if (p.find(text) != std::string::npos) return true;
        }
        return false;
    }

    // The reference's line of a function in the class's table.
    static std::string rowOf(const std::string& text, const std::string& cls, const std::string& function)
    {
        // The line break belongs to the search text, so that a class is not mistaken for another
        // whose name merely begins the same way.
        const size_t at = text.find("### " + cls + "\n");
        if (at == std::string::npos) return "";
        const size_t row = text.find("| `" + function + "` |", at);
        // A match after the next heading belongs to another class and counts as not found. For the
        // last class there is no next heading; find then gives npos, the largest value, and the
        // row is kept. Starting at + 4 steps over the class's own heading mark.
        if (row == std::string::npos || row > text.find("\n### ", at + 4)) return "";
        return text.substr(row, text.find('\n', row) - row);
    }
};

// A class of the test's own, registered with the kit like the engine's.
struct DocProbe : cocos2d::Ref {
    void one(int) {}
};

TEST_F(ScriptApiDocTest, CommittedReferenceMatchesTheRegisteredClasses)
{
    // Read as binary, so that line endings are compared as they stand in the file.
    std::ifstream in(std::string(QUENMAR_SOURCE_DIR) + "/docs/script-api.md", std::ios::binary);
    std::ostringstream committed;
    committed << in.rdbuf();
    const std::string fresh = generated();
    // An empty text is what write gives for an unreadable API list. Without this check a missing
    // reference, which also reads as empty, would compare equal to it.
    ASSERT_FALSE(fresh.empty());
    // A plain true or false keeps the failure message short; comparing with EXPECT_EQ would print
    // both documents.
    EXPECT_TRUE(committed.str() == fresh) << "docs/script-api.md is stale (or missing): regenerate it with `"
                                          << ScriptApiDoc::REGENERATE << "` and commit it";
}

TEST_F(ScriptApiDocTest, ListsRegisteredFunctionsWithTheirArgumentsAndOnlyThose)
{
    const std::string text = generated();
    // A registered class with its base, an argument with its default, a result.
    EXPECT_NE(std::string::npos, text.find("### cc.ByteArray")) << text.substr(0, 2000);
    EXPECT_NE(std::string::npos, text.find(" = ")) << "no default shown";
    EXPECT_NE(std::string::npos, text.find("### UtilEx"));
    // A class removed from the state disappears from the reference.
    run("cc.ByteArray = nil");
    // The text has to be generated again here, as `text` still describes the state before the
    // class was removed.
    EXPECT_EQ(std::string::npos, generated().find("### cc.ByteArray"));
}

TEST_F(ScriptApiDocTest, EveryClassAndFunctionSaysWhatItDoes)
{
    // Each problem becomes a failure of its own, so one run names all the rows that still need a
    // description.
    for (const std::string& problem : undescribed()) ADD_FAILURE() << problem;
    const std::string text = generated();
    EXPECT_NE(std::string::npos, rowOf(text, "cc.PixesMainAvatar", "findingTouchMove").find("map pixels"));
    EXPECT_NE(std::string::npos, rowOf(text, "cc.Touch", "getLocation").find("view points"));
    EXPECT_NE(std::string::npos, text.find("### UtilEx\n\nFile helpers"));
}

TEST_F(ScriptApiDocTest, EngineRowsShowTheWordsOfTheirNativeCalls)
{
    const std::string text = generated();
    // Overloads, a pair of results, a default, an array of objects, a rest list.
    EXPECT_NE(std::string::npos, rowOf(text, "cc.Node", "setPosition").find("vec2<br>or "));
    // Two results share one column, separated by a comma.
    EXPECT_NE(std::string::npos, rowOf(text, "cc.Node", "getPosition").find("| number, number |"));
    EXPECT_NE(std::string::npos, rowOf(text, "cc.Node", "removeChild").find("child: cc.Node, cleanup: bool = true"));
    EXPECT_NE(std::string::npos, rowOf(text, "cc.Node", "getChildren").find("table of cc.Node"));
    EXPECT_NE(std::string::npos, rowOf(text, "cc.Sequence", "create").find("actions: cc.FiniteTimeAction..."));
    // The columns after the name are kind, arguments and result; the two spaces between bars are
    // the empty argument column of a function called without any.
    EXPECT_NE(std::string::npos, rowOf(text, "cc.Node", "create").find("| static |  | cc.Node |"));
}

// A reader looks a function up by name: every class's rows are in
// alphabetical order, whatever order they were registered in.
TEST_F(ScriptApiDocTest, EveryClassListsItsFunctionsAlphabetically)
{
    const std::string text = generated();
    const std::regex row("^\\| `([^`]+)` \\| ");
    const auto lower = [](std::string s) {
        // The cast is needed because tolower is undefined for negative values, which a plain char
        // may hold.
        for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    std::istringstream lines(text);
    std::string line, cls, previous;
    int classes = 0;
    while (std::getline(lines, line)) {
        std::smatch m;
        // A heading of either level ends the previous table. Clearing `previous` lets the first
        // row of the next one pass, as the empty text sorts before every name. Rows under a "## "
        // heading are not compared, since `cls` then does not start with "### ".
        if (line.rfind("### ", 0) == 0 || line.rfind("## ", 0) == 0) {
            cls = line;
            previous.clear();
            ++classes;
        } else if (std::regex_search(line, m, row) && cls.rfind("### ", 0) == 0) {
            // Less or equal, not less: names that differ only in case, or are repeated, are in
            // order too.
            EXPECT_LE(lower(previous), lower(m[1])) << cls << ": " << m[1] << " after " << previous;
            previous = m[1];
        }
    }
    // If the headings were no longer recognised, the loop would compare nothing and pass; this
    // makes such a run fail.
    EXPECT_GT(classes, 50);
}

// The helpers the reference offers for points, sizes and colours exist, and
// a plain table serves where they are not used.
TEST_F(ScriptApiDocTest, ThePointAndColourHelpersItNamesAreDefined)
{
    const std::string text = generated();
    const size_t from = text.find("## Points, sizes and colours");
    ASSERT_NE(std::string::npos, from);
    // The section runs to the next heading of the same level. A "### " heading does not end it,
    // because the search wants a space after the second mark. If no heading follows, the length is
    // far too large and substr stops at the end of the text.
    const std::string section = text.substr(from, text.find("\n## ", from + 1) - from);
    // Only a name in code quotes followed by a bracket counts: from `cc.p(x, y)` it takes cc.p.
    const std::regex helper("`(cc\\.[a-z0-9]+)\\(");
    std::set<std::string> named;
    for (std::sregex_iterator it(section.begin(), section.end(), helper), end; it != end; ++it) named.insert((*it)[1]);
    EXPECT_EQ((std::set<std::string>{"cc.p", "cc.size", "cc.rect", "cc.c3b", "cc.c4b", "cc.c4f"}), named);
    for (const std::string& name : named) EXPECT_EQ("function", eval("type(" + name + ")")) << name;
    run("probe = cc.Node:create(); probe:setAnchorPoint({x = 0.25, y = 1})");
    EXPECT_EQ("0.25", eval("probe:getAnchorPoint().x"));
    // Given a point instead of two numbers, cc.p takes the coordinates from it: 30 and 2 go in, x
    // is 30.
    EXPECT_EQ("30", eval("cc.p(cc.p(30, 2)).x"));
}

TEST_F(ScriptApiDocTest, ARowWithoutTextOrWithNamesThatDoNotFitIsReported)
{
    // The two methods fail in different ways: "one" is registered without any text, "two" names
    // two arguments, a and b, for a function that takes a single int.
    lua_getglobal(L, "_G");
    {
        cocos2d::LuaModule cc(L, "cc");
        cocos2d::LuaClass<DocProbe>(L, "DocProbe", "cc.DocProbe", "cc.Ref")
            .method("one", &DocProbe::one)
            .method("two", &DocProbe::one, cocos2d::LuaDoc("a, b", "Takes one argument, not two."));
    }
    lua_pop(L, 1);
    const std::vector<std::string> problems = undescribed();
    EXPECT_TRUE(mentions(problems, "cc.DocProbe has no sentence"));
    EXPECT_TRUE(mentions(problems, "cc.DocProbe:one has no text"));
    EXPECT_TRUE(mentions(problems, "cc.DocProbe:two has argument names that do not fit"));
    // A row with unfitting names does have a text, so it must not be reported for both problems.
    EXPECT_FALSE(mentions(problems, "cc.DocProbe:two has no text"));
}

TEST_F(ScriptApiDocTest, AHandWrittenRowMustDeclareTheWordsOfTheApiList)
{
    // The catalogue is static and shared by all tests in the process. The row declares its
    // argument as an int, in conflict with the API list.
    cocos2d::LuaBindingCatalog::addDeclaredRow("UtilEx", "getTempFile", "static", "path:int", "string", "A text.");
    EXPECT_TRUE(mentions(undescribed(), "UtilEx:getTempFile declares words the API list does not give"));
    register_UtilEx(L); // the real declaration again, for the tests after this one
    // No complaint remains, so the second declaration took the place of the false one and was not
    // merely added beside it.
    EXPECT_FALSE(mentions(undescribed(), "UtilEx:getTempFile"));
}

// The event numbers and by-name functions the game sources raise and call:
// event numbers are named constants (EVENT_... or kEvent... = N), function
// names are the text given to a doLuaFuncBy... call or to the title helper
// that forwards to one.
struct RaisedInSources {
    // Sets, because the same event or function may occur in many places and only its presence
    // matters.
    std::set<int> events;
    std::set<std::string> functions;
};

RaisedInSources raisedInSources()
{
    RaisedInSources found;
    // From a line such as `constexpr int EVENT_X = 6;` group 1 takes the name and group 2 the 6.
    // The spacing has to be exactly this and the number decimal, or the constant is not found.
    const std::regex eventConstant(R"(constexpr int (EVENT_\w+|kEvent\w+) = (\d+);)");
    // The raw string needs its own delimiter, since the pattern itself contains a bracket followed
    // by a quote, which would end a plain one. The \s* also finds a name written on the line after
    // the call's opening bracket.
    const std::regex byName(R"re((doLuaFuncBy\w+|showTitle)\(\s*"(\w+)")re");
    const std::filesystem::path root = std::filesystem::path(QUENMAR_SOURCE_DIR) / "runtime-src" / "classes";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        std::ifstream in(entry.path());
        std::ostringstream text;
        text << in.rdbuf();
        const std::string source = text.str();
        for (std::sregex_iterator m(source.begin(), source.end(), eventConstant), end; m != end; ++m) {
            // EVENT_COUNT fits the pattern as well but is left out, so its number does not enter
            // the set that is compared with the listed events.
            if ((*m)[1] != "EVENT_COUNT") found.events.insert(std::stoi((*m)[2]));
        }
        for (std::sregex_iterator m(source.begin(), source.end(), byName), end; m != end; ++m) {
            found.functions.insert((*m)[2]);
        }
    }
    return found;
}

TEST_F(ScriptApiDocTest, EveryEventAndFunctionTheClientCallsIsListed)
{
    const RaisedInSources raised = raisedInSources();
    // Known entries are looked for first, so that a pattern which no longer matches the sources is
    // reported as such and not as a long difference between the lists.
    ASSERT_TRUE(raised.events.count(6)) << "the grep found no events";
    ASSERT_TRUE(raised.functions.count("check_touch_pos")) << "the grep found no functions";
    std::set<int> listedEvents;
    for (const ScriptEvent& e : ScriptCalls::events()) listedEvents.insert(e.id);
    std::set<std::string> listedFunctions;
    for (const ScriptFunction& f : ScriptCalls::functions()) listedFunctions.insert(f.name);
    // Equal sets work both ways: an event missing from the list fails, and so does a listed one
    // that no source declares.
    EXPECT_EQ(raised.events, listedEvents) << "tools/scriptapidoc/scriptcalls.cpp lists other events than the sources";
    EXPECT_EQ(raised.functions, listedFunctions)
        << "tools/scriptapidoc/scriptcalls.cpp lists other functions than the sources";
    const std::string text = generated();
    EXPECT_NE(std::string::npos, text.find("| `show_ghost_vesk_hp` | PixesAvatar |"));
    EXPECT_NE(std::string::npos, text.find("| 6 | PixesAvatar | state, 0, 0 |"));
}

TEST_F(ScriptApiDocTest, AnUnreadableApiListGivesNothing)
{
    // The failure is shown by an empty text and not by an exception, so callers have to test for
    // it.
    EXPECT_EQ("", ScriptApiDoc::write(L, std::string(QUENMAR_SOURCE_DIR) + "/tests/bindings/no-such-list.tsv"));
}

} // namespace
