#include <memory>

#include "bindings/auto/lua_cocos2dx_orvane_auto.h"
#include "scripting/lua/cclua.h"
#include "ui/htmlparser.h"

using cocos2d::LuaClass;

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
        .constructWith([] { return std::make_unique<ScriptHtmlNode>(); })
        .method("getAttributeCount", &HtmlNode::getAttributeCount)
        .method("getType", &HtmlNode::getType)
        .method("getText", &HtmlNode::getText)
        .method("getTagName", &HtmlNode::getTagName)
        .method("getFlags", &HtmlNode::getFlags)
        .method("getTagType", &HtmlNode::getTagType);
    return 1;
}
