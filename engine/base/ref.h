#pragma once
// Reference counting of engine objects. An object starts with one reference
// (its creator's); autorelease hands that reference to the current pool, which
// drops it at the end of the frame. When the last reference goes, the object
// tells the installed script engine so a script reference to it is invalidated.

#include <cstdint>
#include <new>

#include "base/ccmacros.h"

namespace cocos2d {

class Ref;
using SEL_SCHEDULE = void (Ref::*)(float);
#define CC_SCHEDULE_SELECTOR(_SELECTOR) static_cast<cocos2d::SEL_SCHEDULE>(&_SELECTOR)

class Ref {
public:
    void retain();
    void release();
    Ref* autorelease();
    unsigned int getReferenceCount() const { return _referenceCount; }

    virtual ~Ref();

    // A process-wide unique id, and the slot the script layer keeps its own
    // reference id in (0 while the object was never pushed to a script).
    unsigned int _ID;
    int _luaID;

protected:
    Ref();
    // A copy is a new object: one reference, its own id, no script reference.
    Ref(const Ref& other);
    // The target keeps its own count and ids.
    Ref& operator=(const Ref& other);

private:
    unsigned int _referenceCount;
};

// Something that can be copied for a second run target (actions).
class Clonable {
public:
    virtual Clonable* clone() const = 0;
    virtual ~Clonable() = default;
};

} // namespace cocos2d
