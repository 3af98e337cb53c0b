#pragma once
// A trap on the map (ghost type 509): an effect on its cell. Never touched.

#include "world/pixesghost.h"

class PixesTrap : public PixesGhost {
public:
    explicit PixesTrap(NetGhost* ghost);
    ~PixesTrap() override = default;

    // The cell from attributes 7 and 8 (0 without a record).
    unsigned getLogicX() const override;
    unsigned getLogicY() const override;
};
