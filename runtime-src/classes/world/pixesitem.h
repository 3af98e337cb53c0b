#pragma once
// An item lying on the ground (ghost type 503): an icon on its cell.

#include "world/pixesghost.h"

class PixesItem : public PixesGhost {
public:
    explicit PixesItem(NetGhost* ghost);
    ~PixesItem() override = default;

    // The cell from attributes 7 and 8 (0 without a record).
    unsigned getLogicX() const override;
    unsigned getLogicY() const override;
};
