#include "world/avatarlabels.h"

#include "core/luaeventlistener.h"
#include "net/netghost.h"
#include "world/pixesavatar.h"

namespace {
constexpr int EVENT_UPDATE_NAME = 5;
} // namespace

void AvatarLabels::updateName(PixesAvatar&, bool) {}

void AvatarLabels::refreshNameLabel(PixesAvatar&) {}

void AvatarLabels::updateGuildName(PixesAvatar&) {}

void AvatarLabels::setHideName(PixesAvatar&, bool) {}

void AvatarLabels::showReliveTime(PixesAvatar&) {}

void AvatarLabels::onUpdateNameTimer(PixesAvatar& avatar)
{
    avatar.showBloodBar();
    avatar.updateName(true);
    if (avatar.type == GHOST_TYPE_PLAYER && LuaEventListener::isLuaEventListener(EVENT_UPDATE_NAME)) {
        LuaEventListener::doLuaFuncByNNN(LuaEventListener::handlerNames[EVENT_UPDATE_NAME].c_str(),
                                         avatar.pattr[PixesAvatar::PATTR_ID], 0, 0);
    }
}
