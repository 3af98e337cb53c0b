#include "world/avatarbloodbar.h"

#include "world/pixesavatar.h"

void AvatarBloodBar::showBloodBar(PixesAvatar&) {}
