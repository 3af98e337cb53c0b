#pragma once
// An item lying on the ground (ghost type 503): its icon "picicon/%05d.png"
// (attribute 2) loaded asynchronously, placed on its cell (attributes 7, 8)
// when the icon arrives, with the light column "guangzhu" (effect attribute
// 54) and a name label that the script function "set_item_name" fills.
//
// getLogicX and getLogicY report (0, 0): the item does not block its own
// cell for walking. Main thread only.

#include <string>

#include "core/retainedref.h"
#include "world/namedeffects.h"
#include "world/pixesghost.h"

class LoadEvent;

class PixesItem : public PixesGhost
{
public:
    explicit PixesItem(NetGhost* ghost);
    ~PixesItem() override;

    cocos2d::Sprite* getSprite() override { return root; }
    void setLogicPosition(unsigned x, unsigned y) override;
    unsigned getLogicX() const override { return logicX; }
    unsigned getLogicY() const override { return logicY; }
    // Puts the root on parent and requests the icon; refused (logged) for a
    // null parent or an item already detached.
    void attach(cocos2d::Node* parent) override;
    void detach() override;
    bool handleTouch(cocos2d::Vec2 point) override;

    void addEffect(const std::string& name, int effectId, int zOrder, cocos2d::Vec2 pos, uint16_t dir, int loops,
                   int delay, bool additive);
    bool isEffect(const std::string& name) const { return effects.has(name); }
    void remEffect(const std::string& name) { effects.remove(name); }
    // Asks the scripts to fill the name label when attribute 43 is above 0.
    void setItemName();

private:
    void onIconLoaded(cocos2d::Texture2D* texture);
    void dropPendingLoad();

    NamedEffects effects;
    // Retained while the icon request is pending.
    LoadEvent* pendingLoad = nullptr;
    // Retained from construction until detach.
    cocos2d::Sprite* root = nullptr;
    // Children of the root, which a script reaches (getSprite, set_item_name)
    // and may clear: held until detach.
    RetainedRef<cocos2d::Sprite> icon;
    RetainedRef<cocos2d::Label> nameLabel;
    unsigned logicX = 0;
    unsigned logicY = 0;
};
