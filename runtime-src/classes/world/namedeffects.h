#pragma once
// The named effect animations an item, a trap or an avatar carries on its root sprite:
// each a sprite playing an effect through AnimManager, kept (retained) under
// its name until removed. Main thread only.

#include <cstdint>
#include <string>

#include "cocos2d.h"

class NamedEffects {
public:
    NamedEffects() = default;
    // Stops and takes off every listed sprite.
    ~NamedEffects();
    NamedEffects(const NamedEffects&) = delete;
    NamedEffects& operator=(const NamedEffects&) = delete;

    // Nothing when name is listed or parent is null. Otherwise a new sprite
    // plays effect animation effectId (type 4) in direction dir; when the
    // animation manager accepts it, the sprite is listed, placed at pos,
    // centred and added to parent at zOrder. additiveBlend gives the sprite
    // the additive blend function before the animation starts. Without
    // listFinite an animation of a limited number of loops is not listed: it
    // removes itself when done. The sprite added, null when none was.
    cocos2d::Sprite* add(cocos2d::Node* parent, const std::string& name, int effectId, int zOrder,
                         const cocos2d::Vec2& pos, uint16_t dir, int loops, int delay, bool additive,
                         bool additiveBlend, bool listFinite = true);
    bool has(const std::string& name) const;
    cocos2d::Node* get(const std::string& name) const;
    // Stops the sprite, takes it off its parent and forgets it.
    void remove(const std::string& name);
    void clear();

private:
    cocos2d::Map<std::string, cocos2d::Node*> _effects;
};
