#pragma once
// A view without a window: the default for tests and for machines without a
// display. It has a frame size and design resolution like any view and is
// always ready until it is ended.

#include <string>

#include "platform/glview.h"

namespace cocos2d {

class GLViewHeadless : public GLView {
public:
    // A 960 x 640 frame.
    static GLViewHeadless* create(const std::string& viewName);
    static GLViewHeadless* createWithRect(const std::string& viewName, const Rect& rect,
                                          float frameZoomFactor = 1.0f);

    void end() override { _ended = true; }
    bool isOpenGLReady() override { return !_ended; }
    void swapBuffers() override { ++_swapCount; }
    bool windowShouldClose() override { return _ended; }

    // How many frames were presented.
    unsigned int getSwapCount() const { return _swapCount; }

protected:
    GLViewHeadless() = default;
    bool initWithRect(const std::string& viewName, const Rect& rect, float frameZoomFactor);

private:
    bool _ended = false;
    unsigned int _swapCount = 0;
};

} // namespace cocos2d
