#include "world/avatarnotices.h"

#include "world/pixesavatar.h"

void AvatarNotices::handleNotifyInjury(PixesAvatar&, int, int64_t, int, unsigned, int) {}

void AvatarNotices::handleNotifyDie(PixesAvatar&, int) {}

void AvatarNotices::handleNotifyMapBye(PixesAvatar&) {}
