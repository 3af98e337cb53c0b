// Rich text from the scripts (chat lines, server texts): parseHtml on
// arbitrary markup, then every operation the scripts reach on every node.
// Input: one byte of switches, then the markup (up to its first zero byte).
// Bit 0: parse attributes while parsing; bit 1: a prefix for the extra
// attributes; bits 2-7: the stride of the clone pairs.

#include <cstdint>
#include <cstring>
#include <string>

#include "fuzzsupport.h"
#include "ui/htmlparser.h"

using fuzzsupport::require;

namespace {

bool sameNoCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b) {
        const int x = (*a >= 'A' && *a <= 'Z') ? *a + 32 : static_cast<unsigned char>(*a);
        const int y = (*b >= 'A' && *b <= 'Z') ? *b + 32 : static_cast<unsigned char>(*b);
        if (x != y) return false;
    }
    return *a == *b;
}

// Every entry has a name that is neither null nor empty, and every look-up by
// that name finds an entry of that name.
void checkAttributes(const HtmlNode* node)
{
    require(node->getAttributeCount() >= 0);
    require(HtmlParser::getAttribute(node, node->getAttributeCount()) == nullptr);
    for (int i = 0; i < node->getAttributeCount(); ++i) {
        const HtmlAttribute* a = HtmlParser::getAttribute(node, i);
        require(a && a->m_pName && a->m_pName[0]);
        const HtmlAttribute* found = HtmlParser::getAttribute(node, a->m_pName);
        require(found && sameNoCase(found->m_pName, a->m_pName));
        require(HtmlParser::getAttributeStringValue(node, a->m_pName, "d") == found->m_pValue);
        const int value = HtmlParser::getAttributeIntValue(node, a->m_pName, 7);
        if (!found->m_pValue) require(value == 7);
    }
}

void checkNode(const HtmlNode* node)
{
    require(node->getType() >= HtmlNode::NODE_START_TAG && node->getType() <= HtmlNode::NODE_REMARKS);
    require(std::strlen(node->m_szTagName) <= static_cast<size_t>(HtmlNode::kMaxTagName));
    if (node->getType() == HtmlNode::NODE_CONTENT || node->getType() == HtmlNode::NODE_REMARKS)
        require(node->m_szTagName[0] == '\0' && node->getTagType() == 0);
    checkAttributes(node);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return fuzzsupport::quietLog(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const uint8_t switches = data[0];
    const std::string markup(reinterpret_cast<const char*>(data) + 1, size - 1);
    const char* prefix = (switches & 2) ? "x_" : nullptr;
    const int stride = (switches >> 2) + 1;

    HtmlParser parser;
    parser.parseHtml(markup.c_str(), (switches & 1) != 0);
    const int count = parser.getHtmlNodeCount();
    require(count >= 0);
    require(parser.getHtmlNode(count)->getType() == HtmlNode::NODE_TERMINATOR);
    require(parser.getHtmlNode(count + 1) == nullptr && parser.getHtmlNode(-1) == nullptr);

    for (int i = 0; i < count; ++i) {
        HtmlNode* node = parser.getHtmlNode(i);
        checkNode(node);
        HtmlParser::parseAttributes(node);
        HtmlParser::parseExtraAttributes(node->m_pText ? node->m_pText : markup.c_str(), node, prefix);
        checkNode(node);
    }

    // Clones between nodes of the list, onto themselves, and out of it.
    HtmlNode outside;
    for (int i = 0; i < count; ++i) {
        const int j = (i * stride) % count;
        require(HtmlParser::cloneHtmlNode(parser.getHtmlNode(i), parser.getHtmlNode(j)));
        require(HtmlParser::cloneHtmlNode(parser.getHtmlNode(j), &outside));
        checkNode(&outside);
    }
    HtmlParser::cleanHtmlNode(&outside);

    // Written back and parsed again: the markup stays text the parser reads.
    MemBuffer out;
    require(parser.outputHtml(out, false) == count);
    out.appendChar(0);
    HtmlParser again;
    again.parseHtml(reinterpret_cast<const char*>(out.getData()), (switches & 1) != 0);
    require(again.getHtmlNodeCount() >= 0);
    parser.cleanHtmlNodes();
    require(parser.getHtmlNodeCount() == -1);
    return 0;
}
