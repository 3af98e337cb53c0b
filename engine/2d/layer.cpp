/*
 * Builds a layer in two steps: the constructor fixes how it is anchored, then init() sizes it from
 * the Director.
 */
#include "2d/layer.h"

#include <new>

#include "2d/scene.h"
#include "base/director.h"

namespace cocos2d {

Layer::Layer()
{
    // Position ignores the anchor, which stays at the centre as the pivot for scaling and
    // rotation.
    _ignoreAnchorPointForPosition = true;
    setAnchorPoint(Vec2(0.5f, 0.5f));
}

Layer::~Layer() = default;

Layer* Layer::create()
{
    auto* layer = new (std::nothrow) Layer();
    if (layer && layer->init()) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

bool Layer::init()
{
    if (!Node::init()) return false;
    setContentSize(Director::getInstance()->getWinSize());
    return true;
}

std::string Layer::getDescription() const { return "<Layer | Tag = " + std::to_string(_tag) + ">"; }

} // namespace cocos2d
