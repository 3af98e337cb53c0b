/*
 * Checks reference counting of Ref objects through autorelease pools, containers, copies,
 * assignment and the script engine. Probe adds one to a caller's counter in its destructor, so a
 * test can tell how many objects have died so far. A new object starts with one reference;
 * autorelease gives a pool the duty to take one away, and clear does so. Counts are read while the
 * test still holds a reference, because a dead object cannot be asked.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "cocos2d.h"

using namespace cocos2d;

namespace {
// The counter belongs to the test and must outlive the probe. The implicit copy constructor and
// assignment copy the pointer, so a copied Probe reports to the same counter as its source.
struct Probe : public Ref {
    explicit Probe(int* deaths) : deaths(deaths) {}
    ~Probe() override { ++*deaths; }
    int* deaths;
    static Probe* create(int* deaths)
    {
        auto* p = new Probe(deaths);
        p->autorelease();
        return p;
    }
};
} // namespace

TEST(Ref, PoolDropsCreatorReferenceAtClear)
{
    int deaths = 0;
    Probe* kept = Probe::create(&deaths);
    Probe::create(&deaths);
    kept->retain();
    // kept stands at 2 after the retain and the unnamed probe at 1. Clearing takes one reference
    // from both: kept drops to 1 and the other dies.
    PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(kept->getReferenceCount(), 1u);
    kept->release();
    EXPECT_EQ(deaths, 2);
}

// What the pools still owe an object counts every entry, also the ones a
// clearing pool has not reached yet (a destructor may ask while it clears).
TEST(Ref, PoolsCountTheReleasesTheyStillOweAlsoWhileClearing)
{
    // The destructor calls onDeath without a check, and calling an empty std::function throws, so
    // the callback must be set before the last reference goes.
    struct Asker : public Ref {
        std::function<void()> onDeath;
        ~Asker() override { onDeath(); }
    };
    PoolManager* pools = PoolManager::getInstance();
    int deaths = 0;
    // asker enters the pool before later, so its destructor runs while both entries of later are
    // still waiting.
    auto* asker = new Asker();
    asker->autorelease();
    Probe* later = Probe::create(&deaths);
    // create has already put later in the pool, so this is a second entry. Two retains raise its
    // count from 1 to 3, the clear takes two, and the reference left keeps it alive for the
    // checks.
    later->autorelease();
    later->retain();
    later->retain();
    size_t owedDuringClear = 0;
    asker->onDeath = [&] { owedDuringClear = pools->pendingReleases(later); };
    EXPECT_EQ(2u, pools->pendingReleases(later));
    EXPECT_EQ(1u, pools->pendingReleases(asker));

    pools->getCurrentPool()->clear();
    EXPECT_EQ(2u, owedDuringClear);
    EXPECT_EQ(0u, pools->pendingReleases(later));
    EXPECT_EQ(0, deaths);
    later->release();
    EXPECT_EQ(1, deaths);
}

TEST(Ref, ContainersRetainAndRelease)
{
    int deaths = 0;
    auto* a = new Probe(&deaths);
    auto* b = new Probe(&deaths);
    {
        Vector<Probe*> v;
        v.pushBack(a);
        // References are held per slot, not per distinct object: 1 from new plus 2 slots makes 3.
        // eraseObject then removes one slot and leaves the other.
        v.pushBack(a);
        EXPECT_EQ(a->getReferenceCount(), 3u);
        v.eraseObject(a);
        EXPECT_EQ(a->getReferenceCount(), 2u);
        v.replace(0, b);
        EXPECT_EQ(a->getReferenceCount(), 1u);
        EXPECT_EQ(b->getReferenceCount(), 2u);
        // A copied vector takes references of its own, so b goes from 2 to 3. Both vectors end
        // with the block and b falls back to 1.
        Vector<Probe*> copy = v;
        EXPECT_EQ(b->getReferenceCount(), 3u);
    }
    EXPECT_EQ(b->getReferenceCount(), 1u);
    {
        Map<std::string, Probe*> m;
        m.insert("k", a);
        m.insert("k", b); // replacing releases the old value
        EXPECT_EQ(a->getReferenceCount(), 1u);
        EXPECT_EQ(b->getReferenceCount(), 2u);
        m.insert("j", a);
        m.erase("j");
        EXPECT_EQ(a->getReferenceCount(), 1u);
    }
    EXPECT_EQ(b->getReferenceCount(), 1u);
    a->release();
    b->release();
    EXPECT_EQ(deaths, 2);
}

TEST(Ref, DyingObjectTellsScriptEngine)
{
    // Stores the id and not the pointer, since the object is being destroyed during the call. seen
    // must be set before an object dies with this engine installed.
    struct Engine : ScriptEngineProtocol {
        std::vector<unsigned int>* seen;
        void removeScriptObjectByObject(Ref* obj) override { seen->push_back(obj->_ID); }
    };
    std::vector<unsigned int> seen;
    auto* engine = new Engine();
    engine->seen = &seen;
    ScriptEngineManager::getInstance()->setScriptEngine(engine);
    int deaths = 0;
    auto* p = new Probe(&deaths);
    // Read the id before the release, which destroys the object.
    unsigned int id = p->_ID;
    p->release();
    ScriptEngineManager::getInstance()->removeScriptEngine();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], id);
}

// Appending a vector to itself copies the elements first: growing the storage
// while walking it would read freed memory.
TEST(Ref, VectorAppendedToItselfDoublesWithOneReferencePerSlot)
{
    int deaths = 0;
    for (int count : {1, 2, 3, 5, 8}) {
        std::vector<Probe*> probes;
        Vector<Probe*> v;
        for (int i = 0; i < count; ++i) {
            probes.push_back(new Probe(&deaths));
            v.pushBack(probes.back());
        }
        // Gives up spare capacity so that the append that follows has to grow the storage.
        v.shrinkToFit();
        v.pushBack(v);
        ASSERT_EQ(v.size(), 2 * count);
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(v.at(i), probes[static_cast<size_t>(i)]) << count << " elements, slot " << i;
            EXPECT_EQ(v.at(count + i), probes[static_cast<size_t>(i)]) << count << " elements, slot " << count + i;
            // One reference from new and one for both of the slots holding the probe, so 3. After
            // clear only the first is left, and the loop below releases it.
            EXPECT_EQ(probes[static_cast<size_t>(i)]->getReferenceCount(), 3u);
        }
        v.clear();
        for (Probe* p : probes) p->release();
    }
    EXPECT_EQ(deaths, 1 + 2 + 3 + 5 + 8);
}

// A copy of an engine object is a new object: its own single reference, its
// own id and no script reference. Assigning one object to another leaves the
// target's counting and ids alone.
TEST(Ref, CopyIsANewObjectWithItsOwnCountAndIds)
{
    int deaths = 0;
    auto* original = new Probe(&deaths);
    original->retain();
    original->_luaID = 41;

    auto* copy = new Probe(*original);
    EXPECT_EQ(copy->getReferenceCount(), 1u);
    EXPECT_NE(copy->_ID, original->_ID);
    EXPECT_EQ(copy->_luaID, 0);
    EXPECT_EQ(original->getReferenceCount(), 2u);

    auto* other = new Probe(&deaths);
    const unsigned int otherId = other->_ID;
    *other = *original;
    EXPECT_EQ(other->getReferenceCount(), 1u);
    EXPECT_EQ(other->_ID, otherId);
    EXPECT_EQ(other->_luaID, 0);

    copy->release();
    other->release();
    EXPECT_EQ(deaths, 2);
    original->_luaID = 0;
    // original still holds the reference from new and the one from retain, so it takes two
    // releases to raise deaths from 2 to 3.
    original->release();
    original->release();
    EXPECT_EQ(deaths, 3);
}
