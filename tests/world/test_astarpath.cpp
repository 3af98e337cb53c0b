// The path finder on small drawn maps: results, the stored order of the path,
// failures that keep the old path, standing ghosts, and a comparison on random
// maps with a plain, unoptimised form of the same search kept here.

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>
#include <vector>

#include "core/systemutil.h"
#include "mainavatarfixture.h"
#include "world/astarpath.h"
#include "world/pixesavatar.h"
#include "worldfixture.h"

namespace {

using cocos2d::Vec2;

class AstarPathTest : public worldtest::WorldTest {
protected:
    void TearDown() override
    {
        NetClient::getInstance()->changeMap(nullptr);
        WorldTest::TearDown();
    }

    // Rows of '.' (open) and '#' (blocked) become the client's current map.
    static PixesMap* installDrawn(const std::vector<std::string>& rows)
    {
        std::vector<uint8_t> cells;
        for (const std::string& row : rows) {
            for (char c : row) cells.push_back(c == '#' ? 1 : 0);
        }
        return installCells(uint16_t(rows[0].size()), uint16_t(rows.size()), cells);
    }

    static PixesMap* installCells(uint16_t width, uint16_t height, const std::vector<uint8_t>& cells)
    {
        const std::string bytes = MapFileWriter(width, height, MapFileWriter::runsOf(cells)).bytes();
        auto map = std::make_unique<PixesMap>();
        EXPECT_TRUE(map->loadMapData(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
        PixesMap* raw = map.get();
        NetClient::getInstance()->changeMap(map.release());
        return raw;
    }

    static std::vector<int> steps(const AstarPath& finder)
    {
        std::vector<int> out;
        for (const cocos2d::Value& v : finder.getStepList()) out.push_back(v.asInt());
        return out;
    }

    // The cells the path visits, start first, walked with the direction steps.
    static std::vector<std::pair<int, int>> walk(AstarPath& finder, int x, int y)
    {
        std::vector<std::pair<int, int>> cells{{x, y}};
        while (finder.hasNextStep()) {
            const int d = finder.getNextStep();
            x += SystemUtil::DIR_DX[d];
            y += SystemUtil::DIR_DY[d];
            cells.emplace_back(x, y);
        }
        return cells;
    }

    // density percent of the cells blocked, at random.
    static std::vector<uint8_t> randomCells(std::mt19937& random, int width, int height, int density)
    {
        std::vector<uint8_t> cells(size_t(width) * size_t(height));
        for (uint8_t& cell : cells) cell = int(random() % 100) < density ? 1 : 0;
        return cells;
    }

    // findPath as the plain search; with a stride, also printPath from every
    // stride-th cell.
    void expectPlainResult(PixesMap* map, int fx, int fy, int tx, int ty, size_t treeStride = 0);

    AstarPath finder;
};

// The search written out step by step as described, with whole nodes, a
// double-ended queue and a walkability test for every neighbour; fresh nodes
// for each search.
struct PlainNode {
    int x = 0, y = 0;
    bool closed = false;
    int g = 0, parent = -1, stamp = 0;
};

struct PlainSearch {
    std::vector<PlainNode> nodes;
    std::vector<int> path;
    bool found = false;
    static constexpr int stamp = 1;

    PlainSearch(PixesMap* map, int fx, int fy, int tx, int ty)
    {
        const int w = map->LogicWidth();
        nodes.resize(size_t(w) * size_t(map->LogicHeight()));
        std::deque<PlainNode*> open;
        PlainNode* cur = &nodes[size_t(fy * w + fx)];
        *cur = PlainNode{fx, fy, false, 0, -1, stamp};
        while (!(cur->x == tx && cur->y == ty)) {
            for (int d = 0; d < 8; ++d) {
                const int nx = cur->x + SystemUtil::DIR_DX[d];
                const int ny = cur->y + SystemUtil::DIR_DY[d];
                if (map->getLogicBlock(unsigned(nx), unsigned(ny))) continue;
                PlainNode& n = nodes[size_t(ny * w + nx)];
                const int g = AstarPath::getG(cur->x, cur->y, nx, ny) + cur->g;
                if (n.stamp == stamp) {
                    if (!n.closed && g < n.g) {
                        n.g = g;
                        n.parent = cur->y * w + cur->x;
                    }
                } else {
                    n = PlainNode{nx, ny, false, g, cur->y * w + cur->x, stamp};
                    open.push_back(&n);
                }
            }
            if (open.empty()) return;
            cur->closed = true;
            cur = open.front();
            open.pop_front();
        }
        path = printPath(ty * w + tx);
        found = !path.empty();
    }

    std::vector<int> printPath(int index) const
    {
        std::vector<int> out;
        if (index < 0 || size_t(index) >= nodes.size()) return out;
        const int table[9] = {7, 6, 5, 0, -1, 4, 1, 2, 3};
        const PlainNode* at = &nodes[size_t(index)];
        while (at->parent >= 0) {
            const PlainNode& p = nodes[size_t(at->parent)];
            if (p.stamp != stamp) break;
            out.push_back(table[(at->x - p.x + 1) * 3 + (at->y - p.y + 1)]);
            at = &p;
        }
        return out;
    }
};

void AstarPathTest::expectPlainResult(PixesMap* map, int fx, int fy, int tx, int ty, size_t treeStride)
{
    const PlainSearch plain(map, fx, fy, tx, ty);
    SCOPED_TRACE(std::to_string(map->LogicWidth()) + " x " + std::to_string(map->LogicHeight()) + ": " +
                 std::to_string(fx) + "," + std::to_string(fy) + " -> " + std::to_string(tx) + "," +
                 std::to_string(ty));
    EXPECT_EQ(finder.findPath(Vec2(float(fx), float(fy)), Vec2(float(tx), float(ty))), plain.found);
    EXPECT_EQ(steps(finder), plain.path);
    if (treeStride == 0) return;
    // The parents the search left behind, through the way back from cells
    // spread over the map.
    for (size_t index = 0; index < plain.nodes.size(); index += treeStride) {
        finder.printPath(int(index));
        if (steps(finder) != plain.printPath(int(index))) {
            ADD_FAILURE() << "the way back from cell " << index << " differs";
            return;
        }
    }
}

struct PathCase {
    const char* name;
    std::vector<std::string> rows;
    Vec2 from, to;
    bool found;
    std::vector<int> stored; // last step first
};

TEST_F(AstarPathTest, TableOfSmallMaps)
{
    const std::vector<PathCase> cases = {
        {"straight", {"....", "....", "....", "...."}, {0, 0}, {3, 0}, true, {2, 2, 2}},
        {"one diagonal up-right", {"....", "....", "....", "...."}, {2, 2}, {3, 1}, true, {1}},
        {"same cell", {"....", "...."}, {1, 1}, {1, 1}, false, {}},
        // Through the gap under the wall; breadth-first order, not the
        // cheapest route (that would go straight down first).
        {"around a wall", {"..#..", "..#..", "..#..", "....."}, {0, 0}, {4, 0}, true, {1, 0, 1, 3, 4, 3}},
        // No corner test: a diagonal between two blocked cells.
        {"between blocked corners", {".#.", "#..", "..."}, {0, 0}, {1, 1}, true, {3}},
        {"enclosed goal", {".....", ".###.", ".#.#.", ".###.", "....."}, {0, 0}, {2, 2}, false, {}},
        {"blocked goal", {"...", ".#.", "..."}, {0, 0}, {1, 1}, false, {}},
        // The start cell is not tested.
        {"blocked start", {"#..", "...", "..."}, {0, 0}, {2, 0}, true, {2, 2}},
        // Straight first in breadth-first order: 2 then 4, not the diagonal.
        {"first reached keeps its parent", {"...", "...", "..."}, {0, 0}, {2, 2}, true, {3, 3}},
        // The cell with index 0 is an ordinary parent: the first step out of
        // it is kept (and the goal keeps the parent that reached it first on
        // a tie). Also as the goal, reached up a column.
        {"start at index 0", {"..#", ".#.", "#.."}, {0, 0}, {2, 2}, true, {4, 3, 2}},
        {"goal at index 0", {".#", ".#", ".."}, {1, 2}, {0, 0}, true, {0, 7}},
        // Fractions are truncated after the bounds test.
        {"fractional cells", {"....", "...."}, {0.9f, 0.5f}, {3.99f, 1.2f}, true, {3, 2, 2}},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        installDrawn(c.rows);
        finder.clearPath();
        EXPECT_EQ(finder.findPath(c.from, c.to), c.found);
        EXPECT_EQ(steps(finder), c.stored);
        EXPECT_EQ(finder.getLeftStepNum(), int(c.stored.size()));
        // A found path leads from the start to the goal over open cells.
        if (c.found) {
            const auto cells = walk(finder, int(c.from.x), int(c.from.y));
            EXPECT_EQ(cells.back(), std::make_pair(int(c.to.x), int(c.to.y)));
            for (size_t i = 1; i < cells.size(); ++i)
                EXPECT_EQ(c.rows[size_t(cells[i].second)][size_t(cells[i].first)], '.');
        }
    }
}

TEST_F(AstarPathTest, StepsComeOutNextFirstThenZero)
{
    installDrawn({"....", "....", "...."});
    ASSERT_TRUE(finder.findPath({0, 2}, {3, 0}));
    // Stored goal first; the next step is the last element.
    const std::vector<int> stored = steps(finder);
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(finder.watchNextStep(), stored.back());
    EXPECT_EQ(finder.getLeftStepNum(), 3);
    std::vector<int> taken;
    while (finder.hasNextStep()) taken.push_back(finder.getNextStep());
    EXPECT_EQ(taken, std::vector<int>(stored.rbegin(), stored.rend()));
    EXPECT_EQ(finder.getNextStep(), 0);
    EXPECT_EQ(finder.watchNextStep(), 0);
    EXPECT_EQ(finder.getLeftStepNum(), 0);
}

TEST_F(AstarPathTest, RefusedSearchesKeepTheOldPath)
{
    // Without a map nothing changes.
    NetClient::getInstance()->changeMap(nullptr);
    EXPECT_FALSE(finder.findPath({0, 0}, {1, 0}));

    installDrawn({"....", "....", "...."});
    ASSERT_TRUE(finder.findPath({0, 0}, {3, 0}));
    const std::vector<int> kept = steps(finder);
    const std::vector<std::pair<Vec2, Vec2>> outside = {
        {{-1, 0}, {1, 0}}, {{0, -1}, {1, 0}}, {{0, 0}, {-0.5f, 0}}, {{0, 0}, {0, -0.01f}}, {{4, 0}, {1, 0}},
        {{0, 3}, {1, 0}},  {{0, 0}, {4, 0}},  {{0, 0}, {3.5f, 3}},  {{0, 0}, {NAN, 1}},
    };
    for (const auto& [from, to] : outside) {
        EXPECT_FALSE(finder.findPath(from, to)) << from.x << "," << from.y << " -> " << to.x << "," << to.y;
        EXPECT_EQ(steps(finder), kept);
    }
    NetClient::getInstance()->changeMap(nullptr);
    EXPECT_FALSE(finder.findPath({0, 0}, {1, 0}));
    EXPECT_EQ(steps(finder), kept);

    // A search that runs and fails empties it; from and to the same cell
    // too, though it expands nothing.
    installDrawn({"....", "....", "...."});
    ASSERT_TRUE(finder.findPath({0, 0}, {3, 0}));
    EXPECT_FALSE(finder.findPath({2.5f, 1}, {2, 1.75f}));
    EXPECT_TRUE(steps(finder).empty());
    installDrawn({".#.", ".#.", ".#."});
    EXPECT_FALSE(finder.findPath({0, 0}, {2, 0}));
    EXPECT_TRUE(steps(finder).empty());
}

TEST_F(AstarPathTest, StandingGhostsBlockUnlessTheirSwitchWaivesThem)
{
    // Every way from (0, 0) to (2, 0) passes the gap at (1, 2).
    PixesMap* map = installDrawn({".#.", ".#.", "..."});
    const auto standAt = [](uint32_t id, int type, int x, int y) {
        if (!NetClient::getInstance()->getGhostByID(id)) addGhost(id, type, x, y);
        PixesAvatar* avatar = GhostManager::getInstance()->getPixesAvatarByID(int(id));
        avatar->setPAttr(PixesAvatar::PATTR_DEST_X, x);
        avatar->setPAttr(PixesAvatar::PATTR_DEST_Y, y);
    };
    const struct {
        const char* name;
        uint32_t id;
        int type;
        uint16_t otherSwitch; // waives the other kind of ghost only
        uint16_t ownSwitch;
    } cases[] = {{"monster", 1, GHOST_TYPE_MONSTER, 0, 1}, {"player", 2, GHOST_TYPE_PLAYER, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The ghost of the case in the gap, the earlier one on a wall.
        if (c.id == 2) standAt(1, GHOST_TYPE_MONSTER, 1, 0);
        standAt(c.id, c.type, 1, 2);
        frame();
        EXPECT_FALSE(finder.findPath({0, 0}, {2, 0}));
        map->setSwitch(c.otherSwitch, true);
        EXPECT_FALSE(finder.findPath({0, 0}, {2, 0}));
        map->setSwitch(c.ownSwitch, true);
        EXPECT_TRUE(finder.findPath({0, 0}, {2, 0}));
        EXPECT_EQ(steps(finder), (std::vector<int>{0, 1, 3, 4}));
        map->setSwitch(0, false);
        map->setSwitch(1, false);
    }
}

TEST_F(AstarPathTest, PrintPathRebuildsFromAnyReachedCell)
{
    installDrawn({"....", "....", "...."});
    ASSERT_TRUE(finder.findPath({0, 0}, {3, 2}));
    // A cell of the latest search, reached on the way.
    finder.printPath(1 * 4 + 1);
    EXPECT_EQ(steps(finder), std::vector<int>{3});
    finder.printPath(0);
    EXPECT_TRUE(steps(finder).empty());
    finder.printPath(-1);
    EXPECT_TRUE(steps(finder).empty());
    finder.printPath(12);
    EXPECT_TRUE(steps(finder).empty());

    // After a search on a wider map, a cell the new search never reached
    // gives nothing (its old parent is not a neighbour any more).
    installDrawn({"..#.....", "..#....."});
    ASSERT_FALSE(finder.findPath({0, 0}, {7, 0}));
    finder.printPath(3); // reached by the 4-wide search, not by this one
    EXPECT_TRUE(steps(finder).empty());
    finder.printPath(9);
    EXPECT_EQ(steps(finder), std::vector<int>{3});
}

TEST_F(AstarPathTest, CostsAndDistance)
{
    EXPECT_EQ(AstarPath::getG(0, 0, 1, 1), 14);
    EXPECT_EQ(AstarPath::getG(0, 0, 0, 1), 10);
    EXPECT_EQ(AstarPath::getG(3, 2, 4, 2), 10);
    EXPECT_EQ(AstarPath::getH(0, 0, 3, 4), 50);
    EXPECT_EQ(AstarPath::getH(0, 0, 1, 1), 14);
    EXPECT_EQ(AstarPath::getH(2, 2, 2, 2), 0);
    EXPECT_EQ(AstarPath::getH(-2147483647 - 1, 0, 2147483647, 0), 2147483647);
}

// The finder the own avatar's automatic walk plans on is the one every
// caller reaches through getInstance (the scripts read the route there); a
// finder made on its own is another.
class SharedFinderTest : public worldtest::MainAvatarTest {};

TEST_F(SharedFinderTest, OneInstanceForTheProcess)
{
    installMapBlocking(12, 10, {});
    worldtest::LockableMainAvatar* own = addOwn(2, 5);
    AstarPath* shared = AstarPath::getInstance();
    shared->clearPath();
    own->startAutoMoveToPos(7, 5, 1);
    ASSERT_TRUE(own->isAutoMoving());
    // Five steps right; the walk has taken the first.
    std::vector<int> route;
    for (const cocos2d::Value& v : shared->getStepList()) route.push_back(v.asInt());
    EXPECT_EQ(std::vector<int>(4, 2), route);

    AstarPath separate;
    EXPECT_TRUE(separate.findPath(Vec2(0, 0), Vec2(0, 3)));
    EXPECT_EQ(4, shared->getLeftStepNum());

    for (float t = 0.0f; own->isAutoMoving() && t < 10.0f; t += 1.0f / 30.0f) frame(1.0f / 30.0f);
    EXPECT_EQ(Vec2(7, 5), cellOf(own));
    EXPECT_FALSE(AstarPath::getInstance()->hasNextStep());
}

TEST_F(AstarPathTest, EqualsThePlainSearchOnRandomMaps)
{
    std::mt19937 random(24);
    for (int round = 0; round < 60; ++round) {
        const int density = 10 + round % 4 * 10; // 10 to 40 percent blocked
        PixesMap* map = installCells(64, 64, randomCells(random, 64, 64, density));
        for (int pair = 0; pair < 5; ++pair) {
            const int fx = int(random() % 64), fy = int(random() % 64);
            const int tx = int(random() % 64), ty = int(random() % 64);
            expectPlainResult(map, fx, fy, tx, ty, 13);
        }
    }
}

TEST_F(AstarPathTest, EqualsThePlainSearchWhenTheMapSizeChanges)
{
    // Shapes of equal cell count but other widths, single rows and columns,
    // a return to an earlier size, and a large open map whose frontier
    // outgrows the first room of the waiting list.
    const struct {
        uint16_t width, height;
        int density;
    } shapes[] = {{48, 80, 25}, {80, 48, 25}, {1, 50, 0}, {50, 1, 10}, {48, 80, 35}, {2, 2, 0}, {400, 400, 5}};
    std::mt19937 random(7);
    for (const auto& shape : shapes) {
        PixesMap* map =
            installCells(shape.width, shape.height, randomCells(random, shape.width, shape.height, shape.density));
        // From the middle to each corner, then random pairs; the ways back
        // from about 1,500 cells.
        const size_t stride = size_t(shape.width) * shape.height / 1500 + 1;
        const int mx = shape.width / 2, my = shape.height / 2;
        const int right = shape.width - 1, bottom = shape.height - 1;
        for (const auto& [tx, ty] : {std::pair{0, 0}, {right, 0}, {0, bottom}, {right, bottom}})
            expectPlainResult(map, mx, my, tx, ty, stride);
        for (int pair = 0; pair < 8; ++pair) {
            expectPlainResult(map, int(random() % shape.width), int(random() % shape.height),
                              int(random() % shape.width), int(random() % shape.height));
        }
    }
}

} // namespace
