#pragma once
// The scene-graph node: a transform, colour and opacity that children inherit,
// children ordered by local z (ties by arrival), and the node's timers and
// actions, which run only while the node is part of the running scene.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/ref.h"
#include "base/types.h"
#include "base/vector.h"
#include "math/mat4.h"
#include "math/rect.h"
#include "math/size.h"
#include "math/vec2.h"

namespace cocos2d {

class Action;
class ActionManager;
class EventDispatcher;
class GLProgram;
class Renderer;
class Scene;
class Scheduler;

// The life events a node reports to its script handler.
enum {
    kNodeOnEnter,
    kNodeOnExit,
    kNodeOnEnterTransitionDidFinish,
    kNodeOnExitTransitionDidStart,
    kNodeOnCleanup
};

class Node : public Ref {
public:
    static const int INVALID_TAG = -1;

    // Flags handed down through visit(): which parts of the parent changed this frame.
    enum {
        FLAGS_TRANSFORM_DIRTY = (1 << 0),
        FLAGS_CONTENT_SIZE_DIRTY = (1 << 1),
        FLAGS_DIRTY_MASK = (FLAGS_TRANSFORM_DIRTY | FLAGS_CONTENT_SIZE_DIRTY),
    };

    static Node* create();
    virtual bool init();
    virtual std::string getDescription() const;

    // --- order among siblings ---------------------------------------------
    virtual void setLocalZOrder(int localZOrder);
    virtual int getLocalZOrder() const { return _localZOrder; }
    // Arrival stamp that breaks ties between equal local z values.
    uint64_t getOrderOfArrival() const { return _orderOfArrival; }
    void updateOrderOfArrival();
    virtual void setGlobalZOrder(float globalZOrder) { _globalZOrder = globalZOrder; }
    virtual float getGlobalZOrder() const { return _globalZOrder; }

    // --- geometry ----------------------------------------------------------
    virtual void setPosition(const Vec2& position);
    virtual void setPosition(float x, float y);
    virtual const Vec2& getPosition() const { return _position; }
    virtual void getPosition(float* x, float* y) const;
    virtual void setPositionX(float x);
    virtual float getPositionX() const { return _position.x; }
    virtual void setPositionY(float y);
    virtual float getPositionY() const { return _position.y; }

    virtual void setAnchorPoint(const Vec2& anchorPoint);
    virtual const Vec2& getAnchorPoint() const { return _anchorPoint; }
    virtual const Vec2& getAnchorPointInPoints() const { return _anchorPointInPoints; }
    virtual void setIgnoreAnchorPointForPosition(bool ignore);
    virtual bool isIgnoreAnchorPointForPosition() const { return _ignoreAnchorPointForPosition; }
    // The name this family's 2.x API used; scripts still call it.
    void ignoreAnchorPointForPosition(bool ignore) { setIgnoreAnchorPointForPosition(ignore); }

    virtual void setContentSize(const Size& contentSize);
    virtual const Size& getContentSize() const { return _contentSize; }

    virtual void setScale(float scale);
    virtual void setScale(float scaleX, float scaleY);
    // The x scale; both should be equal when this is asked.
    virtual float getScale() const;
    virtual void setScaleX(float scaleX);
    virtual float getScaleX() const { return _scaleX; }
    virtual void setScaleY(float scaleY);
    virtual float getScaleY() const { return _scaleY; }

    // Degrees, clockwise.
    virtual void setRotation(float rotation);
    virtual float getRotation() const { return _rotation; }

    virtual void setVisible(bool visible);
    virtual bool isVisible() const { return _visible; }

    // --- colour and opacity -------------------------------------------------
    // The real value is the node's own; the displayed value is the real one
    // modulated by the parent's displayed value when the parent cascades.
    virtual void setOpacity(GLubyte opacity);
    virtual GLubyte getOpacity() const { return _realOpacity; }
    virtual GLubyte getDisplayedOpacity() const { return _displayedOpacity; }
    virtual void updateDisplayedOpacity(GLubyte parentOpacity);
    virtual void setCascadeOpacityEnabled(bool enabled);
    virtual bool isCascadeOpacityEnabled() const { return _cascadeOpacityEnabled; }

    virtual void setColor(const Color3B& color);
    virtual const Color3B& getColor() const { return _realColor; }
    virtual const Color3B& getDisplayedColor() const { return _displayedColor; }
    virtual void updateDisplayedColor(const Color3B& parentColor);
    virtual void setCascadeColorEnabled(bool enabled);
    virtual bool isCascadeColorEnabled() const { return _cascadeColorEnabled; }

    virtual void setOpacityModifyRGB(bool value) { (void)value; }
    virtual bool isOpacityModifyRGB() const { return false; }

    // --- children -----------------------------------------------------------
    // A child that already has a parent is refused with a log line.
    virtual void addChild(Node* child);
    virtual void addChild(Node* child, int localZOrder);
    virtual void addChild(Node* child, int localZOrder, int tag);
    virtual void addChild(Node* child, int localZOrder, const std::string& name);

    virtual Node* getChildByTag(int tag) const;
    virtual Node* getChildByName(const std::string& name) const;
    template <typename T>
    T getChildByName(const std::string& name) const { return static_cast<T>(getChildByName(name)); }
    virtual Vector<Node*>& getChildren() { return _children; }
    virtual const Vector<Node*>& getChildren() const { return _children; }
    virtual ssize_t getChildrenCount() const { return _children.size(); }
    // Moves on whenever a child is added or removed or gets another local z
    // order, so an owner that sets something on every child can skip the
    // pass while the number stays the same.
    uint32_t getChildrenVersion() const { return _childrenVersion; }

    virtual void setParent(Node* parent);
    virtual Node* getParent() { return _parent; }
    virtual const Node* getParent() const { return _parent; }
    // The scene this node hangs in, or null.
    Scene* getScene() const;

    virtual void removeFromParent();
    virtual void removeFromParentAndCleanup(bool cleanup);
    virtual void removeChild(Node* child, bool cleanup = true);
    virtual void removeChildByTag(int tag, bool cleanup = true);
    virtual void removeChildByName(const std::string& name, bool cleanup = true);
    virtual void removeAllChildren();
    virtual void removeAllChildrenWithCleanup(bool cleanup);

    // Moves a child to a new local z (it arrives anew among equal z values).
    virtual void reorderChild(Node* child, int localZOrder);
    // Sorts children by (local z, arrival) when an order changed since the last sort.
    virtual void sortAllChildren();

    // --- identity and user data --------------------------------------------
    virtual int getTag() const { return _tag; }
    virtual void setTag(int tag) { _tag = tag; }
    virtual const std::string& getName() const;
    virtual void setName(const std::string& name);
    virtual void* getUserData();
    virtual void setUserData(void* userData);
    virtual Ref* getUserObject();
    // Retained; the previous one is released.
    virtual void setUserObject(Ref* userObject);

    // --- life in the running scene ------------------------------------------
    virtual bool isRunning() const { return _running; }
    // Resumes the node's timers, actions and listeners, then the children's.
    virtual void onEnter();
    virtual void onEnterTransitionDidFinish();
    virtual void onExitTransitionDidStart();
    // Pauses the node's timers, actions and listeners, then the children's.
    virtual void onExit();
    // Stops actions, drops timers and removes listeners, recursively.
    virtual void cleanup();

    // Native hooks, run at the start of the matching call.
    void setOnEnterCallback(const std::function<void()>& callback);
    void setOnExitCallback(const std::function<void()>& callback);
    void setOnEnterTransitionDidFinishCallback(const std::function<void()>& callback);
    void setOnExitTransitionDidStartCallback(const std::function<void()>& callback);
    void setOnCleanupCallback(const std::function<void()>& callback);
    // The script handler's hook, called with a kNodeOn* event: enter, exit and
    // the two transition events come at the end of the matching call (the
    // node's state and its children are settled by then), cleanup at its start.
    void setScriptEventCallback(const std::function<void(int)>& callback);

    // --- drawing ------------------------------------------------------------
    // Asks for parts of the node ahead of a loop's use of them, for a loop
    // over many nodes to call a few nodes ahead: PREFETCH_FRONT the first two
    // cache lines (order, flags, geometry, program), PREFETCH_TRANSFORMS the
    // transforms, PREFETCH_DRAWN the bytes a draw reads. The
    // last reads the front lines, so it is best asked a node or two later.
    enum PrefetchPart { PREFETCH_FRONT = 1, PREFETCH_TRANSFORMS = 2, PREFETCH_DRAWN = 4 };
    void prefetch(int parts) const;
    // Sorts the children, visits those with z < 0, draws itself, then the rest.
    // An invisible node is skipped with its subtree.
    virtual void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags);
    virtual void draw(Renderer* renderer, const Mat4& transform, uint32_t flags);
    // The transform of the last visit (model-view of this node).
    const Mat4& getModelViewTransform() const { return _modelViewTransform; }
    // The program the node draws with (retained; null draws with none: a
    // plain node draws nothing itself).
    virtual void setGLProgram(GLProgram* glProgram);
    GLProgram* getGLProgram() const { return _glProgram; }

    // --- transforms and conversions ------------------------------------------
    virtual const Mat4& getNodeToParentTransform() const;
    virtual Mat4 getParentToNodeTransform() const;
    virtual Mat4 getNodeToWorldTransform() const;
    virtual Mat4 getWorldToNodeTransform() const;
    Vec2 convertToNodeSpace(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpace(const Vec2& nodePoint) const;
    // The same, with node points measured from the anchor point.
    Vec2 convertToNodeSpaceAR(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpaceAR(const Vec2& nodePoint) const;
    // The content rectangle in the parent's space.
    virtual Rect getBoundingBox() const;

    // --- engine services -----------------------------------------------------
    virtual void setScheduler(Scheduler* scheduler);
    virtual Scheduler* getScheduler() { return _scheduler; }
    virtual void setActionManager(ActionManager* actionManager);
    virtual ActionManager* getActionManager() { return _actionManager; }
    virtual void setEventDispatcher(EventDispatcher* dispatcher);
    virtual EventDispatcher* getEventDispatcher() { return _eventDispatcher; }

    // --- actions ------------------------------------------------------------
    // Runs the given action, or a clone of it when it already runs on
    // another node; returns the action that runs (null when refused).
    virtual Action* runAction(Action* action);
    void stopAllActions();
    void stopAction(Action* action);
    void stopActionByTag(int tag);
    void stopAllActionsByTag(int tag);
    Action* getActionByTag(int tag);
    ssize_t getNumberOfRunningActions() const;

    // --- timers -------------------------------------------------------------
    bool isScheduled(SEL_SCHEDULE selector) const;
    bool isScheduled(const std::string& key) const;
    // Calls update(dt) every frame at priority 0 (or the given one).
    void scheduleUpdate();
    void scheduleUpdateWithPriority(int priority);
    void unscheduleUpdate();
    void schedule(SEL_SCHEDULE selector);
    void schedule(SEL_SCHEDULE selector, float interval);
    void schedule(SEL_SCHEDULE selector, float interval, unsigned int repeat, float delay);
    void scheduleOnce(SEL_SCHEDULE selector, float delay);
    void scheduleOnce(const std::function<void(float)>& callback, float delay, const std::string& key);
    void schedule(const std::function<void(float)>& callback, const std::string& key);
    void schedule(const std::function<void(float)>& callback, float interval, const std::string& key);
    void schedule(const std::function<void(float)>& callback, float interval, unsigned int repeat, float delay,
                  const std::string& key);
    void unschedule(SEL_SCHEDULE selector);
    void unschedule(const std::string& key);
    void unscheduleAllCallbacks();

    // Pauses or resumes this node's timers, actions and listeners (not the children's).
    virtual void pause();
    virtual void resume();

    // Called every frame once scheduleUpdate() was called.
    virtual void update(float delta);

protected:
    Node();
    ~Node() override;

    void sendScriptEvent(int event);
    // Called when the colour or opacity shown changed; sprites refresh their quads.
    virtual void updateColor() {}
    void updateCascadeOpacity();
    void disableCascadeOpacity();
    void updateCascadeColor();
    void disableCascadeColor();

    // Asks for the data a draw reaches through the node's pointers: stage 1
    // the first level, stage 0 (a sibling's visit later) the next. Called
    // only when _prefetchesDrawData is set.
    virtual void prefetchDrawData(int stage) const;
    // Marks the node's own fields from `first` up to `end` (exclusive) as read by every draw.
    void setDrawBytes(const void* first, const void* end);
    // Asks for what the visits of the children after index i will read.
    void prefetchAhead(ssize_t i) const;

    // Recomputes the model-view transform when this node or a parent moved.
    uint32_t processParentFlags(const Mat4& parentTransform, uint32_t parentFlags);
    void insertChild(Node* child, int z);
    void addChildHelper(Node* child, int localZOrder, int tag, const std::string& name, bool setTag);
    void detachChild(Node* child, ssize_t index, bool doCleanup);
    void markTransformDirty();

    // What every visit reads comes first, so a frame touches few cache lines
    // per node: order, flags, geometry and program in the first two lines,
    // the transforms in the next two and a half; what a frame never reads
    // lies in a block of its own (Extras), so a subclass's drawn fields
    // follow closely. The first field fills the base's tail padding.
    uint32_t _childrenVersion = 0;
    Node* _parent = nullptr;
    Vector<Node*> _children;
    int _localZOrder = 0;
    bool _visible = true;
    bool _reorderChildDirty = false;
    bool _transformUpdated = true;
    bool _contentSizeDirty = true;
    mutable bool _transformDirty = true;
    bool _ignoreAnchorPointForPosition = false;
    // What a draw reads beyond the node's first lines, for the parent's visit
    // to ask for ahead: the bytes [_drawBytesOffset, + _drawBytesCount) of
    // the node (a sprite's texture, quad and rectangle) and, when
    // _prefetchesDrawData, what those point to (prefetchDrawData).
    bool _prefetchesDrawData = false;
    GLubyte _displayedOpacity = 255;
    uint16_t _drawBytesOffset = 0;
    uint16_t _drawBytesCount = 0;
    GLProgram* _glProgram = nullptr;
    float _globalZOrder = 0.0f;
    Vec2 _position;
    Vec2 _anchorPointInPoints;
    Size _contentSize;
    float _scaleX = 1.0f;
    float _scaleY = 1.0f;
    float _rotation = 0.0f;
    Color3B _displayedColor = Color3B(255, 255, 255);

    mutable Mat4 _transform;
    Mat4 _modelViewTransform;
    int _tag = INVALID_TAG;
    // Read by a sort after a reorder, not by every visit.
    uint64_t _orderOfArrival = 0;

    Vec2 _anchorPoint;
    GLubyte _realOpacity = 255;
    Color3B _realColor = Color3B(255, 255, 255);
    bool _cascadeColorEnabled = false;
    bool _cascadeOpacityEnabled = false;
    bool _running = false;
    bool _isTransitionFinished = false;

    Scheduler* _scheduler = nullptr;
    ActionManager* _actionManager = nullptr;
    EventDispatcher* _eventDispatcher = nullptr;

private:
    // Name, user data and native hooks: made when one is first set.
    struct Extras;
    Extras& extras();
    std::unique_ptr<Extras> _extras;

    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
};

} // namespace cocos2d
