// A game session end to end: the loopback game server sends over real TCP,
// the connection manager's pump decodes frame by frame, the map comes from
// the loopback HTTP server, and the world makes and removes its ghosts.
#include <map>
#include <memory>

#include "core/frameconfig.h"
#include "entermapfixture.h"
#include "loopbackgame/gamemessages.h"
#include "loopbackgame/gameserver.h"
#include "net/socketmanager.h"

using namespace worldtest;
using loopback::Bytes;
using loopback::FieldValue;
using loopback::GameMessages;

namespace {

using Values = std::vector<std::string>;

// A message with every field zero or empty but the ones given by position.
Bytes message(int16_t code, const std::map<size_t, FieldValue>& given)
{
    const auto& fields = GameMessages::layout(code)->fields;
    std::vector<FieldValue> values;
    for (size_t i = 0; i < fields.size(); ++i) {
        const auto it = given.find(i);
        values.push_back(it != given.end()                            ? it->second
                         : fields[i].kind == loopback::FieldKind::Str ? FieldValue("")
                                                                      : FieldValue(0));
    }
    return GameMessages::encode(code, values, true);
}

Bytes announce(int id, int type, int x, int y)
{
    return message(0x7F01, {{0, id}, {1, type}, {2, "g" + std::to_string(id)}, {9, x}, {10, y}, {12, 100}});
}

Bytes joined(const std::vector<Bytes>& messages)
{
    Bytes out;
    for (const auto& m : messages) out.insert(out.end(), m.begin(), m.end());
    return out;
}

class GameSessionTest : public EnterMapTest {
protected:
    void SetUp() override
    {
        EnterMapTest::SetUp();
        resetWorld();
        installNoticeDoubles(GhostManager::getInstance());
        manager = std::make_unique<SocketManager>();
    }

    void TearDown() override
    {
        manager.reset();
        game.stop();
        EnterMapTest::TearDown();
    }

    std::vector<int> event4Codes() const
    {
        std::vector<int> out;
        for (const auto& call : callsTo("event4")) out.push_back(int(call.args.at(0).number));
        return out;
    }

    loopback::GameServer game{FrameConfig::DEFAULT_KEY, {2, 0, 3, 1}};
    std::unique_ptr<SocketManager> manager;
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

} // namespace
