// HtmlParser and HtmlNode as the scripts use them: counts and indexes, the
// attribute look-ups with their argument forms, nodes that die with their
// parser's list, clones, and collection.
#include <string>

#include "bindingsfixture.h"
#include "logcapture.h"

namespace {

using cocos2d::LuaBindingCatalog;

// The fixture adds only numeric reads over eval, for counters that are compared with an earlier
// value. Script globals such as p, n and H carry over from one run or eval call to the next within
// a test, so later steps depend on earlier ones.
class LuaHtmlParserTest : public BindingsTest {
protected:
    // Entries of the table that tracks pushed objects by script id.
    int trackedEntries()
    {
        // The count walks the table with pairs because ids need not form a gapless sequence, which
        // the # operator would require. The function is called on the spot, so the loop becomes
        // the single expression eval takes.
        return static_cast<int>(
            globalNumberOf("(function() local n = 0; for _ in pairs(debug.getregistry()['cclua.tracked']) do "
                           "n = n + 1 end; return n end)()"));
    }
    // std::stod throws when the text does not begin with a number, so an expression that yields
    // nil ends the test instead of passing as 0.
    double globalNumberOf(const std::string& expression) { return std::stod(eval(expression)); }
};

// The count is the index of the last node, not the number of nodes. It is -1 before a parse and 0
// after parsing empty text, which still leaves one node of type 0 at index 0. With a count of 3,
// index 3 is valid and index 4 gives nil.
TEST_F(LuaHtmlParserTest, CountsAndIndexes)
{
    run("p = cc.HtmlParser:new()");
    EXPECT_EQ("-1", eval("p:getHtmlNodeCount()"));
    EXPECT_EQ("nil", eval("p:getHtmlNode(0)"));
    run("assert(p:parseHtml('') == p)");
    EXPECT_EQ("0", eval("p:getHtmlNodeCount()"));
    EXPECT_EQ("0", eval("p:getHtmlNode(0):getType()"));
    EXPECT_EQ("HtmlNode", eval("tolua.type(p:getHtmlNode(0))"));

    run("p:parseHtml('<a href=x>t</a>')");
    EXPECT_EQ("3", eval("p:getHtmlNodeCount()"));
    EXPECT_EQ("nil", eval("p:getHtmlNode(-1)"));
    EXPECT_EQ("nil", eval("p:getHtmlNode(4)"));
    EXPECT_EQ("0", eval("p:getHtmlNode(3):getType()"));
    // rawequal skips any __eq metamethod, so this holds only if both calls hand out the very same
    // Lua object for the node.
    EXPECT_EQ("true", eval("rawequal(p:getHtmlNode(1), p:getHtmlNode(1))"));
    EXPECT_EQ("1 11 a href=x 1 4", eval("(function() local n = p:getHtmlNode(0); return n:getType() .. ' ' .. "
                                        "n:getTagType() .. ' ' .. n:getTagName() .. ' ' .. n:getText() .. ' ' .. "
                                        "n:getAttributeCount() .. ' ' .. n:getFlags() end)()"));
    // Cleaning goes back to the state before a parse, -1, and not to the 0 that empty text gives.
    run("assert(p:cleanHtmlNodes() == p)");
    EXPECT_EQ("-1", eval("p:getHtmlNodeCount()"));
}

// Leaving the second argument out parses the attributes, while an explicit nil counts as false and
// leaves the attribute count at 0. The binding therefore has to tell an absent argument from a nil
// one.
TEST_F(LuaHtmlParserTest, ParseHtmlTakesNilAsFalse)
{
    run("p = cc.HtmlParser:new()");
    EXPECT_EQ("1", eval("p:parseHtml('<a href=x>'):getHtmlNode(0):getAttributeCount()"));
    EXPECT_EQ("0", eval("p:parseHtml('<a href=x>', nil):getHtmlNode(0):getAttributeCount()"));
    EXPECT_EQ("0", eval("p:parseHtml('<a href=x>', false):getHtmlNode(0):getAttributeCount()"));
    EXPECT_EQ("1", eval("p:parseHtml('<a href=x>', true):getHtmlNode(0):getAttributeCount()"));
}

TEST_F(LuaHtmlParserTest, AttributeLookUps)
{
    // p stays a global because f is valid only as long as the parser's list exists.
    run("H = cc.HtmlParser; p = H:new():parseHtml([[<font color=red size=12px bold 12=twelve>]]);"
        "f = p:getHtmlNode(0)");
    struct Case {
        const char* expression;
        const char* expected;
    };
    // Names match without regard to case. A missing attribute gives the default, but one without a
    // value, such as bold, gives nil as a string even with a default, and the default as an
    // integer. Integers take leading digits, so 12px reads as 12, while red reads as 0 and not as
    // the default 5. An explicit nil default for a string acts as an empty string. The number 12
    // finds the attribute named 12.
    const Case cases[] = {
        {"H:getAttributeStringValue(f, 'COLOR')", "red"},
        {"H:getAttributeStringValue(f, 'missing')", "nil"},
        {"H:getAttributeStringValue(f, 'missing', nil) == ''", "true"},
        {"H:getAttributeStringValue(f, 'missing', 'd')", "d"},
        {"H:getAttributeStringValue(f, 'bold', 'd')", "nil"},
        {"H:getAttributeStringValue(nil, 'color', 'd')", "d"},
        {"H:getAttributeStringValue(nil, 'color')", "nil"},
        {"H:getAttributeIntValue(f, 'size')", "12"},
        {"H:getAttributeIntValue(f, 'missing')", "0"},
        {"H:getAttributeIntValue(f, 'missing', 5)", "5"},
        {"H:getAttributeIntValue(f, 'bold', 5)", "5"},
        {"H:getAttributeIntValue(f, 'color', 5)", "0"},
        {"H:getAttributeIntValue(nil, 'size', 5)", "5"},
        {"H:getAttribute(f, 'color').name .. '=' .. H:getAttribute(f, 'color').value", "color=red"},
        {"H:getAttribute(f, 'bold').name", "bold"},
        {"H:getAttribute(f, 'bold').value", "nil"},
        {"H:getAttribute(f, 12).value", "twelve"},
        {"H:getAttribute(f, 0)", "nil"},
        {"H:getAttribute(f, 'missing')", "nil"},
        {"H:getAttribute(f, nil)", "nil"},
        {"H:getAttribute(nil, 'color')", "nil"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, eval(c.expression)) << c.expression;

    for (const char* wrong : {"{}", "true", "print"}) {
        // The argument count is right in these calls; an unaccepted type ends in the same error
        // text, hence 2 against 2.
        EXPECT_EQ("HtmlParser:getAttribute has wrong number of arguments: 2, was expecting 2",
                  raised(std::string("H:getAttribute(f, ") + wrong + ")"))
            << wrong;
    }
}

TEST_F(LuaHtmlParserTest, StaticsReturnTheClassTableAndTakeNilNodes)
{
    run("H = cc.HtmlParser; n = cc.HtmlNode:new()");
    // The doubled spaces in the expected text are the empty tag name and the empty text of a fresh
    // node.
    EXPECT_EQ("0 0  0  0", eval("n:getType() .. ' ' .. n:getTagType() .. ' ' .. n:getTagName() .. ' ' .. "
                                "n:getAttributeCount() .. ' ' .. n:getText() .. ' ' .. n:getFlags()"));
    // Each call adds to the attributes already on the node, so all three values can be read
    // afterwards. The prefix goes in front of the name, turning c into x_c, and a nil prefix adds
    // nothing.
    run("assert(H:parseExtraAttributes('a=1', n) == H)");
    run("assert(H:parseExtraAttributes('b=2', n, nil) == H)");
    run("assert(H:parseExtraAttributes('c=3', n, 'x_') == H)");
    EXPECT_EQ("1 2 3", eval("H:getAttributeIntValue(n, 'a') .. ' ' .. H:getAttributeIntValue(n, 'b') .. ' ' .. "
                            "H:getAttributeIntValue(n, 'x_c')"));
    run("assert(H:parseAttributes(n) == H and n:getAttributeCount() == 3)");
    run("assert(H:cleanHtmlNode(n) == H and n:getAttributeCount() == 0)");

    testsupport::LogCapture log;
    run("assert(H:cleanHtmlNode(nil) == H and H:parseAttributes(nil) == H)");
    // The class table before the colon is argument 1, so the node is reported as argument 2.
    EXPECT_TRUE(log.contains("Warning: HtmlParser:cleanHtmlNode argument 2 is invalid native object(nullptr)"));
    run("assert(H:parseExtraAttributes('a=1', nil) == H)");
    run("assert(H:cloneHtmlNode(n, nil) == false and H:cloneHtmlNode(nil, n) == false)");
}

TEST_F(LuaHtmlParserTest, NodesDieWithTheirParsersList)
{
    const char* const texts[] = {
        "invalid 'cobj' in function 'lua_cocos2dx_orvane_HtmlNode_getType'",
        "invalid 'cobj' in function 'lua_cocos2dx_orvane_HtmlNode_getText'",
    };
    // Three ways to lose the list: a new parse, an explicit clean, and collection of the parser.
    // The last shows that n and t, still held by the script, do not keep their parser alive.
    const char* const endings[] = {"p:parseHtml('<b>')", "p:cleanHtmlNodes()",
                                   "p = nil; collectgarbage(); collectgarbage()"};
    for (const char* ending : endings) {
        SCOPED_TRACE(ending);
        run("p = cc.HtmlParser:new():parseHtml('<a href=x>t'); n = p:getHtmlNode(0); t = p:getHtmlNode(2)");
        // Proves the node was alive before the ending, so the errors below come from the ending
        // itself.
        run("assert(n:getType() == 1)");
        run(ending);
        EXPECT_EQ(texts[0], raised("n:getType()"));
        EXPECT_EQ(texts[1], raised("t:getText()"));

        // As an argument a dead node reads as nil, with the warning.
        testsupport::LogCapture log;
        EXPECT_EQ("false", eval("cc.HtmlParser:cloneHtmlNode(n, cc.HtmlNode:new())"));
        EXPECT_TRUE(log.contains("Warning: HtmlParser:cloneHtmlNode argument 2 is invalid native object(nullptr)"));
        run("cc.HtmlParser:cleanHtmlNode(n)");
        EXPECT_EQ("nil", eval("cc.HtmlParser:getAttributeStringValue(n, 'href')"));
    }

    // A node taken again after a parse is alive and shows the new list.
    run("p = cc.HtmlParser:new():parseHtml('<a>'); old = p:getHtmlNode(0); p:parseHtml('<b>'); new = p:getHtmlNode(0)");
    EXPECT_EQ("b", eval("new:getTagName()"));
    // The old handle stays dead although the new list has a node at the same index 0.
    EXPECT_NE("", raised("old:getTagName()"));
}

TEST_F(LuaHtmlParserTest, ClonesIntoUsedNodesFreeWhatTheyHeld)
{
    // Run under the sanitizer build, LeakSanitizer checks that nothing of the
    // first clone, the parsed attributes or the collected nodes stays behind.
    run("H = cc.HtmlParser; p = H:new():parseHtml('<a href=x b>t'); n = cc.HtmlNode:new();"
        "H:parseExtraAttributes('old=1', n);"
        "assert(H:cloneHtmlNode(p:getHtmlNode(0), n) and H:cloneHtmlNode(p:getHtmlNode(0), n));"
        "assert(H:cloneHtmlNode(n, n))");
    // The parser's nodes go before n is read, so the clone must own its name, text and attributes.
    // The count of 2 covers href and b; the earlier attribute old was replaced, and cloning n onto
    // itself lost nothing.
    run("p:cleanHtmlNodes()");
    EXPECT_EQ("a href=x b 2", eval("n:getTagName() .. ' ' .. n:getText() .. ' ' .. n:getAttributeCount()"));
    // A node inside a parser's list can be the target too, and its former content gives way to the
    // clone.
    run("assert(H:cloneHtmlNode(n, p:parseHtml('x'):getHtmlNode(0)))");
    EXPECT_EQ("a", eval("p:getHtmlNode(0):getTagName()"));
    run("n = nil; p = nil; collectgarbage(); collectgarbage()");
}

TEST_F(LuaHtmlParserTest, ManyParseAndCollectCyclesReturnTheCountersToBaseline)
{
    // Leftovers of earlier scripts are collected first; otherwise they would raise the baseline
    // and could hide a leak.
    collectGarbage();
    const long long parsers = LuaBindingCatalog::liveObjects("HtmlParser");
    const long long nodes = LuaBindingCatalog::liveObjects("HtmlNode");
    const int tracked = trackedEntries();
    // Even rounds clean the list while n still refers to a node in it, and odd rounds leave
    // everything to the collector, so both paths run 5000 times.
    run("for i = 1, 10000 do"
        "  local p = cc.HtmlParser:new():parseHtml('<a href=' .. i .. '>t</a>');"
        "  local n = p:getHtmlNode(0); local c = cc.HtmlNode:new();"
        "  cc.HtmlParser:cloneHtmlNode(n, c);"
        "  if i % 2 == 0 then p:cleanHtmlNodes() end "
        "end");
    collectGarbage();
    EXPECT_EQ(parsers, LuaBindingCatalog::liveObjects("HtmlParser"));
    EXPECT_EQ(nodes, LuaBindingCatalog::liveObjects("HtmlNode"));
    // Entries for dead objects would pile up here even if the objects themselves were freed, so
    // the table is checked apart from the live counters.
    EXPECT_EQ(tracked, trackedEntries());
}

} // namespace
