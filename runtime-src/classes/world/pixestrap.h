#pragma once
// A trap on the map (ghost type 509): the looping effect "trap" of its look
// (attribute 2) turned to its direction (attribute 9), and a label with its
// name (attribute 33), on its cell (attributes 7, 8).
//
// getLogicX and getLogicY report (0, 0): the trap does not block its own
// cell for walking. The ghost manager's touch search skips traps. Main
// thread only.

#include <string>

#include "core/retainedref.h"
#include "world/namedeffects.h"
#include "world/pixesghost.h"

class PixesTrap : public PixesGhost
{
public:
    explicit PixesTrap(NetGhost* ghost);
    ~PixesTrap() override;

    cocos2d::Sprite* getSprite() override { return root; }
    void setLogicPosition(unsigned x, unsigned y) override;
    unsigned getLogicX() const override { return logicX; }
    unsigned getLogicY() const override { return logicY; }
    // Refused (logged) for a null parent or a trap already detached.
    void attach(cocos2d::Node* parent) override;
    void detach() override;
    // Tests the cell whether attached or not, while a map is current.
    bool handleTouch(cocos2d::Vec2 point) override;

    void addEffect(const std::string& name, int effectId, int zOrder, cocos2d::Vec2 pos, uint16_t dir, int loops,
                   int delay, bool additive);
    bool isEffect(const std::string& name) const { return effects.has(name); }
    void remEffect(const std::string& name) { effects.remove(name); }

private:
    NamedEffects effects;
    // Retained from construction until detach.
    cocos2d::Sprite* root = nullptr;
    // A child of the root, which a script reaches (getSprite) and may clear:
    // held until detach.
    RetainedRef<cocos2d::Label> nameLabel;
    unsigned logicX = 0;
    unsigned logicY = 0;
};
