// The parser around the tokenizer: its list's life, attribute look-ups,
// clones, the subclass hooks, markup written back, the debug listing, and
// large inputs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "htmldescribe.h"

namespace {

using htmltest::describe;
using htmltest::describeNodes;

// Passes false so the buffer starts over, and builds the string from pointer and size, so the
// output needs no zero byte at its end.
std::string outputOf(const HtmlParser& parser)
{
    MemBuffer out;
    parser.outputHtml(out, false);
    return std::string(reinterpret_cast<const char*>(out.getData()), static_cast<size_t>(out.getDataSize()));
}

// Takes one parser through the states of its list: none at all (-1), a list with nothing but the
// terminator (0), a filled one, and none again after cleaning.
TEST(HtmlParserList, CountsAreMinusOneWithoutAListAndZeroForAnEmptyText)
{
    HtmlParser parser;
    EXPECT_EQ(-1, parser.getHtmlNodeCount());
    EXPECT_EQ(nullptr, parser.getHtmlNode(0));

    parser.parseHtml("");
    EXPECT_EQ(0, parser.getHtmlNodeCount());
    // The index equal to the count is valid and gives the terminator, so a walk may stop on the
    // node type instead of the count.
    ASSERT_NE(nullptr, parser.getHtmlNode(0));
    EXPECT_EQ(HtmlNode::NODE_TERMINATOR, parser.getHtmlNode(0)->getType());

    parser.parseHtml("<a>b</a>");
    // Start tag, content and end tag take indexes 0 to 2, so the terminator is at 3 and index 4 is
    // the first one out of range.
    EXPECT_EQ(3, parser.getHtmlNodeCount());
    EXPECT_EQ(HtmlNode::NODE_TERMINATOR, parser.getHtmlNode(3)->getType());
    EXPECT_EQ(nullptr, parser.getHtmlNode(-1));
    EXPECT_EQ(nullptr, parser.getHtmlNode(4));

    // Cleaning changes the generation just as a parse does, so comparing a saved number tells
    // whether node pointers taken earlier still belong to the current list.
    const unsigned generation = parser.getGeneration();
    parser.cleanHtmlNodes();
    EXPECT_EQ(-1, parser.getHtmlNodeCount());
    EXPECT_EQ(nullptr, parser.getHtmlNode(0));
    EXPECT_NE(generation, parser.getGeneration());

    // Null is parsed like an empty text: the result is a list with a count of 0, not the -1 of a
    // parser without a list.
    parser.parseHtml(nullptr);
    EXPECT_EQ(0, parser.getHtmlNodeCount());
}

TEST(HtmlParserList, AParseReplacesTheListAndRaisesTheGeneration)
{
    HtmlParser parser;
    parser.parseHtml("<a>x");
    const unsigned generation = parser.getGeneration();
    parser.parseHtml("y");
    EXPECT_NE(generation, parser.getGeneration());
    // A single node is left, so the second parse starts a new list and does not append to the tag
    // and text of the first.
    EXPECT_EQ(std::vector<std::string>{R"(content text "y")"}, describeNodes(parser));
}

TEST(HtmlParserAttributes, LookUpsByNameAndIndex)
{
    HtmlParser parser;
    // The five attributes differ in what a look-up must handle: a mixed-case name, digits with a
    // tail, no value, a quoted value with a leading blank, and a value that is no number.
    parser.parseHtml("<font Color=red size=12px bold neg=' -7' x=abc>");
    const HtmlNode* font = parser.getHtmlNode(0);
    ASSERT_EQ(5, font->getAttributeCount());

    EXPECT_STREQ("red", HtmlParser::getAttributeStringValue(font, "COLOR"));
    EXPECT_STREQ("red", HtmlParser::getAttributeStringValue(font, "color", "blue"));
    EXPECT_STREQ("blue", HtmlParser::getAttributeStringValue(font, "missing", "blue"));
    // The default stands in for a missing attribute or a null node only. An attribute written
    // without a value gives null even when a default is passed, so callers must still expect null.
    EXPECT_EQ(nullptr, HtmlParser::getAttributeStringValue(font, "missing"));
    EXPECT_EQ(nullptr, HtmlParser::getAttributeStringValue(font, "bold", "blue")) << "written without a value";
    EXPECT_STREQ("blue", HtmlParser::getAttributeStringValue(nullptr, "color", "blue"));

    // Conversion reads the leading number and stops: 12px gives 12, and the blank before -7 is
    // skipped. The value abc gives 0, not the default 5, because a value is there. Unlike the
    // string look-up, bold without a value does give the default.
    EXPECT_EQ(12, HtmlParser::getAttributeIntValue(font, "size"));
    EXPECT_EQ(-7, HtmlParser::getAttributeIntValue(font, "neg"));
    EXPECT_EQ(0, HtmlParser::getAttributeIntValue(font, "x", 5));
    EXPECT_EQ(5, HtmlParser::getAttributeIntValue(font, "bold", 5));
    EXPECT_EQ(5, HtmlParser::getAttributeIntValue(font, "missing", 5));
    EXPECT_EQ(0, HtmlParser::getAttributeIntValue(font, "missing"));
    EXPECT_EQ(5, HtmlParser::getAttributeIntValue(nullptr, "size", 5));

    // Indexes follow the order in the markup from 0, so size is 1 and x is 4. Index 5 equals the
    // count and is already out of range.
    EXPECT_STREQ("size", HtmlParser::getAttribute(font, 1)->m_pName);
    EXPECT_EQ(nullptr, HtmlParser::getAttribute(font, 5));
    EXPECT_EQ(nullptr, HtmlParser::getAttribute(font, -1));
    EXPECT_EQ(nullptr, HtmlParser::getAttribute(font, ""));
    EXPECT_EQ(nullptr, HtmlParser::getAttribute(font, static_cast<const char*>(nullptr)));
    EXPECT_EQ(nullptr, HtmlParser::getAttribute(parser.getHtmlNode(1), 0)) << "the terminator has none";
}

TEST(HtmlParserAttributes, ParseAttributesOnceAndExtraOnesBehind)
{
    HtmlParser parser;
    // Gives three nodes to try: an unnumbered tag at 0, a declaration at 1 and a numbered tag
    // without text at 2.
    parser.parseHtml("<color=red><!DOCTYPE a=1><p>");
    HtmlNode* color = parser.getHtmlNode(0);
    EXPECT_EQ(0, color->getAttributeCount()) << "an unnumbered tag is not parsed by default";
    HtmlParser::parseAttributes(color);
    EXPECT_EQ(R"(start "color"#0 text "color=red" attrs color="red")", describe(*color));

    // Extra attributes go behind the existing ones, with the prefix put before each name, so a
    // becomes x_a while color stays first and unchanged.
    HtmlParser::parseExtraAttributes("a=1", color, "x_");
    HtmlParser::parseAttributes(color); // has attributes: nothing more
    EXPECT_EQ(R"(color="red" x_a="1")", htmltest::describeAttributes(*color));

    HtmlNode* doctype = parser.getHtmlNode(1);
    HtmlParser::parseAttributes(doctype);
    EXPECT_EQ(0, doctype->getAttributeCount()) << "declarations keep their text";
    HtmlParser::parseAttributes(parser.getHtmlNode(2)); // no text: nothing
    EXPECT_EQ(nullptr, parser.getHtmlNode(2)->m_pAttributes);
    // Both calls accept a null node and do nothing.
    HtmlParser::parseAttributes(nullptr);
    HtmlParser::parseExtraAttributes("a=1", nullptr, "x");
}

TEST(HtmlParserClone, ACloneOwnsItsCopiesAndReplacesWhatTheTargetHeld)
{
    HtmlParser parser;
    // Node 0 has a text and attributes of its own to copy; node 1 is a line feed, whose text is
    // shared and not owned.
    parser.parseHtml("<a href=x b>\n");
    const HtmlNode* tag = parser.getHtmlNode(0);
    const HtmlNode* lineFeed = parser.getHtmlNode(1);

    HtmlNode copy;
    // Gives the target attributes before the first clone, so that cloning has something to
    // release. Without that release these would leak.
    HtmlParser::parseExtraAttributes("old=1 older", &copy);
    ASSERT_TRUE(HtmlParser::cloneHtmlNode(tag, &copy)); // the old attributes are freed
    ASSERT_TRUE(HtmlParser::cloneHtmlNode(tag, &copy)); // and so is the first clone
    EXPECT_EQ(describe(*tag), describe(copy));
    // Equal descriptions with different pointers show that text and attribute names are copied,
    // not shared with the source.
    EXPECT_NE(tag->m_pText, copy.m_pText);
    EXPECT_NE(HtmlParser::getAttribute(tag, 0)->m_pName, HtmlParser::getAttribute(&copy, 0)->m_pName);

    HtmlNode shared;
    ASSERT_TRUE(HtmlParser::cloneHtmlNode(lineFeed, &shared));
    EXPECT_EQ(R"(content text "\n")", describe(shared)) << "a clone owns even a shared line break";

    // From here tag and lineFeed point into a freed list and must not be used. Only the two clones
    // remain valid.
    parser.cleanHtmlNodes();
    EXPECT_EQ(R"(start "a"#11 text "href=x b" attrs href="x" b)", describe(copy)) << "outlives its source";

    // Cloning releases what the target holds, which here is also the source. The call must
    // therefore leave the node as it is, and it still reports success.
    EXPECT_TRUE(HtmlParser::cloneHtmlNode(&copy, &copy)) << "onto itself: nothing to do";
    EXPECT_EQ(R"(start "a"#11 text "href=x b" attrs href="x" b)", describe(copy));
    // With null on either side the call returns false before it touches the target, as the
    // unchanged description below shows.
    EXPECT_FALSE(HtmlParser::cloneHtmlNode(nullptr, &copy));
    EXPECT_FALSE(HtmlParser::cloneHtmlNode(&copy, nullptr));
    EXPECT_EQ(R"(start "a"#11 text "href=x b" attrs href="x" b)", describe(copy));

    // Text and attributes are freed and their pointers set to null. The owning flag stays set, so
    // the flag alone does not prove that there is a text.
    HtmlParser::cleanHtmlNode(&copy);
    EXPECT_EQ(nullptr, copy.m_pText);
    EXPECT_EQ(nullptr, copy.m_pAttributes);
    EXPECT_EQ(0, copy.getAttributeCount());
    EXPECT_EQ(HtmlNode::NODE_FLAG_OWNS_TEXT, copy.getFlags()) << "flags are left as they were";
    HtmlParser::cleanHtmlNode(&shared);
    HtmlParser::cleanHtmlNode(nullptr);
}

TEST(HtmlParserClone, ACloneIntoAListNodeIsFreedWithTheList)
{
    HtmlParser parser;
    parser.parseHtml("<a x=1>");
    HtmlNode source;
    HtmlParser::parseExtraAttributes("y=2", &source);
    EXPECT_TRUE(HtmlParser::cloneHtmlNode(&source, parser.getHtmlNode(0)));
    // The terminator is not part of the count, yet it can own attributes after a clone. Freeing
    // the list must therefore include it, or the copy of y=2 would leak.
    EXPECT_TRUE(HtmlParser::cloneHtmlNode(&source, parser.getHtmlNode(1))); // the terminator
    parser.parseHtml("b");                                                  // LeakSanitizer sees the rest
    HtmlParser::cleanHtmlNode(&source);
}

// Refuses the second node it is offered; numbers "color" tags; gives
// unnumbered tags their attributes with a prefix.
class RecordingParser : public HtmlParser {
public:
    // One entry for each call of the numbering hook, as name, slash and node type: 1 is a start
    // tag and 2 an end tag.
    std::vector<std::string> identified;
    int offered = 0;
    // Counts from 1. The default 0 refuses nothing, because offered is already at least 1 when the
    // two are compared.
    int refuseAt = 0;

    // Records before it decides, so names passed on to the base class appear in the list as well.
    int identifyHtmlTag(const char* tagName, int nodeType) override
    {
        identified.push_back(std::string(tagName) + "/" + std::to_string(nodeType));
        if (std::strcmp(tagName, "color") == 0) return nodeType == HtmlNode::NODE_START_TAG ? 200 : 201;
        return HtmlParser::identifyHtmlTag(tagName, nodeType);
    }
    // Goes through parseExtraAttributes because that call takes a prefix. Tags the base class
    // numbers come here too, which is why href shows up as my_href below.
    void onParseAttributes(HtmlNode* node) override { parseExtraAttributes(node->m_pText, node, "my_"); }
    bool onHtmlNode(HtmlNode*) override { return ++offered != refuseAt; }
};

TEST(HtmlParserHooks, ARefusedNodeStaysAndTheTerminatorFollowsIt)
{
    RecordingParser parser;
    parser.refuseAt = 2;
    // Unrefused, this markup would give five nodes. Returning false for the second stops the parse
    // but does not remove that node, so two remain.
    parser.parseHtml("<b>x<i>y</i>");
    EXPECT_EQ(2, parser.offered);
    EXPECT_EQ((std::vector<std::string>{R"(start "b"#0)", R"(content text "x")"}), describeNodes(parser));
}

TEST(HtmlParserHooks, SubclassesNumberTagsAndParseTheirAttributes)
{
    RecordingParser parser;
    parser.parseHtml("<color=red>t</color><script x=1></script><a href=y>");
    EXPECT_EQ(
        (std::vector<std::string>{R"(start "color"#200 text "color=red" attrs my_color="red")", R"(content text "t")",
                                  R"(end "color"#201)", R"(start "script"#1 text "x=1" attrs my_x="1")",
                                  R"(end "script"#1)", R"(start "a"#11 text "href=y" attrs my_href="y")"}),
        describeNodes(parser));
    EXPECT_EQ((std::vector<std::string>{"color/1", "color/2", "a/1"}), parser.identified)
        << "raw-text tags are numbered before the hook";
    // The empty script body adds no content node: three nodes for color, two for script and one
    // for the last tag make 6.
    EXPECT_EQ(6, parser.offered);

    // With false the attribute hook has no effect on the node, although the tag is still numbered
    // and listed.
    parser.parseHtml("<a href=y>", false);
    EXPECT_EQ(0, parser.getHtmlNode(0)->getAttributeCount());
}

TEST(HtmlParserOutput, EveryNodeKindWrittenBack)
{
    HtmlParser parser;
    // Numbered tags are rewritten from their attributes, so href=x comes back in quotes. The
    // unnumbered color tag has none and is written as its name followed by its kept text, which
    // repeats the name.
    parser.parseHtml("<a href=x b>t<!--c--><![CDATA[d]]></a><br/><color=red><img src=1/>\n");
    EXPECT_EQ(R"(<a href="x" b>t<!--c--><![CDATA[d]]></a><br /><color color=red><img src="1" />)"
              "\n",
              outputOf(parser));

    MemBuffer out;
    out.appendString("kept:");
    // True appends behind what the buffer holds. The result is the number of nodes written, 9
    // here, with the final line feed as the ninth.
    EXPECT_EQ(9, parser.outputHtml(out, true));
    EXPECT_EQ(0, std::strncmp("kept:<a ", reinterpret_cast<const char*>(out.getData()), 8));
    HtmlParser empty;
    // A parser without a list writes no nodes, but false still empties the buffer.
    EXPECT_EQ(0, empty.outputHtml(out, false));
    EXPECT_EQ(0, out.getDataSize());
}

// Sets the value of an attribute the node has; the node frees it.
void setValue(HtmlNode& node, const char* name, const char* value)
{
    HtmlAttribute* a = HtmlParser::getAttribute(&node, name);
    // A failed ASSERT leaves only this helper, not the test that called it. It keeps the null
    // pointer from being used below.
    ASSERT_NE(nullptr, a);
    std::free(a->m_pValue);
    // The copy comes from malloc through strdup, so it can be released with free like the value it
    // replaces.
    a->m_pValue = strdup(value);
}

TEST(HtmlParserOutput, ValuesPickTheQuoteTheyDoNotHold)
{
    HtmlNode node;
    node.m_nType = HtmlNode::NODE_START_TAG;
    std::strcpy(node.m_szTagName, "f");
    // Every value starts as a plain x and is then replaced directly in the node, so the quotes
    // under test never pass through the attribute parser.
    HtmlParser::parseExtraAttributes("plain=x double=x single=x both=x bare", &node);
    setValue(node, "double", R"(say "hi")");
    setValue(node, "single", "it's");
    // Both kinds cannot be written back unchanged: the single quote wins.
    setValue(node, "both", R"(it's "x")");
    MemBuffer out;
    HtmlParser::outputHtmlNode(out, &node);
    EXPECT_EQ(R"(<f plain="x" double='say "hi"' single="it's" both='it's "x"' bare>)",
              std::string(reinterpret_cast<const char*>(out.getData()), static_cast<size_t>(out.getDataSize())));
    HtmlParser::cleanHtmlNode(&node);
}

TEST(HtmlParserOutput, AnUnknownKindWritesNothingAndSaysSo)
{
    HtmlNode odd;
    odd.m_nType = 7;
    MemBuffer out;
    // Capturing has to start before the call, as the message goes to stderr and not into the
    // buffer.
    testing::internal::CaptureStderr();
    HtmlParser::outputHtmlNode(out, &odd);
    EXPECT_EQ("HtmlParser.outputHtmlNode(): NODE_UNKNOWN\n", testing::internal::GetCapturedStderr());
    EXPECT_EQ(0, out.getDataSize());
}

TEST(HtmlParserOutput, TheDebugListing)
{
    HtmlParser parser;
    parser.parseHtml(R"(<a href="x" b/><![CDATA[t]]></a>)");
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    ASSERT_NE(nullptr, out);
    parser.dumpHtmlNodes(out);
    // The pointer and size set by open_memstream are dependable only after a flush or close, so
    // the stream is closed before they are read. The buffer then belongs to the test, which frees
    // it.
    std::fclose(out);
    EXPECT_EQ("\r\n-------- begin HtmlParser.dumpHtmlNodes() --------\r\n"
              " 0) type: NODE_START_TAG, tagName: a (11), flags: />\r\n"
              "    attributes: href = \"x\", b\r\n"
              " 1) type: NODE_CONTENT, flags: CDATA\r\n"
              " 2) type: NODE_END_TAG, tagName: a (0)\r\n"
              "-------- end of HtmlParser.dumpHtmlNodes() --------\r\n",
              std::string(text, size));
    std::free(text);
}

TEST(HtmlParserVolume, ManyTagsMoveTheBlockAndKeepEveryNode)
{
    std::string text;
    // Each turn adds three nodes, so 33334 turns give 100002. The last start tag is at 33333 * 3 =
    // 99999 and its end tag at 100001.
    for (int i = 0; i < 33334; ++i) text += "<a href=" + std::to_string(i) + ">t</a>";
    HtmlParser parser;
    parser.parseHtml(text.c_str());
    ASSERT_EQ(100002, parser.getHtmlNodeCount());
    EXPECT_EQ(33333, HtmlParser::getAttributeIntValue(parser.getHtmlNode(99999), "href"));
    EXPECT_EQ(HtmlNode::NODE_END_TAG, parser.getHtmlNode(100001)->getType());
    HtmlParser again;
    // The temporary string lives until the end of this statement, so its pointer is good for the
    // whole parse.
    again.parseHtml(outputOf(parser).c_str());
    EXPECT_EQ(100002, again.getHtmlNodeCount());
    parser.parseHtml(text.c_str(), false);
    EXPECT_EQ(100002, parser.getHtmlNodeCount());
}

TEST(HtmlParserVolume, TenThousandAttributesOnOneTag)
{
    std::string text = "<p";
    for (int i = 0; i < 10000; ++i) text += " a" + std::to_string(i) + "=" + std::to_string(i);
    text += ">";
    HtmlParser parser;
    parser.parseHtml(text.c_str());
    const HtmlNode* p = parser.getHtmlNode(0);
    ASSERT_EQ(10000, p->getAttributeCount());
    // The name is written with a capital A to show that the look-up ignores case even at the far
    // end of a long list.
    EXPECT_EQ(9999, HtmlParser::getAttributeIntValue(p, "A9999"));
    EXPECT_STREQ("a5000", HtmlParser::getAttribute(p, 5000)->m_pName);
}

TEST(HtmlParserVolume, OneMegabyteInOneNode)
{
    std::string body(1 << 20, 'x');
    // Puts a byte above 0x7F at 0, 97, 194 and so on, so one stands directly behind the opening
    // tag. No zero byte occurs, so comparing against getText covers the full length.
    for (size_t i = 0; i < body.size(); i += 97) body[i] = '\xe4';
    HtmlParser parser;
    parser.parseHtml(("<p>" + body + "</p>").c_str());
    ASSERT_EQ(3, parser.getHtmlNodeCount());
    EXPECT_EQ(body, parser.getHtmlNode(1)->getText());
    // The script is never closed, so its body runs to the end of the text and again lands in node
    // 1 as a whole.
    parser.parseHtml(("<script>" + body).c_str());
    EXPECT_EQ(body, parser.getHtmlNode(1)->getText());
}

TEST(HtmlParserVolume, RepeatedExtraAttributesWithALongPrefix)
{
    const std::string prefix(4096, 'p');
    HtmlParser parser;
    parser.parseHtml("<a x=0>");
    HtmlNode* a = parser.getHtmlNode(0);
    for (int i = 0; i < 1000; ++i) HtmlParser::parseExtraAttributes("x=1 y", a, prefix.c_str());
    // One attribute from the markup plus 1000 calls with two each makes 2001. Repeated names are
    // all kept, and the y of the last call is at index 2000.
    ASSERT_EQ(2001, a->getAttributeCount());
    EXPECT_EQ(prefix + "y", HtmlParser::getAttribute(a, 2000)->m_pName);
    // The prefixed names do not hide the original: x still gives 0, while the 4097-byte name gives
    // 1.
    EXPECT_EQ(0, HtmlParser::getAttributeIntValue(a, "x"));
    EXPECT_EQ(1, HtmlParser::getAttributeIntValue(a, (prefix + "x").c_str()));

    HtmlParser::parseAttributes(a); // attributes already: nothing added, nothing lost
    EXPECT_EQ(2001, a->getAttributeCount());
}

} // namespace
