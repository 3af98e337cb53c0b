// Script rows of cc.Node, cc.Scene and cc.Layer.

#include <utility>

#include "2d/action.h"
#include "2d/actionmanager.h"
#include "2d/layer.h"
#include "2d/node.h"
#include "2d/scene.h"
#include "base/director.h"
#include "base/eventdispatcher.h"
#include "base/scheduler.h"
#include "scripting/lua/bindings/luabindinghelpers.h"
#include "scripting/lua/bindings/luaenginebindings.h"

namespace cocos2d {

namespace {

// Publishes the scene-tree classes to Lua: the entry function at the end opens the cc module, then
// registers Node and the two classes that derive from it, each as a chain of name, callable and
// help text. Most rows forward straight to the C++ object. The functions before the tables cover
// the rows that keep a Lua function: they hand its ownership to the node under a handler type,
// then install a C++ callback that captures only the resulting reference and calls back into Lua
// through it. Life events use the NODE type and per-frame updates use SCHEDULE, so a node can hold
// one of each.
const char* const kPrefix = "lua_cocos2dx_";
using HandlerType = ScriptHandlerMgr::HandlerType;

// The node's script handler hears its life events by name.
const char* nodeEventName(int event)
{
    // These strings are what scripts compare against, so changing one silently stops the matching
    // branch in a script. They do not simply repeat the constants:
    // kNodeOnEnterTransitionDidFinish, for instance, reaches the script as
    // "enterTransitionFinish", without the "Did".
    switch (event) {
    case kNodeOnEnter: return "enter";
    case kNodeOnExit: return "exit";
    case kNodeOnEnterTransitionDidFinish: return "enterTransitionFinish";
    case kNodeOnExitTransitionDidStart: return "exitTransitionStart";
    case kNodeOnCleanup: return "cleanup";
    // An event with no script name gives null, which the caller takes as a reason to skip the Lua
    // call. A newly added event therefore stays unheard by scripts until it gets a case here.
    default: return nullptr;
    }
}

// Connects the two halves of a life-event handler: the Lua function, owned on the node's behalf by
// the handler manager, and the C++ callback that the node fires with an event number.
// unregisterScriptHandler undoes both, so a change to how either half is stored has to be made in
// both functions.
void registerScriptHandler(Node* node, LuaFunction fn)
{
    // Ownership is taken before the callback is installed because the callback needs the reference
    // this returns. From here on the function is filed under the node and the NODE type, the same
    // pair that unregisterScriptHandler uses to find it.
    auto ref = luabind::ownObjectHandler(node, fn, HandlerType::NODE);
    // The lambda captures the reference by value and not the node, so the callback does not itself
    // keep the node alive.
    node->setScriptEventCallback([ref](int event) {
        const char* name = nodeEventName(event);
        // The check comes before Lua is entered, so an unnamed event costs no script call and the
        // script is not handed a nil event.
        if (!name) return;
        // The inner lambda pushes the arguments and returns how many it pushed. Here that is one,
        // the event name, so a script sees handler("enter"). The count must change together with
        // the pushes.
        luabind::callHandler(ref, [name](lua_State* L) {
            lua_pushstring(L, name);
            return 1;
        });
    });
}

// Removes the handler that registerScriptHandler filed under this node. The type has to match the
// one used there; the SCHEDULE handler of the same node is filed separately and keeps running.
void unregisterScriptHandler(Node* node)
{
    ScriptHandlerMgr::getInstance()->removeObjectHandler(node, HandlerType::NODE);
    // Clearing the callback as well stops the node from going through a reference whose handler
    // has just been removed.
    node->setScriptEventCallback(nullptr);
}

// A per-frame script function: paused while the node is not running, like
// the node's own update; the handler goes with the node.
void scheduleUpdateWithPriorityLua(Node* node, LuaFunction fn, int priority)
{
    // The scheduler is fetched and tested first, before any existing update is touched. When it is
    // missing the call changes nothing on the node, and a previously scheduled function stays as
    // it was.
    Scheduler* scheduler = node->getScheduler();
    if (!scheduler) {
        log("Node:scheduleUpdateWithPriorityLua: the node has no scheduler");
        // On this early return no one has taken over the Lua function yet, since ownObjectHandler
        // is only reached further down. It has to be released by hand here or its registry
        // reference would stay held. The state comes from liveState because this function is not
        // passed a lua_State.
        LuaStack::releaseFunction(luabind::liveState(), fn.handler);
        return;
    }
    // Drops the node's current per-frame entry first, whether it came from C++ or from an earlier
    // script call, so that the new function replaces the old one and does not run beside it.
    node->unscheduleUpdate();
    // Filed under SCHEDULE, the type that unscheduleUpdate removes. Using NODE here would make it
    // collide with the life-event handler of the same node.
    auto ref = luabind::ownObjectHandler(node, fn, HandlerType::SCHEDULE);
    // The node is passed as the target, which is how Node::unscheduleUpdate finds this entry
    // again. The last argument is the initial paused state, read once at this moment: for a node
    // not yet in the running scene isRunning() is false, so the entry starts paused, while for a
    // running node it starts active.
    scheduler->schedulePerFrame(
        [ref](float dt) {
            // The frame time is captured by value and pushed as the single argument, so the script
            // function is called as handler(dt).
            luabind::callHandler(ref, [dt](lua_State* L) {
                lua_pushnumber(L, dt);
                return 1;
            });
        },
        node, priority, !node->isRunning());
}

// Script version of unscheduleUpdate, needed because the plain Node method only removes the
// scheduler entry and knows nothing of the Lua function behind it.
void unscheduleUpdate(Node* node)
{
    // The timer is stopped before its function is dropped, so no scheduler entry is left pointing
    // at a removed handler. Any per-frame update of the node ends here, including one that was
    // scheduled from C++.
    node->unscheduleUpdate();
    ScriptHandlerMgr::getInstance()->removeObjectHandler(node, HandlerType::SCHEDULE);
}

// Builds the cc.Node table that scripts use, and that Scene and Layer name as their base. Lambdas
// fix one exact signature where the C++ method is overloaded or takes optional arguments; other
// rows pass the member pointer directly. LuaDefaults supplies trailing arguments that the script
// leaves out: removeChild(child) runs as removeChild(child, true). A row name is part of the
// script interface, so renaming one breaks callers without any compile error.
void registerNode(lua_State* L)
{
    // The arguments are the short class name, the full type name, the base type name and the
    // binding prefix. The full name has to match the string used wherever this type is named as a
    // base, as in registerScene and registerLayer.
    LuaClass<Node>(L, "Node", "cc.Node", "cc.Ref", kPrefix)
        .describe("The base of everything in the scene tree: position in its parent's points, anchor, size, scale, "
                  "rotation, colour, children, actions and timers.")
        .function(
            "create", []() { return Node::create(); }, LuaDoc("An empty node."))
        .method("getDescription", &Node::getDescription, LuaDoc("A short text naming the node (class and tag)."))
        // children
        .method(
            "addChild",
            LuaOverload(LuaCandidate([](Node* self, Node* child) { self->addChild(child); }),
                        LuaCandidate([](Node* self, Node* child, int z) { self->addChild(child, z); }),
                        LuaCandidate([](Node* self, Node* child, int z, int tag) { self->addChild(child, z, tag); }),
                        LuaCandidate([](Node* self, Node* child, int z, const std::string& name) {
                            // This candidate and the one before it both take three arguments and
                            // differ only in the type of the last: addChild(child, 2, 7) sets tag
                            // 7, while addChild(child, 2, "hud") sets the name "hud".
                            self->addChild(child, z, name);
                        })),
            LuaDoc("child | child, z | child, z, tag | child, z, name",
                   "Adds child (retained) with its z order, tag or name; a child that has a parent is refused."))
        .method(
            "removeChild", [](Node* self, Node* child, bool cleanup) { self->removeChild(child, cleanup); },
            LuaDefaults(true), LuaDoc("child, cleanup", "Removes the child; cleanup stops its actions and timers."))
        .method(
            "removeChildByTag", [](Node* self, int tag, bool cleanup) { self->removeChildByTag(tag, cleanup); },
            LuaDefaults(true), LuaDoc("tag, cleanup", "Removes the first child with the tag."))
        .method(
            "removeChildByName",
            [](Node* self, const std::string& name, bool cleanup) { self->removeChildByName(name, cleanup); },
            LuaDefaults(true), LuaDoc("name, cleanup", "Removes the first child with the name."))
        .method(
            "removeFromParent", [](Node* self) { self->removeFromParent(); },
            LuaDoc("Removes it from its parent, with cleanup."))
        .method(
            "removeFromParentAndCleanup", [](Node* self, bool cleanup) { self->removeFromParentAndCleanup(cleanup); },
            LuaDoc("cleanup", "Removes it from its parent."))
        .method(
            "removeAllChildren", [](Node* self) { self->removeAllChildren(); },
            LuaDoc("Removes every child, with cleanup."))
        .method(
            "removeAllChildrenWithCleanup",
            [](Node* self, bool cleanup) { self->removeAllChildrenWithCleanup(cleanup); },
            LuaDoc("cleanup", "Removes every child."))
        .method(
            "getChildByTag", [](Node* self, int tag) { return self->getChildByTag(tag); },
            LuaDoc("tag", "The first child with the tag; nil when none."))
        .method(
            "getChildByName", [](Node* self, const std::string& name) { return self->getChildByName(name); },
            LuaDoc("name", "The first child with the name; nil when none."))
        .method(
            "getChildren", [](Node* self) -> const Vector<Node*>& { return self->getChildren(); },
            LuaDoc("Its children in drawing order."))
        .method(
            "getChildrenCount", [](Node* self) { return self->getChildrenCount(); }, LuaDoc("Its number of children."))
        .method(
            "getParent", [](Node* self) { return self->getParent(); }, LuaDoc("Its parent; nil when none."))
        .method("getScene", &Node::getScene, LuaDoc("The scene it is in; nil when none."))
        .method(
            "reorderChild", [](Node* self, Node* child, int z) { self->reorderChild(child, z); },
            LuaDoc("child, z", "Sets a child's z order."))
        .method(
            "setLocalZOrder", [](Node* self, int z) { self->setLocalZOrder(z); },
            LuaDoc("z", "Drawing order among its siblings (higher later)."))
        .method(
            "getLocalZOrder", [](Node* self) { return self->getLocalZOrder(); },
            LuaDoc("Drawing order among its siblings."))
        .method(
            "setGlobalZOrder", [](Node* self, float z) { self->setGlobalZOrder(z); },
            LuaDoc("z", "Drawing order across the whole scene (0: tree order)."))
        .method(
            "getGlobalZOrder", [](Node* self) { return self->getGlobalZOrder(); }, LuaDoc("The global z order."))
        // geometry
        .method("setPosition",
                LuaOverload(LuaCandidate([](Node* self, const Vec2& p) { self->setPosition(p); }),
                            LuaCandidate([](Node* self, float x, float y) { self->setPosition(x, y); })),
                LuaDoc("position | x, y", "Position of its anchor in the parent's points."))
        .method(
            "getPosition",
            [](Node* self) {
                // The two coordinates are returned as a pair so that a script can write local x, y
                // = node:getPosition(). Returning the Vec2 itself would change what those scripts
                // receive; getAnchorPoint, by contrast, does return the vector.
                const Vec2& p = self->getPosition();
                return std::make_pair(p.x, p.y);
            },
            LuaDoc("x and y of its position, in the parent's points."))
        .method(
            "setPositionX", [](Node* self, float x) { self->setPositionX(x); },
            LuaDoc("x", "x in the parent's points."))
        .method(
            "getPositionX", [](Node* self) { return self->getPositionX(); }, LuaDoc("x in the parent's points."))
        .method(
            "setPositionY", [](Node* self, float y) { self->setPositionY(y); },
            LuaDoc("y", "y in the parent's points."))
        .method(
            "getPositionY", [](Node* self) { return self->getPositionY(); }, LuaDoc("y in the parent's points."))
        .method(
            "setAnchorPoint", [](Node* self, const Vec2& p) { self->setAnchorPoint(p); },
            LuaDoc("anchor", "The anchor, 0 to 1 of its size ((0.5, 0.5) the centre)."))
        .method(
            "getAnchorPoint", [](Node* self) { return self->getAnchorPoint(); },
            LuaDoc("The anchor, 0 to 1 of its size."))
        .method(
            "getAnchorPointInPoints", [](Node* self) { return self->getAnchorPointInPoints(); },
            LuaDoc("The anchor in its own points."))
        .method(
            "setIgnoreAnchorPointForPosition", [](Node* self, bool v) { self->setIgnoreAnchorPointForPosition(v); },
            LuaDoc("ignore", "Whether its position places its bottom-left corner instead of its anchor."))
        .method(
            "ignoreAnchorPointForPosition", [](Node* self, bool v) { self->setIgnoreAnchorPointForPosition(v); },
            LuaDoc("ignore", "Same as setIgnoreAnchorPointForPosition."))
        .method(
            "isIgnoreAnchorPointForPosition", [](Node* self) { return self->isIgnoreAnchorPointForPosition(); },
            LuaDoc("Whether the anchor is ignored for the position."))
        .method("setContentSize",
                LuaOverload(LuaCandidate([](Node* self, const Size& s) { self->setContentSize(s); }),
                            LuaCandidate([](Node* self, float w, float h) { self->setContentSize(Size(w, h)); })),
                LuaDoc("size | width, height", "Its size in points."))
        .method(
            "getContentSize", [](Node* self) { return self->getContentSize(); }, LuaDoc("Its size in points."))
        .method(
            "getBoundingBox", [](Node* self) { return self->getBoundingBox(); },
            LuaDoc("Its box in the parent's points."))
        .method("setScale",
                LuaOverload(LuaCandidate([](Node* self, float s) { self->setScale(s); }),
                            LuaCandidate([](Node* self, float sx, float sy) { self->setScale(sx, sy); })),
                LuaDoc("scale | scaleX, scaleY", "Scale factors (1 normal)."))
        .method(
            "getScale", [](Node* self) { return self->getScale(); }, LuaDoc("The scale (x and y alike)."))
        .method(
            "setScaleX", [](Node* self, float s) { self->setScaleX(s); }, LuaDoc("scale", "Horizontal scale."))
        .method(
            "getScaleX", [](Node* self) { return self->getScaleX(); }, LuaDoc("Horizontal scale."))
        .method(
            "setScaleY", [](Node* self, float s) { self->setScaleY(s); }, LuaDoc("scale", "Vertical scale."))
        .method(
            "getScaleY", [](Node* self) { return self->getScaleY(); }, LuaDoc("Vertical scale."))
        .method(
            "setRotation", [](Node* self, float r) { self->setRotation(r); },
            LuaDoc("degrees", "Rotation in degrees, clockwise."))
        .method(
            "getRotation", [](Node* self) { return self->getRotation(); }, LuaDoc("Rotation in degrees, clockwise."))
        .method(
            "setVisible", [](Node* self, bool v) { self->setVisible(v); },
            LuaDoc("visible", "Shows or hides it and its children."))
        .method(
            "isVisible", [](Node* self) { return self->isVisible(); }, LuaDoc("Whether it is shown."))
        .method("convertToNodeSpace", &Node::convertToNodeSpace,
                LuaDoc("point", "A view point to its own points (from its bottom-left corner)."))
        .method("convertToWorldSpace", &Node::convertToWorldSpace,
                LuaDoc("point", "A point in its own points to a view point."))
        .method("convertToNodeSpaceAR", &Node::convertToNodeSpaceAR,
                LuaDoc("point", "A view point to its own points, from its anchor."))
        .method("convertToWorldSpaceAR", &Node::convertToWorldSpaceAR,
                LuaDoc("point", "A point from its anchor to a view point."))
        // colour and opacity
        .method(
            "setOpacity", [](Node* self, GLubyte o) { self->setOpacity(o); }, LuaDoc("opacity", "Opacity 0 to 255."))
        .method(
            "getOpacity", [](Node* self) { return self->getOpacity(); }, LuaDoc("Opacity 0 to 255."))
        .method(
            "getDisplayedOpacity", [](Node* self) { return self->getDisplayedOpacity(); },
            LuaDoc("Opacity as drawn, with the parents' when cascading."))
        .method(
            "setCascadeOpacityEnabled", [](Node* self, bool v) { self->setCascadeOpacityEnabled(v); },
            LuaDoc("enabled", "Whether its opacity passes to its children."))
        .method(
            "isCascadeOpacityEnabled", [](Node* self) { return self->isCascadeOpacityEnabled(); },
            LuaDoc("Whether its opacity passes to its children."))
        .method(
            "setColor", [](Node* self, const Color3B& c) { self->setColor(c); }, LuaDoc("color", "Tint colour."))
        .method(
            "getColor", [](Node* self) { return self->getColor(); }, LuaDoc("Tint colour."))
        .method(
            "getDisplayedColor", [](Node* self) { return self->getDisplayedColor(); },
            LuaDoc("Colour as drawn, with the parents' when cascading."))
        .method(
            "setCascadeColorEnabled", [](Node* self, bool v) { self->setCascadeColorEnabled(v); },
            LuaDoc("enabled", "Whether its colour passes to its children."))
        .method(
            "isCascadeColorEnabled", [](Node* self) { return self->isCascadeColorEnabled(); },
            LuaDoc("Whether its colour passes to its children."))
        // identity
        .method(
            "setTag", [](Node* self, int tag) { self->setTag(tag); }, LuaDoc("tag", "Sets its tag."))
        .method(
            "getTag", [](Node* self) { return self->getTag(); }, LuaDoc("Its tag (-1 unset)."))
        .method(
            "setName", [](Node* self, const std::string& name) { self->setName(name); },
            LuaDoc("name", "Sets its name."))
        .method(
            "getName", [](Node* self) { return self->getName(); }, LuaDoc("Its name."))
        .method(
            "setUserObject", [](Node* self, Ref* object) { self->setUserObject(object); },
            LuaDoc("object", "Keeps an object (retained) for the script."))
        .method(
            "getUserObject", [](Node* self) { return self->getUserObject(); },
            LuaDoc("The kept object; nil when none."))
        // life, timers and actions
        .method(
            "isRunning", [](Node* self) { return self->isRunning(); }, LuaDoc("Whether it is in the running scene."))
        .method("registerScriptHandler", registerScriptHandler,
                LuaDoc("handler", "Calls handler(event) with \"enter\", \"exit\", \"enterTransitionFinish\", "
                                  "\"exitTransitionStart\" or \"cleanup\"; replaces the last one."))
        .method("unregisterScriptHandler", unregisterScriptHandler, LuaDoc("Drops the life-event handler."))
        .method("scheduleUpdateWithPriorityLua", scheduleUpdateWithPriorityLua,
                LuaDoc("handler, priority",
                       "Calls handler(dt) every frame while it runs (lower priority first); replaces its update."))
        .method("unscheduleUpdate", unscheduleUpdate, LuaDoc("Stops its per-frame update."))
        .method(
            "pause", [](Node* self) { self->pause(); }, LuaDoc("Pauses its actions and timers."))
        .method(
            "resume", [](Node* self) { self->resume(); }, LuaDoc("Resumes its actions and timers."))
        .method(
            "cleanup", [](Node* self) { self->cleanup(); }, LuaDoc("Stops its actions and timers for good."))
        .method(
            "runAction", [](Node* self, Action* action) { return self->runAction(action); },
            LuaDoc("action", "Runs the action on it; gives the action."))
        .method("stopAllActions", &Node::stopAllActions, LuaDoc("Stops all its actions."))
        .method("stopAction", &Node::stopAction, LuaDoc("action", "Stops the action."))
        .method("stopActionByTag", &Node::stopActionByTag, LuaDoc("tag", "Stops the first action with the tag."))
        .method("stopAllActionsByTag", &Node::stopAllActionsByTag, LuaDoc("tag", "Stops every action with the tag."))
        .method("getActionByTag", &Node::getActionByTag, LuaDoc("tag", "Its action with the tag; nil when none."))
        .method("getNumberOfRunningActions", &Node::getNumberOfRunningActions, LuaDoc("Its running actions."))
        .method(
            "getScheduler", [](Node* self) { return self->getScheduler(); }, LuaDoc("Its scheduler."))
        .method(
            "getActionManager", [](Node* self) { return self->getActionManager(); }, LuaDoc("Its action manager."))
        .method(
            "getEventDispatcher", [](Node* self) { return self->getEventDispatcher(); },
            LuaDoc("Its event dispatcher."));
}

// Adds only the two ways to create a scene; everything else a script does with one comes from the
// cc.Node base named here. createWithSize is for a scene whose size should differ from the view.
void registerScene(lua_State* L)
{
    LuaClass<Scene>(L, "Scene", "cc.Scene", "cc.Node", kPrefix)
        .describe("The root of what is shown: the director runs one scene at a time.")
        .function(
            "create", []() { return Scene::create(); }, LuaDoc("A scene as large as the view."))
        .function(
            "createWithSize", [](const Size& size) { return Scene::createWithSize(size); },
            LuaDoc("size", "A scene of the size in points."));
}

// As with Scene, only the creator is registered, and position, children and handlers come through
// the cc.Node base.
void registerLayer(lua_State* L)
{
    LuaClass<Layer>(L, "Layer", "cc.Layer", "cc.Node", kPrefix)
        .describe("A node that fills the view, for grouping.")
        .function(
            "create", []() { return Layer::create(); }, LuaDoc("A layer as large as the view."));
}

} // namespace

// Called from register_all_cocos2dx, which turns away a null state before it gets here and
// restores the stack top afterwards. L must therefore be valid on entry, as this function does not
// test it.
int register_cocos2dx_node(lua_State* L)
{
    // The module object stays in scope for the three calls below, so the classes they register go
    // under cc. It has to be declared before them and outlive them.
    LuaModule cc(L, "cc");
    // The base goes first: Scene and Layer both name cc.Node as their parent type, so its
    // registration has to come before theirs.
    registerNode(L);
    registerScene(L);
    registerLayer(L);
    return 1;
}

} // namespace cocos2d
