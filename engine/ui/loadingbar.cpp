/*
 * Shows progress by narrowing the sprite's texture rectangle, not by squeezing the picture.
 * loadTexture remembers the full rectangle, and updateBar works out each cut from it, never from
 * the previous cut, so repeated changes do not add up. Changes of percentage, direction and size
 * all lead to updateBar, which does nothing until a picture is loaded.
 */
#include "ui/loadingbar.h"

#include <cmath>
#include <new>

#include "2d/sprite.h"

namespace cocos2d {
namespace ui {

LoadingBar::LoadingBar() = default;
LoadingBar::~LoadingBar() = default;

LoadingBar* LoadingBar::create()
{
    auto* bar = new (std::nothrow) LoadingBar();
    if (bar && bar->init()) {
        bar->autorelease();
        return bar;
    }
    delete bar;
    return nullptr;
}

LoadingBar* LoadingBar::create(const std::string& textureName, float percentage)
{
    return create(textureName, TextureResType::LOCAL, percentage);
}

LoadingBar* LoadingBar::create(const std::string& textureName, TextureResType texType, float percentage)
{
    LoadingBar* bar = create();
    if (!bar) return nullptr;
    bar->loadTexture(textureName, texType);
    // A new bar stands at 100 percent, so the default of 0 really changes it and empties the bar.
    bar->setPercent(percentage);
    return bar;
}

bool LoadingBar::init()
{
    if (!Widget::init()) return false;
    _barRenderer = Sprite::create();
    if (!_barRenderer) return false;
    addProtectedChild(_barRenderer, -1);
    _barRenderer->setAnchorPoint(Vec2(0.0f, 0.5f));
    return true;
}

std::string LoadingBar::getDescription() const { return "<LoadingBar | Tag = " + std::to_string(_tag) + ">"; }

void LoadingBar::setDirection(Direction direction)
{
    if (direction == _direction) return;
    _direction = direction;
    updateBar();
}

void LoadingBar::loadTexture(const std::string& texture, TextureResType texType)
{
    if (texture.empty() || !loadSpriteTexture(_barRenderer, texture, texType, "LoadingBar::loadTexture")) return;
    _barLoaded = true;
    // Taken before the size update below, which can lead to updateBar cutting the sprite; after
    // that the sprite no longer tells the full rectangle.
    _barTextureRect = _barRenderer->getTextureRect();
    _barRotated = _barRenderer->isTextureRectRotated();
    updateContentSizeWithTextureSize(_barTextureRect.size);
}

void LoadingBar::setPercent(float percent)
{
    // Such a value compares false with both limits and would slip through the clamps.
    if (std::isnan(percent)) percent = 0.0f;
    if (percent < 0.0f) percent = 0.0f;
    if (percent > 100.0f) percent = 100.0f;
    if (percent == _percent) return;
    _percent = percent;
    updateBar();
}

Size LoadingBar::getVirtualRendererSize() const { return _barTextureRect.size; }

Node* LoadingBar::getVirtualRenderer() { return _barRenderer; }

void LoadingBar::onSizeChanged() { updateBar(); }

void LoadingBar::updateBar()
{
    if (!_barRenderer || !_barLoaded) return;
    const Rect& full = _barTextureRect;
    // With a full width of 200 starting at x 10, 25 percent shows 50: LEFT cuts from x 10, RIGHT
    // from 10 + 150 = 160.
    const float shown = full.size.width * _percent / 100.0f;
    Rect cut(full.origin.x, full.origin.y, shown, full.size.height);
    if (_direction == Direction::RIGHT && !_barRotated) cut.origin.x += full.size.width - shown;
    _barRenderer->setTextureRect(cut, _barRotated, cut.size);

    const bool left = _direction == Direction::LEFT;
    // Anchor and position sit on the same edge, so that edge stays fixed while the other end moves
    // with the percentage.
    _barRenderer->setAnchorPoint(Vec2(left ? 0.0f : 1.0f, 0.5f));
    _barRenderer->setPosition(left ? 0.0f : _contentSize.width, _contentSize.height / 2.0f);
    if (_ignoreSize || full.size.width <= 0.0f || full.size.height <= 0.0f) {
        _barRenderer->setScale(1.0f);
    } else {
        // Scaled by the full picture, not the cut: a 200 wide picture in a 400 wide bar gets scale
        // 2, so a cut of 50 covers 100, still a quarter.
        _barRenderer->setScale(_contentSize.width / full.size.width, _contentSize.height / full.size.height);
    }
}

} // namespace ui
} // namespace cocos2d
