#include "world/pixesitem.h"

#include "net/netghost.h"

PixesItem::PixesItem(NetGhost* ghost) : PixesGhost(ghost) {}

unsigned PixesItem::getLogicX() const { return static_cast<unsigned>(NetAttr(NetGhost::ATTR_X).asInt()); }

unsigned PixesItem::getLogicY() const { return static_cast<unsigned>(NetAttr(NetGhost::ATTR_Y).asInt()); }
