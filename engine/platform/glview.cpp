/*
 * Fits a design resolution into the window's frame and turns raw platform touches into touch
 * events. Once a policy is set, a change of frame or design size runs updateDesignResolutionSize,
 * which derives the scales and the centred viewport rectangle; the visible-area getters and the
 * touch handlers read those results. A touch arrives under a platform id, takes a free slot when
 * it begins, keeps it through its moves and gives it up on end or cancel. The view holds its
 * reference to the Touch until that last event has been dispatched.
 */
#include "platform/glview.h"

#include <algorithm>
#include <cmath>

#include "base/director.h"
#include "base/eventdispatcher.h"
#include "base/eventtouch.h"
#include "base/touch.h"

namespace cocos2d {

namespace {
// Values follow the field order of GLContextAttrs: 5-6-5 colour bits, no alpha, 16 depth bits and
// no stencil.
GLContextAttrs s_glContextAttrs = {5, 6, 5, 0, 16, 0};
constexpr int kMaxTouches = EventTouch::MAX_TOUCHES;
} // namespace

GLView::GLView() = default;

GLView::~GLView()
{
    // Touches still down here never got an end or cancel, so the view's reference to them is
    // dropped now.
    for (Touch*& touch : _touches) CC_SAFE_RELEASE_NULL(touch);
}

void GLView::setGLContextAttrs(GLContextAttrs& glContextAttrs)
{
    s_glContextAttrs = glContextAttrs;
}

GLContextAttrs GLView::getGLContextAttrs()
{
    return s_glContextAttrs;
}

void GLView::setFrameSize(float width, float height)
{
    _screenSize = Size(width, height);
    // The first frame size stands in for a missing design size; one that is already set is kept.
    if (_designResolutionSize.equals(Size::ZERO)) _designResolutionSize = _screenSize;
    if (_resolutionPolicy == ResolutionPolicy::UNKNOWN) {
        _viewPortRect.setRect(0.0f, 0.0f, width, height);
    } else {
        updateDesignResolutionSize();
    }
}

void GLView::setDesignResolutionSize(float width, float height, ResolutionPolicy resolutionPolicy)
{
    // Written as !(x > 0) so that NaN is refused along with zero and negative sizes; both values
    // are divisors later.
    if (!(width > 0.0f) || !(height > 0.0f) || resolutionPolicy == ResolutionPolicy::UNKNOWN) {
        log("GLView::setDesignResolutionSize: refused %f x %f", static_cast<double>(width),
            static_cast<double>(height));
        return;
    }
    _designResolutionSize = Size(width, height);
    _resolutionPolicy = resolutionPolicy;
    updateDesignResolutionSize();
}

void GLView::updateDesignResolutionSize()
{
    // A design size may be set before the frame size is known. The scales then keep their values
    // until setFrameSize runs this again.
    if (!(_screenSize.width > 0.0f) || !(_screenSize.height > 0.0f) || !(_designResolutionSize.width > 0.0f) ||
        !(_designResolutionSize.height > 0.0f)) {
        return;
    }
    _scaleX = _screenSize.width / _designResolutionSize.width;
    _scaleY = _screenSize.height / _designResolutionSize.height;
    switch (_resolutionPolicy) {
    case ResolutionPolicy::NO_BORDER:
        // Frame 960 x 640 with design 480 x 400 gives scales 2 and 1.6. The larger, 2, makes a 960
        // x 800 viewport at (0, -80), so 80 pixels are cut off at top and bottom.
        _scaleX = _scaleY = std::max(_scaleX, _scaleY);
        break;
    case ResolutionPolicy::SHOW_ALL:
        // The same sizes take 1.6 here: a 768 x 640 viewport at (96, 0), with bars 96 pixels wide
        // on both sides.
        _scaleX = _scaleY = std::min(_scaleX, _scaleY);
        break;
    case ResolutionPolicy::FIXED_HEIGHT:
        _scaleX = _scaleY;
        // Rounded up so the viewport does not fall short of the frame: 1000 pixels at scale 3 give
        // 334 points, a viewport of 1002 pixels. This overwrites the width passed to
        // setDesignResolutionSize.
        _designResolutionSize.width = std::ceil(_screenSize.width / _scaleX);
        break;
    case ResolutionPolicy::FIXED_WIDTH:
        _scaleY = _scaleX;
        _designResolutionSize.height = std::ceil(_screenSize.height / _scaleY);
        break;
    case ResolutionPolicy::EXACT_FIT:
    case ResolutionPolicy::UNKNOWN:
        break;
    }
    float viewPortW = _designResolutionSize.width * _scaleX;
    float viewPortH = _designResolutionSize.height * _scaleY;
    // Centring makes the origin negative when the viewport is larger than the frame.
    _viewPortRect.setRect((_screenSize.width - viewPortW) / 2.0f, (_screenSize.height - viewPortH) / 2.0f, viewPortW,
                          viewPortH);
}

Size GLView::getVisibleSize() const
{
    if (_resolutionPolicy == ResolutionPolicy::NO_BORDER) {
        return Size(_screenSize.width / _scaleX, _screenSize.height / _scaleY);
    }
    return _designResolutionSize;
}

Vec2 GLView::getVisibleOrigin() const
{
    if (_resolutionPolicy == ResolutionPolicy::NO_BORDER) {
        // Half of what is cut off lies before the origin: design height 400 with 320 visible
        // starts at 40.
        return Vec2((_designResolutionSize.width - _screenSize.width / _scaleX) / 2.0f,
                    (_designResolutionSize.height - _screenSize.height / _scaleY) / 2.0f);
    }
    return Vec2::ZERO;
}

Rect GLView::getVisibleRect() const
{
    return Rect(getVisibleOrigin(), getVisibleSize());
}

// --- touches ----------------------------------------------------------------------------

int GLView::findTouchSlot(intptr_t id) const
{
    for (int slot = 0; slot < kMaxTouches; ++slot) {
        // The pointer is tested first because an emptied slot keeps its old id, and unused slots
        // hold id 0, which can be a real platform id.
        if (_touches[slot] && _touchIds[slot] == id) return slot;
    }
    return -1;
}

void GLView::dispatchTouches(int code, const std::vector<Touch*>& touches)
{
    EventTouch event;
    event.setEventCode(static_cast<EventTouch::EventCode>(code));
    event.setTouches(touches);
    Director::getInstance()->getEventDispatcher()->dispatchEvent(&event);
}

void GLView::handleTouchesBegin(int num, intptr_t ids[], float xs[], float ys[])
{
    if (num <= 0 || !ids || !xs || !ys) return;
    std::vector<Touch*> began;
    for (int i = 0; i < num; ++i) {
        // A second begin for an id still in progress is ignored, so one id never holds two slots.
        if (findTouchSlot(ids[i]) >= 0) continue;
        int slot = 0;
        while (slot < kMaxTouches && _touches[slot]) ++slot;
        if (slot == kMaxTouches) {
            log("GLView::handleTouchesBegin: more than %d touches, one ignored", kMaxTouches);
            continue;
        }
        auto* touch = new (std::nothrow) Touch();
        // From frame pixels to design points: with the viewport at x 96 and scale 1.6, pixel 256
        // becomes point 100. The slot number, not the platform id, is what the Touch carries.
        touch->setTouchInfo(slot, (xs[i] - _viewPortRect.origin.x) / _scaleX,
                            (ys[i] - _viewPortRect.origin.y) / _scaleY);
        _touches[slot] = touch;
        _touchIds[slot] = ids[i];
        began.push_back(touch);
    }
    if (!began.empty()) dispatchTouches(static_cast<int>(EventTouch::EventCode::BEGAN), began);
}

void GLView::handleTouchesMove(int num, intptr_t ids[], float xs[], float ys[])
{
    handleTouchesOfEndOrCancel(TouchPhase::MOVED, num, ids, xs, ys);
}

void GLView::handleTouchesEnd(int num, intptr_t ids[], float xs[], float ys[])
{
    handleTouchesOfEndOrCancel(TouchPhase::ENDED, num, ids, xs, ys);
}

void GLView::handleTouchesCancel(int num, intptr_t ids[], float xs[], float ys[])
{
    handleTouchesOfEndOrCancel(TouchPhase::CANCELLED, num, ids, xs, ys);
}

void GLView::handleTouchesOfEndOrCancel(TouchPhase phase, int num, intptr_t ids[], float xs[], float ys[])
{
    if (num <= 0 || !ids || !xs || !ys) return;
    std::vector<Touch*> touches;
    for (int i = 0; i < num; ++i) {
        int slot = findTouchSlot(ids[i]);
        if (slot < 0) continue; // a touch that never began
        Touch* touch = _touches[slot];
        touch->setTouchInfo(slot, (xs[i] - _viewPortRect.origin.x) / _scaleX,
                            (ys[i] - _viewPortRect.origin.y) / _scaleY);
        touches.push_back(touch);
        // The slot is freed before the dispatch, so a repeated id in the same call is skipped and
        // a handler can begin a new touch there.
        if (phase != TouchPhase::MOVED) _touches[slot] = nullptr;
    }
    if (touches.empty()) return;
    EventTouch::EventCode code = phase == TouchPhase::MOVED   ? EventTouch::EventCode::MOVED
                                 : phase == TouchPhase::ENDED ? EventTouch::EventCode::ENDED
                                                              : EventTouch::EventCode::CANCELLED;
    dispatchTouches(static_cast<int>(code), touches);
    if (phase != TouchPhase::MOVED) {
        // The view's reference is given up only now because the listeners were still using the
        // touches during the dispatch.
        for (Touch* touch : touches) touch->release();
    }
}

} // namespace cocos2d
