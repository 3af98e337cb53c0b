// The enter-map message against the loopback HTTP server: the load, its
// completion, and loads overtaken by later ones.
#include "entermapfixture.h"
#include "logcapture.h"

using namespace worldtest;

namespace {

using Values = std::vector<std::string>;

TEST_F(EnterMapTest, APresentMapIsInstalledWithItsSwitchesAndTheAvatarForceMoved)
{
    // The file goes under root, not art, and the map is checked right after dispatch with no frame
    // stepped. The tests that write under art have to step until the download ends.
    ASSERT_TRUE(kMap.writeTo(root / "map/m1.mapo"));
    // Bit 0 of the sent value turns on switch 1 and bit 1 turns on switch 0, so 1 gives (false,
    // true) and 2 gives (true, false). 0xFC has just the higher bits set and must leave both
    // switches off.
    const struct {
        int bits;
        bool switch0, switch1;
    } cases[] = {{1, false, true}, {2, true, false}, {3, true, true}, {0, false, false}, {0xFC, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bits);
        ghostCalls().lines.clear();
        Msg msg = enter("id1", "m1", c.bits);
        EXPECT_EQ(msg.length(), dispatch(msg));
        PixesMap* map = client()->getMap();
        ASSERT_NE(nullptr, map);
        EXPECT_EQ("id1", map->MapID());
        EXPECT_EQ(12, map->minimapId);
        EXPECT_EQ(c.switch0, map->getSwitch(0));
        EXPECT_EQ(c.switch1, map->getSwitch(1));
        EXPECT_EQ((Values{"clearAutoMove", "forceMove 3 7 8"}), callsOf(9));
    }
    EXPECT_EQ(7, client()->getClientAttr(2));
    EXPECT_EQ(8, client()->getClientAttr(3));
    EXPECT_EQ(3, client()->getClientAttr(4));
    // The own ghost's record has to follow the client attributes, because ghost code reads the
    // cell from the record.
    EXPECT_EQ(7, client()->getMainGhost()->NetAttr(NetGhost::ATTR_X).asInt());
}

// The server announces ghosts at once, while the map file may still be on
// its way: once the map is in, every ghost stands on its own cell.
TEST_F(EnterMapTest, GhostsAnnouncedWhileTheMapLoadsStandOnTheirCellsOnceItIsIn)
{
    ASSERT_TRUE(kMap.writeTo(art / "map/late.mapo"));
    GhostManager* world = GhostManager::getInstance();
    // makeGhost builds the real classes, whose sprites have a position to compare with the cell's
    // pixel.
    world->setGhostFactory(
        [](int16_t type, NetGhost* record) { return GhostManager::makeGhost(type, record); });
    world->attach(layer);
    const struct {
        uint32_t id;
        int type, x, y;
    } ghosts[] = {{601, GHOST_TYPE_MONSTER, 2, 3}, {602, GHOST_TYPE_ITEM, 4, 1}, {603, GHOST_TYPE_TRAP, 5, 2}};
    Msg msg = enter("late", "late", 0);
    dispatch(msg);
    for (const auto& g : ghosts) addGhost(g.id, g.type, g.x, g.y);
    // No frame has run since the dispatch, so the ghosts were added without a map. If the map were
    // already in, the test would show nothing about late placement.
    ASSERT_EQ(nullptr, client()->getMap());

    ASSERT_TRUE(stepUntil([&] { return client()->getMap() != nullptr; }));
    for (const auto& g : ghosts) {
        PixesGhost* ghost = world->getPixesGhostByID(int(g.id));
        ASSERT_NE(nullptr, ghost) << g.id;
        ASSERT_NE(nullptr, ghost->getSprite()) << g.id;
        EXPECT_EQ(client()->logicPosToPixesPos(unsigned(g.x), unsigned(g.y)), ghost->getSprite()->getPosition())
            << g.id;
    }
    world->detach();
}

TEST_F(EnterMapTest, AFailedOrRefusedLoadLeavesNoMapAndStillForceMoves)
{
    server.route("/map/gone.mapo", loopback::HttpReply::withStatus(404));
    // The first name is well formed but answered with 404. The others, with a parent step, a slash
    // or nothing at all, are refused with a log line naming NetClient::enterMap.
    for (const char* file : {"gone", "../m1", "a/b", "..", ""}) {
        SCOPED_TRACE(file);
        // Each round needs a map in place first, or the wait for a null map would end at once
        // without proving that the failure removed one.
        installMap(4, 4);
        ghostCalls().lines.clear();
        testsupport::LogCapture log;
        Msg msg = enter("id2", file, 3, 1, 2, 200);
        dispatch(msg);
        ASSERT_TRUE(stepUntil([&] { return client()->getMap() == nullptr; }));
        // The last argument of enter comes first in forceMove: 200 is expected as 4, while the
        // cell (1, 2) passes unchanged.
        EXPECT_EQ((Values{"clearAutoMove", "forceMove 4 1 2"}), callsOf(9));
        if (std::string(file) != "gone") {
            EXPECT_TRUE(log.contains("NetClient::enterMap"));
        }
    }
    EXPECT_EQ(1u, server.requestCount("/map/gone.mapo"));
}

TEST_F(EnterMapTest, AMapFileNameWithDotsOrOfHundredsOfBytesIsLoaded)
{
    // With its five-byte extension the name has 245 bytes, still under the 255 that common file
    // systems allow.
    const std::string longName(240, 'w');
    for (const std::string& file : {std::string("meadow.2.north"), longName}) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(kMap.writeTo(art / ("map/" + file + ".mapo")));
        // Replacing the map also keeps a "far" left by the first round from ending the second
        // round's wait early.
        installMap(4, 4);
        Msg msg = enter("far", file, 0);
        dispatch(msg);
        ASSERT_TRUE(stepUntil([&] { return client()->getMap() && client()->getMap()->MapID() == "far"; }));
        EXPECT_EQ(file, client()->getMap()->mapFile());
        EXPECT_EQ(1u, server.requestCount("/map/" + file + ".mapo"));
    }
}

TEST_F(EnterMapTest, TheOldMapStaysUntilTheLoadEndsAndOnlyTheNewestLoadIsInstalled)
{
    PixesMap* old = installMap(4, 4);
    ASSERT_TRUE(kMap.writeTo(art / "map/slow.mapo"));
    ASSERT_TRUE(kMap.writeTo(art / "map/late.mapo"));
    Msg first = enter("slow", "slow", 0);
    dispatch(first);
    EXPECT_EQ(old, client()->getMap());
    // The forced move belongs to the end of the load, not to the message, so nothing has been
    // called yet.
    EXPECT_TRUE(callsOf(9).empty());
    // A safe area naming the coming map is not for the current one.
    Msg area(0x7F29);
    area.str("slow").i32(1).i32(1).i32(5);
    dispatch(area);
    EXPECT_EQ(0, old->safeArea.range);

    Msg second = enter("late", "late", 0, 2, 2, 1);
    dispatch(second);
    ASSERT_TRUE(stepUntil([&] { return client()->getMap() != old; }));
    ASSERT_NE(nullptr, client()->getMap());
    EXPECT_EQ("late", client()->getMap()->MapID());
    // The extra frames give the overtaken load time to finish; its end must not replace the newer
    // map.
    for (int i = 0; i < 10; ++i) frame();
    EXPECT_EQ("late", client()->getMap()->MapID());
    // One pair of calls for two messages: the overtaken load does not move the avatar either.
    EXPECT_EQ((Values{"clearAutoMove", "forceMove 1 2 2"}), callsOf(9));
}

TEST_F(EnterMapTest, ALoadRunningAcrossAReconnectIsDropped)
{
    ASSERT_TRUE(kMap.writeTo(art / "map/m3.mapo"));
    Msg msg = enter("m3", "m3", 0);
    dispatch(msg);
    EXPECT_TRUE(client()->isMapLoading());
    client()->initClient();
    EXPECT_FALSE(client()->isMapLoading());
    bool fetched = false;
    // A dropped load reports nothing to wait for. Fetching the same file and stepping a few more
    // frames gives the old download time to finish before the test checks that it changed nothing.
    ResourceFetcher::getInstance()->fetch("map/m3.mapo", [&](bool) { fetched = true; });
    ASSERT_TRUE(stepUntil([&] { return fetched; }));
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(nullptr, client()->getMap());
    EXPECT_TRUE(callsOf(9).empty());
}

} // namespace
