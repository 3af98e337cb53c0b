#include "world/avatarbuffs.h"

#include "net/netclient.h"
#include "net/netghost.h"
#include "world/pixesavatar.h"

void AvatarBuffs::handleBuffChange(PixesAvatar&, int) {}

void AvatarBuffs::reapplyAll(PixesAvatar& avatar)
{
    for (const auto& buff : NetClient::getInstance()->getNetBuffs(avatar.NetAttr(NetGhost::ATTR_ID).asInt())) {
        auto found = buff.second.find("buffid");
        avatar.handleBuffChange(found == buff.second.end() ? 0 : found->second.asInt());
    }
}

void AvatarBuffs::addEffect(PixesAvatar&, const std::string&, int, int, cocos2d::Vec2, uint16_t, int, int, bool) {}

void AvatarBuffs::remEffect(PixesAvatar& avatar, const std::string& name)
{
    auto found = avatar.effects.find(name);
    if (found == avatar.effects.end() || !found->second) return;
    found->second->stopAllActions();
    found->second->removeFromParent();
    avatar.effects.erase(found);
}
