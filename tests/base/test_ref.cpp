#include <gtest/gtest.h>

#include "cocos2d.h"

using namespace cocos2d;

namespace {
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
    PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(kept->getReferenceCount(), 1u);
    kept->release();
    EXPECT_EQ(deaths, 2);
}

TEST(Ref, ContainersRetainAndRelease)
{
    int deaths = 0;
    auto* a = new Probe(&deaths);
    auto* b = new Probe(&deaths);
    {
        Vector<Probe*> v;
        v.pushBack(a);
        v.pushBack(a);
        EXPECT_EQ(a->getReferenceCount(), 3u);
        v.eraseObject(a);
        EXPECT_EQ(a->getReferenceCount(), 2u);
        v.replace(0, b);
        EXPECT_EQ(a->getReferenceCount(), 1u);
        EXPECT_EQ(b->getReferenceCount(), 2u);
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
    unsigned int id = p->_ID;
    p->release();
    ScriptEngineManager::getInstance()->removeScriptEngine();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], id);
}
