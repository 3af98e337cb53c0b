#pragma once
// The animation fixtures written by tools/animfixtures into the build folder,
// their manifests, and a Director with a headless view whose search path is
// the fixture folder.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "assets/animateclock.h"
#include "assets/animateinfocache.h"
#include "assets/binmanager.h"
#include "cocos2d.h"
#include "syncanimresourceloader.h"

namespace animtest {

inline std::string fixtureDir() { return std::string(QUENMAR_BINARY_DIR) + "/animfixtures"; }

inline std::string readBytes(const std::string& name)
{
    std::ifstream in(fixtureDir() + "/" + name, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

struct ManifestRecord {
    int id;
    int key;
    size_t end;
};

struct Manifest {
    std::vector<size_t> fields;
    std::vector<std::pair<int, size_t>> tables;  // id, header end
    std::vector<ManifestRecord> records;
};

inline Manifest readManifest(const std::string& name)
{
    Manifest m;
    std::istringstream lines(readBytes(name + ".manifest"));
    std::string word;
    while (lines >> word) {
        if (word == "field") {
            size_t at = 0;
            lines >> at;
            m.fields.push_back(at);
        } else if (word == "table") {
            int id = 0;
            size_t end = 0;
            lines >> id >> end;
            m.tables.emplace_back(id, end);
        } else if (word == "record") {
            ManifestRecord r{};
            lines >> r.id >> r.key >> r.end;
            m.records.push_back(r);
        }
    }
    return m;
}

inline void loadBytes(BinManager& bins, int type, const std::string& bytes, const std::string& source = "test")
{
    bins.loadBizData(type, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), source);
}

// A Director with a 960 x 640 headless view and a running scene; the search
// path is the fixture folder; the cache clock starts at 100 s.
class AnimTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        cocos2d::Director::destroyInstance();
        director = cocos2d::Director::getInstance();
        view = cocos2d::GLViewHeadless::createWithRect("anim test", cocos2d::Rect(0, 0, 960, 640));
        director->setOpenGLView(view);
        scene = cocos2d::Scene::create();
        director->runWithScene(scene);
        frame();
        savedPaths = cocos2d::FileUtils::getInstance()->getSearchPaths();
        cocos2d::FileUtils::getInstance()->setSearchPaths({fixtureDir() + "/"});
        getAnimateClock()->total = 100.0;
        AnimResourceLoader::setCurrent(&loader);
        // The first load of a (type, id) wins, so loading again in each test is harmless.
        BinManager::getInstance()->loadBiz(0, "biz/frames0.bin");
    }

    void TearDown() override
    {
        cocos2d::Director::destroyInstance();
        cocos2d::PoolManager::getInstance()->getCurrentPool()->clear();
        AnimateInfoCache::getInstance()->releaseUnused(false);
        AnimResourceLoader::setCurrent(nullptr);
        cocos2d::FileUtils::getInstance()->setSearchPaths(savedPaths);
    }

    // One frame of dt seconds; the cache clock follows it, as the application does.
    void frame(float dt = 0.0f)
    {
        getAnimateClock()->total += dt;
        director->stepFrame(dt);
    }

    cocos2d::Director* director = nullptr;
    cocos2d::GLViewHeadless* view = nullptr;
    cocos2d::Scene* scene = nullptr;
    SyncAnimResourceLoader loader;

private:
    std::vector<std::string> savedPaths;
};

} // namespace animtest
