#pragma once
// One node of a parsed rich text: a start tag, an end tag, text content or a
// comment. A parser keeps its nodes by value in one growing byte block that
// may move, so a node is plain data: no virtual functions, nothing that a
// byte copy would break. Its heap parts (the text when NODE_FLAG_OWNS_TEXT is
// set, the attribute buffer and the attribute texts) are freed by
// HtmlParser::cleanHtmlNode, never by the node itself.

#include <string>

class MemBuffer;

struct HtmlNode {
    enum Type {
        NODE_TERMINATOR = 0,
        NODE_START_TAG = 1,
        NODE_END_TAG = 2,
        NODE_CONTENT = 3,
        NODE_REMARKS = 4,
        NODE_NEW = 5, // appended, type not set yet
    };
    enum Flags {
        NODE_FLAG_CLOSED = 1,    // written self-closing, "/>"
        NODE_FLAG_CDATA = 2,     // content of a CDATA section
        NODE_FLAG_OWNS_TEXT = 4, // m_pText is a heap copy the node frees
    };
    static constexpr int kMaxTagName = 15;

    int m_nType = NODE_TERMINATOR;
    int m_nTagType = 0;
    char m_szTagName[kMaxTagName + 1] = {};
    char* m_pText = nullptr;
    int m_nAttributeCount = 0;
    MemBuffer* m_pAttributes = nullptr; // HtmlAttribute entries, null until the first
    int m_nFlags = 0;

    int getType() const { return m_nType; }
    int getTagType() const { return m_nTagType; }
    std::string getTagName() const { return m_szTagName; }
    std::string getText() const { return m_pText ? m_pText : ""; }
    int getAttributeCount() const { return m_nAttributeCount; }
    int getFlags() const { return m_nFlags; }
};
