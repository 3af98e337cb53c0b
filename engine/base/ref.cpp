/*
 * Counts references and gives each object its id. Copying and assigning never carry over a count
 * or an id, since both belong to the object and not to its value.
 */
#include "base/ref.h"

#include "base/autoreleasepool.h"
#include "base/scriptenginemanager.h"

namespace cocos2d {

namespace {
unsigned int nextObjectId()
{
    static unsigned int counter = 0;
    // Counting starts at 1.
    return ++counter;
}
} // namespace

Ref::Ref() : _ID(nextObjectId()), _luaID(0), _referenceCount(1) {}

Ref::Ref(const Ref&) : Ref() {}

Ref& Ref::operator=(const Ref&)
{
    return *this;
}

Ref::~Ref()
{
    if (auto* engine = ScriptEngineManager::getInstance()->getScriptEngine()) {
        engine->removeScriptObjectByObject(this);
    }
}

void Ref::retain()
{
    CCASSERT(_referenceCount > 0, "retain of a dead object");
    ++_referenceCount;
}

void Ref::release()
{
    CCASSERT(_referenceCount > 0, "release of a dead object");
    if (_referenceCount == 0) return;
    --_referenceCount;
    if (_referenceCount == 0) {
        // The object is gone after this, so nothing below may touch a member.
        delete this;
    }
}

Ref* Ref::autorelease()
{
    // The count stays as it is; the pool takes over an existing reference.
    PoolManager::getInstance()->getCurrentPool()->addObject(this);
    return this;
}

} // namespace cocos2d
