/*
 * Turns touches into highlight changes and callbacks, and keeps a widget's look, size and own
 * parts in step. Touch handlers update _highlight, which setBrightStyle turns into calls of the
 * onPressStateChanged hooks, and then run the user callbacks. Size changes pass through
 * Node::setContentSize and end in onSizeChanged, with _customSize remembering the requested size.
 * Protected children live in a separate vector, so the scene-life, colour, opacity and drawing
 * overrides have to pass each call on to them as well as to Node.
 */
#include "ui/widget.h"

#include <algorithm>
#include <new>

#include "2d/sprite.h"
#include "2d/spriteframe.h"
#include "2d/spriteframecache.h"
#include "base/ccmacros.h"
#include "base/director.h"
#include "base/log.h"
#include "base/eventdispatcher.h"
#include "base/eventlistenertouchonebyone.h"
#include "base/touch.h"
#include "math/rect.h"
#include "renderer/texture2d.h"
#include "renderer/texturecache.h"

namespace cocos2d {
namespace ui {

Widget::Widget() = default;

Widget::~Widget()
{
    // The listener's lambdas hold a raw this, so it must leave the dispatcher before the widget is
    // gone.
    if (_touchListener) {
        if (_eventDispatcher) _eventDispatcher->removeEventListener(_touchListener);
        CC_SAFE_RELEASE_NULL(_touchListener);
    }
    // The vector releases the children after this body. One that is retained elsewhere lives on
    // and must not keep a pointer to a destroyed parent.
    for (Node* child : _protectedChildren) child->setParent(nullptr);
}

Widget* Widget::create()
{
    auto* widget = new (std::nothrow) Widget();
    if (widget && widget->init()) {
        // The caller gets an autoreleased widget and must retain it or add it to a parent to keep
        // it.
        widget->autorelease();
        return widget;
    }
    delete widget;
    return nullptr;
}

bool Widget::init()
{
    if (!Node::init()) return false;
    setBright(true);
    // _ignoreSize starts false, so this call gets past the early return. It reaches overrides of
    // getVirtualRendererSize and onSizeChanged while init is still running, so those must cope
    // with parts that are not yet created.
    ignoreContentAdaptWithSize(true);
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    return true;
}

std::string Widget::getDescription() const { return "<Widget | Tag = " + std::to_string(_tag) + ">"; }

// --- state -----------------------------------------------------------------------

void Widget::setEnabled(bool enabled)
{
    _enabled = enabled;
    setBright(enabled);
}

void Widget::setBright(bool bright)
{
    _bright = bright;
    if (_bright) {
        // The disabled look does not touch _brightStyle, which may still say NORMAL. Without this
        // reset, setBrightStyle would see no change, return early and leave the disabled picture
        // showing.
        _brightStyle = BrightStyle::NONE;
        setBrightStyle(_highlight ? BrightStyle::HIGHLIGHT : BrightStyle::NORMAL);
    } else {
        onPressStateChangedToDisabled();
    }
}

void Widget::setBrightStyle(BrightStyle style)
{
    if (_brightStyle == style) return;
    _brightStyle = style;
    switch (style) {
    case BrightStyle::NORMAL: onPressStateChangedToNormal(); break;
    case BrightStyle::HIGHLIGHT: onPressStateChangedToPressed(); break;
    case BrightStyle::NONE: break;
    }
}

void Widget::setHighlighted(bool highlight)
{
    // An unchanged highlight leaves the look alone. This is how a style set through setBrightStyle
    // by a callback survives a later setHighlighted(false).
    if (highlight == _highlight) return;
    _highlight = highlight;
    if (_bright) {
        setBrightStyle(_highlight ? BrightStyle::HIGHLIGHT : BrightStyle::NORMAL);
    } else {
        onPressStateChangedToDisabled();
    }
}

// --- touches -----------------------------------------------------------------------

void Widget::setTouchEnabled(bool enabled)
{
    if (enabled == _touchEnabled) return;
    _touchEnabled = enabled;
    if (enabled) {
        _touchListener = EventListenerTouchOneByOne::create();
        // create() returns an autoreleased listener; the member needs its own reference, given
        // back when touch is switched off or in the destructor.
        CC_SAFE_RETAIN(_touchListener);
        if (!_touchListener) return;
        _touchListener->setSwallowTouches(_swallowTouches);
        _touchListener->onTouchBegan = [this](Touch* touch, Event* event) { return onTouchBegan(touch, event); };
        _touchListener->onTouchMoved = [this](Touch* touch, Event* event) { onTouchMoved(touch, event); };
        _touchListener->onTouchEnded = [this](Touch* touch, Event* event) { onTouchEnded(touch, event); };
        _touchListener->onTouchCancelled = [this](Touch* touch, Event* event) { onTouchCancelled(touch, event); };
        if (_eventDispatcher) _eventDispatcher->addEventListenerWithSceneGraphPriority(_touchListener, this);
    } else if (_touchListener) {
        if (_eventDispatcher) _eventDispatcher->removeEventListener(_touchListener);
        CC_SAFE_RELEASE_NULL(_touchListener);
    }
}

void Widget::setSwallowTouches(bool swallow)
{
    _swallowTouches = swallow;
    // The stored value is applied when a listener is created later; one that already exists has to
    // be told here.
    if (_touchListener) _touchListener->setSwallowTouches(swallow);
}

void Widget::addTouchEventListener(const ccWidgetTouchCallback& callback) { _touchEventCallback = callback; }

void Widget::addClickEventListener(const ccWidgetClickCallback& callback) { _clickEventCallback = callback; }

bool Widget::hitTest(const Vec2& worldPoint) const
{
    // Working in node space lets the test respect position, scale and rotation, and the rectangle
    // starts at the origin whatever the anchor point.
    const Vec2 local = convertToNodeSpace(worldPoint);
    const Size& size = getContentSize();
    return Rect(0.0f, 0.0f, size.width, size.height).containsPoint(local);
}

bool Widget::isAncestorsVisible() const
{
    // The walk starts at the widget itself, so its own visibility and enabled state count too. A
    // disabled widget further up blocks touches for everything below it.
    for (const Node* node = this; node; node = node->getParent()) {
        if (!node->isVisible()) return false;
        const auto* widget = dynamic_cast<const Widget*>(node);
        if (widget && !widget->isEnabled()) return false;
    }
    return true;
}

bool Widget::onTouchBegan(Touch* touch, Event* event)
{
    (void)event;
    _touchBeganPosition = touch->getLocation();
    // Returning false leaves the touch unclaimed, so no move, end or cancel follows for it.
    if (!isAncestorsVisible() || !hitTest(_touchBeganPosition)) return false;
    setHighlighted(true);
    pushDownEvent();
    return true;
}

void Widget::onTouchMoved(Touch* touch, Event* event)
{
    (void)event;
    _touchMovePosition = touch->getLocation();
    setHighlighted(hitTest(_touchMovePosition));
    moveEvent();
}

void Widget::onTouchEnded(Touch* touch, Event* event)
{
    (void)event;
    _touchEndPosition = touch->getLocation();
    // The own highlight goes first: the callback may choose a look of its own.
    const bool highlighted = _highlight;
    setHighlighted(false);
    // The highlight left by the earlier events decides, not a new hit test on the end position. A
    // finger that slid off has cleared it, so the callback gets CANCELED and no click runs.
    if (highlighted) {
        releaseUpEvent();
    } else {
        cancelUpEvent();
    }
}

void Widget::onTouchCancelled(Touch* touch, Event* event)
{
    (void)touch;
    (void)event;
    setHighlighted(false);
    cancelUpEvent();
}

// The callbacks may remove the widget; it stays alive until they return.
void Widget::pushDownEvent()
{
    retain();
    if (_touchEventCallback) _touchEventCallback(this, TouchEventType::BEGAN);
    release();
}

void Widget::moveEvent()
{
    retain();
    if (_touchEventCallback) _touchEventCallback(this, TouchEventType::MOVED);
    release();
}

void Widget::releaseUpEvent()
{
    retain();
    if (_touchEventCallback) _touchEventCallback(this, TouchEventType::ENDED);
    if (_clickEventCallback) _clickEventCallback(this);
    release();
}

void Widget::cancelUpEvent()
{
    retain();
    if (_touchEventCallback) _touchEventCallback(this, TouchEventType::CANCELED);
    release();
}

// --- size ----------------------------------------------------------------------------

void Widget::ignoreContentAdaptWithSize(bool ignore)
{
    if (ignore == _ignoreSize) return;
    _ignoreSize = ignore;
    // Node's setter is called directly because the override would overwrite _customSize. Example:
    // after setContentSize(200x50) on a widget with a 64x64 picture, ignoring gives 64x64 and
    // switching it off restores 200x50.
    Node::setContentSize(ignore ? getVirtualRendererSize() : _customSize);
    onSizeChanged();
}

void Widget::setContentSize(const Size& contentSize)
{
    _customSize = contentSize;
    // The requested size is set first because the base getVirtualRendererSize returns
    // _contentSize: a plain widget therefore keeps the requested size even while _ignoreSize is
    // true. An override with a size of its own replaces it in the next step.
    Node::setContentSize(contentSize);
    if (_ignoreSize) Node::setContentSize(getVirtualRendererSize());
    onSizeChanged();
}

void Widget::updateContentSizeWithTextureSize(const Size& size)
{
    Node::setContentSize(_ignoreSize ? size : _customSize);
    onSizeChanged();
}

bool Widget::loadSpriteTexture(Sprite* sprite, const std::string& fileName, TextureResType texType,
                               const char* caller)
{
    if (!sprite || fileName.empty()) return false;
    if (texType == TextureResType::PLIST) {
        SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(fileName);
        if (!frame) {
            log("%s: no sprite frame %s", caller, fileName.c_str());
            return false;
        }
        sprite->setSpriteFrame(frame);
        return true;
    }
    TextureCache* cache = Director::getInstance()->getTextureCache();
    Texture2D* texture = cache ? cache->addImage(fileName) : nullptr;
    if (!texture) {
        log("%s: cannot load %s", caller, fileName.c_str());
        return false;
    }
    sprite->setTexture(texture);
    // Setting a texture does not resize the visible rectangle, so it is reset to cover the whole
    // new image.
    sprite->setTextureRect(Rect(Vec2::ZERO, texture->getContentSize()));
    return true;
}

Size Widget::getVirtualRendererSize() const { return _contentSize; }

Node* Widget::getVirtualRenderer() { return nullptr; }

// --- protected children -------------------------------------------------------------------

void Widget::addProtectedChild(Node* child, int localZOrder)
{
    // A child that already has a parent is silently refused.
    if (!child || child->getParent()) return;
    _protectedChildren.pushBack(child);
    child->setLocalZOrder(localZOrder);
    child->setParent(this);
    child->updateOrderOfArrival();
    _reorderProtectedDirty = true;
    // A widget already in the scene will not get another onEnter for this child, so it is entered
    // now; otherwise the widget's own onEnter does it.
    if (_running) child->onEnter();
    if (_cascadeColorEnabled) child->updateDisplayedColor(_displayedColor);
    if (_cascadeOpacityEnabled) child->updateDisplayedOpacity(_displayedOpacity);
}

void Widget::removeProtectedChild(Node* child)
{
    if (!child || _protectedChildren.getIndex(child) == -1) return;
    // The extra reference keeps the child valid through onExit, cleanup and the erase, which gives
    // back the vector's reference.
    child->retain();
    if (_running) child->onExit();
    child->cleanup();
    child->setParent(nullptr);
    _protectedChildren.eraseObject(child);
    child->release();
}

void Widget::sortProtectedChildren()
{
    if (!_reorderProtectedDirty) return;
    std::stable_sort(_protectedChildren.begin(), _protectedChildren.end(), [](const Node* a, const Node* b) {
        // Equal z orders fall back to order of arrival, so parts added later are drawn on top.
        return a->getLocalZOrder() < b->getLocalZOrder() ||
               (a->getLocalZOrder() == b->getLocalZOrder() && a->getOrderOfArrival() < b->getOrderOfArrival());
    });
    _reorderProtectedDirty = false;
}

void Widget::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    if (!_visible) return;
    if (_protectedChildren.empty()) {
        Node::visit(renderer, parentTransform, parentFlags);
        return;
    }
    const uint32_t flags = processParentFlags(parentTransform, parentFlags);
    sortAllChildren();
    sortProtectedChildren();
    ssize_t i = 0, j = 0;
    // Both lists are sorted, so each loop can stop at the first non-negative z order and the later
    // loops resume from i and j. Example: protected -1 and 10 with ordinary -2 and 0 draw as
    // protected -1, ordinary -2, the widget, protected 10, ordinary 0.
    for (; i < _protectedChildren.size() && _protectedChildren.at(i)->getLocalZOrder() < 0; ++i) {
        _protectedChildren.at(i)->visit(renderer, _modelViewTransform, flags);
    }
    for (; j < _children.size() && _children.at(j)->getLocalZOrder() < 0; ++j) {
        _children.at(j)->visit(renderer, _modelViewTransform, flags);
    }
    draw(renderer, _modelViewTransform, flags);
    for (; i < _protectedChildren.size(); ++i) _protectedChildren.at(i)->visit(renderer, _modelViewTransform, flags);
    for (; j < _children.size(); ++j) _children.at(j)->visit(renderer, _modelViewTransform, flags);
}

void Widget::updateDisplayedColor(const Color3B& parentColor)
{
    // Node goes first because it computes _displayedColor, which is then handed to the protected
    // children.
    Node::updateDisplayedColor(parentColor);
    if (!_cascadeColorEnabled) return;
    for (Node* child : _protectedChildren) child->updateDisplayedColor(_displayedColor);
}

void Widget::updateDisplayedOpacity(GLubyte parentOpacity)
{
    Node::updateDisplayedOpacity(parentOpacity);
    if (!_cascadeOpacityEnabled) return;
    for (Node* child : _protectedChildren) child->updateDisplayedOpacity(_displayedOpacity);
}

// --- life in the scene ------------------------------------------------------------------------

void Widget::onEnter()
{
    for (Node* child : _protectedChildren) child->onEnter();
    Node::onEnter();
}

void Widget::onExit()
{
    // The reverse of onEnter: protected children enter before the widget and leave after it.
    Node::onExit();
    for (Node* child : _protectedChildren) child->onExit();
}

void Widget::cleanup()
{
    // Node::cleanup may drop the last reference to this widget: it goes last.
    for (Node* child : _protectedChildren) child->cleanup();
    Node::cleanup();
}

} // namespace ui
} // namespace cocos2d
