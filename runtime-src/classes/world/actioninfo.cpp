/*
 * Stores and reads an action's slots; a direction of -1 is kept as 4294967295, and getInfo's
 * narrowing turns it back into -1.
 */
#include "world/actioninfo.h"

ActionInfo::ActionInfo(int dir) { slots[SLOT_DIR] = static_cast<uint32_t>(dir); }

void ActionInfo::setInfo(unsigned index, uint64_t value)
{
    if (index >= SLOT_COUNT) return;
    slots[index] = value;
}

int ActionInfo::getInfo(unsigned index) const { return static_cast<int>(static_cast<uint32_t>(getSlot(index))); }

uint64_t ActionInfo::getSlot(unsigned index) const { return index < SLOT_COUNT ? slots[index] : 0; }
