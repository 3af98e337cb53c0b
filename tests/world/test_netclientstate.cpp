// The client's state: records and their world objects, the own role, the
// current map, listen marks, client attributes and the time base.

#include "logcapture.h"
#include "world/pixesmainavatar.h"
#include "world/pixesmap.h"
#include "worldfixture.h"

using namespace worldtest;

namespace {

// The client holds the records and the manager the world objects that read them, both under the
// same id. The tests change one side and look at both, since removing a record has to take its
// world object along. Both pointers are to shared instances, so a test acts on the same state as
// the fixture's helpers.
class NetClientStateTest : public WorldTest {
protected:
    NetClient* client = NetClient::getInstance();
    GhostManager* manager = GhostManager::getInstance();
};

TEST_F(NetClientStateTest, InitClientDeletesTheMapAndKeepsGhostsAndListenMarks)
{
    manager->attach(layer);
    auto made = std::make_unique<PixesMap>();
    // Taken before release hands the map to the client. The token tells whether the map was
    // deleted without touching the map itself.
    const PixesMap::Liveness alive = made->livenessToken();
    client->changeMap(made.release());
    NetGhost* own = addGhost(7, GHOST_TYPE_MAIN_PLAYER, 3, 4);
    client->mainId = 7;
    client->mainGhost = own;
    addGhost(8, GHOST_TYPE_MONSTER);
    client->setNetMsgListen(0x7F01, true);
    // Each store gets an entry first, so the emptiness checked after initClient is its doing.
    client->statusInfo[8][1] = {{"dura", cocos2d::Value(5)}};
    client->buffInfo[8][2] = {{"opcode", cocos2d::Value(1)}};
    client->buffDefs[2] = {{"id", cocos2d::Value(2)}};
    client->mapRecords["a"].insert("b");
    client->setClientAttr(3, 9);
    client->frameCounter = 40;

    client->initClient();

    EXPECT_TRUE(alive.expired());
    EXPECT_EQ(nullptr, client->getMap());
    EXPECT_EQ(nullptr, client->getMainGhost());
    EXPECT_EQ(0u, client->mainId);
    // The own role is forgotten as such, with mainId 0 and no main ghost, yet its record and its
    // avatar stay.
    EXPECT_EQ(own, client->getGhostByID(7));
    EXPECT_NE(nullptr, client->getGhostByID(8));
    EXPECT_NE(nullptr, manager->getPixesGhostByID(7));
    EXPECT_NE(nullptr, manager->getMainAvatar());
    EXPECT_NE(nullptr, manager->getPixesGhostByID(8));
    EXPECT_EQ(layer, manager->getLayer());
    EXPECT_TRUE(client->isNetMsgListened(0x7F01));
    EXPECT_FALSE(client->isNetStatus(8, 1));
    EXPECT_FALSE(client->isNetBuff(8, 2));
    EXPECT_TRUE(client->getBuffDef(2).empty());
    EXPECT_TRUE(client->mapRecords.empty());
    EXPECT_EQ(0, client->getClientAttr(3));
    EXPECT_EQ(0, client->frameCounter);
}

TEST_F(NetClientStateTest, RemovingTheOwnRoleByIdForgetsIt)
{
    NetGhost* own = addGhost(7, GHOST_TYPE_MAIN_PLAYER);
    client->mainId = 7;
    client->mainGhost = own;
    client->remNetGhostByID(7);
    EXPECT_EQ(nullptr, client->getMainGhost());
    EXPECT_EQ(0u, client->mainId);
    EXPECT_EQ(nullptr, client->getGhostByID(7));
    EXPECT_EQ(nullptr, manager->getMainAvatar());
    // Queries that read the own role find none (under ASan: nothing read freed).
    addGhost(9, GHOST_TYPE_ITEM);
    EXPECT_FALSE(client->isGhostNearToMainRole(client->getGhostByID(9), client->getGhostByID(9)));
}

TEST_F(NetClientStateTest, ChangeMapToTheCurrentMapKeepsIt)
{
    auto made = std::make_unique<PixesMap>();
    PixesMap* map = made.get();
    const PixesMap::Liveness alive = made->livenessToken();
    client->changeMap(made.release());
    // The same pointer comes in again, so deleting the old map first would leave the client with a
    // freed one.
    client->changeMap(map);
    EXPECT_FALSE(alive.expired());
    EXPECT_EQ(map, client->getMap());

    auto next = std::make_unique<PixesMap>();
    PixesMap* second = next.get();
    client->changeMap(next.release());
    // Another map replaces the first, which the client owned and so deletes.
    EXPECT_TRUE(alive.expired());
    EXPECT_EQ(second, client->getMap());
    client->changeMap(nullptr);
    EXPECT_EQ(nullptr, client->getMap());
}

TEST_F(NetClientStateTest, ADuplicateIdLeavesTheRecordWithTheCaller)
{
    NetGhost* first = addGhost(5, GHOST_TYPE_MONSTER);
    auto second = makeRecord(5, GHOST_TYPE_PLAYER);
    // Passes get and not release, since a refused record stays with the caller. The types differ
    // so that the check below shows which record the world object was made from.
    client->addNetGhost(second.get(), 5);
    EXPECT_EQ(first, client->getGhostByID(5));
    EXPECT_EQ(GHOST_TYPE_MONSTER, manager->getPixesGhostByID(5)->getType());
    // second is still ours: the unique_ptr frees it, once (ASan sees a double free otherwise).
}

TEST_F(NetClientStateTest, ANullRecordIsRefusedWithALogLine)
{
    // The capture has to exist before the call whose line it is to catch.
    testsupport::LogCapture log;
    client->addNetGhost(nullptr, 4);
    EXPECT_TRUE(log.contains("NetClient::addNetGhost"));
    EXPECT_EQ(nullptr, client->getGhostByID(4));
    EXPECT_EQ(nullptr, manager->getPixesGhostByID(4));
}

TEST_F(NetClientStateTest, RemovingAnIdWithoutARecordStillRemovesItsWorldObject)
{
    auto record = makeRecord(11, GHOST_TYPE_MONSTER);
    // Goes to the manager directly, so the client knows no record 11 and the removal can't depend
    // on finding one. The unique_ptr still owns the record.
    manager->addPixesGhost(11, record.get());
    ASSERT_NE(nullptr, manager->getPixesGhostByID(11));
    client->remNetGhostByID(11);
    EXPECT_EQ(nullptr, manager->getPixesGhostByID(11));
}

TEST_F(NetClientStateTest, RemAllNetGhostClearsWorldObjectsAndTheOwnRoleEvenWithoutRecords)
{
    auto record = makeRecord(12, GHOST_TYPE_MAIN_PLAYER);
    manager->addPixesGhost(12, record.get());
    // Set without mainGhost or a record, so the reset to 0 can't come from removing a record.
    client->mainId = 12;
    client->remAllNetGhost();
    EXPECT_EQ(nullptr, manager->getPixesGhostByID(12));
    EXPECT_EQ(nullptr, manager->getMainAvatar());
    EXPECT_EQ(0u, client->mainId);
}

TEST_F(NetClientStateTest, AnotherClientTakesItsWorldObjectsWithItsRecords)
{
    addGhost(78, GHOST_TYPE_MONSTER);
    {
        // The inner block ends this client's life, and its destructor does the removing that is
        // checked after the brace.
        NetClient other;
        other.addNetGhost(makeRecord(77, GHOST_TYPE_ITEM).release(), 77);
        // Id 78 now has a record in both clients but one world object, so the destructor must go
        // by the record and not by the id alone.
        other.addNetGhost(makeRecord(78, GHOST_TYPE_ITEM).release(), 78);
        ASSERT_NE(nullptr, manager->getPixesGhostByID(77));
    }
    EXPECT_EQ(nullptr, manager->getPixesGhostByID(77));
    // Id 78's world object reads the shared client's record: it stays.
    ASSERT_NE(nullptr, manager->getPixesGhostByID(78));
    // Comparing the record's address proves more than the id would: the object still reads the
    // shared client's record.
    EXPECT_EQ(client->getGhostByID(78), manager->getPixesGhostByID(78)->getNetGhost());
}

TEST_F(NetClientStateTest, ListenMarksAndClientAttributes)
{
    client->setNetMsgListen(0x7F04, true);
    client->setNetMsgListen(0x7F04, false);
    EXPECT_FALSE(client->isNetMsgListened(0x7F04));
    // As int16_t this code is -32767, so marks have to work for negative codes as well.
    client->setNetMsgListen(int16_t(0x8001), true);
    EXPECT_TRUE(client->isNetMsgListened(int16_t(0x8001)));

    for (uint16_t i = 0; i < 9; ++i) client->setClientAttr(i, 100 + i);
    // Indexes 0 to 8 are stored. A write to 9 is ignored, and reading 9 or the largest index 65535
    // gives 0.
    client->setClientAttr(9, 5);
    for (uint16_t i = 0; i < 9; ++i) EXPECT_EQ(100 + i, client->getClientAttr(i));
    EXPECT_EQ(0, client->getClientAttr(9));
    EXPECT_EQ(0, client->getClientAttr(65535));
}

TEST_F(NetClientStateTest, SkipTimeCountsGameClockMillisecondsSinceInitClient)
{
    client->initClient();
    EXPECT_EQ(0u, client->getSkipTime());
    frame(0.25f);
    EXPECT_EQ(250u, client->getSkipTime());
    // 3000000000 is past the signed 32-bit maximum of 2147483647 but fits an unsigned one, so a
    // signed step in the sum would show. With the 250 from the frame the result is 3000000250.
    cocos2d::Clock::advanceMillis(3000000000.0);
    EXPECT_EQ(3000000250u, client->getSkipTime());
}

} // namespace
