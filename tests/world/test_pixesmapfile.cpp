// The map file reader and the grids it fills: known answers, hostile headers,
// cut files, cell states, walkability with ghosts and switches, cell records
// and the black-tile list.
#include <sys/resource.h>

#include <climits>
#include <cmath>
#include <cstdint>

#include "logcapture.h"
#include "pixesmapfixture.h"

using namespace maptest;

namespace {

using Runs = std::vector<std::pair<uint8_t, uint8_t>>;

// The 3 x 2 map whose runs (1, 2), (2, 4) give the cells [1, 1, 2 / 2, 2, 2].
MapFileWriter known3x2()
{
    MapFileWriter file(3, 2, {{1, 2}, {2, 4}});
    file.wordA = 512;
    file.wordB = 256;
    file.flag = -3;
    return file;
}

long peakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

class PixesMapFileTest : public MapTest
{
};

} // namespace

TEST_F(PixesMapFileTest, TheKnownThreeByTwoMapGivesItsCellsStatesBlocksAndSizes)
{
    testsupport::LogCapture log;
    PixesMap map;
    ASSERT_TRUE(loadBytes(map, known3x2().bytes()));

    EXPECT_EQ(3, map.LogicWidth());
    EXPECT_EQ(2, map.LogicHeight());
    EXPECT_EQ(144, map.PixesWidth());
    EXPECT_EQ(64, map.PixesHeight());
    EXPECT_EQ((std::vector<int>{1, 1, 2, 2, 2, 2}), states(map));
    EXPECT_EQ(1, map.getLogicState(1, 0));
    EXPECT_EQ(2, map.getLogicState(2, 0));
    EXPECT_EQ(2, map.getLogicState(0, 1));
    EXPECT_TRUE(map.getLogicBlock(0, 0));
    EXPECT_FALSE(map.getLogicBlock(2, 1));
    EXPECT_EQ(4, map.version());
    EXPECT_EQ(512, map.headerWordA());
    EXPECT_EQ(256, map.headerWordB());
    EXPECT_EQ(-3, map.headerFlag());
    // The number of cells written is the load's log line.
    EXPECT_TRUE(log.contains("6"));
}

TEST_F(PixesMapFileTest, OnlyVersionFourLoadsAndAFailedMapIsBlockedEverywhere)
{
    for (int version : {3, 0xFFFF, 0, 5, 0x0104}) {
        SCOPED_TRACE(version);
        MapFileWriter file = known3x2();
        file.version = int16_t(uint16_t(version));
        testsupport::LogCapture log;
        PixesMap map;
        EXPECT_FALSE(loadBytes(map, file.bytes()));
        EXPECT_TRUE(log.contains("PixesMap::loadMapData version"));
        EXPECT_EQ(0, map.LogicWidth());
        EXPECT_EQ(0, map.PixesHeight());
        EXPECT_EQ(1, map.getLogicState(0, 0));
        EXPECT_TRUE(map.getLogicBlock(0, 0));
    }
}

TEST_F(PixesMapFileTest, TheCountFieldDecidesHowManyPairsAreRead)
{
    struct Case {
        const char* what;
        int64_t count;
        Runs runs;
        std::vector<int> states;
    };
    const std::vector<Case> cases = {
        {"count 3 reads two whole pairs", 3, {{1, 1}, {2, 1}, {4, 1}}, {1, 2, 0, 0}},
        {"count 2 reads one pair", 2, {{1, 1}, {2, 1}}, {1, 0, 0, 0}},
        {"count 0 reads none", 0, {{1, 4}}, {0, 0, 0, 0}},
        {"a negative count reads none", 0xFFFFFFFE, {{1, 4}}, {0, 0, 0, 0}},
        {"a count past the file reads what is there", 0x7FFFFFFF, {{2, 1}, {1, 1}}, {2, 1, 0, 0}},
        {"length 0 writes nothing", -1, {{1, 0}, {4, 1}, {2, 0}}, {3, 0, 0, 0}},
        {"runs past the last cell are ignored", -1, {{1, 3}, {2, 255}, {4, 255}}, {1, 1, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MapFileWriter file(2, 2, c.runs);
        file.count = c.count;
        PixesMap map;
        ASSERT_TRUE(loadBytes(map, file.bytes()));
        EXPECT_EQ(c.states, states(map));
    }
}

TEST_F(PixesMapFileTest, AFileCutAtEveryOffsetLoadsItsWholePairsOrFails)
{
    const std::vector<uint8_t> cells = {1, 1, 2, 4, 4, 0, 2, 1, 1, 1, 6, 7};
    MapFileWriter file(4, 3, MapFileWriter::runsOf(cells));
    const std::string whole = file.bytes();
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        PixesMap map;
        const bool loaded = loadBytes(map, whole.substr(0, cut));
        if (cut < MapFileWriter::HEADER_SIZE) {
            // Without a whole header there is no map.
            EXPECT_FALSE(loaded);
            EXPECT_EQ(0, map.LogicWidth());
            continue;
        }
        ASSERT_TRUE(loaded);
        // The cells of the whole pairs before the cut, the rest open.
        const size_t pairs = (cut - MapFileWriter::HEADER_SIZE) / 2;
        MapFileWriter expectedFile(4, 3, Runs(file.runs.begin(), file.runs.begin() + long(pairs)));
        PixesMap expected;
        ASSERT_TRUE(loadBytes(expected, expectedFile.bytes()));
        EXPECT_EQ(states(expected), states(map));
    }
}

TEST_F(PixesMapFileTest, AHugeHeaderIsRefusedBeforeAnyGridIsAllocated)
{
    const long before = peakResidentKiB();
    MapFileWriter file(65535, 65535, {{1, 255}});
    file.count = 0x7FFFFFFF;
    testsupport::LogCapture log;
    PixesMap map;
    EXPECT_FALSE(loadBytes(map, file.bytes()));
    EXPECT_TRUE(log.contains("PixesMap::loadMapData 65535 x 65535 cells is "
                             "larger than the limit of 4096 a side"));
    EXPECT_EQ(0, map.LogicWidth());
    // Two zeroed grids of this size would add 8 GiB.
    EXPECT_LT(peakResidentKiB() - before, 64 * 1024);

    // The cap is a setting; each side is checked on its own.
    EXPECT_EQ(PixesMap::DEFAULT_MAX_SIDE, PixesMap::getMaxSide());
    PixesMap::setMaxSide(8);
    PixesMap small;
    EXPECT_TRUE(loadBytes(small, MapFileWriter(8, 1, {}).bytes()));
    EXPECT_FALSE(loadBytes(small, MapFileWriter(9, 1, {}).bytes()));
    EXPECT_FALSE(loadBytes(small, MapFileWriter(1, 9, {}).bytes()));
    PixesMap::setMaxSide(PixesMap::DEFAULT_MAX_SIDE);
    EXPECT_TRUE(loadBytes(small, MapFileWriter(4096, 1, {}).bytes()));
    EXPECT_FALSE(loadBytes(small, MapFileWriter(4097, 1, {}).bytes()));
    // A failed load keeps the map that was there.
    EXPECT_EQ(4096, small.LogicWidth());
}

TEST_F(PixesMapFileTest, CellBitsGiveStatesInTheirOrder)
{
    struct Case {
        uint8_t value;
        int state;
    };
    // Bit 0 wins over the others, bit 2 comes before bit 1; bits 3 to 7 are not
    // read.
    const Case cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 1}, {4, 3}, {5, 1}, {6, 3}, {7, 1}, {0xF8, 0}, {0xFA, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.value));
        PixesMap map;
        ASSERT_TRUE(loadBytes(map, MapFileWriter(1, 1, {{c.value, 1}}).bytes()));
        EXPECT_EQ(c.state, map.getLogicState(0, 0));
        EXPECT_EQ(c.state == 1, map.getLogicBlock(0, 0));
    }
}

TEST_F(PixesMapFileTest, PosIsInMapIncludesOnePastTheEdgeWhichIsStillBlocked)
{
    PixesMap map;
    ASSERT_TRUE(loadBytes(map, known3x2().bytes()));
    const unsigned w = 3, h = 2;
    EXPECT_TRUE(map.posIsInMap(w, 0));
    EXPECT_EQ(1, map.getLogicState(w, 0));
    EXPECT_TRUE(map.getLogicBlock(w, 0));
    EXPECT_TRUE(map.posIsInMap(0, h));
    EXPECT_TRUE(map.posIsInMap(w, h));
    EXPECT_FALSE(map.posIsInMap(w + 1, 0));
    EXPECT_FALSE(map.posIsInMap(0, h + 1));
    // A negative cell from a caller arrives as a large unsigned number.
    EXPECT_FALSE(map.posIsInMap(unsigned(-1), 0));
    EXPECT_EQ(1, map.getLogicState(unsigned(-1), 0));
    EXPECT_EQ(1, map.getLogicState(0, unsigned(-1)));
}

TEST_F(PixesMapFileTest, GhostBlocksBlockUntilTheirSwitchWaivesThem)
{
    PixesMap map;
    ASSERT_TRUE(loadBytes(map, MapFileWriter(4, 4, {}).bytes()));
    map.setGhostBlock(1, 1, PixesMap::GHOST_PLAYER);
    map.setGhostBlock(2, 2, PixesMap::GHOST_OTHER);
    map.setGhostBlock(3, 3, PixesMap::GHOST_PLAYER | PixesMap::GHOST_OTHER);
    // Cells outside the map are not written (under ASan an overrun shows).
    map.setGhostBlock(4, 0, 3);
    map.setGhostBlock(0, 4, 3);
    map.setGhostBlock(unsigned(-1), unsigned(-1), 3);
    EXPECT_FALSE(map.getLogicBlock(0, 0));
    EXPECT_FALSE(map.getLogicBlock(0, 1));
    EXPECT_TRUE(map.getLogicBlock(1, 1));
    EXPECT_TRUE(map.getLogicBlock(2, 2));

    map.setSwitch(1, true); // other ghosts no longer block
    EXPECT_TRUE(map.getLogicBlock(1, 1));
    EXPECT_FALSE(map.getLogicBlock(2, 2));
    EXPECT_TRUE(map.getLogicBlock(3, 3));
    map.setSwitch(0, true); // players neither
    EXPECT_FALSE(map.getLogicBlock(1, 1));
    EXPECT_FALSE(map.getLogicBlock(3, 3));
    map.setSwitch(1, false);
    EXPECT_TRUE(map.getLogicBlock(2, 2));
    EXPECT_FALSE(map.getLogicBlock(1, 1));

    map.clearGhostBlock();
    map.setSwitch(0, false);
    EXPECT_FALSE(map.getLogicBlock(1, 1));
    EXPECT_FALSE(map.getLogicBlock(2, 2));
    // The state grid is not the ghost grid.
    EXPECT_EQ(0, map.getLogicState(1, 1));
}

TEST_F(PixesMapFileTest, SwitchesAreNineAndSurviveDetach)
{
    PixesMap map;
    EXPECT_FALSE(map.getSwitch(9));
    map.setSwitch(9, true);
    EXPECT_FALSE(map.getSwitch(9));
    map.setSwitch(8, true);
    EXPECT_TRUE(map.getSwitch(8));

    // Before loading the ghost tools do nothing.
    map.setGhostBlock(0, 0, 1);
    map.clearGhostBlock();

    cocos2d::Node* layer = cocos2d::Node::create();
    layer->retain();
    const unsigned held = layer->getReferenceCount();
    map.attach(layer);
    EXPECT_EQ(held + 1, layer->getReferenceCount());
    map.setSwitch(2, true);
    map.detach();
    EXPECT_TRUE(map.getSwitch(2));
    EXPECT_TRUE(map.getSwitch(8));
    map.setSwitch(3, true);
    EXPECT_TRUE(map.getSwitch(3));
    EXPECT_EQ(held, layer->getReferenceCount());
    layer->release();
}

TEST_F(PixesMapFileTest, CellRecordsAreKeptForTheirOwnMapAndBlockUnlessKindTwo)
{
    struct Case {
        const char* what;
        std::string mapId;
        int32_t x, y, kind;
        bool kept;
        int state00, state10;
    };
    const std::vector<Case> cases = {
        {"own map, kind 0", "m1", 1, 0, 0, true, 0, 1},
        {"own map, kind 2", "m1", 1, 0, 2, true, 0, 0},
        {"another map", "m2", 1, 0, 0, false, 0, 0},
        {"x past the width", "m1", 3, 0, 0, true, 0, 0},
        {"y past the height", "m1", 0, 2, 0, true, 0, 0},
        {"negative x", "m1", -1, 0, 0, true, 0, 0},
        {"negative y wrapping onto row 0", "m1", 1, -2, 0, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PixesMap map;
        map.InitMap("m1", "name", "none"); // nothing is fetched that way
        ASSERT_TRUE(loadBytes(map, MapFileWriter(3, 2, {}).bytes()));
        MapCellRecord record;
        record.texts = {c.mapId, "b", "c"};
        record.values = {c.x, c.y, 7, c.kind, 9};
        map.addMapCellRecord(record);
        EXPECT_EQ(c.kept ? 1u : 0u, map.getCellRecords().size());
        EXPECT_EQ(c.state00, map.getLogicState(0, 0));
        EXPECT_EQ(c.state10, map.getLogicState(1, 0));
        EXPECT_EQ((std::vector<int>{c.state00, c.state10, 0, 0, 0, 0}), states(map));
    }

    // Before loading the record is kept and marks nothing.
    PixesMap empty;
    MapCellRecord record;
    empty.addMapCellRecord(record);
    EXPECT_EQ(1u, empty.getCellRecords().size());
}

TEST_F(PixesMapFileTest, DepthIsTheRowsDistanceFromTheTopSaturatedToTheIntRange)
{
    PixesMap map;
    ASSERT_TRUE(loadBytes(map, known3x2().bytes())); // 64 pixels high
    const struct {
        float y;
        int depth;
    } cases[] = {
        {64.0f, 0},
        {0.0f, 64},
        {-100.5f, 164},
        {1000.0f, -936},
        {-6.8719477e10f, INT_MAX},
        {-2147483584.0f, INT_MAX},
        {2147483712.0f, INT_MIN},
        {1e30f, INT_MIN},
    };
    for (const auto& c : cases) EXPECT_EQ(c.depth, map.depthAt(c.y)) << c.y;
    EXPECT_EQ(0, map.depthAt(std::nanf("")));
}

TEST_F(PixesMapFileTest, TheBlackTileListNamesTilesByColumnAndRow)
{
    PixesMap map;
    EXPECT_EQ("", map.getBlackTileName(3, 5));
    map.readBlackList("3,5\n1\n7,2,extra\nabc,1\n\n12,x\n");
    EXPECT_EQ("map_black", map.getBlackTileName(3, 5));
    EXPECT_EQ("map_black", map.getBlackTileName(7, 2));
    // Text that is no number reads 0.
    EXPECT_EQ("map_black", map.getBlackTileName(0, 1));
    EXPECT_EQ("map_black", map.getBlackTileName(12, 0));
    // A line of one field is skipped.
    EXPECT_EQ("", map.getBlackTileName(1, 0));
    EXPECT_EQ("", map.getBlackTileName(5, 3));
    // Large numbers wrap in the key and do not crash.
    map.readBlackList(std::to_string(INT_MAX) + "," + std::to_string(INT_MIN));
    EXPECT_EQ("map_black", map.getBlackTileName(INT_MAX, INT_MIN));
}

TEST_F(PixesMapFileTest, TheBlackTileListIsFetchedAndRead)
{
    testsupport::writeFile(art / "map/0101/0101.black", "2,3\n");
    PixesMap map;
    testsupport::LogCapture log;
    map.loadBlackList("..");
    EXPECT_TRUE(log.contains("PixesMap::loadBlackList refused name:.."));
    map.loadBlackList("0101");
    ASSERT_TRUE(stepUntil([&] { return !map.getBlackTileName(2, 3).empty(); }));

    // A map deleted before its list arrives is not touched.
    testsupport::writeFile(art / "map/0202/0202.black", "2,3\n");
    auto gone = std::make_unique<PixesMap>();
    gone->loadBlackList("0202");
    gone.reset();
    // Callbacks of one path are answered in order: once this one is, the
    // deleted map's has been skipped (under ASan a touch would show).
    bool answered = false;
    ResourceFetcher::getInstance()->fetch("map/0202/0202.black", [&](bool) { answered = true; });
    ASSERT_TRUE(stepUntil([&] { return answered; }));
}
