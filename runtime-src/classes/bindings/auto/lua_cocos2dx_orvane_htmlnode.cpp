#include <memory>

#include "bindings/auto/lua_cocos2dx_orvane_auto.h"
#include "scripting/lua/cclua.h"
#include "ui/htmlparser.h"

using cocos2d::LuaClass;
using cocos2d::LuaDoc;

namespace {

// A node the script made with `new`: every field zero, and when the collector
// takes it, the text and attributes a clone or parseExtraAttributes gave it
// go with it. Nodes of a parser's list are never this type.
struct ScriptHtmlNode : HtmlNode {
    ScriptHtmlNode() = default;
    ScriptHtmlNode(const ScriptHtmlNode&) = delete;
    ScriptHtmlNode& operator=(const ScriptHtmlNode&) = delete;
    ~ScriptHtmlNode() { HtmlParser::cleanHtmlNode(this); }
};

} // namespace

// One node of a parsed rich text. Every node reaches the script under the
// user type HtmlNode: the parser's records carry no run-time type.
int lua_register_cocos2dx_orvane_HtmlNode(lua_State* L)
{
    cocos2d::luaDeclareType<HtmlNode>("HtmlNode");
    LuaClass<ScriptHtmlNode>(L, "HtmlNode")
        .describe("One node of a parsed rich text: a tag or a run of text.")
        .constructWith([] { return std::make_unique<ScriptHtmlNode>(); }, LuaDoc("Makes an empty node."))
        .method("getAttributeCount", &HtmlNode::getAttributeCount, LuaDoc("Attributes read for the node."))
        .method("getType", &HtmlNode::getType, LuaDoc("0 end marker, 1 start tag, 2 end tag, 3 text, 4 comment."))
        .method("getText", &HtmlNode::getText,
                LuaDoc("The node's text (a tag's text is what stands inside its brackets)."))
        .method("getTagName", &HtmlNode::getTagName, LuaDoc("The tag name; \"\" for text."))
        .method("getFlags", &HtmlNode::getFlags,
                LuaDoc("Flags: 1 written self-closing, 2 CDATA text, 4 owns its text."))
        .method("getTagType", &HtmlNode::getTagType,
                LuaDoc("The number of the tag name, as the parser assigns it (0 for none)."));
    return 1;
}
