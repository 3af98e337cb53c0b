/*
 * Implements the node of a scene tree: it keeps a list of children and a place under one parent,
 * with its own transform, colour and opacity. Setters store the new value and raise dirty flags;
 * the next visit sorts the children, rebuilds stale matrices and hands the flags down the tree.
 * Entering and leaving a running scene passes from parent to children over held copies of the
 * list, because user callbacks may change the tree meanwhile. Actions, timers and listeners live
 * in three shared services, which are paused while the node is off stage and told to forget it on
 * cleanup.
 */
#include "2d/node.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "2d/action.h"
#include "2d/actionmanager.h"
#include "2d/scene.h"
#include "base/director.h"
#include "base/eventdispatcher.h"
#include "base/log.h"
#include "base/prefetch.h"
#include "base/scheduler.h"
#include "renderer/glprogram.h"
#include "renderer/renderer.h"

namespace cocos2d {

namespace {
// Source of the arrival stamps that break ties between siblings of equal z. It is shared by the
// whole tree, and a larger stamp means added or reordered later.
uint64_t g_globalOrderOfArrival = 0;

// The children as they are now, held, so callbacks may change the real list.
std::vector<Node*> snapshotOf(const Vector<Node*>& children)
{
    std::vector<Node*> copy(children.begin(), children.end());
    // Each retain here is paid back by releaseAll, so a caller must pass the copy there exactly
    // once when its walk is over.
    for (Node* child : copy) child->retain();
    return copy;
}

void releaseAll(const std::vector<Node*>& nodes)
{
    for (Node* node : nodes) node->release();
}

// The draw pass walks tens of thousands of nodes spread over the heap; without
// asking for them ahead most of the walk waits for memory. Every visit reads
// a node's first four cache lines (order, flags, geometry, program,
// transforms); a draw also reads the bytes the node marked (setDrawBytes) and
// what they point to (prefetchDrawData).
constexpr size_t kFrontBytes = 2 * 64;
constexpr size_t kHeaderBytes = 4 * 64;
// Children of the next siblings whose lines are asked for with their parent's:
// enough for all of an avatar's (its parts, shadow and name holder). Within
// the parent, leaf visits are too short for the siblings' own stages to hide
// a trip to memory.
constexpr ssize_t kFirstChildren = 16;
// Stages of prefetchAhead: the farthest sibling it asks for.
constexpr ssize_t kVisitStages = 6;
// A frame that drew fewer commands than this kept its nodes in cache for the
// next one, where asking ahead only costs; a scene's visit sets the switch
// for the next frame.
constexpr size_t kPrefetchedCommands = 2000;
// Written at the end of a root's visit and read at the start of visits to nodes with children, so
// the choice lags one frame behind the load it measures.
bool g_prefetchVisits = false;

// Scales one channel by another, with 255 as the neutral factor. The result is cut, not rounded:
// 128 by 128 is 64.25 and gives 64.
GLubyte modulate(GLubyte value, GLubyte by)
{
    return static_cast<GLubyte>(static_cast<float>(value) * static_cast<float>(by) / 255.0f);
}
// getName returns a reference, so nodes without a name need a string that outlives the call.
const std::string kNoName;
} // namespace

// State that few nodes use, kept out of the node itself so the common node stays small. A null
// _extras means these members have their default values; extras() makes the block at the first
// write.
struct Node::Extras {
    std::string name;
    void* userData = nullptr;
    Ref* userObject = nullptr;
    std::function<void()> onEnterCallback;
    std::function<void()> onExitCallback;
    std::function<void()> onEnterTransitionDidFinishCallback;
    std::function<void()> onExitTransitionDidStartCallback;
    std::function<void()> onCleanupCallback;
    std::function<void(int)> scriptEventCallback;
};

Node* Node::create()
{
    auto* node = new (std::nothrow) Node();
    if (node && node->init()) {
        // The caller does not own the result: unless something retains it, such as a parent's
        // child list, it goes when the autorelease pool drains.
        node->autorelease();
        return node;
    }
    delete node;
    return nullptr;
}

Node::Node()
{
    Director* director = Director::getInstance();
    _scheduler = director->getScheduler();
    _actionManager = director->getActionManager();
    _eventDispatcher = director->getEventDispatcher();
    // The node holds its services until the destructor or a setter lets them go, so they may be
    // used without further checks on their lifetime.
    CC_SAFE_RETAIN(_scheduler);
    CC_SAFE_RETAIN(_actionManager);
    CC_SAFE_RETAIN(_eventDispatcher);
}

Node::~Node()
{
    if (_extras) CC_SAFE_RELEASE_NULL(_extras->userObject);
    CC_SAFE_RELEASE_NULL(_glProgram);
    // A child that someone else still holds outlives this node, and would otherwise keep a pointer
    // to a dead parent. The list's own references are dropped afterwards, when the member is
    // destroyed.
    for (Node* child : _children) child->_parent = nullptr;
    // Timers and listeners do not hold the node; drop them with it.
    if (_scheduler) _scheduler->unscheduleAllForTarget(this);
    // This and the call above must come before the releases below, which set the service pointers
    // to null.
    if (_eventDispatcher) _eventDispatcher->removeEventListenersForTarget(this);
    CC_SAFE_RELEASE_NULL(_scheduler);
    CC_SAFE_RELEASE_NULL(_actionManager);
    CC_SAFE_RELEASE_NULL(_eventDispatcher);
}

bool Node::init() { return true; }

std::string Node::getDescription() const { return "<Node | Tag = " + std::to_string(_tag) + ">"; }

// --- order ------------------------------------------------------------------

void Node::setLocalZOrder(int localZOrder)
{
    if (_localZOrder == localZOrder) return;
    if (_parent) {
        // With a parent the change must go through its list, which has to be sorted again. A node
        // without a parent has no list, so storing the value is enough.
        _parent->reorderChild(this, localZOrder);
    } else {
        _localZOrder = localZOrder;
    }
}

void Node::updateOrderOfArrival() { _orderOfArrival = ++g_globalOrderOfArrival; }

// Only marks and stamps; the list itself is moved by sortAllChildren at the next visit. The new
// stamp counts even when z stays the same: with A (z 0, stamp 1) and B (z 0, stamp 2), reordering
// A to 0 gives it stamp 3 and so puts it after B, drawn on top.
void Node::reorderChild(Node* child, int localZOrder)
{
    if (!child || child->_parent != this) {
        log("Node::reorderChild: not a child of this node");
        return;
    }
    _reorderChildDirty = true;
    ++_childrenVersion;
    child->updateOrderOfArrival();
    child->_localZOrder = localZOrder;
    if (_eventDispatcher) _eventDispatcher->setDirtyForSceneGraph();
}

void Node::sortAllChildren()
{
    if (!_reorderChildDirty) return;
    _reorderChildDirty = false;
    // Lower z comes first, and among equals the older stamp, so later arrivals are drawn over
    // earlier ones.
    const auto before = [](const Node* a, const Node* b) {
        return a->_localZOrder < b->_localZOrder ||
               (a->_localZOrder == b->_localZOrder && a->_orderOfArrival < b->_orderOfArrival);
    };
    // A layer of walking characters re-sorts thousands of children every
    // frame, of which a few moved a few places: an insertion sort does that in
    // one pass. Both sorts are stable, so the order is the same; when the
    // moves pass a budget the list was far from sorted and the merge sort
    // takes over.
    auto first = _children.begin();
    const auto last = _children.end();
    // Ten children give a budget of 56, above the 45 moves that even a fully reversed list needs,
    // so short lists never reach the merge sort. A thousand children may cost a little over 4016
    // moves before it takes over.
    const ptrdiff_t budget = 4 * (last - first) + 16;
    ptrdiff_t moves = 0;
    for (auto it = first; it != last && it + 1 != last; ++it) {
        Node* const next = *(it + 1);
        if (!before(next, *it)) continue;
        auto hole = it + 1;
        // Everything before it + 1 is already in order. Larger entries shift one place right until
        // next fits into the hole, or until the budget is passed.
        while (hole != first && before(next, *(hole - 1)) && moves <= budget) {
            *hole = *(hole - 1);
            --hole;
            ++moves;
        }
        *hole = next;
        // Tested only after next has been put back, so the list again holds each child exactly
        // once when the merge sort receives it, even if next stopped short of its place.
        if (moves > budget) {
            std::stable_sort(first, last, before);
            return;
        }
    }
}

// --- geometry ----------------------------------------------------------------

void Node::markTransformDirty()
{
    // Two flags, because they are cleared by different readers. getNodeToParentTransform clears
    // the first when it rebuilds the local matrix; processParentFlags clears the second. If
    // someone asks for the matrix between frames, the next visit still learns that the node moved.
    _transformDirty = true;
    _transformUpdated = true;
}

void Node::setPosition(const Vec2& position) { setPosition(position.x, position.y); }

void Node::setPosition(float x, float y)
{
    if (_position.x == x && _position.y == y) return;
    _position.set(x, y);
    markTransformDirty();
}

void Node::getPosition(float* x, float* y) const
{
    if (x) *x = _position.x;
    if (y) *y = _position.y;
}

void Node::setPositionX(float x) { setPosition(x, _position.y); }
void Node::setPositionY(float y) { setPosition(_position.x, y); }

void Node::setAnchorPoint(const Vec2& anchorPoint)
{
    if (anchorPoint == _anchorPoint) return;
    _anchorPoint = anchorPoint;
    // The anchor in points is a cached product of size and anchor, so setContentSize has to
    // refresh it too. A size of 200 by 100 with anchor (0.5, 0.5) gives (100, 50).
    _anchorPointInPoints.set(_contentSize.width * anchorPoint.x, _contentSize.height * anchorPoint.y);
    markTransformDirty();
}

void Node::setIgnoreAnchorPointForPosition(bool ignore)
{
    if (ignore == _ignoreAnchorPointForPosition) return;
    _ignoreAnchorPointForPosition = ignore;
    markTransformDirty();
}

void Node::setContentSize(const Size& contentSize)
{
    if (contentSize == _contentSize) return;
    _contentSize = contentSize;
    _anchorPointInPoints.set(_contentSize.width * _anchorPoint.x, _contentSize.height * _anchorPoint.y);
    // Travels down the tree as FLAGS_CONTENT_SIZE_DIRTY, apart from the transform flag, so that
    // draw can tell a resize from a mere move.
    _contentSizeDirty = true;
    markTransformDirty();
}

void Node::setScale(float scale) { setScale(scale, scale); }

void Node::setScale(float scaleX, float scaleY)
{
    if (_scaleX == scaleX && _scaleY == scaleY) return;
    _scaleX = scaleX;
    _scaleY = scaleY;
    markTransformDirty();
}

// Reports the x scale alone, so the result does not describe a node whose two scales differ.
float Node::getScale() const { return _scaleX; }

void Node::setScaleX(float scaleX) { setScale(scaleX, _scaleY); }
void Node::setScaleY(float scaleY) { setScale(_scaleX, scaleY); }

void Node::setRotation(float rotation)
{
    if (_rotation == rotation) return;
    _rotation = rotation;
    markTransformDirty();
}

void Node::setVisible(bool visible)
{
    if (visible == _visible) return;
    // While hidden, visit returns before processParentFlags, so a parent's move in that time
    // reaches neither the flags nor the matrix of this node. Marking it dirty on show makes up for
    // that as well.
    _visible = visible;
    // Moves made while hidden were not drawn; recompute on the next visit.
    if (visible) markTransformDirty();
}

// --- colour and opacity ------------------------------------------------------

void Node::setOpacity(GLubyte opacity)
{
    // The real value is what was asked for; the displayed one also carries the parents' share and
    // is worked out again by the next call.
    _displayedOpacity = _realOpacity = opacity;
    updateCascadeOpacity();
}

// Takes the parent's share, lets the node react through updateColor, then goes down only while
// nodes cascade. A real opacity of 128 under a parent showing 128 displays 64, and a cascading
// node passes that 64 on, not its own 128.
void Node::updateDisplayedOpacity(GLubyte parentOpacity)
{
    _displayedOpacity = modulate(_realOpacity, parentOpacity);
    updateColor();
    if (_cascadeOpacityEnabled) {
        for (Node* child : _children) child->updateDisplayedOpacity(_displayedOpacity);
    }
}

void Node::setCascadeOpacityEnabled(bool enabled)
{
    if (_cascadeOpacityEnabled == enabled) return;
    _cascadeOpacityEnabled = enabled;
    if (enabled) {
        updateCascadeOpacity();
    } else {
        disableCascadeOpacity();
    }
}

void Node::updateCascadeOpacity()
{
    // 255 leaves the node's own opacity unchanged, which is what a root or the child of a parent
    // that does not cascade needs.
    GLubyte parentOpacity = 255;
    if (_parent && _parent->isCascadeOpacityEnabled()) parentOpacity = _parent->getDisplayedOpacity();
    updateDisplayedOpacity(parentOpacity);
}

void Node::disableCascadeOpacity()
{
    _displayedOpacity = _realOpacity;
    // A parent share of 255 brings the children back to their own opacity. Those that cascade pass
    // the change on to their subtrees.
    for (Node* child : _children) child->updateDisplayedOpacity(255);
}

void Node::setColor(const Color3B& color)
{
    _displayedColor = _realColor = color;
    updateCascadeColor();
}

void Node::updateDisplayedColor(const Color3B& parentColor)
{
    // The channels are scaled apart from each other: a red of 200 under a parent red of 128 shows
    // as 100. White is therefore the neutral parent colour.
    _displayedColor.r = modulate(_realColor.r, parentColor.r);
    _displayedColor.g = modulate(_realColor.g, parentColor.g);
    _displayedColor.b = modulate(_realColor.b, parentColor.b);
    updateColor();
    if (_cascadeColorEnabled) {
        for (Node* child : _children) child->updateDisplayedColor(_displayedColor);
    }
}

void Node::setCascadeColorEnabled(bool enabled)
{
    if (_cascadeColorEnabled == enabled) return;
    _cascadeColorEnabled = enabled;
    if (enabled) {
        updateCascadeColor();
    } else {
        disableCascadeColor();
    }
}

void Node::updateCascadeColor()
{
    Color3B parentColor = Color3B::WHITE;
    if (_parent && _parent->isCascadeColorEnabled()) parentColor = _parent->getDisplayedColor();
    updateDisplayedColor(parentColor);
}

void Node::disableCascadeColor()
{
    _displayedColor = _realColor;
    for (Node* child : _children) child->updateDisplayedColor(Color3B::WHITE);
}

// --- children -----------------------------------------------------------------

void Node::addChild(Node* child) { addChild(child, child ? child->_localZOrder : 0); }

void Node::addChild(Node* child, int localZOrder)
{
    // This overload leaves the tag alone and hands the child its present name, so that the setName
    // in the helper changes nothing. A null child gets as far as the helper, which logs and
    // refuses it.
    addChildHelper(child, localZOrder, INVALID_TAG, child ? child->getName() : kNoName, false);
}

void Node::addChild(Node* child, int localZOrder, int tag)
{
    // The last argument picks what the helper writes: true sets the tag and leaves the name, false
    // sets the name and leaves the tag.
    addChildHelper(child, localZOrder, tag, std::string(), true);
}

void Node::addChild(Node* child, int localZOrder, const std::string& name)
{
    addChildHelper(child, localZOrder, INVALID_TAG, name, false);
}

// Common path of the addChild overloads. The child is put in the list, named and given its parent
// before onEnter runs, so its callbacks already see a complete tree. Colours come last, since they
// depend on the parent link and on the child still being here.
void Node::addChildHelper(Node* child, int localZOrder, int tag, const std::string& name, bool setTag)
{
    if (!child) {
        log("Node::addChild: child is null");
        return;
    }
    if (child->_parent) {
        log("Node::addChild: child already added. It can't be added again");
        return;
    }
    // The walk starts at this node, so adding a node to itself is refused too. A loop in the
    // parent links would make getScene and the recursive visits run without end.
    for (const Node* ancestor = this; ancestor; ancestor = ancestor->_parent) {
        if (ancestor == child) {
            log("Node::addChild: a node can't be added below itself");
            return;
        }
    }

    insertChild(child, localZOrder);
    if (setTag) {
        child->setTag(tag);
    } else {
        child->setName(name);
    }
    child->setParent(this);
    // insertChild does not stamp the child; without this, a child among siblings of equal z would
    // sort by an old stamp.
    child->updateOrderOfArrival();

    // Under a node that is not running the child just waits, and enters when this node's onEnter
    // walks its children. The second event follows only if this node has had its own, so the two
    // come in the same order for late children.
    if (_running) {
        child->onEnter();
        // onEnter may have removed it again.
        if (child->_parent == this && _isTransitionFinished) child->onEnterTransitionDidFinish();
    }
    if (child->_parent != this) return;

    if (_cascadeColorEnabled) {
        // Starts at this node, so the whole cascading subtree is worked out again, siblings
        // included.
        updateCascadeColor();
    } else if (child->_displayedColor != child->_realColor) {
        // The child still shows the tint of an earlier cascading parent; white takes it off again.
        child->updateDisplayedColor(Color3B::WHITE);
    }
    if (_cascadeOpacityEnabled) {
        updateCascadeOpacity();
    } else if (child->_displayedOpacity != child->_realOpacity) {
        child->updateDisplayedOpacity(255);
    }
}

void Node::insertChild(Node* child, int z)
{
    // Makes the next visit raise the transform flag for the subtree, so the new child gets a
    // matrix made from this parent.
    _transformUpdated = true;
    _reorderChildDirty = true;
    // Counts additions, removals and requests to reorder. Sorting the list does not change it.
    ++_childrenVersion;
    // Appended at the end whatever its z; the dirty flag set above lets the next visit move it
    // into place.
    _children.pushBack(child);
    child->_localZOrder = z;
}

Node* Node::getChildByTag(int tag) const
{
    if (tag == INVALID_TAG) return nullptr;
    // Looks at direct children only and returns the first match in list order, so with duplicate
    // tags a sort can change which child is found.
    for (Node* child : _children) {
        if (child->_tag == tag) return child;
    }
    return nullptr;
}

Node* Node::getChildByName(const std::string& name) const
{
    if (name.empty()) return nullptr;
    for (Node* child : _children) {
        if (child->_extras && child->_extras->name == name) return child;
    }
    return nullptr;
}

void Node::setParent(Node* parent)
{
    _parent = parent;
    // The local matrix may be the same as before, but the drawn one also depends on the parent and
    // must be rebuilt.
    markTransformDirty();
    // Listener order follows the tree.
    if (_eventDispatcher) _eventDispatcher->setDirtyForSceneGraph();
}

Scene* Node::getScene() const
{
    const Node* root = this;
    while (root->_parent) root = root->_parent;
    // Gives null when the topmost node is not a Scene, as in a tree that has not been put on
    // stage. A Scene asked about itself returns itself.
    return dynamic_cast<Scene*>(const_cast<Node*>(root));
}

void Node::removeFromParent() { removeFromParentAndCleanup(true); }

void Node::removeFromParentAndCleanup(bool cleanup)
{
    if (_parent) _parent->removeChild(this, cleanup);
}

void Node::removeChild(Node* child, bool cleanup)
{
    if (!child || _children.empty()) return;
    ssize_t index = _children.getIndex(child);
    if (index != -1) detachChild(child, index, cleanup);
}

void Node::removeChildByTag(int tag, bool cleanup)
{
    if (tag == INVALID_TAG) {
        log("Node::removeChildByTag: invalid tag");
        return;
    }
    Node* child = getChildByTag(tag);
    if (!child) {
        log("Node::removeChildByTag: child not found (tag %d)", tag);
        return;
    }
    removeChild(child, cleanup);
}

void Node::removeChildByName(const std::string& name, bool cleanup)
{
    if (name.empty()) {
        log("Node::removeChildByName: empty name");
        return;
    }
    Node* child = getChildByName(name);
    if (!child) {
        log("Node::removeChildByName: child not found (name %s)", name.c_str());
        return;
    }
    removeChild(child, cleanup);
}

void Node::removeAllChildren() { removeAllChildrenWithCleanup(true); }

// Works in two passes. The first takes the children through their exit and clears their parent
// while the list still holds them; the second rebuilds the list from those that still name this
// node as parent. The held copy keeps the leaving children alive until the end.
void Node::removeAllChildrenWithCleanup(bool cleanup)
{
    if (_children.empty()) return;
    std::vector<Node*> leaving = snapshotOf(_children);
    for (Node* child : leaving) {
        // A callback of an earlier child may already have removed this one, and it must not exit
        // twice.
        if (child->_parent != this) continue;
        if (_running) {
            child->onExitTransitionDidStart();
            child->onExit();
        }
        if (cleanup) child->cleanup();
        child->setParent(nullptr);
    }
    // Children added by the callbacks above stay.
    Vector<Node*> staying;
    for (Node* child : _children) {
        if (child->_parent == this) staying.pushBack(child);
    }
    _children = std::move(staying);
    ++_childrenVersion;
    releaseAll(leaving);
}

void Node::detachChild(Node* child, ssize_t index, bool doCleanup)
{
    (void)index;
    // Erasing the child drops the list's reference, which may be the last, and callbacks can do
    // the same earlier. This one keeps the child alive for the whole call.
    child->retain();
    if (_running) {
        child->onExitTransitionDidStart();
        child->onExit();
    }
    if (doCleanup) child->cleanup();
    // The callbacks may have detached it already.
    if (child->_parent == this) {
        child->setParent(nullptr);
        // Searches for the object instead of using the index, because the callbacks above may have
        // added or removed siblings and shifted it.
        _children.eraseObject(child);
        ++_childrenVersion;
    }
    child->release();
}

// --- identity ------------------------------------------------------------------

Node::Extras& Node::extras()
{
    if (!_extras) _extras = std::make_unique<Extras>();
    return *_extras;
}

const std::string& Node::getName() const { return _extras ? _extras->name : kNoName; }

void Node::setName(const std::string& name)
{
    // Most nodes never get a name; an empty one needs no block.
    if (_extras || !name.empty()) extras().name = name;
}

void* Node::getUserData() { return _extras ? _extras->userData : nullptr; }

void Node::setUserData(void* userData)
{
    if (_extras || userData) extras().userData = userData;
}

Ref* Node::getUserObject() { return _extras ? _extras->userObject : nullptr; }

void Node::setUserObject(Ref* userObject)
{
    if (!_extras && !userObject) return;
    // Retained before the old one is released: if both are the same object and this node holds its
    // only reference, the other order would destroy it.
    CC_SAFE_RETAIN(userObject);
    CC_SAFE_RELEASE(extras().userObject);
    extras().userObject = userObject;
}

void Node::setOnEnterCallback(const std::function<void()>& callback) { extras().onEnterCallback = callback; }

void Node::setOnExitCallback(const std::function<void()>& callback) { extras().onExitCallback = callback; }

void Node::setOnEnterTransitionDidFinishCallback(const std::function<void()>& callback)
{
    extras().onEnterTransitionDidFinishCallback = callback;
}

void Node::setOnExitTransitionDidStartCallback(const std::function<void()>& callback)
{
    extras().onExitTransitionDidStartCallback = callback;
}

void Node::setOnCleanupCallback(const std::function<void()>& callback) { extras().onCleanupCallback = callback; }

void Node::setScriptEventCallback(const std::function<void(int)>& callback) { extras().scriptEventCallback = callback; }

// --- life in the running scene ---------------------------------------------------

void Node::onEnter()
{
    // Runs before the snapshot, so children added by this callback enter with the others. On a
    // node not yet running, addChild does not enter them itself, so they do so once.
    if (_extras && _extras->onEnterCallback) _extras->onEnterCallback();
    _isTransitionFinished = false;
    std::vector<Node*> children = snapshotOf(_children);
    for (Node* child : children) {
        // The parent check skips a child that a sibling's callback has removed since the snapshot
        // was taken.
        if (child->_parent == this) child->onEnter();
    }
    releaseAll(children);
    // Timers and actions added while the node was not running were handed over as paused; this is
    // where they start.
    resume();
    _running = true;
    sendScriptEvent(kNodeOnEnter);
}

void Node::onEnterTransitionDidFinish()
{
    if (_extras && _extras->onEnterTransitionDidFinishCallback) _extras->onEnterTransitionDidFinishCallback();
    // Read by addChildHelper, which sends a late child this event only once the flag is set.
    // onEnter resets it for the next entry.
    _isTransitionFinished = true;
    std::vector<Node*> children = snapshotOf(_children);
    for (Node* child : children) {
        if (child->_parent == this) child->onEnterTransitionDidFinish();
    }
    releaseAll(children);
    sendScriptEvent(kNodeOnEnterTransitionDidFinish);
}

void Node::onExitTransitionDidStart()
{
    if (_extras && _extras->onExitTransitionDidStartCallback) _extras->onExitTransitionDidStartCallback();
    std::vector<Node*> children = snapshotOf(_children);
    for (Node* child : children) {
        if (child->_parent == this) child->onExitTransitionDidStart();
    }
    releaseAll(children);
    sendScriptEvent(kNodeOnExitTransitionDidStart);
}

void Node::onExit()
{
    if (_extras && _extras->onExitCallback) _extras->onExitCallback();
    // Pauses without removing, so a node taken out without cleanup goes on with its timers and
    // actions when it enters again.
    pause();
    _running = false;
    std::vector<Node*> children = snapshotOf(_children);
    for (Node* child : children) {
        if (child->_parent == this) child->onExit();
    }
    releaseAll(children);
    sendScriptEvent(kNodeOnExit);
}

void Node::sendScriptEvent(int event)
{
    if (!_extras || !_extras->scriptEventCallback) return;
    // A copy: the handler may unregister itself while it runs.
    std::function<void(int)> callback = _extras->scriptEventCallback;
    callback(event);
}

void Node::cleanup()
{
    // Stopping the actions drops the action manager's reference; the node
    // must outlive this call even when that was the last one.
    retain();
    if (_extras && _extras->onCleanupCallback) _extras->onCleanupCallback();
    sendScriptEvent(kNodeOnCleanup);
    stopAllActions();
    unscheduleAllCallbacks();
    if (_eventDispatcher) _eventDispatcher->removeEventListenersForTarget(this);
    std::vector<Node*> children = snapshotOf(_children);
    // Unlike the enter and exit walks there is no parent check here: a child detached in the
    // meantime is still cleaned up.
    for (Node* child : children) child->cleanup();
    releaseAll(children);
    // Must stay the last statement, since it may destroy this node.
    release();
}

// --- drawing ------------------------------------------------------------------------

uint32_t Node::processParentFlags(const Mat4& parentTransform, uint32_t parentFlags)
{
    // A parent's flags are added to the node's own, so a still child under a moved parent also
    // rebuilds its matrix. With no transform flag from either side, _modelViewTransform stays as
    // the last visit left it.
    uint32_t flags = parentFlags;
    if (_transformUpdated) flags |= FLAGS_TRANSFORM_DIRTY;
    if (_contentSizeDirty) flags |= FLAGS_CONTENT_SIZE_DIRTY;
    // A node's own transform is planar (see getNodeToParentTransform).
    if (flags & FLAGS_TRANSFORM_DIRTY) parentTransform.multiplyPlanar(getNodeToParentTransform(), _modelViewTransform);
    _transformUpdated = false;
    _contentSizeDirty = false;
    return flags;
}

void Node::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    // Skips the whole subtree and leaves the dirty flags set, so nothing is lost until the node is
    // visited again.
    if (!_visible) return;
    uint32_t flags = processParentFlags(parentTransform, parentFlags);
    if (_children.empty()) {
        draw(renderer, _modelViewTransform, flags);
        return;
    }
    sortAllChildren();
    const bool ahead = g_prefetchVisits;
    // Runs the stages for the first children before the loop starts. With i at -6 only stage six
    // hits a sibling, number 0; with i at -3 stage three reaches number 0, stage four number 1 and
    // stage six number 3.
    for (ssize_t i = -kVisitStages; ahead && i < 0; ++i) prefetchAhead(i);
    ssize_t i = 0;
    for (; i < _children.size(); ++i) {
        Node* child = _children.at(i);
        // Relies on the sort above: from the first child with z 0 or more, the rest are too.
        // Children with z -1, 0 and 2 are drawn as -1, then this node, then 0 and 2.
        if (child->_localZOrder >= 0) break;
        if (ahead) prefetchAhead(i);
        child->visit(renderer, _modelViewTransform, flags);
    }
    draw(renderer, _modelViewTransform, flags);
    for (; i < _children.size(); ++i) {
        if (ahead) prefetchAhead(i);
        _children.at(i)->visit(renderer, _modelViewTransform, flags);
    }
    if (!_parent && renderer) g_prefetchVisits = renderer->getCommandCount() >= kPrefetchedCommands;
}

void Node::prefetchAhead(ssize_t i) const
{
    // A sibling's lines are asked for six visits ahead; each later stage reads
    // what an earlier one asked for at least one visit before: the children
    // list and marked bytes four ahead, the data those point to and the first
    // children's lines three ahead, the next level of data and those
    // children's marked bytes two ahead, their pointed-to data one ahead.
    const ssize_t count = _children.size();
    // Null past either end, so the warm-up calls with a negative i and those near the end of the
    // list need no special case.
    auto at = [&](ssize_t k) -> const Node* {
        const ssize_t index = i + k;
        return index >= 0 && index < count ? _children.at(index) : nullptr;
    };
    auto firstChildren = [](const Node* node) { return std::min(node->_children.size(), kFirstChildren); };
    // Uses the address only. Reading the node here would wait for the very memory being asked for.
    if (const Node* later = at(6)) prefetchRange(later, kHeaderBytes);
    if (const Node* later = at(4)) {
        // An empty list has no first element whose address could be taken. The read itself is
        // cheap by now, as the header was asked for two visits ago.
        if (!later->_children.empty()) {
            prefetchRange(&*later->_children.begin(), static_cast<size_t>(firstChildren(later)) * sizeof(Node*));
        }
        later->prefetch(PREFETCH_DRAWN);
    }
    if (const Node* later = at(3)) {
        if (later->_prefetchesDrawData) later->prefetchDrawData(1);
        for (ssize_t j = 0; j < firstChildren(later); ++j) prefetchRange(later->_children.at(j), kHeaderBytes);
    }
    if (const Node* later = at(2)) {
        if (later->_prefetchesDrawData) later->prefetchDrawData(0);
        for (ssize_t j = 0; j < firstChildren(later); ++j) later->_children.at(j)->prefetch(PREFETCH_DRAWN);
    }
    if (const Node* next = at(1)) {
        for (ssize_t j = 0; j < firstChildren(next); ++j) {
            const Node* child = next->_children.at(j);
            // Only the first stage for these children. The second comes from the warm-up calls
            // once the sibling itself is visited.
            if (child->_prefetchesDrawData) child->prefetchDrawData(1);
        }
    }
}

void Node::prefetch(int parts) const
{
    const auto* self = reinterpret_cast<const char*>(this);
    if (parts & PREFETCH_FRONT) prefetchRange(self, kFrontBytes);
    // The two header parts meet without overlap: the front is bytes 0 to 127, the transforms bytes
    // 128 to 255.
    if (parts & PREFETCH_TRANSFORMS) prefetchRange(self + kFrontBytes, kHeaderBytes - kFrontBytes);
    if ((parts & PREFETCH_DRAWN) && _drawBytesCount > 0) prefetchRange(self + _drawBytesOffset, _drawBytesCount);
}

// prefetchAhead calls this with stage 1 first and stage 0 later, and only on nodes with
// _prefetchesDrawData set. The base node points to no draw data.
void Node::prefetchDrawData(int stage) const { (void)stage; }

// Marks the bytes from first up to, but not including, end. Both must lie inside this object, and
// offset and length must fit 16 bits. A range from byte 320 to 448 is kept as offset 320 and count
// 128.
void Node::setDrawBytes(const void* first, const void* end)
{
    const auto* self = reinterpret_cast<const char*>(this);
    const auto* from = static_cast<const char*>(first);
    _drawBytesOffset = static_cast<uint16_t>(from - self);
    _drawBytesCount = static_cast<uint16_t>(static_cast<const char*>(end) - from);
}

void Node::setGLProgram(GLProgram* glProgram)
{
    if (glProgram == _glProgram) return;
    CC_SAFE_RETAIN(glProgram);
    CC_SAFE_RELEASE(_glProgram);
    _glProgram = glProgram;
}

void Node::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    (void)renderer;
    (void)transform;
    (void)flags;
}

// --- transforms ---------------------------------------------------------------------------

const Mat4& Node::getNodeToParentTransform() const
{
    // The matrix is built on demand, so several setters in a row cost one rebuild.
    if (!_transformDirty) return _transform;

    // position * rotation (clockwise) * scale * (-anchor point)
    float x = _position.x;
    float y = _position.y;
    // Here the position means the lower left corner of the unscaled node. With anchor point (100,
    // 50) and position x 10, x becomes 110 and the anchor term takes 100 off again, giving 10.
    // Scaling and rotation still turn about the anchor: at scale 2 the result is 110 - 200 = -90.
    if (_ignoreAnchorPointForPosition) {
        x += _anchorPointInPoints.x;
        y += _anchorPointInPoints.y;
    }
    // Negated because a positive rotation is clockwise, while the matrix below turns the other
    // way. At 90 degrees s is -1, so the node's x axis points down.
    const float radians = -CC_DEGREES_TO_RADIANS(_rotation);
    // An unrotated node skips the trigonometry and gets exact values.
    const float c = _rotation == 0.0f ? 1.0f : std::cos(radians);
    const float s = _rotation == 0.0f ? 0.0f : std::sin(radians);
    const float ax = _anchorPointInPoints.x;
    const float ay = _anchorPointInPoints.y;

    Mat4& m = _transform;
    m.setIdentity();
    m.m[0] = c * _scaleX;
    m.m[1] = s * _scaleX;
    m.m[4] = -s * _scaleY;
    m.m[5] = c * _scaleY;
    // The matrix is stored by columns, so 12 and 13 hold the translation: the position minus the
    // anchor after scaling and rotation. This keeps the anchor exactly at the position.
    m.m[12] = x - ax * c * _scaleX + ay * s * _scaleY;
    m.m[13] = y - ax * s * _scaleX - ay * c * _scaleY;
    _transformDirty = false;
    return _transform;
}

Mat4 Node::getParentToNodeTransform() const { return getNodeToParentTransform().getInversed(); }

Mat4 Node::getNodeToWorldTransform() const
{
    Mat4 t = getNodeToParentTransform();
    // Each ancestor is multiplied in from the left, so the point passes through the nearest parent
    // first. The local matrices are used instead of _modelViewTransform, so the result includes
    // moves made since the last visit.
    for (const Node* p = _parent; p; p = p->_parent) t = p->getNodeToParentTransform() * t;
    return t;
}

Mat4 Node::getWorldToNodeTransform() const { return getNodeToWorldTransform().getInversed(); }

Vec2 Node::convertToNodeSpace(const Vec2& worldPoint) const
{
    return getWorldToNodeTransform().transformPoint(worldPoint);
}

Vec2 Node::convertToWorldSpace(const Vec2& nodePoint) const
{
    return getNodeToWorldTransform().transformPoint(nodePoint);
}

Vec2 Node::convertToNodeSpaceAR(const Vec2& worldPoint) const
{
    // Measures from the anchor instead of the lower left corner: with the anchor at (100, 50), the
    // node point (120, 50) becomes (20, 0).
    return convertToNodeSpace(worldPoint) - _anchorPointInPoints;
}

Vec2 Node::convertToWorldSpaceAR(const Vec2& nodePoint) const
{
    return convertToWorldSpace(nodePoint + _anchorPointInPoints);
}

Rect Node::getBoundingBox() const
{
    const Mat4& t = getNodeToParentTransform();
    // A rotation can make any corner the outermost, so the box is taken over all four. It is in
    // the parent's coordinates and ignores children; 200 by 100 turned by 90 degrees becomes 100
    // by 200.
    const Vec2 corners[4] = {
        t.transformPoint(Vec2(0.0f, 0.0f)),
        t.transformPoint(Vec2(_contentSize.width, 0.0f)),
        t.transformPoint(Vec2(0.0f, _contentSize.height)),
        t.transformPoint(Vec2(_contentSize.width, _contentSize.height)),
    };
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const Vec2& p : corners) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return Rect(minX, minY, maxX - minX, maxY - minY);
}

// --- engine services ---------------------------------------------------------------------------

void Node::setScheduler(Scheduler* scheduler)
{
    if (scheduler == _scheduler) return;
    // Timers are not carried over to the new scheduler. They must be dropped while the old one is
    // still at hand, or it would go on calling this node.
    if (_scheduler) _scheduler->unscheduleAllForTarget(this);
    CC_SAFE_RETAIN(scheduler);
    CC_SAFE_RELEASE(_scheduler);
    _scheduler = scheduler;
}

void Node::setActionManager(ActionManager* actionManager)
{
    if (actionManager == _actionManager) return;
    // Has to run before the swap, since it works on the current _actionManager. Running actions
    // end here and are not moved.
    stopAllActions();
    CC_SAFE_RETAIN(actionManager);
    CC_SAFE_RELEASE(_actionManager);
    _actionManager = actionManager;
}

void Node::setEventDispatcher(EventDispatcher* dispatcher)
{
    if (dispatcher == _eventDispatcher) return;
    // The listeners stay behind as well; the caller registers them anew with the next dispatcher.
    if (_eventDispatcher) _eventDispatcher->removeEventListenersForTarget(this);
    CC_SAFE_RETAIN(dispatcher);
    CC_SAFE_RELEASE(_eventDispatcher);
    _eventDispatcher = dispatcher;
}

// --- actions ---------------------------------------------------------------------------------------

Action* Node::runAction(Action* action)
{
    if (!action) {
        log("Node::runAction: action is null");
        return nullptr;
    }
    if (!_actionManager) {
        log("Node::runAction: no action manager");
        return nullptr;
    }
    // One action object runs on one node at a time; a second node gets a copy.
    if (action->getTarget() && action->getTarget() != this) {
        action = action->clone();
        if (!action) {
            log("Node::runAction: the action could not be copied");
            return nullptr;
        }
    }
    // Added as paused when the node is not on stage; resume starts it on entry.
    _actionManager->addAction(action, this, !_running);
    // May be the copy and not the object passed in, so a later stopAction needs this pointer.
    return action;
}

void Node::stopAllActions()
{
    if (_actionManager) _actionManager->removeAllActionsFromTarget(this);
}

void Node::stopAction(Action* action)
{
    if (_actionManager) _actionManager->removeAction(action);
}

void Node::stopActionByTag(int tag)
{
    if (tag == Action::INVALID_TAG) {
        log("Node::stopActionByTag: invalid tag");
        return;
    }
    if (_actionManager) _actionManager->removeActionByTag(tag, this);
}

void Node::stopAllActionsByTag(int tag)
{
    if (tag == Action::INVALID_TAG) {
        log("Node::stopAllActionsByTag: invalid tag");
        return;
    }
    if (_actionManager) _actionManager->removeAllActionsByTag(tag, this);
}

Action* Node::getActionByTag(int tag)
{
    if (tag == Action::INVALID_TAG) {
        log("Node::getActionByTag: invalid tag");
        return nullptr;
    }
    return _actionManager ? _actionManager->getActionByTag(tag, this) : nullptr;
}

ssize_t Node::getNumberOfRunningActions() const
{
    return _actionManager ? _actionManager->getNumberOfRunningActionsInTarget(this) : 0;
}

// --- timers ---------------------------------------------------------------------------------------------

bool Node::isScheduled(SEL_SCHEDULE selector) const
{
    return _scheduler && _scheduler->isScheduled(selector, this);
}

bool Node::isScheduled(const std::string& key) const
{
    return _scheduler && _scheduler->isScheduled(key, this);
}

void Node::scheduleUpdate() { scheduleUpdateWithPriority(0); }

void Node::scheduleUpdateWithPriority(int priority)
{
    // The last argument is the paused state, as in the schedule calls below: an update asked for
    // before the node enters waits for resume.
    if (_scheduler) _scheduler->scheduleUpdate(this, priority, !_running);
}

void Node::unscheduleUpdate()
{
    if (_scheduler) _scheduler->unscheduleUpdate(this);
}

void Node::schedule(SEL_SCHEDULE selector) { schedule(selector, 0.0f, CC_REPEAT_FOREVER, 0.0f); }

void Node::schedule(SEL_SCHEDULE selector, float interval)
{
    schedule(selector, interval, CC_REPEAT_FOREVER, 0.0f);
}

void Node::schedule(SEL_SCHEDULE selector, float interval, unsigned int repeat, float delay)
{
    if (!selector) {
        log("Node::schedule: selector is null");
        return;
    }
    // Zero passes, and the overloads without an interval use it to run on each frame.
    if (interval < 0.0f) {
        log("Node::schedule: interval must be positive");
        return;
    }
    if (_scheduler) _scheduler->schedule(selector, this, interval, repeat, delay, !_running);
}

// No repeats after the first call, so it fires once, when the delay is over.
void Node::scheduleOnce(SEL_SCHEDULE selector, float delay) { schedule(selector, 0.0f, 0, delay); }

void Node::scheduleOnce(const std::function<void(float)>& callback, float delay, const std::string& key)
{
    schedule(callback, 0.0f, 0, delay, key);
}

void Node::schedule(const std::function<void(float)>& callback, const std::string& key)
{
    schedule(callback, 0.0f, key);
}

void Node::schedule(const std::function<void(float)>& callback, float interval, const std::string& key)
{
    schedule(callback, interval, CC_REPEAT_FOREVER, 0.0f, key);
}

void Node::schedule(const std::function<void(float)>& callback, float interval, unsigned int repeat, float delay,
                    const std::string& key)
{
    // The key is the only handle for finding or stopping a callback timer, since two function
    // objects cannot be compared.
    if (!callback || key.empty()) {
        log("Node::schedule: empty callback or key");
        return;
    }
    if (interval < 0.0f) {
        log("Node::schedule: interval must be positive");
        return;
    }
    if (_scheduler) _scheduler->schedule(callback, this, interval, repeat, delay, !_running, key);
}

void Node::unschedule(SEL_SCHEDULE selector)
{
    if (selector && _scheduler) _scheduler->unschedule(selector, this);
}

void Node::unschedule(const std::string& key)
{
    if (_scheduler) _scheduler->unschedule(key, this);
}

void Node::unscheduleAllCallbacks()
{
    if (_scheduler) _scheduler->unscheduleAllForTarget(this);
}

// Suspends the node in the three services without removing anything; resume undoes it. It covers
// this node alone, and onExit reaches the children by its own walk.
void Node::pause()
{
    if (_scheduler) _scheduler->pauseTarget(this);
    if (_actionManager) _actionManager->pauseTarget(this);
    if (_eventDispatcher) _eventDispatcher->pauseEventListenersForTarget(this);
}

void Node::resume()
{
    if (_scheduler) _scheduler->resumeTarget(this);
    if (_actionManager) _actionManager->resumeTarget(this);
    if (_eventDispatcher) _eventDispatcher->resumeEventListenersForTarget(this);
}

// Called by the scheduler after scheduleUpdate; the base node has nothing to advance.
void Node::update(float delta) { (void)delta; }

} // namespace cocos2d
