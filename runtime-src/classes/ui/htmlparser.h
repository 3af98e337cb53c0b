#pragma once
// The tokenizer behind the scripts' rich text: cuts HTML-like markup into a
// flat list of HtmlNode records (start tags, end tags, content, comments) in
// the order they appear, and splits tag attributes into name and value pairs
// on request. It builds no tree, checks no nesting, decodes no entities and
// trims nothing. Besides ordinary tags it knows the game's ITEM, F and PIC,
// and the form in which the tag name carries a value (`<color=red>`).
//
// The list lives in one growing block: a node pointer from getHtmlNode (and an
// attribute pointer from getAttribute) dies at the next parseHtml, at
// cleanHtmlNodes and with the parser. The generation counts those events, so
// a holder of such pointers can tell when they died.

#include <cstdio>

#include "core/membuffer.h"
#include "ui/htmlattribute.h"
#include "ui/htmlnode.h"

class HtmlParser {
public:
    enum TagType {
        TAG_SCRIPT = 1,
        TAG_STYLE = 2,
        TAG_TEXTAREA = 3,
        TAG_A = 11,
        TAG_BODY = 27,
        TAG_BR = 28,
        TAG_FONT = 51,
        TAG_FRAME = 54,
        TAG_IFRAME = 68,
        TAG_IMG = 69,
        TAG_META = 82,
        TAG_P = 91,
        TAG_TITLE = 118,
        TAG_ITEM = 151,
        TAG_F = 152,
        TAG_PIC = 153,
    };

    HtmlParser();
    virtual ~HtmlParser();
    HtmlParser(const HtmlParser&) = delete;
    HtmlParser& operator=(const HtmlParser&) = delete;

    // Replaces the node list by the nodes of text (null or "" gives only the
    // terminator). With parseAttributes, onParseAttributes sees every start
    // tag that has an attribute text.
    void parseHtml(const char* text, bool parseAttributes = true);

    // Nodes before the terminator; -1 while the list is empty (before the
    // first parse and after cleanHtmlNodes).
    int getHtmlNodeCount() const;
    // The node at index, 0..count (count gives the terminator); null outside.
    HtmlNode* getHtmlNode(int index) const;
    // Frees every node's heap parts and the list's block.
    void cleanHtmlNodes();
    // Rises at parseHtml, cleanHtmlNodes and destruction.
    unsigned getGeneration() const { return m_nGeneration; }

    // Frees the node's text (when it owns it) and its attributes.
    static void cleanHtmlNode(HtmlNode* node);
    // Makes dst an independent copy of src (its own text and attributes);
    // what dst held is freed first. False when either is null.
    static bool cloneHtmlNode(const HtmlNode* src, HtmlNode* dst);
    // Attributes from the node's own text, once: not when it has some
    // already, has no text, or is a "!DOCTYPE" declaration.
    static void parseAttributes(HtmlNode* node);
    // Appends the attributes written in text behind the node's own; a prefix
    // goes in front of every name.
    static void parseExtraAttributes(const char* text, HtmlNode* node, const char* prefix = nullptr);

    // First attribute of that name (letters compared case-insensitively).
    static HtmlAttribute* getAttribute(const HtmlNode* node, const char* name);
    // Attribute index, 0..count - 1; null outside.
    static HtmlAttribute* getAttribute(const HtmlNode* node, int index);
    // The value read as atoi reads it; defaultValue when the attribute is
    // missing or has no value.
    static int getAttributeIntValue(const HtmlNode* node, const char* name, int defaultValue = 0);
    // The value (null for an attribute without one); defaultValue only when
    // the attribute is missing.
    static const char* getAttributeStringValue(const HtmlNode* node, const char* name,
                                               const char* defaultValue = nullptr);

    // Hooks for subclasses. identifyHtmlTag numbers a tag that is not a
    // raw-text tag (base: the start-tag table, start tags only).
    virtual int identifyHtmlTag(const char* tagName, int nodeType);
    // Called for a start tag with an attribute text (base: parseAttributes
    // for numbered tags).
    virtual void onParseAttributes(HtmlNode* node);
    // Called with each node once it is complete; false stops the parse (the
    // node stays, the terminator follows it).
    virtual bool onHtmlNode(HtmlNode* node);

    // Markup back from the nodes: empties out unless append; returns the
    // number of nodes written.
    int outputHtml(MemBuffer& out, bool append) const;
    static void outputHtmlNode(MemBuffer& out, const HtmlNode* node);
    // A debug listing of every counted node.
    void dumpHtmlNodes(FILE* out) const;

private:
    void tokenize(const char* text, bool parseAttributes);
    int appendNode();
    void appendTerminator();
    // Appends a content or comment node and offers it to onHtmlNode.
    bool appendTextNode(int type, const char* text, size_t length, int flags);
    void setNodeText(int index, const char* text, size_t length, int flags);
    // The tag between s and its '>' at end; offers it to onHtmlNode.
    bool parseTag(const char* s, const char* end, bool parseAttributes, int& rawTag);

    MemBuffer m_nodes;
    unsigned m_nGeneration = 0;
};
