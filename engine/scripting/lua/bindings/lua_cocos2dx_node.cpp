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

const char* const kPrefix = "lua_cocos2dx_";
using HandlerType = ScriptHandlerMgr::HandlerType;

// The node's script handler hears its life events by name.
const char* nodeEventName(int event)
{
    switch (event) {
    case kNodeOnEnter: return "enter";
    case kNodeOnExit: return "exit";
    case kNodeOnEnterTransitionDidFinish: return "enterTransitionFinish";
    case kNodeOnExitTransitionDidStart: return "exitTransitionStart";
    case kNodeOnCleanup: return "cleanup";
    default: return nullptr;
    }
}

void registerScriptHandler(Node* node, LuaFunction fn)
{
    auto ref = luabind::ownObjectHandler(node, fn, HandlerType::NODE);
    node->setScriptEventCallback([ref](int event) {
        const char* name = nodeEventName(event);
        if (!name) return;
        luabind::callHandler(ref, [name](lua_State* L) {
            lua_pushstring(L, name);
            return 1;
        });
    });
}

void unregisterScriptHandler(Node* node)
{
    ScriptHandlerMgr::getInstance()->removeObjectHandler(node, HandlerType::NODE);
    node->setScriptEventCallback(nullptr);
}

// A per-frame script function: paused while the node is not running, like
// the node's own update; the handler goes with the node.
void scheduleUpdateWithPriorityLua(Node* node, LuaFunction fn, int priority)
{
    Scheduler* scheduler = node->getScheduler();
    if (!scheduler) {
        log("Node:scheduleUpdateWithPriorityLua: the node has no scheduler");
        LuaStack::releaseFunction(luabind::liveState(), fn.handler);
        return;
    }
    node->unscheduleUpdate();
    auto ref = luabind::ownObjectHandler(node, fn, HandlerType::SCHEDULE);
    scheduler->schedulePerFrame(
        [ref](float dt) {
            luabind::callHandler(ref, [dt](lua_State* L) {
                lua_pushnumber(L, dt);
                return 1;
            });
        },
        node, priority, !node->isRunning());
}

void unscheduleUpdate(Node* node)
{
    node->unscheduleUpdate();
    ScriptHandlerMgr::getInstance()->removeObjectHandler(node, HandlerType::SCHEDULE);
}

void registerNode(lua_State* L)
{
    LuaClass<Node>(L, "Node", "cc.Node", "cc.Ref", kPrefix)
        .function("create", []() { return Node::create(); })
        .method("getDescription", &Node::getDescription)
        // children
        .method("addChild",
                LuaOverload(LuaCandidate([](Node* self, Node* child) { self->addChild(child); }),
                            LuaCandidate([](Node* self, Node* child, int z) { self->addChild(child, z); }),
                            LuaCandidate([](Node* self, Node* child, int z, int tag) { self->addChild(child, z, tag); }),
                            LuaCandidate([](Node* self, Node* child, int z, const std::string& name) {
                                self->addChild(child, z, name);
                            })))
        .method("removeChild", [](Node* self, Node* child, bool cleanup) { self->removeChild(child, cleanup); },
                LuaDefaults(true))
        .method("removeChildByTag", [](Node* self, int tag, bool cleanup) { self->removeChildByTag(tag, cleanup); },
                LuaDefaults(true))
        .method("removeChildByName",
                [](Node* self, const std::string& name, bool cleanup) { self->removeChildByName(name, cleanup); },
                LuaDefaults(true))
        .method("removeFromParent", [](Node* self) { self->removeFromParent(); })
        .method("removeFromParentAndCleanup", [](Node* self, bool cleanup) { self->removeFromParentAndCleanup(cleanup); })
        .method("removeAllChildren", [](Node* self) { self->removeAllChildren(); })
        .method("removeAllChildrenWithCleanup", [](Node* self, bool cleanup) { self->removeAllChildrenWithCleanup(cleanup); })
        .method("getChildByTag", [](Node* self, int tag) { return self->getChildByTag(tag); })
        .method("getChildByName", [](Node* self, const std::string& name) { return self->getChildByName(name); })
        .method("getChildren", [](Node* self) -> const Vector<Node*>& { return self->getChildren(); })
        .method("getChildrenCount", [](Node* self) { return self->getChildrenCount(); })
        .method("getParent", [](Node* self) { return self->getParent(); })
        .method("getScene", &Node::getScene)
        .method("reorderChild", [](Node* self, Node* child, int z) { self->reorderChild(child, z); })
        .method("setLocalZOrder", [](Node* self, int z) { self->setLocalZOrder(z); })
        .method("getLocalZOrder", [](Node* self) { return self->getLocalZOrder(); })
        .method("setGlobalZOrder", [](Node* self, float z) { self->setGlobalZOrder(z); })
        .method("getGlobalZOrder", [](Node* self) { return self->getGlobalZOrder(); })
        // geometry
        .method("setPosition",
                LuaOverload(LuaCandidate([](Node* self, const Vec2& p) { self->setPosition(p); }),
                            LuaCandidate([](Node* self, float x, float y) { self->setPosition(x, y); })))
        .method("getPosition", [](Node* self) {
            const Vec2& p = self->getPosition();
            return std::make_pair(p.x, p.y);
        })
        .method("setPositionX", [](Node* self, float x) { self->setPositionX(x); })
        .method("getPositionX", [](Node* self) { return self->getPositionX(); })
        .method("setPositionY", [](Node* self, float y) { self->setPositionY(y); })
        .method("getPositionY", [](Node* self) { return self->getPositionY(); })
        .method("setAnchorPoint", [](Node* self, const Vec2& p) { self->setAnchorPoint(p); })
        .method("getAnchorPoint", [](Node* self) { return self->getAnchorPoint(); })
        .method("getAnchorPointInPoints", [](Node* self) { return self->getAnchorPointInPoints(); })
        .method("setIgnoreAnchorPointForPosition", [](Node* self, bool v) { self->setIgnoreAnchorPointForPosition(v); })
        .method("ignoreAnchorPointForPosition", [](Node* self, bool v) { self->setIgnoreAnchorPointForPosition(v); })
        .method("isIgnoreAnchorPointForPosition", [](Node* self) { return self->isIgnoreAnchorPointForPosition(); })
        .method("setContentSize",
                LuaOverload(LuaCandidate([](Node* self, const Size& s) { self->setContentSize(s); }),
                            LuaCandidate([](Node* self, float w, float h) { self->setContentSize(Size(w, h)); })))
        .method("getContentSize", [](Node* self) { return self->getContentSize(); })
        .method("getBoundingBox", [](Node* self) { return self->getBoundingBox(); })
        .method("setScale",
                LuaOverload(LuaCandidate([](Node* self, float s) { self->setScale(s); }),
                            LuaCandidate([](Node* self, float sx, float sy) { self->setScale(sx, sy); })))
        .method("getScale", [](Node* self) { return self->getScale(); })
        .method("setScaleX", [](Node* self, float s) { self->setScaleX(s); })
        .method("getScaleX", [](Node* self) { return self->getScaleX(); })
        .method("setScaleY", [](Node* self, float s) { self->setScaleY(s); })
        .method("getScaleY", [](Node* self) { return self->getScaleY(); })
        .method("setRotation", [](Node* self, float r) { self->setRotation(r); })
        .method("getRotation", [](Node* self) { return self->getRotation(); })
        .method("setVisible", [](Node* self, bool v) { self->setVisible(v); })
        .method("isVisible", [](Node* self) { return self->isVisible(); })
        .method("convertToNodeSpace", &Node::convertToNodeSpace)
        .method("convertToWorldSpace", &Node::convertToWorldSpace)
        .method("convertToNodeSpaceAR", &Node::convertToNodeSpaceAR)
        .method("convertToWorldSpaceAR", &Node::convertToWorldSpaceAR)
        // colour and opacity
        .method("setOpacity", [](Node* self, GLubyte o) { self->setOpacity(o); })
        .method("getOpacity", [](Node* self) { return self->getOpacity(); })
        .method("getDisplayedOpacity", [](Node* self) { return self->getDisplayedOpacity(); })
        .method("setCascadeOpacityEnabled", [](Node* self, bool v) { self->setCascadeOpacityEnabled(v); })
        .method("isCascadeOpacityEnabled", [](Node* self) { return self->isCascadeOpacityEnabled(); })
        .method("setColor", [](Node* self, const Color3B& c) { self->setColor(c); })
        .method("getColor", [](Node* self) { return self->getColor(); })
        .method("getDisplayedColor", [](Node* self) { return self->getDisplayedColor(); })
        .method("setCascadeColorEnabled", [](Node* self, bool v) { self->setCascadeColorEnabled(v); })
        .method("isCascadeColorEnabled", [](Node* self) { return self->isCascadeColorEnabled(); })
        // identity
        .method("setTag", [](Node* self, int tag) { self->setTag(tag); })
        .method("getTag", [](Node* self) { return self->getTag(); })
        .method("setName", [](Node* self, const std::string& name) { self->setName(name); })
        .method("getName", [](Node* self) { return self->getName(); })
        .method("setUserObject", [](Node* self, Ref* object) { self->setUserObject(object); })
        .method("getUserObject", [](Node* self) { return self->getUserObject(); })
        // life, timers and actions
        .method("isRunning", [](Node* self) { return self->isRunning(); })
        .method("registerScriptHandler", registerScriptHandler)
        .method("unregisterScriptHandler", unregisterScriptHandler)
        .method("scheduleUpdateWithPriorityLua", scheduleUpdateWithPriorityLua)
        .method("unscheduleUpdate", unscheduleUpdate)
        .method("pause", [](Node* self) { self->pause(); })
        .method("resume", [](Node* self) { self->resume(); })
        .method("cleanup", [](Node* self) { self->cleanup(); })
        .method("runAction", [](Node* self, Action* action) { return self->runAction(action); })
        .method("stopAllActions", &Node::stopAllActions)
        .method("stopAction", &Node::stopAction)
        .method("stopActionByTag", &Node::stopActionByTag)
        .method("stopAllActionsByTag", &Node::stopAllActionsByTag)
        .method("getActionByTag", &Node::getActionByTag)
        .method("getNumberOfRunningActions", &Node::getNumberOfRunningActions)
        .method("getScheduler", [](Node* self) { return self->getScheduler(); })
        .method("getActionManager", [](Node* self) { return self->getActionManager(); })
        .method("getEventDispatcher", [](Node* self) { return self->getEventDispatcher(); });
}

void registerScene(lua_State* L)
{
    LuaClass<Scene>(L, "Scene", "cc.Scene", "cc.Node", kPrefix)
        .function("create", []() { return Scene::create(); })
        .function("createWithSize", [](const Size& size) { return Scene::createWithSize(size); });
}

void registerLayer(lua_State* L)
{
    LuaClass<Layer>(L, "Layer", "cc.Layer", "cc.Node", kPrefix).function("create", []() { return Layer::create(); });
}

} // namespace

int register_cocos2dx_node(lua_State* L)
{
    LuaModule cc(L, "cc");
    registerNode(L);
    registerScene(L);
    registerLayer(L);
    return 1;
}

} // namespace cocos2d
