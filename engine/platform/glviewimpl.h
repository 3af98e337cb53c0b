#pragma once
// The window view: a GLFW window with an OpenGL 2.1 context (entry points
// through GLEW), created with the context attributes set on GLView. Window
// input goes to the Director's event dispatcher: the left mouse button as a
// single touch and every button as mouse events, cursor moves, the wheel and
// the keyboard. Iconifying the window calls the application's pause hook,
// restoring it the resume hook.

#include <string>

#include "platform/glview.h"

struct GLFWwindow;

namespace cocos2d {

class Image;

class GLViewImpl : public GLView {
public:
    // A 960 x 640 window.
    static GLViewImpl* create(const std::string& viewName);
    static GLViewImpl* createWithRect(const std::string& viewName, const Rect& rect, float frameZoomFactor = 1.0f);

    // Outside the event pump the window closes at once. Inside it (an input
    // handler ending the game) GLFW is still using the window, so end() only
    // asks: the window closes when the pump returns, and the events still
    // queued in that pump are dropped.
    void end() override;
    bool isOpenGLReady() override { return _window != nullptr && !_endRequested; }
    void swapBuffers() override;
    // Clears the frame and draws the renderer's batches.
    void submit(Renderer* renderer) override;
    int getMaxTextureSize() const override { return _maxTextureSize; }
    void pollEvents() override;
    bool windowShouldClose() override;
    // Resizes the window as well.
    void setFrameSize(float width, float height) override;

    GLFWwindow* getWindow() const { return _window; }

    // Reads the back buffer (what has been drawn since the last swap) into a
    // new autoreleased image, rows top to bottom; null without a window.
    Image* grabFrame();
    // grabFrame, saved as PNG.
    bool saveFrame(const std::string& pngPath);

    // Window events as GLFW reports them (GLFW button, action, key and
    // modifier numbers; cursor in window pixels, y down). The GLFW callbacks
    // call these; tests call them to stand in for a user.
    void onMouseButton(int button, int action, int mods);
    void onCursorPos(double x, double y);
    void onScroll(double x, double y);
    void onKey(int key, int scancode, int action, int mods);
    void onIconify(bool iconified);
    void onWindowSize(int width, int height);

protected:
    GLViewImpl();
    ~GLViewImpl() override;
    bool initWithRect(const std::string& viewName, const Rect& rect, float frameZoomFactor);

private:
    void destroyWindow();
    // The cursor in design points with y up, as mouse events carry it.
    Vec2 cursorInDesign() const;

    GLFWwindow* _window = nullptr;
    int _maxTextureSize = 0;
    bool _glfwInitialised = false;
    bool _pumping = false;
    bool _endRequested = false;
    bool _touchCaptured = false;
    bool _iconified = false;
    int _buttonsDown = 0;
    float _mouseX = 0.0f;
    float _mouseY = 0.0f;
};

} // namespace cocos2d
