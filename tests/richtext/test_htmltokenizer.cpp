// The tokenizer as a table: markup in, the whole node list out (type, name
// and tag number, text, flags, attributes). Each row is one edge case of the
// markup the scripts hand in, well-formed or not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "htmldescribe.h"

namespace {

using htmltest::parse;
using Nodes = std::vector<std::string>;

// One row of the table. Rows are filled by position, so the order of the fields matters, and a new
// field belongs at the end with a default, or the existing rows no longer fit.
struct Case {
    // Used only in failure messages, to find the row.
    const char* name;
    // Built from a literal, so it would end at the first zero byte in it. Rows therefore hold
    // none, and the zero-byte test below writes its own into a copy.
    std::string input;
    // One string per node in list order: the kind, for tags the quoted name and # with the tag
    // number, then text, flags (closed, shared, cdata) and attrs. Parts a node lacks are left out.
    // The terminator is not listed, so an empty text expects an empty vector.
    Nodes expected;
    // False leaves the attributes unparsed: the text href=x is still expected, but without the
    // attrs part. Rows that omit the field get true.
    bool parseAttributes = true;
};

// The table is built on the first call and then shared by the tests as a constant. Being local to
// the function, it does not depend on the order in which global objects are set up.
const std::vector<Case>& cases()
{
    // Some rules behind the rows: a '>' outside quotes makes a tag of the text before it even
    // without '<', so "x > y" gives the tag x and the content " y". A tag with a quote still open
    // becomes content and loses only its '<'. A name keeps at most 15 bytes, and one that reaches
    // 15 gets no text: with 14 letters x=1 is kept, with 15 it is dropped. A closing '/' is
    // recognised up to 14 bytes; at 15 it stays in the name.
    static const std::vector<Case> table = {
        // Ordinary markup.
        {"known tag with attribute",
         "<a href=x>text</a>",
         {R"(start "a"#11 text "href=x" attrs href="x")", R"(content text "text")", R"(end "a"#0)"}},
        {"attributes not asked for", "<a href=x>", {R"(start "a"#11 text "href=x")"}, false},
        {"case kept, numbered anyway", "<A HREF=X>", {R"(start "A"#11 text "HREF=X" attrs HREF="X")"}},
        {"game tags",
         "<ITEM id=5><F c=1><PIC s=2>",
         {R"(start "ITEM"#151 text "id=5" attrs id="5")", R"(start "F"#152 text "c=1" attrs c="1")",
          R"(start "PIC"#153 text "s=2" attrs s="2")"}},
        {"unknown tag keeps its text unparsed", "<color=red>", {R"(start "color"#0 text "color=red")"}},
        {"self-closing", "<br/>", {R"(start "br"#28 closed)"}},
        {"self-closing after a blank", "<br />", {R"(start "br"#28 closed)"}},
        {"self-closing with attributes",
         R"(<img src="x" />)",
         {R"(start "img"#69 text "src=\"x\" " closed attrs src="x")"}},
        {"end tag with text", "</a x>", {R"(end "a"#0 text "x")"}},
        {"quoted '>' inside a tag", "<a x='>' y>", {R"(start "a"#11 text "x='>' y" attrs x=">" y)"}},
        {"quote flags toggle independently", R"(<a b="it's" c='x'>y)", {R"(content text "a b=\"it's\" c='x'>y")"}},
        {"apostrophe keeps the tag open", R"(<font color="it's">x)", {R"(content text "font color=\"it's\">x")"}},
        {"unclosed quote in a tag", R"(<a href="x>)", {R"(content text "a href=\"x>")"}},

        // '<' and '>' out of place.
        {"'<' inside a tag starts a new one",
         "a < b <i>",
         {R"(content text "a ")", R"(content text " b ")", R"(start "i"#0)"}},
        {"'>' without '<' closes a tag", "x > y", {R"(start "x"#0)", R"(content text " y")"}},
        {"empty brackets", "<>", {}},
        {"blank brackets", "< >", {R"(start ""#0)"}},
        {"empty end tag", "</>", {R"(end ""#0)"}},
        {"blank end tag", "</ >", {R"(end ""#0)"}},
        {"blanks around the slash", "< / >", {R"(end ""#0)"}},
        {"only '<'", "<<<<", {}},
        {"only '>'", ">>>>", {}},
        {"'=' first in the name", "<=a>", {R"(start ""#0 text "=a")"}},
        {"'=' after a blank", "<x =>", {R"(start "x"#0 text "=")"}},
        {"two lone '='", "<x = =>", {R"(start "x"#0 text "= =")"}},
        {"double '='", "<x a==b>", {R"(start "x"#0 text "a==b")"}},
        {"'=' as content", "=x", {R"(content text "=x")"}},
        {"lone '=' as content", "=", {R"(content text "=")"}},
        {"quotes as content",
         R"(a='  a="  """  '''' a="x" "y"  ")",
         {R"(content text "a='  a=\"  \"\"\"  '''' a=\"x\" \"y\"  \"")"}},
        {"attribute text bounded by its tag",
         R"(<a"b c">rest<x>)",
         {R"(start "a\"b"#0 text "c\"")", R"(content text "rest")", R"(start "x"#0)"}},
        {"name bounded by its tag", "x'y > z", {R"(start "x'y"#0)", R"(content text " z")"}},

        // Text ending early.
        {"ends at '<'", "x<", {R"(content text "x")"}},
        {"ends at '<!'", "<!", {R"(content text "!")"}},
        {"ends at '<!-'", "<!-", {R"(content text "!-")"}},
        {"ends at '<!--'", "<!--", {R"(content text "!--")"}},
        {"ends at '<!['", "<![", {R"(content text "![")"}},
        {"ends at '<![CDATA'", "<![CDATA", {R"(content text "![CDATA")"}},
        {"ends at '<![cdata['", "<![cdata[", {R"(content text "![cdata[")"}},
        {"unclosed CDATA", "<![CDATA[x]]", {R"(content text "![CDATA[x]]")"}},
        {"ends inside a name", "<a", {R"(content text "a")"}},
        {"ends inside a value", R"(<a href="x)", {R"(content text "a href=\"x")"}},
        {"ends inside quotes", "<a '", {R"(content text "a '")"}},

        // Comments and CDATA.
        {"empty comment", "<!---->", {R"(comment text "")"}},
        {"comment", "a<!-- b -- c -->d", {R"(content text "a")", R"(comment text " b -- c ")", R"(content text "d")"}},
        {"'<!-->' is a tag", "<!-->", {R"(start "!--"#0)"}},
        {"unclosed comment", "<!--x<y>", {R"(content text "!--x")", R"(start "y"#0)"}},
        {"CDATA in any case", "<![cdata[x]]>", {R"(content text "x" cdata)"}},
        {"CDATA keeps markup", "<![CDATA[a<b>]]>", {R"(content text "a<b>" cdata)"}},
        {"the byte after CDATA is skipped", "<![CDATAxa]]>", {R"(content text "a" cdata)"}},
        {"empty CDATA", "<![CDATA[]]>", {R"(content text "" cdata)"}},
        // Openers never closed, several in one text: each is read as a tag
        // start, whatever came before it.
        {"unclosed comments in a row",
         "<!--<!--<!--",
         {R"(content text "!--")", R"(content text "!--")", R"(content text "!--")"}},
        {"unclosed CDATA in a row", "<![CDATA[<![CDATA[", {R"(content text "![CDATA[")", R"(content text "![CDATA[")"}},
        {"a comment holding an opener", "<!--a<!--b-->c", {R"(comment text "a<!--b")", R"(content text "c")"}},
        {"a comment after an unclosed one",
         "<!--a-->b<!--c",
         {R"(comment text "a")", R"(content text "b")", R"(content text "!--c")"}},
        {"unclosed comment, then CDATA", "<!--x<![CDATA[y]]>", {R"(content text "!--x")", R"(content text "y" cdata)"}},
        {"unclosed CDATA, then a comment",
         "<![CDATA[x<!--y-->",
         {R"(content text "![CDATA[x")", R"(comment text "y")"}},
        {"CDATA, then an unclosed one",
         "<![CDATA[a]]><![CDATA[b",
         {R"(content text "a" cdata)", R"(content text "![CDATA[b")"}},
        {"unclosed comment closed as a tag",
         "<!--a>b<!--",
         {R"(start "!--a"#0)", R"(content text "b")", R"(content text "!--")"}},
        {"text between unclosed comments",
         "x<!--y<!--",
         {R"(content text "x")", R"(content text "!--y")", R"(content text "!--")"}},

        // Names: 15 bytes at most; a '/' ends a shorter one.
        {"name of 14", "<abcdefghijklmn>", {R"(start "abcdefghijklmn"#0)"}},
        {"name of 15", "<abcdefghijklmno>", {R"(start "abcdefghijklmno"#0)"}},
        {"name of 16 is cut", "<abcdefghijklmnop>", {R"(start "abcdefghijklmno"#0)"}},
        {"15 bytes ending in '/'", "<abcdefghijklmn/>", {R"(start "abcdefghijklmn/"#0)"}},
        {"14 bytes ending in '/'", "<abcdefghijklm/>", {R"(start "abcdefghijklm"#0 closed)"}},
        {"long name keeps no text", "<abcdefghijklmnopq x=1>", {R"(start "abcdefghijklmno"#0)"}},
        {"name of 14 and a blank", "<abcdefghijklmn x=1>", {R"(start "abcdefghijklmn"#0 text "x=1")"}},
        {"name of 15 and a blank", "<abcdefghijklmno x=1>", {R"(start "abcdefghijklmno"#0)"}},
        {"declaration in mixed case", "<!DocType html>", {R"(start "!DocType"#0 text "html")"}},

        // Raw-text tags run to their closing tag.
        {"script unclosed", "<script>", {R"(start "script"#1)"}},
        {"script body unclosed", "<script>x<b>", {R"(start "script"#1)", R"(content text "x<b>")"}},
        {"self-closing script is raw too", "<SCRIPT/>a<b>", {R"(start "SCRIPT"#1 closed)", R"(content text "a<b>")"}},
        {"lone end of script", "</script>", {R"(end "script"#1)"}},
        {"cut end of script", "<script>x</scr", {R"(start "script"#1)", R"(content text "x</scr")"}},
        {"closing tag with a blank is not one",
         "<style>x</STYLE >",
         {R"(start "style"#2)", R"(content text "x</STYLE >")"}},
        {"closing tag in any case",
         "<style>x</STYLE>y",
         {R"(start "style"#2)", R"(content text "x")", R"(end "STYLE"#2)", R"(content text "y")"}},
        {"script ignores quotes and '<'",
         "<script>if (a<b) x='>';</script>",
         {R"(start "script"#1)", R"(content text "if (a<b) x='>';")", R"(end "script"#1)"}},
        {"script inside script",
         "<script><script></script>",
         {R"(start "script"#1)", R"(content text "<script>")", R"(end "script"#1)"}},
        {"textarea attributes",
         "<textarea a=1>x</textarea>",
         {R"(start "textarea"#3 text "a=1" attrs a="1")", R"(content text "x")", R"(end "textarea"#3)"}},

        // Line-break contents are shared; others are copies.
        {"line feed between tags", "<p>\n</p>", {R"(start "p"#91)", R"(content text "\n" shared)", R"(end "p"#0)"}},
        {"return", "\r", {R"(content text "\r" shared)"}},
        {"return line feed", "\r\n", {R"(content text "\r\n" shared)"}},
        {"line feed return", "\n\r", {R"(content text "\n\r")"}},
        {"two returns", "\r\r", {R"(content text "\r\r")"}},
        {"line feed in a comment", "<!--\n-->", {R"(comment text "\n" shared)"}},
        {"line feed in CDATA", "<![CDATA[\n]]>", {R"(content text "\n" shared cdata)"}},

        // Bytes 0x80-0xFF are never separators; \v and \f are.
        {"high bytes beside brackets",
         "\xff<\xfe>\xfd",
         {R"(content text "\xff")", R"(start "\xfe"#0)", R"(content text "\xfd")"}},
        {"high bytes beside '='",
         "<a\xa0"
         "b=\x85>",
         {R"(start "a\xa0b"#0 text "a\xa0b=\x85")"}},
        {"high byte first in a name",
         "<\x85"
         "a>",
         {R"(start "\x85a"#0)"}},
        {"high bytes in quotes",
         "<a x=\"\xe4\xbd\xa0\">",
         {R"(start "a"#11 text "x=\"\xe4\xbd\xa0\"" attrs x="\xe4\xbd\xa0")"}},
        {"vertical tab separates", "<a\vhref=x>", {R"(start "a"#11 text "href=x" attrs href="x")"}},
        {"form feed separates", "<br\f/>", {R"(start "br"#28 closed)"}},

        {"empty text", "", {}},
    };
    // The reference stays valid for the rest of the run, so callers can loop over it without a
    // copy.
    return table;
}

// End tags are expected with number 0, except those of the raw-text tags, which repeat the number
// of their start tag: script 1, style 2 and textarea 3.
TEST(HtmlTokenizer, EveryCaseGivesItsNodeList)
{
    for (const Case& c : cases()) {
        // Comparing whole vectors checks count, order and content together, so a surplus node
        // fails as well as a wrong one. EXPECT lets the remaining rows run after a mismatch.
        EXPECT_EQ(c.expected, parse(c.input, c.parseAttributes)) << c.name << ": " << c.input;
    }
}

// A zero byte ends the text wherever it stands.
TEST(HtmlTokenizer, AZeroByteEndsTheTextAtEachPosition)
{
    for (const Case& c : cases()) {
        // Starts at 0, where nothing is left of the text, and ends at the last byte, where only
        // that one is lost. Rows with an empty input are skipped by the loop condition.
        for (size_t at = 0; at < c.input.size(); ++at) {
            // A fresh copy for each position, since the table is constant and each cut must be the
            // only change.
            std::string cut = c.input;
            // Overwriting keeps the string's length, so the old bytes still follow the zero. A
            // tokenizer that looked ahead past the zero would find a closing bracket or quote
            // there and give other nodes.
            cut[at] = '\0';
            // The shortened text itself supplies the expected list, so no second table is needed.
            // For "x > y" cut at 2, the text "x " must give the same nodes as "x ", a zero and "
            // y": content, not a tag closed by the '>' that no longer counts.
            EXPECT_EQ(parse(c.input.substr(0, at), c.parseAttributes), parse(cut, c.parseAttributes))
                << c.name << " cut at " << at;
        }
    }
}

// Thousands of unclosed openers give one node each, as a few do.
TEST(HtmlTokenizer, ManyUnclosedOpenersGiveOneNodeEach)
{
    // The braces hold plain character pointers, and each turn makes a std::string from one of
    // them.
    for (const std::string opener : {"<!--", "<![CDATA["}) {
        std::string text;
        // No opener finds its end, which is the costly case. The comment openers make 24000 bytes,
        // and a search running to the end from each of them would read about 6000 * 24000 / 2 = 72
        // million bytes.
        for (int i = 0; i < 6000; ++i) text += opener;
        const Nodes nodes = parse(text);
        // Checked first and with ASSERT, so a wrong count is reported as two numbers instead of
        // two lists of thousands of entries.
        ASSERT_EQ(6000u, nodes.size()) << opener;
        // An unclosed opener becomes content without its '<', hence the + 1: the comment opener is
        // expected as "!--". Using quoted gives the text the same escaping as the node
        // descriptions.
        const Nodes expected(6000, "content text " + htmltest::quoted(opener.c_str() + 1));
        EXPECT_EQ(expected, nodes) << opener;
    }
}

// One attribute text and the entries it should give. No tag is around it, so these rows test the
// attribute parser apart from the tokenizer's own quote scan.
struct AttributeCase {
    // A zero-terminated pointer, handed to the parser as it is.
    const char* text;
    // Entries in order, parted by blanks: name and quoted value, or the name alone if there is no
    // value. Bytes from 0x80 up are written as \x escapes in names as well as values.
    std::string expected;
};

// Attribute texts, each parsed into a fresh node.
TEST(HtmlTokenizer, AttributeTextsGiveTheirEntries)
{
    // Some rules the rows fix: blanks around '=' are skipped, so "a = 1" is one entry. A value
    // without a name is dropped: "x=1=2" keeps x=1 and loses the rest. In "a==b" the first '='
    // leaves a without a value, and b becomes a name of its own. A closing quote ends the value
    // even with no blank behind it, so a="x"b="y" gives two entries. A single quote mark alone
    // after '=' is itself the value.
    const AttributeCase table[] = {
        {"a=1 b c='x y'", R"(a="1" b c="x y")"},
        {"a = 1", R"(a="1")"},
        {R"(a="x"b="y")", R"(a="x" b="y")"},
        {"a='x'b", R"(a="x" b)"},
        {R"(a= "x y")", R"(a="x y")"},
        {"A=X", R"(A="X")"},
        {"a=", "a"},
        {"a='", R"(a="'")"},
        {R"(a=")", R"(a="\"")"},
        {R"(""")", R"(")"},
        {"''''", ""},
        {R"(a="x" "y")", R"(a="x" y)"},
        {R"(")", R"(")"},
        {"=x", ""},
        {"=", ""},
        {"= =", ""},
        {"a==b", "a b"},
        {R"(""=y z)", "z"},
        {"x=1=2", R"(x="1")"},
        {R"(font color="it's")", R"(font color="it's")"},
        {R"(a="it's" b=1)", R"(a="\"it's\" b=1")"},
        {"a=1\vb=2\fc", R"(a="1" b="2" c)"},
        {"\xe4\xbd\xa0=\xe5\xa5\xbd \xa0"
         "a=1",
         R"(\xe4\xbd\xa0="\xe5\xa5\xbd" \xa0a="1")"},
        {"", ""},
    };
    for (const AttributeCase& c : table) {
        // A new node for each row, since parsing extra attributes appends and would otherwise
        // carry entries over from the row before.
        HtmlNode node;
        HtmlParser::parseExtraAttributes(c.text, &node);
        std::string got = htmltest::describeAttributes(node);
        // Names show raw; compare through the same escaping as values.
        std::string shown;
        // Works byte by byte. Values arrive already escaped and hold only ASCII, so they pass
        // through unchanged and nothing is escaped twice.
        for (char ch : got) {
            // Plain char may be signed: 0xe4 would then be -28 and fail the test for high bytes.
            // The cast makes it 228.
            const auto b = static_cast<unsigned char>(ch);
            // For one high byte, quoted returns six characters: a quote, the four of \xe4, and a
            // quote. Taking four from position 1 leaves the escape without its quotes.
            if (b >= 0x80)
                shown += htmltest::quoted(std::string(1, ch).c_str()).substr(1, 4);
            else
                shown += ch;
        }
        EXPECT_EQ(c.expected, shown) << c.text;
        // The node stands outside any parser's list, so its attributes are released here. The
        // check above is an EXPECT, so this line is reached after a mismatch too.
        HtmlParser::cleanHtmlNode(&node);
    }
}

} // namespace
