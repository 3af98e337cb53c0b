#pragma once
// Map tests: a Director with a 1136 x 640 headless view, scratch resource and
// writable folders (the fetcher's nds/ folder searched first, as the resource
// manager sets it up in the client), a loopback HTTP server serving an art
// folder as the resource server, and map files made with MapFileWriter.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "cocos2d.h"
#include "framestepping.h"
#include "mapfilewriter.h"
#include "servedworld.h"
#include "world/pixesmap.h"

namespace maptest {

inline bool loadBytes(PixesMap& map, const std::string& bytes)
{
    return map.loadMapData(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// Every cell's state, row by row.
inline std::vector<int> states(const PixesMap& map)
{
    std::vector<int> out;
    for (int y = 0; y < map.LogicHeight(); ++y) {
        for (int x = 0; x < map.LogicWidth(); ++x) out.push_back(map.getLogicState(unsigned(x), unsigned(y)));
    }
    return out;
}

class MapTest : public ::testing::Test, protected testsupport::ServedWorld
{
protected:
    MapTest() : ServedWorld("quenmar-map") {}

    void SetUp() override { ASSERT_TRUE(setUpWorld("map test")); }

    void TearDown() override { tearDownWorld(); }

    void frame(float dt = 1.0f / 60.0f) { director->stepFrame(dt); }

    // Steps frames until done() holds; the deadline only ends a hung test
    // (the downloads run on real threads).
    bool stepUntil(const std::function<bool()>& done)
    {
        return testsupport::stepUntil([this] { frame(); }, done, std::chrono::seconds(60));
    }
};

} // namespace maptest
