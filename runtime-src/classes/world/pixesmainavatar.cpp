#include "world/pixesmainavatar.h"

PixesMainAvatar::PixesMainAvatar(NetGhost* ghost) : PixesAvatar(ghost) {}

void PixesMainAvatar::clearAutoMove() {}
