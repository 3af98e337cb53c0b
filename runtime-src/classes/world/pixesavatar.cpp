#include "world/pixesavatar.h"

#include "net/netghost.h"

bool PixesAvatar::nameRebuiltThisFrame = false;

PixesAvatar::PixesAvatar(NetGhost* ghost) : PixesGhost(ghost)
{
    pattr[PATTR_ID] = NetAttr(NetGhost::ATTR_ID).asInt();
    pattr[PATTR_TYPE] = type;
}

unsigned PixesAvatar::getLogicX() const { return static_cast<unsigned>(pattr[PATTR_DEST_X]); }

unsigned PixesAvatar::getLogicY() const { return static_cast<unsigned>(pattr[PATTR_DEST_Y]); }

// Until the action machine takes actions over, a handed action is dropped.
void PixesAvatar::pushAction(std::unique_ptr<ActionInfo>) {}

void PixesAvatar::doIdle() {}

void PixesAvatar::doAction(std::unique_ptr<ActionInfo>& action) { action.reset(); }

void PixesAvatar::forceAction(std::unique_ptr<ActionInfo>) {}

void PixesAvatar::nextAction() {}

void PixesAvatar::actionEnd() {}

void PixesAvatar::actionStop() {}

void PixesAvatar::updateAvatar(bool) {}

void PixesAvatar::refreshNameLabel() {}

void PixesAvatar::handleNotifyWalk(int, int, int) {}

void PixesAvatar::handleNotifyRun(int, int, int, bool) {}

void PixesAvatar::handleNotifyPosition(int64_t, int, int, int) {}

void PixesAvatar::handleNotifyTurn(int) {}

void PixesAvatar::handleNotifyUseSkill(int, int, int, int, int, int, int) {}

void PixesAvatar::handleNotifyInjury(int, int64_t, int, unsigned, int) {}

void PixesAvatar::handleNotifyDie(int) {}

void PixesAvatar::handleNotifyRelive() {}

void PixesAvatar::handleNotifyJump(int, int) {}

void PixesAvatar::handleNotifyForceMove(int, int, int) {}

void PixesAvatar::handleNotifyMapBye() {}

void PixesAvatar::handleAvatarChange() {}

void PixesAvatar::handleStatusChange(int, double, int) {}

void PixesAvatar::handleBuffChange(int) {}

cocos2d::Sprite* PixesAvatar::getNameSprite() { return nullptr; }

void PixesAvatar::showHpMpChange(int, int, unsigned, int, int) {}

void PixesAvatar::showMiss() {}

void PixesAvatar::setOpacity(int) {}

void PixesAvatar::setColor(const cocos2d::Color3B&) {}

void PixesAvatar::setVisible(bool) {}

void PixesAvatar::setAvatarVisible(bool) {}

void PixesAvatar::setHideAvatar(bool) {}

void PixesAvatar::setHideShadow(bool) {}

void PixesAvatar::setHideTitle(bool) {}

void PixesAvatar::setHideName(bool) {}

void PixesAvatar::setHideWing(bool) {}

void PixesAvatar::showBloodBar() {}

void PixesAvatar::showReliveTime() {}

int PixesAvatar::PAttr(unsigned index) const { return index < PATTR_COUNT ? pattr[index] : 0; }

void PixesAvatar::setPAttr(unsigned index, int value)
{
    if (index < PATTR_COUNT) pattr[index] = value;
}
