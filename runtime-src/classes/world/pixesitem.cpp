/*
 * Shows an item on the ground as one root sprite that carries an icon, a name label and named
 * effects. The constructor builds the sprites, attach puts the root on its parent and requests the
 * icon, and onIconLoaded does the rest: picture, cell, light column, name. An item whose look is 0
 * or less requests nothing and so is not placed here. Scripts may detach the item in the middle of
 * this, so members are tested again before use. After detach the root is gone and attach refuses.
 */
#include "world/pixesitem.h"

#include <cstdio>

#include "assets/cachemanager.h"
#include "core/luaeventlistener.h"
#include "net/netghost.h"
#include "world/groundghostparts.h"

namespace {

// The item's look (its icon number), whether the scripts name it, and its
// light-column effect.
constexpr int16_t kAttrLook = 2;
constexpr int16_t kAttrNamed = 43;
constexpr int16_t kAttrLightColumn = 54;

} // namespace

PixesItem::PixesItem(NetGhost* record) : PixesGhost(record)
{
    root = cocos2d::Sprite::create();
    if (!root) return;
    root->retain();
    icon = cocos2d::Sprite::create();
    if (icon) {
        icon->setAnchorPoint(cocos2d::Vec2::ANCHOR_MIDDLE);
        // Scales multiply down the tree: 0.6 here and 0.8 on the root draw the icon at 0.48 of its
        // size, and its offset of 24 becomes 19.2.
        icon->setScale(0.6f);
        root->addChild(icon, 0, "icon");
    }
    nameLabel = GroundGhostParts::makeNameLabel(15.0f);
    if (nameLabel) root->addChild(nameLabel, 1, "name");
    root->setScale(0.8f);
}

PixesItem::~PixesItem()
{
    effects.clear();
    dropPendingLoad();
    if (root) root->release();
}

void PixesItem::dropPendingLoad()
{
    if (!pendingLoad) return;
    pendingLoad->setActive(false);
    pendingLoad->release();
    pendingLoad = nullptr;
}

void PixesItem::attach(cocos2d::Node* parent)
{
    if (!parent || !root) {
        cocos2d::log("PixesItem::attach refused: %s", parent ? "the item was detached" : "no parent");
        return;
    }
    dropPendingLoad();
    parent->addChild(root);
    // Set before the request, because a cached icon may run onIconLoaded at once, and that adds
    // the light column to an attached item alone.
    attached = true;
    const int look = NetAttr(kAttrLook).asInt();
    if (look > 0) {
        char path[32];
        // Look 42 gives picicon/00042.png; the longest positive int, ten digits, still fits the 32
        // bytes.
        std::snprintf(path, sizeof path, "picicon/%05d.png", look);
        LoadEvent* event = CacheManager::getInstance()->asyncLoadAndListener(
            path, [this](const std::string&, cocos2d::Texture2D* texture) { onIconLoaded(texture); }, false);
        if (event) {
            event->setActive(true);
            event->retain();
            pendingLoad = event;
        }
    }
    // The listener may have run already (a cached icon) and called the
    // scripts: nothing of the item is touched after the request.
}

void PixesItem::onIconLoaded(cocos2d::Texture2D* texture)
{
    // An icon that cannot be decoded leaves the item where it is.
    if (!texture || !root) {
        dropPendingLoad();
        return;
    }
    root->setVisible(true);
    if (icon) {
        icon->setTexture(texture);
        const cocos2d::Size size = texture->getContentSize();
        // A sprite created without a picture has an empty rectangle, which setTexture leaves
        // alone, so the full size is set here.
        icon->setTextureRect(cocos2d::Rect(0.0f, 0.0f, size.width, size.height));
        icon->setPosition(24.0f, -16.0f);
    }
    setLogicPosition(unsigned(NetAttr(NetGhost::ATTR_X).asInt()), unsigned(NetAttr(NetGhost::ATTR_Y).asInt()));
    const int lightColumn = NetAttr(kAttrLightColumn).asInt();
    // The read may run script code that detaches the item.
    if (lightColumn >= 1 && LuaEventListener::getGlobalValue("G_HideGUANGZHU").asInt() <= 0 && attached) {
        addEffect("guangzhu", lightColumn, -5, cocos2d::Vec2(-6.0f, 24.0f), 4, 0, 4, false);
    }
    // Before the scripts are called: they may remove the item.
    dropPendingLoad();
    // Null when the global read above detached the item.
    if (nameLabel) {
        nameLabel->setPosition(24.0f, 10.0f);
        setItemName();
    }
}

void PixesItem::detach()
{
    effects.clear();
    dropPendingLoad();
    if (root) {
        root->removeFromParent();
        root->release();
        root = nullptr;
    }
    icon = nullptr;
    nameLabel = nullptr;
    attached = false;
}

void PixesItem::setLogicPosition(unsigned x, unsigned y) { GroundGhostParts::placeAtCell(root, x, y); }

bool PixesItem::handleTouch(cocos2d::Vec2 point)
{
    if (!attached) return false;
    // The cell comes from the record, because getLogicX and getLogicY stay at 0 for an item.
    return GroundGhostParts::touchesCell(point, unsigned(NetAttr(NetGhost::ATTR_X).asInt()),
                                         unsigned(NetAttr(NetGhost::ATTR_Y).asInt()));
}

void PixesItem::addEffect(const std::string& name, int effectId, int zOrder, cocos2d::Vec2 pos, uint16_t dir, int loops,
                          int delay, bool additive)
{
    effects.add(root, name, effectId, zOrder, pos, dir, loops, delay, additive, additive);
}

void PixesItem::setItemName()
{
    if (!nameLabel || NetAttr(kAttrNamed).asInt() <= 0) return;
    LuaEventListener::doLuaFuncByIOS("set_item_name", NetAttr(NetGhost::ATTR_ID).asInt(), nameLabel, "cc.Label",
                                     nullptr);
}
