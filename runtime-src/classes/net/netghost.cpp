/*
 * Keeps one ghost's attributes by id: the typed setters wrap their argument and pass through
 * setNetValue, which alone checks the id.
 */
#include "net/netghost.h"

#include "core/deferreddelete.h"

using cocos2d::Value;

// No shared_ptr may own the record yet, or it would be freed twice.
void NetGhost::collectedByScript() { DeferredDelete::dispose(std::shared_ptr<NetGhost>(this)); }

cocos2d::Value NetGhost::NetAttr(int16_t id) const
{
    // find, not operator[]: a read leaves no empty entry behind.
    const auto it = values.find(id);
    if (it == values.end() || it->second.isNull()) return Value(false);
    return it->second;
}

void NetGhost::setNetAttr(uint16_t id, const std::string& value) { setNetValue(id, Value(value)); }

// Null is stored as empty text, as std::string cannot be built from it.
void NetGhost::setNetAttr(uint16_t id, const char* value) { setNetValue(id, Value(std::string(value ? value : ""))); }

void NetGhost::setNetAttr(uint16_t id, int value) { setNetValue(id, Value(value)); }

void NetGhost::setNetAttr(uint16_t id, float value) { setNetValue(id, Value(value)); }

void NetGhost::setNetAttr(uint16_t id, double value) { setNetValue(id, Value(value)); }

void NetGhost::setNetAttr(uint16_t id, bool value) { setNetValue(id, Value(value)); }

void NetGhost::setNetValue(uint16_t id, const cocos2d::Value& value)
{
    // A negative id is refused too: -1 arrives as 65535.
    if (id >= ATTR_COUNT) return;
    values[id] = value;
}
