#pragma once
// A fresh Director with a 960 x 640 headless view (design resolution the
// same, so a view pixel is a point) and a running scene for each test; the
// search path is this suite's data folder. Touches go in through the view
// as the window would send them (pixels, y down).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cocos2d.h"

namespace widgettest {

const std::string kData = std::string(QUENMAR_TEST_DATA) + "/";
const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kMicroHei = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

class WidgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        cocos2d::Director::destroyInstance();
        director = cocos2d::Director::getInstance();
        view = cocos2d::GLViewHeadless::createWithRect("widget test", cocos2d::Rect(0, 0, 960, 640));
        director->setOpenGLView(view);
        view->setDesignResolutionSize(960, 640, ResolutionPolicy::SHOW_ALL);
        scene = cocos2d::Scene::create();
        director->runWithScene(scene);
        frame();
        _savedPaths = cocos2d::FileUtils::getInstance()->getSearchPaths();
        cocos2d::FileUtils::getInstance()->setSearchPaths({kData});
    }

    void TearDown() override
    {
        cocos2d::FileUtils::getInstance()->setSearchPaths(_savedPaths);
        cocos2d::Director::destroyInstance();
        cocos2d::PoolManager::getInstance()->getCurrentPool()->clear();
    }

    void frame(float dt = 0.0f) { director->stepFrame(dt); }
    const std::vector<cocos2d::Renderer::Record>& records() const { return director->getRenderer()->getRecords(); }

    // The records drawn by one node.
    std::vector<cocos2d::Renderer::Record> recordsOf(const cocos2d::Node* owner) const
    {
        std::vector<cocos2d::Renderer::Record> out;
        for (const auto& r : records()) {
            if (r.owner == owner) out.push_back(r);
        }
        return out;
    }

    enum Phase { BEGIN, MOVE, END, CANCEL };

    // A touch at a point of the scene (GL coordinates, y up).
    void touch(Phase phase, float x, float y, intptr_t id = 1)
    {
        intptr_t ids[] = {id};
        float xs[] = {x};
        float ys[] = {640.0f - y};
        switch (phase) {
        case BEGIN: view->handleTouchesBegin(1, ids, xs, ys); break;
        case MOVE: view->handleTouchesMove(1, ids, xs, ys); break;
        case END: view->handleTouchesEnd(1, ids, xs, ys); break;
        case CANCEL: view->handleTouchesCancel(1, ids, xs, ys); break;
        }
    }

    cocos2d::Director* director = nullptr;
    cocos2d::GLViewHeadless* view = nullptr;
    cocos2d::Scene* scene = nullptr;

private:
    std::vector<std::string> _savedPaths;
};

} // namespace widgettest
