/*
 * Supplies the neutral defaults that subclasses override, and what they share: access to the
 * server record and the way a script-owned ghost is given up.
 */
#include "world/pixesghost.h"

#include "core/deferreddelete.h"
#include "net/netghost.h"

PixesGhost::PixesGhost(NetGhost* ghost) : ghost(ghost)
{
    if (!ghost) return;
    // weak_from_this gives an empty pointer for a record no shared_ptr owns, where
    // shared_from_this would throw; recordShare then stays null.
    recordShare = ghost->weak_from_this().lock();
    type = static_cast<int16_t>(ghost->NetAttr(NetGhost::ATTR_TYPE).asInt());
}

int16_t PixesGhost::getType() const { return type; }

NetGhost* PixesGhost::getNetGhost() const { return ghost; }

cocos2d::Sprite* PixesGhost::getSprite() { return nullptr; }

void PixesGhost::setLogicPosition(unsigned, unsigned) {}

unsigned PixesGhost::getLogicX() const { return 0; }

unsigned PixesGhost::getLogicY() const { return 0; }

cocos2d::Vec2 PixesGhost::getLogicPosition() const
{
    return cocos2d::Vec2(static_cast<float>(getLogicX()), static_cast<float>(getLogicY()));
}

void PixesGhost::collectedByScript()
{
    // Marked first, because a subclass's detach may call scripts, as the main avatar's does, and
    // code run from there then sees isRemoved.
    markRemoved();
    detach();
    DeferredDelete::dispose(std::shared_ptr<PixesGhost>(this));
}

void PixesGhost::onTickUpdate() {}

void PixesGhost::attach(cocos2d::Node*) {}

void PixesGhost::detach() {}

bool PixesGhost::handleTouch(cocos2d::Vec2) { return false; }

bool PixesGhost::handleTouchPixels(cocos2d::Vec2) { return false; }

void PixesGhost::toBeSelected(bool) {}

void PixesGhost::updateName(bool) {}

void PixesGhost::updateGuildName() {}

cocos2d::Value PixesGhost::NetAttr(uint16_t id) const
{
    if (!ghost) return cocos2d::Value(false);
    return ghost->NetAttr(static_cast<int16_t>(id));
}

void PixesGhost::onRender(float) {}

void PixesGhost::onUpdate(float) {}

void PixesGhost::prefetchRender(int stage) const
{
    if (stage == 1) __builtin_prefetch(this);
}
