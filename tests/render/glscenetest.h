#pragma once
// A GL window of 1136 x 640 under a private Xvfb server with a Director and a
// running scene, for tests that draw and read the pixels back. Search paths
// point at the suite's data folder while the test runs.

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cocos2d.h"
#include "xvfbdisplay.h"

namespace rendertest {

struct Rgb {
    int r, g, b;
};

inline std::ostream& operator<<(std::ostream& os, const Rgb& c)
{
    return os << "(" << c.r << "," << c.g << "," << c.b << ")";
}

class GLSceneTest : public ::testing::Test {
protected:
    explicit GLSceneTest(const char* title) : _title(title) {}

    void SetUp() override
    {
        ASSERT_TRUE(display.isRunning()) << display.error();
        cocos2d::GLContextAttrs attrs = {8, 8, 8, 8, 24, 8};
        cocos2d::GLView::setGLContextAttrs(attrs);
        cocos2d::Director::destroyInstance();
        director = cocos2d::Director::getInstance();
        view = cocos2d::GLViewImpl::createWithRect(_title, cocos2d::Rect(0, 0, 1136, 640));
        ASSERT_NE(view, nullptr);
        director->setOpenGLView(view);
        scene = cocos2d::Scene::create();
        director->runWithScene(scene);
        director->stepFrame(0.0f);
        _savedPaths = cocos2d::FileUtils::getInstance()->getSearchPaths();
        cocos2d::FileUtils::getInstance()->setSearchPaths({std::string(QUENMAR_TEST_DATA) + "/"});
    }

    void TearDown() override
    {
        cocos2d::FileUtils::getInstance()->setSearchPaths(_savedPaths);
        // Ends the view: the window and GLFW go before the X server.
        cocos2d::Director::destroyInstance();
        cocos2d::PoolManager::getInstance()->getCurrentPool()->clear();
    }

    // The Director's draw pass into the back buffer, without the swap that
    // would leave the back buffer undefined, then the grab.
    cocos2d::Image* drawAndGrab()
    {
        cocos2d::Renderer* renderer = director->getRenderer();
        renderer->clear();
        renderer->setVisibleRect(view->getVisibleRect());
        scene->visit(renderer, cocos2d::Mat4::IDENTITY, 0);
        renderer->render();
        view->submit(renderer);
        return view->grabFrame();
    }

    // World point (y up) of the 1136 x 640 design, read from the grabbed image (y down).
    static Rgb at(const cocos2d::Image* image, int x, int y)
    {
        unsigned char p[4];
        image->getPixel(x, 639 - y, p);
        return {p[0], p[1], p[2]};
    }

    testsupport::XvfbDisplay display;  // declared first: outlives the window
    cocos2d::Director* director = nullptr;
    cocos2d::GLViewImpl* view = nullptr;
    cocos2d::Scene* scene = nullptr;

private:
    std::string _title;
    std::vector<std::string> _savedPaths;
};

} // namespace rendertest
