#pragma once
// The base of the ui widgets. A touch-enabled widget listens for single
// touches on its content rectangle (scene-graph priority, swallowing by
// default): a touch that begins inside it highlights it, moving out and in
// again follows with the highlight, and ending it inside counts as a click.
// The touch-event callback hears BEGAN, MOVED, ENDED and CANCELED; when the
// touch ends, the widget's own highlight is cleared before the callback runs,
// so a callback may set a bright style of its own that stays.
//
// A widget draws its own parts (images, title label) through protected
// children: they hang below the widget (its transform, colour and opacity
// apply) but are not among getChildren(), and they are drawn before the
// widget's ordinary children.

#include <functional>
#include <string>

#include "2d/node.h"
#include "base/vector.h"
#include "math/size.h"
#include "math/vec2.h"

namespace cocos2d {

class Event;
class EventListenerTouchOneByOne;
class Sprite;
class Touch;

namespace ui {

class Widget : public Node {
public:
    enum class TouchEventType {
        BEGAN,
        MOVED,
        ENDED,
        CANCELED
    };

    enum class BrightStyle {
        NONE = -1,
        NORMAL,
        HIGHLIGHT
    };

    // Where image names are looked up: files, or frames of the SpriteFrameCache.
    enum class TextureResType {
        LOCAL = 0,
        PLIST = 1
    };

    using ccWidgetTouchCallback = std::function<void(Ref*, TouchEventType)>;
    using ccWidgetClickCallback = std::function<void(Ref*)>;

    static Widget* create();
    bool init() override;

    // --- state --------------------------------------------------------------------
    // A disabled widget ignores touches and shows its disabled look.
    virtual void setEnabled(bool enabled);
    bool isEnabled() const { return _enabled; }
    // Not bright: the disabled look, whatever the highlight.
    void setBright(bool bright);
    bool isBright() const { return _bright; }
    // NORMAL or HIGHLIGHT look; NONE leaves the look as it is.
    void setBrightStyle(BrightStyle style);
    BrightStyle getBrightStyle() const { return _brightStyle; }
    bool isHighlighted() const { return _highlight; }
    void setHighlighted(bool highlight);

    // --- touches ------------------------------------------------------------------
    virtual void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return _touchEnabled; }
    // Whether a touch the widget claims is kept from the listeners below it.
    void setSwallowTouches(bool swallow);
    bool isSwallowTouches() const { return _swallowTouches; }
    // Replaces the touch-event callback.
    void addTouchEventListener(const ccWidgetTouchCallback& callback);
    // Replaces the click callback (run after the ENDED callback).
    void addClickEventListener(const ccWidgetClickCallback& callback);
    // Whether a point in world coordinates lies on the widget's content rectangle.
    virtual bool hitTest(const Vec2& worldPoint) const;
    const Vec2& getTouchBeganPosition() const { return _touchBeganPosition; }
    const Vec2& getTouchMovePosition() const { return _touchMovePosition; }
    const Vec2& getTouchEndPosition() const { return _touchEndPosition; }

    virtual bool onTouchBegan(Touch* touch, Event* event);
    virtual void onTouchMoved(Touch* touch, Event* event);
    virtual void onTouchEnded(Touch* touch, Event* event);
    virtual void onTouchCancelled(Touch* touch, Event* event);

    // --- size -----------------------------------------------------------------------
    // true: the content size follows the widget's picture or text and
    // setContentSize is ignored; false: the picture is stretched to the size.
    virtual void ignoreContentAdaptWithSize(bool ignore);
    bool isIgnoreContentAdaptWithSize() const { return _ignoreSize; }
    void setContentSize(const Size& contentSize) override;
    // The natural size of the picture or text (zero for a plain widget).
    virtual Size getVirtualRendererSize() const;
    // The node that shows the widget's picture or text (null for a plain widget).
    virtual Node* getVirtualRenderer();

    // --- node -------------------------------------------------------------------------
    using Node::addChild;
    void onEnter() override;
    void onExit() override;
    void cleanup() override;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    void updateDisplayedColor(const Color3B& parentColor) override;
    void updateDisplayedOpacity(GLubyte parentOpacity) override;
    std::string getDescription() const override;

protected:
    Widget();
    ~Widget() override;

    // Parts of the widget itself (see the header comment); retained.
    void addProtectedChild(Node* child, int localZOrder = 0);
    void removeProtectedChild(Node* child);
    const Vector<Node*>& getProtectedChildren() const { return _protectedChildren; }

    // Called when the look must change; subclasses swap their pictures.
    virtual void onPressStateChangedToNormal() {}
    virtual void onPressStateChangedToPressed() {}
    virtual void onPressStateChangedToDisabled() {}
    // Called after the content size changed; subclasses lay out their parts.
    virtual void onSizeChanged() {}
    // Applies the renderer size when the content size follows it.
    void updateContentSizeWithTextureSize(const Size& size);
    // Shows a file (LOCAL) or a frame of the SpriteFrameCache (PLIST) on the
    // sprite; false, logged under `caller`, when it cannot be loaded.
    static bool loadSpriteTexture(Sprite* sprite, const std::string& fileName, TextureResType texType,
                                  const char* caller);

    void pushDownEvent();
    void moveEvent();
    void releaseUpEvent();
    void cancelUpEvent();

    bool _enabled = true;
    bool _bright = true;
    bool _touchEnabled = false;
    bool _highlight = false;
    bool _swallowTouches = true;
    bool _ignoreSize = false;
    BrightStyle _brightStyle = BrightStyle::NONE;
    Size _customSize;
    Vec2 _touchBeganPosition;
    Vec2 _touchMovePosition;
    Vec2 _touchEndPosition;
    EventListenerTouchOneByOne* _touchListener = nullptr; // retained
    ccWidgetTouchCallback _touchEventCallback;
    ccWidgetClickCallback _clickEventCallback;

private:
    bool isAncestorsVisible() const;
    void sortProtectedChildren();

    Vector<Node*> _protectedChildren;
    bool _reorderProtectedDirty = false;
};

} // namespace ui
} // namespace cocos2d
