#pragma once
// The view interface: the window (or its absence) the Director draws into. It
// holds the frame size (pixels of the window), the design resolution the game
// is laid out in and the policy that maps one onto the other, and turns raw
// touches from the platform into touch events.

#include <cstdint>
#include <string>
#include <vector>

#include "base/eventtouch.h"
#include "base/ref.h"
#include "math/rect.h"
#include "math/size.h"
#include "math/vec2.h"

// How the design resolution fills the frame.
enum class ResolutionPolicy {
    // Stretches both axes to the frame; the aspect may change.
    EXACT_FIT,
    // Fills the frame keeping the aspect; parts of the design fall outside.
    NO_BORDER,
    // Shows the whole design keeping the aspect; bars where it does not fill.
    SHOW_ALL,
    // Keeps the design height; the design width follows the frame's aspect.
    FIXED_HEIGHT,
    // Keeps the design width; the design height follows the frame's aspect.
    FIXED_WIDTH,
    UNKNOWN
};

namespace cocos2d {

class Renderer;
class Touch;

struct GLContextAttrs {
    int redBits;
    int greenBits;
    int blueBits;
    int alphaBits;
    int depthBits;
    int stencilBits;
};

class GLView : public Ref {
public:
    ~GLView() override;

    // Closes the view; windowShouldClose() is true afterwards.
    virtual void end() = 0;
    virtual bool isOpenGLReady() = 0;
    virtual void swapBuffers() = 0;
    // Handles pending window and input events.
    virtual void pollEvents() {}
    virtual bool windowShouldClose() { return false; }
    virtual void setIMEKeyboardState(bool open) { (void)open; }
    // Draws the frame's command list (the renderer has run render()). The
    // headless view keeps the list in the renderer as it is.
    virtual void submit(Renderer* renderer) { (void)renderer; }
    // The largest texture side the GL context takes; 0 without a context
    // (the headless view).
    virtual int getMaxTextureSize() const { return 0; }

    // Attributes for the GL context of views created afterwards.
    static void setGLContextAttrs(GLContextAttrs& glContextAttrs);
    static GLContextAttrs getGLContextAttrs();

    virtual const Size& getFrameSize() const { return _screenSize; }
    // Also the design resolution while none was set.
    virtual void setFrameSize(float width, float height);

    // Design resolution and policy; sizes of 0 are refused.
    virtual void setDesignResolutionSize(float width, float height, ResolutionPolicy resolutionPolicy);
    const Size& getDesignResolutionSize() const { return _designResolutionSize; }
    ResolutionPolicy getResolutionPolicy() const { return _resolutionPolicy; }

    // The part of the design resolution that shows in the frame.
    virtual Size getVisibleSize() const;
    virtual Vec2 getVisibleOrigin() const;
    virtual Rect getVisibleRect() const;

    // Frame pixels per design point.
    float getScaleX() const { return _scaleX; }
    float getScaleY() const { return _scaleY; }
    // The design resolution's rectangle in frame pixels.
    const Rect& getViewPortRect() const { return _viewPortRect; }

    void setViewName(const std::string& viewname) { _viewName = viewname; }
    const std::string& getViewName() const { return _viewName; }

    // Raw touches in frame pixels (y down) with platform ids.
    virtual void handleTouchesBegin(int num, intptr_t ids[], float xs[], float ys[]);
    virtual void handleTouchesMove(int num, intptr_t ids[], float xs[], float ys[]);
    virtual void handleTouchesEnd(int num, intptr_t ids[], float xs[], float ys[]);
    virtual void handleTouchesCancel(int num, intptr_t ids[], float xs[], float ys[]);

protected:
    GLView();
    void updateDesignResolutionSize();

    Size _screenSize;
    Size _designResolutionSize;
    Rect _viewPortRect;
    std::string _viewName;
    float _scaleX = 1.0f;
    float _scaleY = 1.0f;
    ResolutionPolicy _resolutionPolicy = ResolutionPolicy::UNKNOWN;

private:
    enum class TouchPhase { MOVED, ENDED, CANCELLED };
    void handleTouchesOfEndOrCancel(TouchPhase phase, int num, intptr_t ids[], float xs[], float ys[]);
    void dispatchTouches(int code, const std::vector<Touch*>& touches);
    int findTouchSlot(intptr_t id) const;

    // Touches in progress; a slot index is the touch's id.
    Touch* _touches[EventTouch::MAX_TOUCHES] = {};
    intptr_t _touchIds[EventTouch::MAX_TOUCHES] = {};
};

} // namespace cocos2d
