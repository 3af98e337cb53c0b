#include "world/pixestrap.h"

#include "net/netghost.h"

PixesTrap::PixesTrap(NetGhost* ghost) : PixesGhost(ghost) {}

unsigned PixesTrap::getLogicX() const { return static_cast<unsigned>(NetAttr(NetGhost::ATTR_X).asInt()); }

unsigned PixesTrap::getLogicY() const { return static_cast<unsigned>(NetAttr(NetGhost::ATTR_Y).asInt()); }
