/*
 * Keeps a stack of pools, each owing one release per addObject call and paying it when cleared. A
 * pool pushes itself on the manager's stack when built and pops itself when destroyed, so the
 * newest one is current. The manager starts with a default pool at the bottom.
 */
#include "base/autoreleasepool.h"

#include "base/ref.h"

namespace cocos2d {

AutoreleasePool::AutoreleasePool() : AutoreleasePool("") {}

AutoreleasePool::AutoreleasePool(const std::string& name) : _name(name)
{
    _managedObjects.reserve(150);
    PoolManager::getInstance()->push(this);
}

AutoreleasePool::~AutoreleasePool()
{
    clear();
    // pop drops the top pool without checking which one it is, so nested pools must be destroyed
    // newest first.
    PoolManager::getInstance()->pop();
}

void AutoreleasePool::addObject(Ref* object)
{
    _managedObjects.push_back(object);
}

void AutoreleasePool::clear()
{
    _isClearing = true;
    // Objects released here may autorelease others; those go to the fresh list.
    std::vector<Ref*> releasing;
    releasing.swap(_managedObjects);
    // Saved for a clear called from inside a release: the outer loop counts with the same
    // _nextRelease and must find its place again.
    const std::vector<Ref*>* outerReleasing = _releasing;
    const size_t outerNext = _nextRelease;
    _releasing = &releasing;
    // The index moves on before release runs, so pendingReleases leaves out the release in
    // progress: with A, B, A queued it gives 1 for A during the first release.
    for (_nextRelease = 0; _nextRelease < releasing.size();) releasing[_nextRelease++]->release();
    _releasing = outerReleasing;
    _nextRelease = outerNext;
    _isClearing = false;
}

size_t AutoreleasePool::pendingReleases(Ref* object) const
{
    size_t count = 0;
    for (Ref* obj : _managedObjects) count += obj == object ? 1 : 0;
    if (_releasing) {
        for (size_t i = _nextRelease; i < _releasing->size(); ++i) count += (*_releasing)[i] == object ? 1 : 0;
    }
    return count;
}

bool AutoreleasePool::contains(Ref* object) const
{
    for (Ref* obj : _managedObjects) {
        if (obj == object) return true;
    }
    return false;
}

namespace {
PoolManager* g_poolManager = nullptr;
}

PoolManager* PoolManager::getInstance()
{
    if (!g_poolManager) {
        // Assigned before the default pool is built, because that pool's constructor calls
        // getInstance again.
        g_poolManager = new PoolManager();
        // The default pool, drained by the Director each frame; it pushes itself.
        new AutoreleasePool("cocos2d autorelease pool");
    }
    return g_poolManager;
}

void PoolManager::destroyInstance()
{
    // The pointer stays set during the delete, since each pool reaches this manager through
    // getInstance to pop itself.
    delete g_poolManager;
    g_poolManager = nullptr;
}

PoolManager::PoolManager()
{
    _releasePoolStack.reserve(10);
}

PoolManager::~PoolManager()
{
    while (!_releasePoolStack.empty()) {
        AutoreleasePool* pool = _releasePoolStack.back();
        delete pool; // pops itself
    }
}

AutoreleasePool* PoolManager::getCurrentPool() const
{
    return _releasePoolStack.back();
}

bool PoolManager::isObjectInPools(Ref* obj) const
{
    for (const auto* pool : _releasePoolStack) {
        if (pool->contains(obj)) return true;
    }
    return false;
}

size_t PoolManager::pendingReleases(Ref* obj) const
{
    size_t count = 0;
    for (const auto* pool : _releasePoolStack) count += pool->pendingReleases(obj);
    return count;
}

void PoolManager::push(AutoreleasePool* pool)
{
    _releasePoolStack.push_back(pool);
}

void PoolManager::pop()
{
    if (!_releasePoolStack.empty()) _releasePoolStack.pop_back();
}

} // namespace cocos2d
