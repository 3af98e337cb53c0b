/*
 * Turns the result of a parse into plain strings in layers: parse() runs a parser over a text,
 * describeNodes() walks its nodes, and describe() makes one line of each with the help of quoted()
 * and describeAttributes(). The parser lives only inside parse(), and the returned strings are
 * copies that do not depend on it.
 */
#pragma once
// Nodes and attributes as short readable lines, so a parse compares whole
// against a table: `start "a"#11 text "href=x" attrs href="x"`. Bytes outside
// printable ASCII show as escapes; a text that points to a shared line-break
// constant (not owned) is marked "shared".

#include <string>
#include <vector>

#include "ui/htmlparser.h"

namespace htmltest {

// Reads up to the terminating zero, so text must not be null; the callers test optional pointers
// first.
inline std::string quoted(const char* text)
{
    std::string out = "\"";
    for (const char* p = text; *p; ++p) {
        // With a signed char, bytes from 0x80 up would be negative and give a negative index into
        // digits.
        const auto c = static_cast<unsigned char>(*p);
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\\' || c == '"')
            out += std::string("\\") + char(c);
        else if (c < 0x20 || c >= 0x7f) {
            static const char digits[] = "0123456789abcdef";
            // High half first: 0xe9 gives digits 14 and 9, written as \xe9.
            out += std::string("\\x") + digits[c >> 4] + digits[c & 15];
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

inline std::string describeAttributes(const HtmlNode& node)
{
    std::string out;
    for (int i = 0; i < node.getAttributeCount(); ++i) {
        const HtmlAttribute* a = HtmlParser::getAttribute(&node, i);
        if (!a) return out + " <missing entry>";
        out += i ? " " : "";
        out += a->m_pName ? a->m_pName : "<null name>";
        // A null value leaves the bare name, while an empty one shows as name="", so a table can
        // tell them apart.
        if (a->m_pValue) out += "=" + quoted(a->m_pValue);
    }
    return out;
}

inline std::string describe(const HtmlNode& node)
{
    std::string out;
    switch (node.getType()) {
    case HtmlNode::NODE_START_TAG:
        out = "start ";
        break;
    case HtmlNode::NODE_END_TAG:
        out = "end ";
        break;
    case HtmlNode::NODE_CONTENT:
        out = "content";
        break;
    case HtmlNode::NODE_REMARKS:
        out = "comment";
        break;
    case HtmlNode::NODE_TERMINATOR:
        out = "terminator";
        break;
    default:
        out = "type " + std::to_string(node.getType());
        break;
    }
    // Start and end tags always show name and type; other nodes only when either is set, so that a
    // stray tag on a content node becomes visible.
    if (node.getType() == HtmlNode::NODE_START_TAG || node.getType() == HtmlNode::NODE_END_TAG)
        out += quoted(node.m_szTagName) + "#" + std::to_string(node.getTagType());
    else if (node.getTagType() != 0 || node.m_szTagName[0])
        out += " tag " + quoted(node.m_szTagName) + "#" + std::to_string(node.getTagType());
    if (node.m_pText) {
        out += " text " + quoted(node.m_pText);
        if (!(node.getFlags() & HtmlNode::NODE_FLAG_OWNS_TEXT)) out += " shared";
    }
    if (node.getFlags() & HtmlNode::NODE_FLAG_CLOSED) out += " closed";
    if (node.getFlags() & HtmlNode::NODE_FLAG_CDATA) out += " cdata";
    if (node.getAttributeCount() > 0) out += " attrs " + describeAttributes(node);
    return out;
}

// Every counted node; a missing or misplaced terminator shows as a line.
inline std::vector<std::string> describeNodes(const HtmlParser& parser)
{
    std::vector<std::string> out;
    const int count = parser.getHtmlNodeCount();
    for (int i = 0; i < count; ++i) out.push_back(describe(*parser.getHtmlNode(i)));
    // The terminator is expected one place behind the counted nodes, so even a count of 0 needs
    // one. A negative count gives no lines.
    const HtmlNode* last = parser.getHtmlNode(count);
    if (count >= 0 && (!last || last->getType() != HtmlNode::NODE_TERMINATOR))
        out.push_back("no terminator: " + (last ? describe(*last) : std::string("null")));
    return out;
}

inline std::vector<std::string> parse(const std::string& text, bool parseAttributes = true)
{
    HtmlParser parser;
    parser.parseHtml(text.c_str(), parseAttributes);
    return describeNodes(parser);
}

} // namespace htmltest
