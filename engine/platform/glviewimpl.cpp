/*
 * Runs a view on a GLFW window with an OpenGL 2.1 context. Setup opens the window, loads the GL
 * functions and installs the callbacks; from then on pollEvents lets GLFW call them, and they
 * forward to the view found through the window's user pointer. The left mouse button is passed to
 * the base class as a single touch, while mouse and key events go straight to the dispatcher.
 * Closing the view from inside a callback is put off until polling has returned. Drawing and frame
 * capture each make the context current first.
 */
#include "platform/glviewimpl.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <algorithm>
#include <vector>

#include "base/director.h"
#include "base/eventdispatcher.h"
#include "base/eventkeyboard.h"
#include "base/eventmouse.h"
#include "base/log.h"
#include "math/mat4.h"
#include "platform/application.h"
#include "platform/image.h"
#include "renderer/glprogram.h"
#include "renderer/renderer.h"
#include "renderer/renderergl.h"

namespace cocos2d {

namespace {

// The mouse is one touch; this is its platform id.
constexpr intptr_t kMouseTouchId = 0;

// GLFW counts its users itself only per glfwInit/glfwTerminate pair; the
// views share one initialisation.
int s_glfwUsers = 0;

void onGLFWError(int code, const char* description)
{
    log("GLViewImpl: GLFW error 0x%x: %s", code, description ? description : "");
}

// Relies on the user pointer that initWithRect stores before it installs any callback.
GLViewImpl* viewOf(GLFWwindow* window) { return static_cast<GLViewImpl*>(glfwGetWindowUserPointer(window)); }

void onGLFWMouseButton(GLFWwindow* w, int button, int action, int mods) { viewOf(w)->onMouseButton(button, action, mods); }
void onGLFWCursorPos(GLFWwindow* w, double x, double y) { viewOf(w)->onCursorPos(x, y); }
void onGLFWScroll(GLFWwindow* w, double x, double y) { viewOf(w)->onScroll(x, y); }
void onGLFWKey(GLFWwindow* w, int key, int scancode, int action, int mods) { viewOf(w)->onKey(key, scancode, action, mods); }
void onGLFWIconify(GLFWwindow* w, int iconified) { viewOf(w)->onIconify(iconified == GLFW_TRUE); }
void onGLFWWindowSize(GLFWwindow* w, int width, int height) { viewOf(w)->onWindowSize(width, height); }

EventMouse::MouseButton mouseButtonOf(int glfwButton)
{
    // Anything outside GLFW's eight buttons is reported as unset instead of being cast to an
    // arbitrary enum value.
    if (glfwButton < GLFW_MOUSE_BUTTON_1 || glfwButton > GLFW_MOUSE_BUTTON_8) {
        return EventMouse::MouseButton::BUTTON_UNSET;
    }
    // Keeps the distance from the first button, so the engine's enum has to list its buttons in
    // GLFW's order, starting at BUTTON_LEFT.
    return static_cast<EventMouse::MouseButton>(glfwButton - GLFW_MOUSE_BUTTON_1 +
                                                static_cast<int>(EventMouse::MouseButton::BUTTON_LEFT));
}

// Translates contiguous key ranges by offset and the rest by table. GLFW_KEY_C, two after
// GLFW_KEY_A, becomes KEY_A + 2, so KeyCode must keep its letters, digits and function keys
// consecutive.
EventKeyboard::KeyCode keyCodeOf(int key)
{
    using K = EventKeyboard::KeyCode;
    if (key >= GLFW_KEY_A && key <= GLFW_KEY_Z) {
        return static_cast<K>(static_cast<int>(K::KEY_A) + (key - GLFW_KEY_A));
    }
    if (key >= GLFW_KEY_0 && key <= GLFW_KEY_9) {
        return static_cast<K>(static_cast<int>(K::KEY_0) + (key - GLFW_KEY_0));
    }
    if (key >= GLFW_KEY_F1 && key <= GLFW_KEY_F12) {
        return static_cast<K>(static_cast<int>(K::KEY_F1) + (key - GLFW_KEY_F1));
    }
    if (key >= GLFW_KEY_KP_0 && key <= GLFW_KEY_KP_9) {
        // Keypad digits become the ordinary digit codes, so listeners cannot tell the two apart.
        return static_cast<K>(static_cast<int>(K::KEY_0) + (key - GLFW_KEY_KP_0));
    }
    switch (key) {
    case GLFW_KEY_SPACE: return K::KEY_SPACE;
    case GLFW_KEY_APOSTROPHE: return K::KEY_APOSTROPHE;
    case GLFW_KEY_COMMA: return K::KEY_COMMA;
    case GLFW_KEY_MINUS: return K::KEY_MINUS;
    case GLFW_KEY_PERIOD: return K::KEY_PERIOD;
    case GLFW_KEY_SLASH: return K::KEY_SLASH;
    case GLFW_KEY_SEMICOLON: return K::KEY_SEMICOLON;
    case GLFW_KEY_EQUAL: return K::KEY_EQUAL;
    case GLFW_KEY_LEFT_BRACKET: return K::KEY_LEFT_BRACKET;
    case GLFW_KEY_BACKSLASH: return K::KEY_BACK_SLASH;
    case GLFW_KEY_RIGHT_BRACKET: return K::KEY_RIGHT_BRACKET;
    case GLFW_KEY_GRAVE_ACCENT: return K::KEY_GRAVE;
    case GLFW_KEY_ESCAPE: return K::KEY_ESCAPE;
    case GLFW_KEY_ENTER: return K::KEY_ENTER;
    case GLFW_KEY_TAB: return K::KEY_TAB;
    case GLFW_KEY_BACKSPACE: return K::KEY_BACKSPACE;
    case GLFW_KEY_INSERT: return K::KEY_INSERT;
    case GLFW_KEY_DELETE: return K::KEY_DELETE;
    case GLFW_KEY_RIGHT: return K::KEY_RIGHT_ARROW;
    case GLFW_KEY_LEFT: return K::KEY_LEFT_ARROW;
    case GLFW_KEY_DOWN: return K::KEY_DOWN_ARROW;
    case GLFW_KEY_UP: return K::KEY_UP_ARROW;
    case GLFW_KEY_PAGE_UP: return K::KEY_PG_UP;
    case GLFW_KEY_PAGE_DOWN: return K::KEY_PG_DOWN;
    case GLFW_KEY_HOME: return K::KEY_HOME;
    case GLFW_KEY_END: return K::KEY_END;
    case GLFW_KEY_CAPS_LOCK: return K::KEY_CAPS_LOCK;
    case GLFW_KEY_SCROLL_LOCK: return K::KEY_SCROLL_LOCK;
    case GLFW_KEY_NUM_LOCK: return K::KEY_NUM_LOCK;
    case GLFW_KEY_PRINT_SCREEN: return K::KEY_PRINT;
    case GLFW_KEY_PAUSE: return K::KEY_PAUSE;
    case GLFW_KEY_KP_DECIMAL: return K::KEY_PERIOD;
    case GLFW_KEY_KP_DIVIDE: return K::KEY_KP_DIVIDE;
    case GLFW_KEY_KP_MULTIPLY: return K::KEY_KP_MULTIPLY;
    case GLFW_KEY_KP_SUBTRACT: return K::KEY_KP_MINUS;
    case GLFW_KEY_KP_ADD: return K::KEY_KP_PLUS;
    case GLFW_KEY_KP_ENTER: return K::KEY_KP_ENTER;
    case GLFW_KEY_KP_EQUAL: return K::KEY_EQUAL;
    case GLFW_KEY_LEFT_SHIFT: return K::KEY_LEFT_SHIFT;
    case GLFW_KEY_LEFT_CONTROL: return K::KEY_LEFT_CTRL;
    case GLFW_KEY_LEFT_ALT: return K::KEY_LEFT_ALT;
    case GLFW_KEY_LEFT_SUPER: return K::KEY_HYPER;
    case GLFW_KEY_RIGHT_SHIFT: return K::KEY_RIGHT_SHIFT;
    case GLFW_KEY_RIGHT_CONTROL: return K::KEY_RIGHT_CTRL;
    case GLFW_KEY_RIGHT_ALT: return K::KEY_RIGHT_ALT;
    case GLFW_KEY_RIGHT_SUPER: return K::KEY_HYPER;
    case GLFW_KEY_MENU: return K::KEY_MENU;
    // Covers keys without a counterpart here, F13 and above among them; onKey drops them.
    default: return K::KEY_NONE;
    }
}

EventDispatcher* dispatcher() { return Director::getInstance()->getEventDispatcher(); }

} // namespace

GLViewImpl::GLViewImpl() = default;

// Does nothing more if end() has already closed the window.
GLViewImpl::~GLViewImpl() { destroyWindow(); }

GLViewImpl* GLViewImpl::create(const std::string& viewName)
{
    return createWithRect(viewName, Rect(0, 0, 960, 640));
}

GLViewImpl* GLViewImpl::createWithRect(const std::string& viewName, const Rect& rect, float frameZoomFactor)
{
    auto* view = new (std::nothrow) GLViewImpl();
    if (view && view->initWithRect(viewName, rect, frameZoomFactor)) {
        view->autorelease();
        return view;
    }
    // The destructor also cleans up a partly finished initWithRect.
    delete view;
    return nullptr;
}

bool GLViewImpl::initWithRect(const std::string& viewName, const Rect& rect, float frameZoomFactor)
{
    CC_UNUSED_PARAM(frameZoomFactor);
    const int width = static_cast<int>(rect.size.width);
    const int height = static_cast<int>(rect.size.height);
    // Tested after the conversion to int, so a width of 0.5 is refused as 0.
    if (width <= 0 || height <= 0) {
        log("GLViewImpl::initWithRect: refused a %d x %d window", width, height);
        return false;
    }
    // GLFW accepts this call before glfwInit, which lets errors during startup be logged as well.
    glfwSetErrorCallback(onGLFWError);
    // Just the first view starts GLFW. A failure returns before the count goes up, so there is
    // nothing to undo.
    if (s_glfwUsers == 0 && glfwInit() != GLFW_TRUE) {
        log("GLViewImpl::initWithRect: GLFW cannot start (no display?)");
        return false;
    }
    ++s_glfwUsers;
    // Records that this view holds one share of GLFW; destroyWindow gives back exactly that share.
    _glfwInitialised = true;

    const GLContextAttrs attrs = GLView::getGLContextAttrs();
    // Hints persist between windows in GLFW, so they are reset before this window's are set.
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_API);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 2);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
    glfwWindowHint(GLFW_RED_BITS, attrs.redBits);
    glfwWindowHint(GLFW_GREEN_BITS, attrs.greenBits);
    glfwWindowHint(GLFW_BLUE_BITS, attrs.blueBits);
    glfwWindowHint(GLFW_ALPHA_BITS, attrs.alphaBits);
    glfwWindowHint(GLFW_DEPTH_BITS, attrs.depthBits);
    glfwWindowHint(GLFW_STENCIL_BITS, attrs.stencilBits);
    _window = glfwCreateWindow(width, height, viewName.c_str(), nullptr, nullptr);
    if (!_window) {
        log("GLViewImpl::initWithRect: cannot open a %d x %d window with an OpenGL 2.1 context", width, height);
        // Returns the GLFW share at once; the destructor's later call then finds nothing left to
        // do.
        destroyWindow();
        return false;
    }
    glfwMakeContextCurrent(_window);
    // Makes GLEW load every entry point the driver offers, even those it does not advertise.
    // glewInit needs the current context set just above.
    glewExperimental = GL_TRUE;
    const GLenum glewStatus = glewInit();
    if (glewStatus != GLEW_OK || !GLEW_VERSION_2_1) {
        log("GLViewImpl::initWithRect: OpenGL 2.1 is not available (%s)",
            reinterpret_cast<const char*>(glewGetErrorString(glewStatus)));
        destroyWindow();
        return false;
    }
    // The application paces the frames itself.
    glfwSwapInterval(0);
    GLint maxTextureSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    _maxTextureSize = maxTextureSize;
    // Reached only with a current context and loaded GL functions, so the shared renderer state
    // can be set up from here.
    GLProgram::notifyContextCreated();
    RendererGL::prepareContext();

    // Set before the callbacks because each of them dereferences this pointer. Nothing below can
    // fail, so a view that failed to open never receives events.
    glfwSetWindowUserPointer(_window, this);
    glfwSetMouseButtonCallback(_window, onGLFWMouseButton);
    glfwSetCursorPosCallback(_window, onGLFWCursorPos);
    glfwSetScrollCallback(_window, onGLFWScroll);
    glfwSetKeyCallback(_window, onGLFWKey);
    glfwSetWindowIconifyCallback(_window, onGLFWIconify);
    glfwSetWindowSizeCallback(_window, onGLFWWindowSize);

    setViewName(viewName);
    int fbWidth = width;
    int fbHeight = height;
    // The framebuffer can differ from the requested window size, on high-density displays for
    // instance, so the frame size comes from what GLFW reports.
    glfwGetFramebufferSize(_window, &fbWidth, &fbHeight);
    // The base version is named explicitly because this class's override would also resize the
    // window.
    GLView::setFrameSize(static_cast<float>(fbWidth), static_cast<float>(fbHeight));
    glViewport(0, 0, fbWidth, fbHeight);
    return true;
}

// Closes the window and returns the GLFW share. It can be called repeatedly and on a half-built
// view, since each part is guarded by its own member, which is cleared here.
void GLViewImpl::destroyWindow()
{
    if (_window) {
        glfwSetWindowUserPointer(_window, nullptr);
        glfwDestroyWindow(_window);
        _window = nullptr;
    }
    if (_glfwInitialised) {
        _glfwInitialised = false;
        // The last view to leave shuts GLFW down; doing so earlier would destroy the other views'
        // windows.
        if (--s_glfwUsers == 0) glfwTerminate();
    }
}

void GLViewImpl::end()
{
    // GLFW forbids destroying a window from within a callback, so the request is noted and
    // pollEvents carries it out.
    if (_pumping) {
        _endRequested = true;
        return;
    }
    // The view object lives on until released.
    destroyWindow();
}

void GLViewImpl::swapBuffers()
{
    if (_window) glfwSwapBuffers(_window);
}

void GLViewImpl::submit(Renderer* renderer)
{
    if (!_window || !renderer) return;
    // With several views another window's context may be current.
    glfwMakeContextCurrent(_window);
    // The rectangle may start below zero and exceed the window under NO_BORDER; GL then clips the
    // overhang. Its centring makes the offset the same whether counted from the top or from the
    // bottom, as GL does.
    glViewport(static_cast<GLint>(_viewPortRect.origin.x), static_cast<GLint>(_viewPortRect.origin.y),
               static_cast<GLsizei>(_viewPortRect.size.width), static_cast<GLsizei>(_viewPortRect.size.height));
    // glClear is not limited by the viewport, so the bars beside a SHOW_ALL picture turn black
    // too.
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // World points are design points: the design resolution fills the viewport.
    const Mat4 projection = Mat4::orthographic(0.0f, _designResolutionSize.width, 0.0f,
                                               _designResolutionSize.height, -1024.0f, 1024.0f);
    RendererGL::drawBatches(*renderer, projection);
}

void GLViewImpl::pollEvents()
{
    if (!_window) return;
    // A handler may end the view or drop the last reference to it; either
    // takes effect once GLFW has returned.
    retain();
    _pumping = true;
    glfwPollEvents();
    _pumping = false;
    // The flag is cleared before closing, so the view counts as closed by its null window from
    // here on.
    if (_endRequested) {
        _endRequested = false;
        destroyWindow();
    }
    // Must stay last: this may drop the final reference and delete the view.
    release();
}

bool GLViewImpl::windowShouldClose()
{
    // True as soon as end() was called, even while the window is still waiting to be destroyed.
    // The null test comes first because GLFW needs a valid window.
    return !_window || _endRequested || glfwWindowShouldClose(_window) == GLFW_TRUE;
}

void GLViewImpl::setFrameSize(float width, float height)
{
    // GLFW may answer with a size callback, which onWindowSize ignores if the size is already
    // stored.
    if (_window) glfwSetWindowSize(_window, static_cast<int>(width), static_cast<int>(height));
    GLView::setFrameSize(width, height);
}

void GLViewImpl::onWindowSize(int width, int height)
{
    if (width <= 0 || height <= 0) return;  // iconified windows report 0 x 0
    if (static_cast<float>(width) == _screenSize.width && static_cast<float>(height) == _screenSize.height) return;
    // Calls the base version, since the window already has this size and must not be resized
    // again.
    GLView::setFrameSize(static_cast<float>(width), static_cast<float>(height));
    if (_window) glViewport(0, 0, width, height);
}

Vec2 GLViewImpl::cursorInDesign() const
{
    // Flips y from the window's downward axis to the design's upward one by measuring from the
    // viewport's lower edge. With a 960 x 640 viewport at the origin and scale 2, the cursor at
    // (100, 40) gives (50, 300).
    return Vec2((_mouseX - _viewPortRect.origin.x) / _scaleX,
                (_viewPortRect.origin.y + _viewPortRect.size.height - _mouseY) / _scaleY);
}

void GLViewImpl::onMouseButton(int button, int action, int mods)
{
    CC_UNUSED_PARAM(mods);
    // After end() was requested, the remaining events of the same poll are swallowed.
    if (_endRequested) return;
    float xs[1] = {_mouseX};
    float ys[1] = {_mouseY};
    intptr_t ids[1] = {kMouseTouchId};
    // The limit keeps the shift within a positive int; other buttons get no bit and leave the mask
    // unchanged.
    const int bit = (button >= 0 && button < 31) ? (1 << button) : 0;
    if (button == GLFW_MOUSE_BUTTON_LEFT) {
        if (action == GLFW_PRESS) {
            // The viewport rectangle is centred, so y up or down gives the same test.
            if (_viewPortRect.containsPoint(Vec2(_mouseX, _screenSize.height - _mouseY))) {
                // A press on the bars outside the viewport starts no touch, but the mouse event
                // below is still sent.
                _touchCaptured = true;
                handleTouchesBegin(1, ids, xs, ys);
            }
        } else if (action == GLFW_RELEASE && _touchCaptured) {
            // A captured touch ends wherever the button is let go, even outside the viewport, so
            // it cannot stay stuck in its slot.
            _touchCaptured = false;
            handleTouchesEnd(1, ids, xs, ys);
        }
    }
    if (action == GLFW_PRESS) {
        _buttonsDown |= bit;
    } else if (action == GLFW_RELEASE) {
        _buttonsDown &= ~bit;
    }
    // Touch listeners have run by now, so for the left button the touch event precedes the mouse
    // event.
    EventMouse event(action == GLFW_PRESS ? EventMouse::MouseEventType::MOUSE_DOWN
                                          : EventMouse::MouseEventType::MOUSE_UP);
    const Vec2 cursor = cursorInDesign();
    event.setCursorPosition(cursor.x, cursor.y);
    event.setMouseButton(mouseButtonOf(button));
    dispatcher()->dispatchEvent(&event);
}

void GLViewImpl::onCursorPos(double x, double y)
{
    if (_endRequested) return;
    _mouseX = static_cast<float>(x);
    _mouseY = static_cast<float>(y);
    // Moves reach the touch listeners only between a captured press and its release; plain
    // hovering yields just the mouse event.
    if (_touchCaptured) {
        float xs[1] = {_mouseX};
        float ys[1] = {_mouseY};
        intptr_t ids[1] = {kMouseTouchId};
        handleTouchesMove(1, ids, xs, ys);
    }
    EventMouse event(EventMouse::MouseEventType::MOUSE_MOVE);
    const Vec2 cursor = cursorInDesign();
    event.setCursorPosition(cursor.x, cursor.y);
    // A move reports the lowest button held, as a drag with it.
    for (int button = GLFW_MOUSE_BUTTON_1; button <= GLFW_MOUSE_BUTTON_8; ++button) {
        // Bit n stands for GLFW button n, counted from 0: with mask 6 the second and third buttons
        // are down and the second is reported. With none held, no button is set on the event.
        if (_buttonsDown & (1 << button)) {
            event.setMouseButton(mouseButtonOf(button));
            break;
        }
    }
    dispatcher()->dispatchEvent(&event);
}

void GLViewImpl::onScroll(double x, double y)
{
    if (_endRequested) return;
    EventMouse event(EventMouse::MouseEventType::MOUSE_SCROLL);
    const Vec2 cursor = cursorInDesign();
    event.setCursorPosition(cursor.x, cursor.y);
    // Wheel up is a negative scroll in this engine family.
    event.setScrollData(static_cast<float>(x), -static_cast<float>(y));
    dispatcher()->dispatchEvent(&event);
}

void GLViewImpl::onKey(int key, int scancode, int action, int mods)
{
    CC_UNUSED_PARAM(scancode);
    CC_UNUSED_PARAM(mods);
    if (_endRequested) return;
    const EventKeyboard::KeyCode code = keyCodeOf(key);
    // Keys that have no engine code produce no event at all.
    if (code == EventKeyboard::KeyCode::KEY_NONE) return;
    // GLFW's auto-repeat counts as pressed, so a held key sends further pressed events before its
    // single release.
    EventKeyboard event(code, action != GLFW_RELEASE);
    dispatcher()->dispatchEvent(&event);
}

void GLViewImpl::onIconify(bool iconified)
{
    // Repeated reports are dropped, so pauseApp and resumeApp are called once per change.
    if (iconified == _iconified) return;
    _iconified = iconified;
    Application* app = Application::getInstance();
    // The new state is already stored, so a change that happens without an application is not
    // passed on later.
    if (!app) return;
    if (iconified) {
        app->pauseApp();
    } else {
        app->resumeApp();
    }
}

// Reads the back buffer into an autoreleased Image, or returns null. Call it after submit and
// before swapBuffers, because a swap leaves the back buffer's contents undefined.
Image* GLViewImpl::grabFrame()
{
    if (!_window) {
        log("GLViewImpl::grabFrame: no window");
        return nullptr;
    }
    glfwMakeContextCurrent(_window);
    int width = 0;
    int height = 0;
    glfwGetFramebufferSize(_window, &width, &height);
    if (width <= 0 || height <= 0) {
        log("GLViewImpl::grabFrame: the window has no pixels");
        return nullptr;
    }
    // Four bytes per pixel, RGBA. The product is formed in size_t so that a large frame does not
    // overflow int.
    const size_t stride = static_cast<size_t>(width) * 4;
    std::vector<unsigned char> bottomUp(stride * static_cast<size_t>(height));
    // Rows of four-byte pixels already end on this alignment, so GL adds no padding and the buffer
    // size is exact.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    std::vector<unsigned char> topDown(bottomUp.size());
    for (int row = 0; row < height; ++row) {
        // GL delivers the bottom row first while the image wants the top row first: with three
        // rows, row 0 is copied from row 2 and row 2 from row 0.
        std::copy_n(bottomUp.data() + stride * static_cast<size_t>(height - 1 - row), stride,
                    topDown.data() + stride * static_cast<size_t>(row));
    }
    auto* image = new (std::nothrow) Image();
    if (!image || !image->initWithRawData(topDown.data(), static_cast<ssize_t>(topDown.size()), width, height, 8)) {
        // Deleting null is harmless, so one branch serves both a failed allocation and a failed
        // init.
        delete image;
        return nullptr;
    }
    image->autorelease();
    return image;
}

bool GLViewImpl::saveFrame(const std::string& pngPath)
{
    Image* image = grabFrame();
    // False if no frame could be read, in which case nothing is written, or if saving fails. The
    // image is autoreleased, so it needs no release here.
    return image && image->saveToFile(pngPath, true);
}

} // namespace cocos2d
