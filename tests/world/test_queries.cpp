// Ghost queries over the client's table and the cell/pixel conversions.

#include <cmath>

#include "world/pixesmap.h"
#include "worldfixture.h"

using cocos2d::Value;
using cocos2d::ValueVector;
using cocos2d::Vec2;
using namespace worldtest;

namespace {

// Ghosts go straight into the client's table, and the tests then ask the client about them. The
// own role, buffs and statuses are written directly into the client's fields, so no server message
// is involved.
class QueryTest : public WorldTest {
protected:
    // The defaults make a living ghost: hp 10 and no dead flag. A test gets a dead one by passing
    // hp 0 or by setting the flag.
    NetGhost* ghostWith(uint32_t id, int type, int x, int y, double hp = 10.0, bool dead = false)
    {
        NetGhost* ghost = addGhost(id, type, x, y);
        ghost->setNetAttr(NetGhost::ATTR_HP, hp);
        ghost->setNetAttr(NetGhost::ATTR_DEAD, dead);
        return ghost;
    }

    // Id and pointer are set together and must name the same ghost. Distances in the nearest
    // queries are measured from this role.
    void setOwnRole(NetGhost* ghost, uint32_t id)
    {
        client->mainId = id;
        client->mainGhost = ghost;
    }

    // Keeps the order of the query's result, so comparing with a literal list checks the sorting
    // as well as the contents.
    static std::vector<int> ids(const ValueVector& values)
    {
        std::vector<int> out;
        for (const auto& v : values) out.push_back(v.asInt());
        return out;
    }

    NetClient* client = NetClient::getInstance();
};

TEST_F(QueryTest, TheDeadFilterCoversMonstersOnly)
{
    // counted means the filter takes the ghost for dead. A monster is dead when flagged or when
    // its hp has no positive whole part, so 0.5 counts as dead and 1.0 does not. Players and NPCs
    // pass even with the flag set or hp at -1.
    const struct {
        int type;
        double hp;
        bool dead;
        bool counted;
    } cases[] = {
        {GHOST_TYPE_MONSTER, 0.0, false, true},   {GHOST_TYPE_MONSTER, -3.0, false, true},
        {GHOST_TYPE_MONSTER, 0.5, false, true},   {GHOST_TYPE_MONSTER, 1.0, true, true},
        {GHOST_TYPE_MONSTER, 1.0, false, false},  {GHOST_TYPE_PLAYER, 1.0, true, false},
        {GHOST_TYPE_PLAYER, 0.0, false, false},   {GHOST_TYPE_NPC, -1.0, true, false},
    };
    uint32_t id = 100;
    for (const auto& c : cases) {
        ++id;
        ghostWith(id, c.type, 2, 2, c.hp, c.dead);
        const bool kept = !ids(client->getGhostAtPos(2, 2, c.type, true)).empty();
        EXPECT_EQ(!c.counted, kept) << c.type << " hp " << c.hp << " dead " << c.dead;
        EXPECT_EQ(1u, client->getGhostAtPos(2, 2, c.type, false).size());
        // isGhostAtPos has no filter argument, yet it must agree with the filtered query on each
        // row.
        EXPECT_EQ(!c.counted, client->isGhostAtPos(2, 2, c.type));
        // All rows share cell (2, 2), so the ghost has to go before the next row or the size check
        // of 1 would fail.
        client->remNetGhostByID(id);
    }
}

TEST_F(QueryTest, CellQueriesFilterByCellAndTypeInIdOrder)
{
    // Added out of id order, so the sorted results below cannot come from insertion order.
    ghostWith(30, GHOST_TYPE_PLAYER, 6, 6);
    ghostWith(10, GHOST_TYPE_MONSTER, 4, 4);
    ghostWith(20, GHOST_TYPE_ITEM, 7, 5);
    ghostWith(40, GHOST_TYPE_MONSTER, 5, 5);
    ghostWith(50, GHOST_TYPE_MONSTER, 5, 5, 0.0);
    // Type 0 matches any type. The area reaches one cell each way, diagonals included: (4, 4) and
    // (6, 6) are in, while ghost 20 at x 7 is two columns off and stays out.
    EXPECT_EQ((std::vector<int>{10, 30, 40, 50}), ids(client->getGhostsAroundPos(5, 5, 0, false)));
    EXPECT_EQ((std::vector<int>{10, 30, 40}), ids(client->getGhostsAroundPos(5, 5, 0, true)));
    EXPECT_EQ((std::vector<int>{10, 40}), ids(client->getGhostsAroundPos(5, 5, GHOST_TYPE_MONSTER, true)));
    EXPECT_EQ((std::vector<int>{40, 50}), ids(client->getGhostAtPos(5, 5, 0, false)));
    EXPECT_EQ((std::vector<int>{20}), ids(client->getGhostAtPos(7, 5, 0, true)));
    EXPECT_TRUE(client->getGhostAtPos(7, 5, GHOST_TYPE_PLAYER, true).empty());
    EXPECT_FALSE(client->isGhostAtPos(6, 6, GHOST_TYPE_MONSTER));
    EXPECT_TRUE(client->isGhostAtPos(6, 6, 0));
}

TEST_F(QueryTest, NearestGoesToTheFirstInIdOrderOnTies)
{
    NetGhost* own = ghostWith(1, GHOST_TYPE_MAIN_PLAYER, 10, 10);
    setOwnRole(own, 1);
    ghostWith(9, GHOST_TYPE_MONSTER, 12, 10);  // distance 2
    NetGhost* tieFirst = ghostWith(5, GHOST_TYPE_MONSTER, 9, 9);  // distance sqrt 2
    ghostWith(7, GHOST_TYPE_MONSTER, 11, 11);  // distance sqrt 2, later in id order
    ghostWith(3, GHOST_TYPE_MONSTER, 10, 11, 0.0);  // nearer but dead
    // Ghost 3 is skipped as dead. Ghosts 5 and 7 tie at sqrt 2, and a later ghost must be strictly
    // nearer to replace the first, so 5 stays.
    EXPECT_EQ(tieFirst, client->getNearestGhost(GHOST_TYPE_MONSTER, true));
    EXPECT_EQ(client->getGhostByID(3), client->getNearestGhost(GHOST_TYPE_MONSTER, false));
    // The own role itself is at distance 0.
    EXPECT_EQ(own, client->getNearestGhost(0, true));
    EXPECT_EQ(own, client->getNearestGhost(GHOST_TYPE_MAIN_PLAYER, true));
    EXPECT_EQ(nullptr, client->getNearestGhost(GHOST_TYPE_TRAP, true));
    // True needs the first ghost strictly nearer than the second: sqrt 2 against 2 passes, the tie
    // with ghost 7 does not, and a null on either side gives false.
    EXPECT_TRUE(client->isGhostNearToMainRole(tieFirst, client->getGhostByID(9)));
    EXPECT_FALSE(client->isGhostNearToMainRole(tieFirst, client->getGhostByID(7)));
    EXPECT_FALSE(client->isGhostNearToMainRole(tieFirst, nullptr));
    EXPECT_FALSE(client->isGhostNearToMainRole(nullptr, tieFirst));
}

TEST_F(QueryTest, WithoutAnOwnRoleEveryComparisonIsFalseAndTheFirstMatchWins)
{
    ghostWith(8, GHOST_TYPE_ITEM, 50, 50);
    // Added second and placed farther out, but its id 4 comes before 8, so it is the first match.
    NetGhost* first = ghostWith(4, GHOST_TYPE_ITEM, 90, 90);
    EXPECT_FALSE(client->isGhostNearToMainRole(client->getGhostByID(8), first));
    EXPECT_EQ(first, client->getNearestGhost(GHOST_TYPE_ITEM, false));
    EXPECT_EQ(first, client->getNearestItem());
    EXPECT_EQ(first, client->getNearestItem(7));
}

TEST_F(QueryTest, NamesFindTheFirstOrTheNearestLivingMatch)
{
    NetGhost* own = ghostWith(1, GHOST_TYPE_MAIN_PLAYER, 0, 0);
    setOwnRole(own, 1);
    NetGhost* far = ghostWith(2, GHOST_TYPE_MONSTER, 20, 0);
    NetGhost* near = ghostWith(3, GHOST_TYPE_MONSTER, 3, 0);
    NetGhost* deadNearest = ghostWith(4, GHOST_TYPE_MONSTER, 1, 0, 10.0, true);
    for (NetGhost* g : {far, near, deadNearest}) g->setNetAttr(NetGhost::ATTR_NAME, "Wolf");
    // The plain search stops at the lowest matching id, 2, although ghost 3 is nearer. The nearest
    // search skips ghost 4, dead by its flag, unless the filter is off.
    EXPECT_EQ(far, client->findGhostByName("Wolf", true));
    EXPECT_EQ(near, client->getNearestGhostByName("Wolf", true));
    EXPECT_EQ(deadNearest, client->getNearestGhostByName("Wolf", false));
    EXPECT_EQ(nullptr, client->findGhostByName("Bear", false));
    // A name that is a number compares as text.
    far->setNetAttr(NetGhost::ATTR_NAME, 12);
    EXPECT_EQ(far, client->findGhostByName("12", false));
}

TEST_F(QueryTest, NearGhostDropsOnlyAPositiveOpcodeOfBuff30301)
{
    for (uint32_t id : {1u, 2u, 3u, 4u, 5u}) ghostWith(id, GHOST_TYPE_PLAYER, 0, 0);
    // Each ghost gets one variation: a negative opcode, a positive one, no opcode, a different
    // buff, and a fraction. The 0.7 reads as integer 0, which is not positive, so just ghost 2 is
    // dropped.
    client->buffInfo[1][NetClient::BUFF_NOT_NEAR] = {{"opcode", Value(-1)}};
    client->buffInfo[2][NetClient::BUFF_NOT_NEAR] = {{"opcode", Value(2)}};
    client->buffInfo[3][NetClient::BUFF_NOT_NEAR] = {{"remain", Value(9)}};
    client->buffInfo[4][30302] = {{"opcode", Value(5)}};
    client->buffInfo[5][NetClient::BUFF_NOT_NEAR] = {{"opcode", Value(0.7)}};
    EXPECT_EQ((std::vector<int>{1, 3, 4, 5}), ids(client->getNearGhost(0, true)));
    EXPECT_TRUE(client->getNearGhost(GHOST_TYPE_MONSTER, false).empty());
}

TEST_F(QueryTest, StatusAndBuffTestsReadTheirFieldsAsIntegers)
{
    const struct {
        Value dura;
        bool status;
    } statuses[] = {{Value(0.5), false}, {Value(-2), false}, {Value(0), false}, {Value(1), true}, {Value("3"), true}};
    int statusId = 0;
    for (const auto& c : statuses) {
        ++statusId;
        client->statusInfo[9][statusId] = {{"id", Value(statusId)}, {"dura", c.dura}};
        EXPECT_EQ(c.status, client->isNetStatus(9, statusId)) << c.dura.getDescription();
        // The full two-field record comes back while the status holds, and an empty map otherwise.
        EXPECT_EQ(c.status ? 2u : 0u, client->getStatusInfo(9, statusId).size());
    }
    // The whole list is unfiltered, so the three statuses that do not hold are in it too.
    EXPECT_EQ(5u, client->getNetStatuses(9).size());
    EXPECT_TRUE(client->getNetStatuses(10).empty());
    EXPECT_FALSE(client->isNetStatus(10, 1));

    // Unlike dura, a negative opcode counts here: the test is for a nonzero integer. 0.9 becomes
    // 0, and an empty value reads as 0.
    const struct {
        Value opcode;
        bool buff;
    } buffs[] = {{Value(-1), true}, {Value(0), false}, {Value(0.9), false}, {Value(3), true}, {Value(), false}};
    int buffId = 0;
    for (const auto& c : buffs) {
        ++buffId;
        client->buffInfo[9][buffId] = {{"opcode", c.opcode}};
        EXPECT_EQ(c.buff, client->isNetBuff(9, buffId)) << c.opcode.getDescription();
        EXPECT_EQ(c.buff, !client->getBuffInfo(9, buffId).empty());
    }
    // Without an opcode there is no buff to report, but the entry still counts in the list, giving
    // 5 + 1 = 6.
    client->buffInfo[9][99] = {{"srcid", Value(4)}};
    EXPECT_FALSE(client->isNetBuff(9, 99));
    EXPECT_EQ(6u, client->getNetBuffs(9).size());

    client->buffDefs[7] = {{"name", Value("haste")}};
    EXPECT_EQ("haste", client->getBuffDef(7)["name"].asString());
    EXPECT_TRUE(client->getBuffDef(8).empty());
    // Copies: changing one changes nothing stored.
    client->getBuffDef(7)["name"] = "slow";
    EXPECT_EQ("haste", client->getBuffDef(7)["name"].asString());
}

TEST_F(QueryTest, CoordinatesConvertAgainstTheMapHeight)
{
    // With no map there is no height to convert against, and both directions answer zero.
    EXPECT_EQ(Vec2::ZERO, client->logicPosToPixesPos(3, 4));
    EXPECT_EQ(Vec2::ZERO, client->pixesPosToLogicPos(100.0f, 100.0f));

    installMap(10, 8);  // 480 x 256 pixels
    const float h = 256.0f;
    EXPECT_EQ(Vec2(0.0f, h), client->logicPosToPixesPos(0, 0));
    // Rows count down from the top while pixel y grows upward: column 3 is 3 * 48 = 144, and row 2
    // lies 2 * 32 = 64 below the top edge.
    EXPECT_EQ(Vec2(144.0f, h - 64.0f), client->logicPosToPixesPos(3, 2));
    // A row below the map gives a negative y, not a wrapped one.
    EXPECT_EQ(Vec2(0.0f, h - 320.0f), client->logicPosToPixesPos(0, 10));
    // The product needs more than 32 bits; in 32 bits it would wrap to 4294967248.
    EXPECT_EQ(Vec2(float(int64_t(48) * 4294967295), h), client->logicPosToPixesPos(4294967295u, 0));

    // Cells are cut toward zero, not floored: -10 / 48 gives 0 and -60 / 48 gives -1. An exact
    // edge belongs to the next cell, and pixel y 0 gives row 256 / 32 = 8, one past the last row.
    const struct {
        float px, py;
        float cx, cy;
    } cells[] = {
        {-10.0f, h, 0.0f, 0.0f},     {10.0f, h, 0.0f, 0.0f},        {47.9f, h - 31.9f, 0.0f, 0.0f},
        {48.0f, h - 32.0f, 1.0f, 1.0f}, {-60.0f, h + 40.0f, -1.0f, -1.0f}, {100.0f, 0.0f, 2.0f, 8.0f},
    };
    for (const auto& c : cells) {
        EXPECT_EQ(Vec2(c.cx, c.cy), client->pixesPosToLogicPos(c.px, c.py)) << c.px << ", " << c.py;
    }
    // A NaN becomes column 0, and a y far outside the integer range must still give a finite row.
    const Vec2 odd = client->pixesPosToLogicPos(std::nanf(""), 1e30f);
    EXPECT_EQ(0.0f, odd.x);
    EXPECT_TRUE(std::isfinite(odd.y));
}

} // namespace
