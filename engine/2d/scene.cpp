/*
 * Builds the root of a node tree: create() and createWithSize() both end in initWithSize, which
 * runs the base init before it sets the content size, and a failed init gives null.
 */
#include "2d/scene.h"

#include <new>

#include "base/director.h"

namespace cocos2d {

Scene::Scene()
{
    // With the anchor ignored for placement, the position names the lower left corner, while scale
    // and rotation still work about the centre.
    _ignoreAnchorPointForPosition = true;
    setAnchorPoint(Vec2(0.5f, 0.5f));
}

Scene::~Scene() = default;

Scene* Scene::create()
{
    auto* scene = new (std::nothrow) Scene();
    if (scene && scene->init()) {
        scene->autorelease();
        return scene;
    }
    delete scene;
    return nullptr;
}

Scene* Scene::createWithSize(const Size& size)
{
    auto* scene = new (std::nothrow) Scene();
    if (scene && scene->initWithSize(size)) {
        scene->autorelease();
        return scene;
    }
    delete scene;
    return nullptr;
}

bool Scene::init() { return initWithSize(Director::getInstance()->getWinSize()); }

bool Scene::initWithSize(const Size& size)
{
    if (!Node::init()) return false;
    setContentSize(size);
    return true;
}

std::string Scene::getDescription() const { return "<Scene | tag = " + std::to_string(_tag) + ">"; }

} // namespace cocos2d
