// A game session end to end: the loopback game server sends over real TCP,
// the connection manager's pump decodes frame by frame, the map comes from
// the loopback HTTP server, and the world makes and removes its ghosts.
#include <climits>

#include "avatarfixture.h"
#include "effectfiles.h"
#include "entermapfixture.h"
#include "sessionfixture.h"
#include "world/effectskillmapposition.h"
#include "world/pixeseffect.h"
#include "world/pixesmainavatar.h"

using namespace worldtest;
using loopback::Bytes;
using loopback::GameMessages;

namespace {

using Values = std::vector<std::string>;

class GameSessionTest : public EnterMapTest, protected SessionPeers {
protected:
    void SetUp() override
    {
        EnterMapTest::SetUp();
        resetWorld();
        installNoticeDoubles(GhostManager::getInstance());
        makeManager();
    }

    void TearDown() override
    {
        stopSession();
        EnterMapTest::TearDown();
    }

    std::vector<int> event4Codes() const
    {
        std::vector<int> out;
        for (const auto& call : callsTo("event4")) out.push_back(int(call.args.at(0).number));
        return out;
    }
};

TEST_F(GameSessionTest, OwnRoleMapGhostsMovesLeavingAndBuffsArriveThroughThePump)
{
    ASSERT_TRUE(kMap.writeTo(art / "map/field.mapo"));
    loopback::SessionScript script;
    script.send(message(0x7003, {{0, "Me"}, {2, 77}, {3, 1}, {4, 1}}))
        .send(message(0x7F00, {{0, "field"}, {1, 2}, {2, 3}, {3, 6}, {5, "field"}}))
        .send(joined({announce(501, GHOST_TYPE_MONSTER, 1, 1), announce(502, GHOST_TYPE_NPC, 2, 1),
                      announce(503, GHOST_TYPE_PLAYER, 3, 1), announce(504, GHOST_TYPE_ITEM, 4, 1),
                      announce(505, GHOST_TYPE_TRAP, 5, 1)}))
        .answerWith(GameMessages::WALK, [](const Bytes& payload) {
            loopback::MoveRequest request;
            if (!GameMessages::parseMoveRequest(payload, request)) return std::vector<Bytes>{};
            return std::vector<Bytes>{GameMessages::acknowledge(request)};
        });
    game.setScript(script);
    ASSERT_TRUE(game.start());
    ASSERT_TRUE(manager->startSocket("127.0.0.1", game.port()));

    // The map downloads: the own avatar is force-moved once it is installed.
    ASSERT_TRUE(stepUntil([&] { return client()->getMap() && client()->getGhostByID(505); }));
    EXPECT_EQ("field", client()->getMap()->MapID());
    EXPECT_EQ(1u, server.requestCount("/map/field.mapo"));
    ASSERT_NE(nullptr, GhostManager::getInstance()->getMainAvatar());
    EXPECT_EQ((Values{"clearAutoMove", "forceMove 6 2 3"}), callsOf(77));
    GhostManager* ghosts = GhostManager::getInstance();
    EXPECT_NE(nullptr, dynamic_cast<PixesAvatar*>(ghosts->getPixesGhostByID(501)));
    EXPECT_NE(nullptr, dynamic_cast<PixesAvatar*>(ghosts->getPixesGhostByID(502)));
    EXPECT_NE(nullptr, dynamic_cast<PixesAvatar*>(ghosts->getPixesGhostByID(503)));
    EXPECT_NE(nullptr, dynamic_cast<PixesItem*>(ghosts->getPixesGhostByID(504)));
    EXPECT_NE(nullptr, dynamic_cast<PixesTrap*>(ghosts->getPixesGhostByID(505)));

    // A walk request is answered with its acknowledgement, computed from it.
    ByteArray* request = manager->getSendByteArray();
    request->writeShort(GameMessages::WALK);
    for (int field : {6, 5, 0, 2, 1}) request->writeInt(field);
    manager->sendPacket();
    ASSERT_TRUE(stepUntil([&] { return client()->getClientAttr(6) == 1; }));
    EXPECT_EQ((std::vector<int>{5, 6, 2}),
              (std::vector<int>{client()->getClientAttr(2), client()->getClientAttr(3), client()->getClientAttr(4)}));
    EXPECT_TRUE(event4Codes().empty());

    game.sendFrames({message(0x7032, {{0, 2}, {1, 3}, {2, 501}, {3, 2}}), message(0x7F03, {{0, 501}})});
    ASSERT_TRUE(stepUntil([&] { return !callsTo("event30").empty(); }));
    EXPECT_EQ(nullptr, ghosts->getPixesGhostByID(501));
    EXPECT_EQ((Values{"walk 3 2 2", "mapBye", "detach"}), callsOf(501));

    game.sendFrame(joined({message(0x7FB1, {{0, 40}, {11, 1000}}), message(0x7FB2, {{0, 503}, {1, 40}, {2, 1}})}));
    ASSERT_TRUE(stepUntil([&] { return !callsTo("event39").empty(); }));
    EXPECT_EQ("buff 40", callsOf(503).back());
}

TEST_F(GameSessionTest, OneFrameCarryingEveryDecodedCodeDispatchesThemInOrder)
{
    std::vector<Bytes> all;
    std::vector<int> order;
    for (int16_t code : GameMessages::codes()) {
        client()->setNetMsgListen(code, true);
        all.push_back(message(code, {}));
        order.push_back(code);
    }
    ASSERT_TRUE(game.start());
    ASSERT_TRUE(manager->startSocket("127.0.0.1", game.port()));
    game.sendFrame(joined(all));
    ASSERT_TRUE(stepUntil([&] { return event4Codes().size() >= order.size(); }));
    EXPECT_EQ(order, event4Codes());
    for (int code : order) client()->setNetMsgListen(int16_t(code), false);
}

// A session with real avatars (the avatar set of the animation fixtures) and
// effect files in the resource root, on the avatar tests' 32 x 16 map.
class AvatarSessionTest : public AvatarTest, protected EffectFiles, protected SessionPeers {
protected:
    void SetUp() override
    {
        AvatarTest::SetUp();
        paths.redirect(files.path(), files.path());
        cocos2d::FileUtils::getInstance()->setSearchPaths({fixtureDir() + "/"});
        makeManager();
        ASSERT_TRUE(game.start());
        ASSERT_TRUE(manager->startSocket("127.0.0.1", game.port()));
        // Connecting starts the client afresh, without a map.
        map = installMap(32, 16);
    }

    void TearDown() override
    {
        stopSession();
        resetWorld();
        CacheManager::getInstance()->releaseAll();
        paths.restore();
        AvatarTest::TearDown();
    }

    // Frames of step seconds until done() holds; the real-time deadline only
    // ends a hung test (the messages come over TCP).
    bool stepUntil(const std::function<bool()>& done, float step = 0.01f)
    {
        return testsupport::stepUntil([&] { frame(step); }, done, std::chrono::seconds(30));
    }

    testsupport::FilePathsRedirect paths;
};

TEST_F(AvatarSessionTest, WalkNoticesMoveTheMonsterToEachCellPixelOnThePredictedFrames)
{
    game.sendFrame(announce(501, GHOST_TYPE_MONSTER, 5, 5, 30001));
    ASSERT_TRUE(stepUntil([] { return GhostManager::getInstance()->getPixesAvatarByID(501) != nullptr; }));
    PixesAvatar* monster = GhostManager::getInstance()->getPixesAvatarByID(501);
    EXPECT_EQ(cellPixel(5, 5), monster->getSprite()->getPosition());

    // Two steps east in one frame: the first starts in the frame that
    // dispatches them, the second waits in the queue.
    game.sendFrame(joined(
        {message(0x7032, {{0, 6}, {1, 2}, {2, 501}, {3, 5}}), message(0x7032, {{0, 7}, {1, 2}, {2, 501}, {3, 5}})}));
    ASSERT_TRUE(stepUntil([&] { return monster->queuedActions() == 1; }));
    EXPECT_EQ(1, monster->PAttr(2));

    // A monster's walk is 6 frames x 0.075 s, counted from the frame after
    // the one it starts in; the next step starts in the frame the last ends.
    runFor(0.44f, 0.01f);
    EXPECT_NE(cellPixel(6, 5), monster->getSprite()->getPosition());
    frame(0.03f);
    EXPECT_EQ(cellPixel(6, 5), monster->getSprite()->getPosition());
    EXPECT_EQ(0u, monster->queuedActions());
    runFor(0.44f, 0.01f);
    EXPECT_NE(cellPixel(7, 5), monster->getSprite()->getPosition());
    frame(0.03f);
    EXPECT_EQ(cellPixel(7, 5), monster->getSprite()->getPosition());
    EXPECT_EQ(7, monster->PAttr(3));
    EXPECT_EQ(0, monster->PAttr(2));
}

TEST_F(AvatarSessionTest, AProjectileSkillFromAMonsterAtTheOwnPlayerIsDrawnAsCastFlightAndHit)
{
    // Cast 620, projectile 621, hit 622, three ticks each, so that each is
    // drawn in at least one frame.
    constexpr int CAST = 620;
    for (int id : {CAST, CAST + 1, CAST + 2}) addEffect(id, 3, {0, 1, 2});
    const std::string castEvent = recordEvent(GhostManager::EVENT_CAST_SKILL);
    const std::string titleEvent = recordEvent(29);
    GhostManager* ghosts = GhostManager::getInstance();

    game.sendFrame(joined({message(0x7003, {{0, "Me"}, {2, 77}, {3, 6}, {4, 5}, {6, 10}}),
                           announce(501, GHOST_TYPE_MONSTER, 2, 5, 30001)}));
    ASSERT_TRUE(stepUntil([&] { return ghosts->getMainAvatar() && ghosts->getPixesAvatarByID(501); }));
    EXPECT_EQ(77, ghosts->getMainAvatar()->PAttr(0));

    // 0x7F47: kind 12 at the target's cell, target 77, caster 501, effect 620;
    // the monster title after it (event 29) shows the cast was dispatched.
    const Bytes cast =
        joined({message(0x7F47, {{1, 12}, {2, 6}, {3, 5}, {4, 77}, {5, 501}, {6, CAST}}), message(0x7F41, {{0, 501}})});
    game.sendFrame(cast);
    ASSERT_TRUE(stepUntil([&] { return !callsTo(titleEvent).empty(); }, 0.05f));
    EXPECT_EQ(1u, ghosts->skillCount());
    std::string shown;
    std::string last;
    for (int i = 0; i < 40 && (ghosts->skillCount() || last != "---"); ++i) {
        frame(0.05f);
        last = drawnEffects(director, CAST, 3);
        shown += last + " ";
    }
    // Cast, then projectile, then hit, never two at once, and then nothing.
    EXPECT_NE(std::string::npos, shown.find("0-- ")) << shown;
    EXPECT_NE(std::string::npos, shown.find("-1- ")) << shown;
    EXPECT_NE(std::string::npos, shown.find("--2 ")) << shown;
    EXPECT_LT(shown.rfind("0-- "), shown.find("-1- ")) << shown;
    EXPECT_LT(shown.rfind("-1- "), shown.find("--2 ")) << shown;
    EXPECT_EQ("---", last) << shown;
    EXPECT_EQ(0u, ghosts->skillCount());
    ASSERT_EQ(1u, callsTo(castEvent).size());
    const std::vector<ScriptArg> args = callsTo(castEvent)[0].args;
    EXPECT_EQ((std::vector<double>{501, 12, CAST}),
              (std::vector<double>{args.at(0).number, args.at(1).number, args.at(2).number}));

    // With effects hidden the same cast shows nothing and raises no event.
    ghosts->setHideEffect(true);
    game.sendFrame(cast);
    ASSERT_TRUE(stepUntil([&] { return callsTo(titleEvent).size() == 2; }, 0.05f));
    for (int i = 0; i < 10; ++i) {
        frame(0.05f);
        EXPECT_EQ("---", drawnEffects(director, CAST, 3));
    }
    EXPECT_EQ(0u, ghosts->skillCount());
    EXPECT_EQ(1u, callsTo(castEvent).size());
}

// Steps still queued when the world is taken off its layer are stale once it
// is put back: the monster stands on the cell its record names, and the next
// notice walks it on from there.
TEST_F(AvatarSessionTest, AfterADetachAndAttachWithStepsQueuedTheNextWalkNoticeMovesTheMonster)
{
    GhostManager* ghosts = GhostManager::getInstance();
    game.sendFrame(announce(501, GHOST_TYPE_MONSTER, 5, 5, 30001));
    ASSERT_TRUE(stepUntil([&] { return ghosts->getPixesAvatarByID(501) != nullptr; }));
    PixesAvatar* monster = ghosts->getPixesAvatarByID(501);
    game.sendFrame(joined({message(0x7032, {{0, 6}, {1, 2}, {2, 501}, {3, 5}}),
                           message(0x7032, {{0, 7}, {1, 2}, {2, 501}, {3, 5}}),
                           message(0x7032, {{0, 8}, {1, 2}, {2, 501}, {3, 5}})}));
    ASSERT_TRUE(stepUntil([&] { return monster->queuedActions() == 2; }));

    ghosts->detach();
    ghosts->attach(layer);
    EXPECT_EQ(0u, monster->queuedActions());
    EXPECT_EQ(0, monster->PAttr(2));
    EXPECT_EQ(cellPixel(8, 5), monster->getSprite()->getPosition());

    game.sendFrame(message(0x7032, {{0, 9}, {1, 2}, {2, 501}, {3, 5}}));
    ASSERT_TRUE(stepUntil([&] { return monster->getNetGhost()->NetAttr(NetGhost::ATTR_X).asInt() == 9; }));
    EXPECT_EQ(1, monster->PAttr(2));
    EXPECT_EQ(9, monster->PAttr(6));
    runFor(0.2f, 0.01f);
    // Walked, not jumped: half way after 0.2 of the walk's 0.45 s.
    EXPECT_LT(cellPixel(8, 5).x, monster->getSprite()->getPositionX());
    EXPECT_GT(cellPixel(9, 5).x, monster->getSprite()->getPositionX());
    runFor(2.0f, 0.05f);
    EXPECT_EQ(cellPixel(9, 5), monster->getSprite()->getPosition());
    EXPECT_EQ(0, monster->PAttr(2));
    EXPECT_EQ(0u, monster->queuedActions());
}

// An enter-map message whose row (0x80000000) lies far outside the map: the
// own avatar stands on that cell, where every step is blocked, and the depths
// of the avatar and of the effects played at it, and the flight distance to
// it, are defined (the depth saturates: in front of everything on the map).
TEST_F(AvatarSessionTest, AnEnterMapRowFarOutsideTheMapGivesDefinedDepthsAndDistances)
{
    constexpr int CAST = 620;
    for (int id : {CAST, CAST + 1, CAST + 2}) addEffect(id, 3, {0, 1, 2});
    ASSERT_TRUE(
        MapFileWriter(32, 16, MapFileWriter::runsOf(std::vector<uint8_t>(32 * 16))).writeTo(files / "map/far.mapo"));
    GhostManager* ghosts = GhostManager::getInstance();
    game.sendFrame(joined({message(0x7003, {{0, "Me"}, {2, 77}, {3, 6}, {4, 5}, {6, 10}}),
                           announce(501, GHOST_TYPE_MONSTER, 2, 5, 30001)}));
    ASSERT_TRUE(stepUntil([&] { return ghosts->getMainAvatar() && ghosts->getPixesAvatarByID(501); }));
    PixesMainAvatar* own = ghosts->getMainAvatar();

    game.sendFrame(message(0x7F00, {{0, "far"}, {1, 6}, {2, INT_MIN}, {3, 4}, {5, "far"}, {6, "Far"}}));
    ASSERT_TRUE(stepUntil([&] { return own->PAttr(4) == INT_MIN; }));
    ASSERT_NE(nullptr, NetClient::getInstance()->getMap());
    EXPECT_EQ("far", NetClient::getInstance()->getMap()->MapID());
    frame();
    EXPECT_EQ(INT_MAX, own->getSprite()->getLocalZOrder());
    for (unsigned dir = 0; dir < 8; ++dir) EXPECT_EQ(0, own->actionWalk(dir)) << dir;

    // An effect on the own avatar (kind 22), a mark on its cell (kind 18) and
    // a projectile at it (kind 12), then the monster's title to see them in.
    const std::string titleEvent = recordEvent(29);
    game.sendFrame(joined({message(0x7F47, {{1, 22}, {5, 77}, {6, CAST}}),
                           message(0x7F47, {{1, 18}, {4, 77}, {5, 501}, {6, CAST}}),
                           message(0x7F47, {{1, 12}, {4, 77}, {5, 501}, {6, CAST}}), message(0x7F41, {{0, 501}})}));
    ASSERT_TRUE(stepUntil([&] { return !callsTo(titleEvent).empty(); }, 0.05f));
    bool markedFarCell = false;
    for (int i = 0; i < 40; ++i) {
        frame(0.05f);
        for (size_t e = 0; e < ghosts->effectCount(); ++e) {
            cocos2d::Sprite* sprite = ghosts->getEffect(e)->getSprite();
            if (!sprite || sprite->getPositionY() > -1e9f) continue;
            EXPECT_EQ(INT_MAX, sprite->getLocalZOrder());
            markedFarCell = true;
        }
    }
    EXPECT_TRUE(markedFarCell);
}

TEST_F(AvatarSessionTest, ACellEffectFromTheServerShowsAtOnceInEitherHalfOfTheClockPeriod)
{
    constexpr int CAST = 620;
    addEffect(CAST, 3, {0, 1, 2});
    GhostManager* ghosts = GhostManager::getInstance();
    constexpr int64_t PERIOD = EffectSkillMapPosition::CLOCK_PERIOD;
    for (const int64_t at : {PERIOD / 4, PERIOD * 3 / 4}) {
        SCOPED_TRACE(at);
        const int64_t now = int64_t(SystemUtil::getTime()) % PERIOD;
        cocos2d::Clock::advanceMillis(double((at - now + PERIOD) % PERIOD));
        // 0x7F47: kind 5 at cell (6, 5), no caster; the start field holds a
        // target id, as the server sends it.
        game.sendFrame(message(0x7F47, {{1, 5}, {2, 6}, {3, 5}, {4, 77}, {5, 0}, {6, CAST}}));
        ASSERT_TRUE(stepUntil([&] { return ghosts->skillCount() == 1; }));
        // Drawn within a few frames, and gone once played.
        std::string shown;
        for (int i = 0; i < 40 && ghosts->skillCount(); ++i) {
            frame(0.05f);
            shown += drawnEffects(director, CAST, 1);
        }
        EXPECT_NE(std::string::npos, shown.find('0')) << shown;
        EXPECT_EQ(0u, ghosts->skillCount());
    }
}

} // namespace
