/*
 * Lists effect sprites by name in a retaining map, so a listed sprite stays valid even when other
 * code takes it off its parent. add starts the animation before the sprite is listed or parented,
 * while remove and clear stop and detach a sprite before they forget it.
 */
#include "world/namedeffects.h"

#include "assets/animmanager.h"

namespace {

// Effect animations are type 4 of the animation tables.
constexpr int kEffectType = 4;

} // namespace

NamedEffects::~NamedEffects() { clear(); }

cocos2d::Sprite* NamedEffects::add(cocos2d::Node* parent, const std::string& name, int effectId, int zOrder,
                                   const cocos2d::Vec2& pos, uint16_t dir, int loops, int delay, bool additive,
                                   bool additiveBlend, bool listFinite)
{
    if (!parent || has(name)) return nullptr;
    cocos2d::Sprite* sprite = cocos2d::Sprite::create();
    if (!sprite) return nullptr;
    if (additiveBlend) sprite->setBlendFunc(cocos2d::BlendFunc::ADDITIVE);
    if (!AnimManager::getInstance()->getPlistAnimateAsync(sprite, kEffectType, effectId, dir, loops, delay, additive,
                                                          false)) {
        // The sprite is autoreleased and not yet listed or parented, so a refusal leaves nothing
        // to undo.
        return nullptr;
    }
    // Zero loops is listed in either case: with listFinite false, 3 loops are not listed but 0
    // loops are.
    if (listFinite || loops == 0) _effects.insert(name, sprite);
    sprite->setPosition(pos);
    sprite->setAnchorPoint(cocos2d::Vec2::ANCHOR_MIDDLE);
    parent->addChild(sprite, zOrder);
    return sprite;
}

bool NamedEffects::has(const std::string& name) const { return _effects.at(name) != nullptr; }

cocos2d::Node* NamedEffects::get(const std::string& name) const { return _effects.at(name); }

void NamedEffects::remove(const std::string& name)
{
    cocos2d::Node* sprite = _effects.at(name);
    if (!sprite) return;
    sprite->stopAllActions();
    sprite->removeFromParent();
    // Erased last, because the list's reference keeps the sprite alive through the two calls
    // above.
    _effects.erase(name);
}

void NamedEffects::clear()
{
    for (const auto& entry : _effects) {
        entry.second->stopAllActions();
        entry.second->removeFromParent();
    }
    _effects.clear();
}
