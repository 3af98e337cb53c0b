/*
 * Shows a trap record as one root sprite carrying an effect and an optional name label. The
 * constructor makes the root, attach hangs it under a parent and builds the look from the record's
 * attributes, and detach takes everything down for good, since the root is not made again.
 */
#include "world/pixestrap.h"

#include "net/netghost.h"
#include "world/groundghostparts.h"

namespace {

// The trap's look, which is also its effect id.
constexpr int16_t kAttrLook = 2;

} // namespace

PixesTrap::PixesTrap(NetGhost* record) : PixesGhost(record)
{
    // create returns an autoreleased sprite, so the extra retain keeps it alive while it has no
    // parent.
    root = cocos2d::Sprite::create();
    if (root) root->retain();
}

PixesTrap::~PixesTrap()
{
    if (root) root->release();
}

void PixesTrap::attach(cocos2d::Node* parent)
{
    if (!parent || !root) {
        cocos2d::log("PixesTrap::attach refused: %s", parent ? "the trap was detached" : "no parent");
        return;
    }
    parent->addChild(root);
    const int look = NetAttr(kAttrLook).asInt();
    if (look > 0) {
        addEffect("trap", look, -5, cocos2d::Vec2(24.0f, -16.0f), uint16_t(NetAttr(NetGhost::ATTR_DIR).asInt()), 0, 4,
                  false);
    }
    if (!NetAttr(NetGhost::ATTR_NAME).asString().empty() && !nameLabel) {
        nameLabel = GroundGhostParts::makeNameLabel(20.0f);
        if (nameLabel) root->addChild(nameLabel, 1, "name");
    }
    if (nameLabel) {
        nameLabel->setString(NetAttr(NetGhost::ATTR_NAME).asString());
        nameLabel->setPosition(24.0f, 50.0f);
    }
    setLogicPosition(unsigned(NetAttr(NetGhost::ATTR_X).asInt()), unsigned(NetAttr(NetGhost::ATTR_Y).asInt()));
    attached = true;
}

void PixesTrap::detach()
{
    // The effects were added to the root, so they are cleared before it is released. The null root
    // then makes the destructor skip its release and attach refuse.
    effects.clear();
    if (root) {
        root->removeFromParent();
        root->release();
        root = nullptr;
    }
    nameLabel = nullptr;
    attached = false;
}

void PixesTrap::setLogicPosition(unsigned x, unsigned y) { GroundGhostParts::placeAtCell(root, x, y); }

bool PixesTrap::handleTouch(cocos2d::Vec2 point)
{
    // The cell is read from the record because logicX and logicY stay 0.
    return GroundGhostParts::touchesCell(point, unsigned(NetAttr(NetGhost::ATTR_X).asInt()),
                                         unsigned(NetAttr(NetGhost::ATTR_Y).asInt()));
}

void PixesTrap::addEffect(const std::string& name, int effectId, int zOrder, cocos2d::Vec2 pos, uint16_t dir, int loops,
                          int delay, bool additive)
{
    // The animation's picture flag alone decides the blending.
    effects.add(root, name, effectId, zOrder, pos, dir, loops, delay, additive, false);
}
