// The window view under a private Xvfb server: context, plain GL drawing read
// back through the frame grab, and window input turned into engine events.

#include <gtest/gtest.h>

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/autoreleasepool.h"
#include "base/director.h"
#include "base/eventdispatcher.h"
#include "base/eventkeyboard.h"
#include "base/eventlistenerkeyboard.h"
#include "base/eventlistenermouse.h"
#include "base/eventmouse.h"
#include "base/eventlistenertouchonebyone.h"
#include "base/touch.h"
#include "logcapture.h"
#include "platform/application.h"
#include "platform/glviewimpl.h"
#include "platform/image.h"
#include "renderer/texture2d.h"
#include "scratchpath.h"
#include "xvfbdisplay.h"

using namespace cocos2d;

namespace {

const std::string kData = std::string(QUENMAR_TEST_DATA) + "/";

// Channels are int so that a failed comparison prints 51 and not the character with that code;
// alpha takes no part.
struct Rgb {
    int r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

std::ostream& operator<<(std::ostream& os, const Rgb& c)
{
    return os << "(" << c.r << "," << c.g << "," << c.b << ")";
}

// Each test gets a server, window and context of its own, created in SetUp and taken down in
// TearDown. A failed ASSERT in SetUp skips the test body, but gtest still runs TearDown, which
// then finds view null.
class GLWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(display.isRunning()) << display.error();
        GLContextAttrs attrs = {8, 8, 8, 8, 24, 8};
        // GLFW reads the buffer depths when it creates the window, so they are set first. The
        // order is red, green, blue, alpha, depth, stencil.
        GLView::setGLContextAttrs(attrs);
        view = GLViewImpl::createWithRect("render test", Rect(0, 0, 1136, 640));
        ASSERT_NE(view, nullptr);
        // The fixture's own reference keeps the object usable after a test calls end(); TearDown
        // gives it back.
        view->retain();
    }

    void TearDown() override
    {
        if (!view) return;
        // Tests that need events hand the view to the Director singleton, which outlives them, so
        // it must let go here.
        Director::getInstance()->setOpenGLView(nullptr);
        view->end();
        view->release();
        // The window and GLFW must be gone before the X server stops.
        PoolManager::getInstance()->getCurrentPool()->clear();
    }

    static Rgb pixel(const Image& image, int x, int y)
    {
        unsigned char p[4];
        image.getPixel(x, y, p);
        return {p[0], p[1], p[2]};
    }

    testsupport::XvfbDisplay display;  // declared first: outlives the window
    GLViewImpl* view = nullptr;
};

// Draws the texture over window pixels [x, x+size) x [y, y+size), y up,
// with the first image row at the top.
void drawQuad(unsigned int texture, int x, int y, int size)
{
    // One unit of this projection is one pixel of the 1136 x 640 window, provided the viewport
    // covers it all, so the integer vertices below are window pixels.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 1136, 0, 640, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glEnable(GL_BLEND);
    // Blends premultiplied colour: the source is added as it is and the target is scaled by 1 -
    // alpha, so an opaque texel replaces what lies below.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glBegin(GL_QUADS);
    // Row 0 of the upload lies at v = 0. Giving v = 1 to the lower corners and 0 to the upper ones
    // puts that row at the top edge, although window y grows upwards.
    glTexCoord2f(0, 1);
    glVertex2i(x, y);
    glTexCoord2f(1, 1);
    glVertex2i(x + size, y);
    glTexCoord2f(1, 0);
    glVertex2i(x + size, y + size);
    glTexCoord2f(0, 0);
    glVertex2i(x, y + size);
    glEnd();
}

// Posts a left-button press to the window through the X server, so that GLFW
// delivers it from inside glfwPollEvents as it would a user's click.
void postLeftButtonPress(GLViewImpl* view, int x, int y)
{
    // GLFW's own connection is used, because XSync moves arrived events into the queue of the
    // connection it is called on, and that is the queue glfwPollEvents reads.
    Display* display = glfwGetX11Display();
    ::Window window = glfwGetX11Window(view->getWindow());
    XEvent event = {};
    event.xbutton.type = ButtonPress;
    event.xbutton.display = display;
    event.xbutton.window = window;
    event.xbutton.root = DefaultRootWindow(display);
    event.xbutton.x = x;
    event.xbutton.y = y;
    event.xbutton.button = Button1;
    event.xbutton.same_screen = True;
    XSendEvent(display, window, True, ButtonPressMask, &event);
    // The round trip queues the event on GLFW's connection before the poll.
    XSync(display, False);
}

} // namespace

TEST_F(GLWindowTest, ContextHasTheRequestedAttributes)
{
    EXPECT_EQ(view->getFrameSize(), Size(1136, 640));
    EXPECT_EQ(view->getViewName(), "render test");
    EXPECT_TRUE(view->isOpenGLReady());
    EXPECT_FALSE(view->windowShouldClose());
    EXPECT_TRUE(Texture2D::isGLContextCurrent());
    struct Bits {
        GLenum what;
        GLint want;
    };
    for (const Bits& b : {Bits{GL_RED_BITS, 8}, Bits{GL_GREEN_BITS, 8}, Bits{GL_BLUE_BITS, 8},
                          Bits{GL_ALPHA_BITS, 8}, Bits{GL_DEPTH_BITS, 24}, Bits{GL_STENCIL_BITS, 8}}) {
        GLint got = 0;
        glGetIntegerv(b.what, &got);
        EXPECT_EQ(got, b.want) << "attribute 0x" << std::hex << b.what;
    }

    view->end();
    EXPECT_FALSE(view->isOpenGLReady());
    EXPECT_TRUE(view->windowShouldClose());
    EXPECT_FALSE(Texture2D::isGLContextCurrent());
}

TEST_F(GLWindowTest, TexturedQuadReadsBackThroughTheFrameGrab)
{
    Image picture;
    ASSERT_TRUE(picture.initWithImageFileThreadSafe(kData + "quads.png"));
    Texture2D texture;
    ASSERT_TRUE(texture.initWithImage(&picture));
    EXPECT_TRUE(texture.isUploaded());
    EXPECT_NE(texture.getName(), 0u);
    EXPECT_TRUE(texture.getPixels().empty()) << "the GL copy replaces the memory copy";

    glViewport(0, 0, 1136, 640);
    // As bytes: 0.2 * 255 = 51, 0.4 * 255 = 102, 0.6 * 255 = 153, the colour expected outside the
    // quad.
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    drawQuad(texture.getName(), 100, 100, 64);

    Image* frame = view->grabFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->getWidth(), 1136);
    ASSERT_EQ(frame->getHeight(), 640);
    // Window rows [100, 164) counted from the bottom are image rows
    // [476, 540) counted from the top.
    EXPECT_EQ(pixel(*frame, 20, 20), (Rgb{51, 102, 153})) << "clear colour";
    EXPECT_EQ(pixel(*frame, 1100, 620), (Rgb{51, 102, 153})) << "clear colour";
    // The probes sit 16 and 48 pixels into the 64-pixel quad, in the middle of its quarters and
    // away from the blended borders: 100 + 16 = 116, 476 + 48 = 524.
    EXPECT_EQ(pixel(*frame, 116, 492), (Rgb{255, 0, 0})) << "top left of the picture";
    EXPECT_EQ(pixel(*frame, 148, 492), (Rgb{0, 255, 0})) << "top right";
    EXPECT_EQ(pixel(*frame, 116, 524), (Rgb{0, 0, 255})) << "bottom left";
    EXPECT_EQ(pixel(*frame, 148, 524), (Rgb{255, 255, 0})) << "bottom right";

    const std::string saved = rendertest::scratchPath("frame.png");
    ASSERT_TRUE(view->saveFrame(saved));
    Image reread;
    ASSERT_TRUE(reread.initWithImageFileThreadSafe(saved));
    EXPECT_EQ(reread.getWidth(), 1136);
    EXPECT_EQ(pixel(reread, 116, 492), (Rgb{255, 0, 0}));
    EXPECT_EQ(pixel(reread, 20, 20), (Rgb{51, 102, 153}));
    std::remove(saved.c_str());
}

TEST_F(GLWindowTest, TextureMadeWithoutContextUploadsWhenAskedForItsName)
{
    Image picture;
    ASSERT_TRUE(picture.initWithImageFileThreadSafe(kData + "small.png"));
    // Without a current context there is nothing to upload to, so the texture has to keep its
    // pixels in memory: 8 x 8 x 4 = 256 bytes.
    glfwMakeContextCurrent(nullptr);
    Texture2D texture;
    ASSERT_TRUE(texture.initWithImage(&picture));
    EXPECT_FALSE(texture.isUploaded());
    EXPECT_EQ(texture.getName(), 0u);
    EXPECT_EQ(texture.getPixels().size(), 8u * 8u * 4u);

    glfwMakeContextCurrent(view->getWindow());
    // Asking for the name is what starts the upload, so this line comes before the check of
    // isUploaded.
    EXPECT_NE(texture.getName(), 0u);
    EXPECT_TRUE(texture.isUploaded());
    EXPECT_TRUE(texture.getPixels().empty());
}

TEST_F(GLWindowTest, MouseAndKeysBecomeEngineEvents)
{
    // Design 568 x 320 shown in the 1136 x 640 frame: two pixels per point.
    view->setDesignResolutionSize(568, 320, ResolutionPolicy::SHOW_ALL);
    Director::getInstance()->setOpenGLView(view);
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();

    // Every listener appends to this one list, so the comparison also checks the order across
    // touch, mouse and keyboard.
    std::vector<std::string> seen;
    auto* touches = EventListenerTouchOneByOne::create();
    touches->onTouchBegan = [&](Touch* t, Event*) {
        seen.push_back("began " + std::to_string(int(t->getLocation().x)) + "," + std::to_string(int(t->getLocation().y)));
        // Returning true claims the touch; otherwise its moved and ended calls would not be
        // delivered.
        return true;
    };
    touches->onTouchMoved = [&](Touch* t, Event*) {
        seen.push_back("moved " + std::to_string(int(t->getLocation().x)) + "," + std::to_string(int(t->getLocation().y)));
    };
    touches->onTouchEnded = [&](Touch*, Event*) { seen.push_back("ended"); };
    auto* mouse = EventListenerMouse::create();
    auto where = [](EventMouse* e) {
        return std::to_string(int(e->getCursorX())) + "," + std::to_string(int(e->getCursorY()));
    };
    mouse->onMouseDown = [&](EventMouse* e) {
        seen.push_back("down " + std::to_string(int(e->getMouseButton())) + " " + where(e));
    };
    mouse->onMouseUp = [&](EventMouse* e) { seen.push_back("up " + std::to_string(int(e->getMouseButton()))); };
    mouse->onMouseMove = [&](EventMouse* e) {
        seen.push_back("move " + std::to_string(int(e->getMouseButton())) + " " + where(e));
    };
    mouse->onMouseScroll = [&](EventMouse* e) {
        seen.push_back("scroll " + std::to_string(int(e->getScrollY())));
    };
    auto* keys = EventListenerKeyboard::create();
    keys->onKeyPressed = [&](EventKeyboard::KeyCode code, Event*) {
        seen.push_back("key down " + std::to_string(int(code)));
    };
    keys->onKeyReleased = [&](EventKeyboard::KeyCode code, Event*) {
        seen.push_back("key up " + std::to_string(int(code)));
    };
    // Priorities rank listeners of one kind only, so "began" before "down" comes from the order in
    // which the view sends the events.
    dispatcher->addEventListenerWithFixedPriority(touches, 1);
    dispatcher->addEventListenerWithFixedPriority(mouse, 2);
    dispatcher->addEventListenerWithFixedPriority(keys, 3);

    // (200, 100) from the top is (100, 50) in points, and 320 - 50 = 270 from the bottom. No
    // button is down yet, so this gives a mouse move with button -1 and no touch.
    view->onCursorPos(200, 100);  // window pixels, y down
    view->onMouseButton(GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0);
    // The left button is held, so one motion gives a touch move and a mouse move with button 0:
    // 220 / 2 = 110, 320 - 140 / 2 = 250.
    view->onCursorPos(220, 140);
    view->onMouseButton(GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE, 0);
    // The right button makes mouse events but no touch.
    view->onMouseButton(GLFW_MOUSE_BUTTON_RIGHT, GLFW_PRESS, 0);
    view->onMouseButton(GLFW_MOUSE_BUTTON_RIGHT, GLFW_RELEASE, 0);
    // The sign is turned on the way: 1 here arrives as -1.
    view->onScroll(0, 1);
    view->onKey(GLFW_KEY_A, 0, GLFW_PRESS, 0);
    view->onKey(GLFW_KEY_ESCAPE, 0, GLFW_RELEASE, 0);

    const std::string a = std::to_string(int(EventKeyboard::KeyCode::KEY_A));
    const std::string esc = std::to_string(int(EventKeyboard::KeyCode::KEY_ESCAPE));
    const std::vector<std::string> want = {
        "move -1 100,270",
        "began 100,270", "down 0 100,270",
        "moved 110,250", "move 0 110,250",
        "ended", "up 0",
        "down 1 110,250", "up 1",
        "scroll -1",
        "key down " + a, "key up " + esc,
    };
    EXPECT_EQ(seen, want);
    // The callbacks hold references to locals of this test, so they must not stay registered after
    // it.
    dispatcher->removeEventListener(touches);
    dispatcher->removeEventListener(mouse);
    dispatcher->removeEventListener(keys);
}

namespace {
class CountingApp : public Application {
public:
    bool startGame() override { return true; }
    void pauseApp() override { calls.push_back("pause"); }
    void resumeApp() override { calls.push_back("resume"); }
    std::vector<std::string> calls;
};
} // namespace

TEST_F(GLWindowTest, IconifyPausesAndRestoreResumes)
{
    // The view is not given this object; it finds the application by itself, so one has to exist
    // before the first report.
    CountingApp app;
    view->onIconify(true);
    view->onIconify(true);  // repeated reports change nothing
    view->onIconify(false);
    EXPECT_EQ(app.calls, (std::vector<std::string>{"pause", "resume"}));
}

TEST(GLWindowWithoutDisplay, CreateFailsWithALogLine)
{
    const char* display = std::getenv("DISPLAY");
    // Copied before unsetenv, after which the pointer from getenv is good only for telling whether
    // the variable was set.
    const std::string saved = display ? display : "";
    ::unsetenv("DISPLAY");
    testsupport::LogCapture logs;
    // EXPECT and not ASSERT, since a return here would leave DISPLAY unset for later tests.
    EXPECT_EQ(GLViewImpl::createWithRect("no display", Rect(0, 0, 320, 200)), nullptr);
    EXPECT_TRUE(logs.contains("GLViewImpl::initWithRect"));
    if (display) ::setenv("DISPLAY", saved.c_str(), 1);
}

// A handler ending the view while GLFW delivers its event: the window must
// outlive the event pump, close when the pump returns, and hear nothing more.
TEST_F(GLWindowTest, EndingFromAnInputHandlerClosesTheWindowAfterTheEventPump)
{
    Director* director = Director::getInstance();
    director->setOpenGLView(view);
    int presses = 0;
    auto* listener = EventListenerMouse::create();
    listener->onMouseDown = [&](EventMouse*) {
        ++presses;
        // GLFW's callback is still on the stack here and goes on using the window after this
        // returns, so end() has to take effect for the view at once but leave the window in place.
        director->getOpenGLView()->end();
        EXPECT_TRUE(director->getOpenGLView()->windowShouldClose());
    };
    director->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);

    postLeftButtonPress(view, 100, 100);
    // Both presses are queued before the poll, so the second is already waiting when the first one
    // ends the view.
    postLeftButtonPress(view, 120, 100);
    view->pollEvents();

    EXPECT_EQ(presses, 1) << "events after the end are dropped";
    EXPECT_FALSE(view->isOpenGLReady());
    EXPECT_TRUE(view->windowShouldClose());
    EXPECT_FALSE(Texture2D::isGLContextCurrent());
    view->pollEvents(); // nothing left to pump
    director->getEventDispatcher()->removeEventListener(listener);
}
