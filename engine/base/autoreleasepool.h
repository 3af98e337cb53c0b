#pragma once
// Autorelease pools. The Director drains the current pool once per frame,
// after drawing. Pools nest: a pool created on the stack becomes current
// until it is destroyed.

#include <string>
#include <vector>

namespace cocos2d {

class Ref;

class AutoreleasePool {
public:
    AutoreleasePool();
    explicit AutoreleasePool(const std::string& name);
    ~AutoreleasePool();

    void addObject(Ref* object);
    // Releases every object once, in the order they were added.
    void clear();
    bool contains(Ref* object) const;
    // The releases this pool still owes object, also while it is clearing.
    size_t pendingReleases(Ref* object) const;
    bool isClearing() const { return _isClearing; }
    size_t size() const { return _managedObjects.size(); }

private:
    std::vector<Ref*> _managedObjects;
    // While clearing: the objects being released and the next one's index.
    const std::vector<Ref*>* _releasing = nullptr;
    size_t _nextRelease = 0;
    std::string _name;
    bool _isClearing = false;
};

class PoolManager {
public:
    static PoolManager* getInstance();
    static void destroyInstance();

    AutoreleasePool* getCurrentPool() const;
    bool isObjectInPools(Ref* obj) const;
    // The releases all pools together still owe obj.
    size_t pendingReleases(Ref* obj) const;

private:
    friend class AutoreleasePool;
    PoolManager();
    ~PoolManager();
    void push(AutoreleasePool* pool);
    void pop();

    std::vector<AutoreleasePool*> _releasePoolStack;
};

} // namespace cocos2d
