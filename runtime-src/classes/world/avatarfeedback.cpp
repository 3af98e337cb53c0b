#include "world/avatarfeedback.h"

#include "world/pixesavatar.h"

void AvatarFeedback::showHpMpChange(PixesAvatar&, int, int, unsigned, int, int) {}

void AvatarFeedback::showMiss(PixesAvatar&) {}
