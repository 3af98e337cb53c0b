#include <memory>
#include <vector>

#include "bindings/auto/lua_cocos2dx_orvane_auto.h"
#include "scripting/lua/cclua.h"
#include "ui/htmlparser.h"

using cocos2d::LuaCandidate;
using cocos2d::LuaClass;
using cocos2d::LuaDefaults;
using cocos2d::LuaDoc;
using cocos2d::LuaOverload;
using cocos2d::Value;
using cocos2d::ValueMap;

namespace {

// A parser the script made with `new`. Its nodes reach the script as
// userdata pointing into its node list, which dies at the next parse, at
// cleanHtmlNodes and with the parser: the parser keeps the script ids of the
// nodes it handed out in the current generation of its list and clears their
// userdata when the list goes. A stale node then raises the invalid-'cobj'
// error as self and reads as nil (with the null-object warning) as an
// argument, instead of reaching freed memory.
class ScriptHtmlParser : public HtmlParser {
public:
    ScriptHtmlParser() = default;
    ~ScriptHtmlParser() override { discardNodeHandles(); }

    void pushNode(lua_State* L, int index)
    {
        HtmlNode* node = getHtmlNode(index);
        if (!node) {
            lua_pushnil(L);
            return;
        }
        if (getGeneration() != m_handleGeneration) discardNodeHandles();
        m_L = L;
        if (m_scriptIds.size() <= static_cast<size_t>(index)) m_scriptIds.resize(static_cast<size_t>(index) + 1, 0);
        cocos2d::LuaObjectRegistry::pushTracked(L, node, &m_scriptIds[static_cast<size_t>(index)], "HtmlNode");
    }

    void discardNodeHandles()
    {
        if (m_L) {
            for (int id : m_scriptIds) cocos2d::LuaObjectRegistry::invalidate(m_L, id);
        }
        m_scriptIds.clear();
        m_handleGeneration = getGeneration();
    }

private:
    lua_State* m_L = nullptr;
    unsigned m_handleGeneration = 0;
    std::vector<int> m_scriptIds; // by node index; 0 for a node not handed out
};

// getHtmlNode's result: pushed as a handle of the parser's current list.
struct NodeHandle {
    HtmlParser* parser;
    int index;
};

void discardNodeHandles(HtmlParser* parser)
{
    if (auto* owned = dynamic_cast<ScriptHtmlParser*>(parser)) owned->discardNodeHandles();
}

// An attribute as {name = ..., value = ...}; no value field for an attribute
// written without one; nil for none.
Value attributeRecord(const HtmlAttribute* a)
{
    if (!a) return Value();
    ValueMap record;
    record["name"] = Value(a->m_pName ? a->m_pName : "");
    if (a->m_pValue) record["value"] = Value(a->m_pValue);
    return Value(std::move(record));
}

} // namespace

namespace cocos2d::luakit {

template <>
struct Ret<NodeHandle> {
    static void push(lua_State* L, const NodeHandle& h)
    {
        if (auto* owned = dynamic_cast<ScriptHtmlParser*>(h.parser)) {
            owned->pushNode(L, h.index);
        } else {
            // A parser of the native side: its owner keeps its nodes alive.
            pushNativeObject(L, "HtmlNode", h.parser->getHtmlNode(h.index));
        }
    }
};
template <>
struct WordOf<NodeHandle> {
    static constexpr LuaWord value{"", &LuaUserType<HtmlNode>::slot};
};

} // namespace cocos2d::luakit

// The rich-text tokenizer. Seven functions are statics that take nodes.
int lua_register_cocos2dx_orvane_HtmlParser(lua_State* L)
{
    LuaClass<HtmlParser>(L, "HtmlParser")
        .describe("Tokenizes rich text (an HTML-like markup) into a list of nodes: tags with attributes, and text.")
        .constructWith([]() -> std::unique_ptr<HtmlParser> { return std::make_unique<ScriptHtmlParser>(); },
                       LuaDoc("Makes a parser with an empty node list."))
        .method(
            "getHtmlNode",
            [](HtmlParser* p, int index) {
                return NodeHandle{p, index};
            },
            LuaDoc("The node at index 0..count (count gives the end marker); nil outside."))
        .method(
            "cleanHtmlNodes",
            [](HtmlParser* p) {
                discardNodeHandles(p);
                p->cleanHtmlNodes();
            },
            LuaDoc("Frees every node; the count becomes -1."))
        .method("getHtmlNodeCount", &HtmlParser::getHtmlNodeCount,
                LuaDoc("Nodes before the end marker; -1 before the first parse and after cleanHtmlNodes."))
        .method(
            "parseHtml",
            [](HtmlParser* p, const char* text, bool parseAttributes) {
                discardNodeHandles(p);
                p->parseHtml(text, parseAttributes);
            },
            LuaDefaults(true),
            LuaDoc("Replaces the node list with the nodes of text; parseAttributes also reads the start tags' "
                   "attributes."))
        .function(
            "getAttributeStringValue",
            [](const HtmlNode* node, const char* name, const char* defaultValue) {
                return HtmlParser::getAttributeStringValue(node, name, defaultValue);
            },
            LuaDefaults(nullptr),
            LuaDoc("The value of the node's attribute name (case-insensitive); default when missing, nil for one "
                   "written without a value."))
        .function("getAttribute",
                  LuaOverload(LuaCandidate([](const HtmlNode* node, const char* name) {
                                  return attributeRecord(HtmlParser::getAttribute(node, name));
                              }),
                              LuaCandidate([](const HtmlNode* node, unsigned index) {
                                  return attributeRecord(HtmlParser::getAttribute(node, static_cast<int>(index)));
                              })),
                  LuaDoc("The attribute by name (case-insensitive) or index, as {name, value}; nil when absent."))
        .function(
            "parseExtraAttributes",
            [](const char* text, HtmlNode* node, const char* prefix) {
                HtmlParser::parseExtraAttributes(text, node, prefix);
            },
            LuaDefaults(nullptr),
            LuaDoc("Appends the attributes written in text to the node's, with prefix before each name."))
        .function("cloneHtmlNode", &HtmlParser::cloneHtmlNode,
                  LuaDoc("Makes target an independent copy of source; false when either is nil."))
        .function("cleanHtmlNode", &HtmlParser::cleanHtmlNode, LuaDoc("Frees the node's text and attributes."))
        .function("parseAttributes", &HtmlParser::parseAttributes,
                  LuaDoc("Reads the node's attributes from its text, once."))
        .function(
            "getAttributeIntValue",
            [](const HtmlNode* node, const char* name, int defaultValue) {
                return HtmlParser::getAttributeIntValue(node, name, defaultValue);
            },
            LuaDefaults(0),
            LuaDoc("The attribute's value read as an integer (atoi); default when missing or without a value."));
    return 1;
}
