// The player's side of the demo, played headless: a touch on the ground
// walks the own avatar there, a touch on a ghost marks it, a connection the
// server drops shows its message over the dimmed world, with a reconnect
// button that brings the world back or says why it cannot, the panel names
// the skills cast, and Escape leaves.
#include <algorithm>
#include <set>

#include "democlient.h"
#include "demomap.h"
#include "net/netghost.h"

using namespace demotest;
using loopback::DemoSession;

namespace {

// A cell's step in each direction, 0 up and clockwise.
constexpr int kDirX[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int kDirY[8] = {-1, -1, 0, 1, 1, 1, 0, -1};

// The texts of the labels the frame drew.
std::set<std::string> labelsDrawn(const Frame& frame)
{
    std::set<std::string> texts;
    for (const auto& r : frame.records()) {
        for (const cocos2d::Node* n = r.owner; n; n = n->getParent()) {
            if (const auto* label = dynamic_cast<const cocos2d::Label*>(n)) {
                texts.insert(label->getString());
                break;
            }
        }
    }
    return texts;
}

bool anyLabelHolds(const Frame& frame, const std::string& fragment)
{
    const std::set<std::string> texts = labelsDrawn(frame);
    return std::any_of(texts.begin(), texts.end(),
                       [&](const std::string& t) { return t.find(fragment) != std::string::npos; });
}

bool wearsTheSelectionRing(const Frame& frame, PixesGhost* ghost)
{
    const auto mine = frame.under(ghost->getSprite());
    return std::any_of(mine.begin(), mine.end(), [](const cocos2d::Renderer::Record& r) {
        return r.textureKey.find("ui/selected.png") != std::string::npos;
    });
}

struct WalkCase {
    int dx, dy; // from the cell the avatar stands on before the touch
};

TEST_F(DemoClient, ATouchOnAFreeCellWalksTheAvatarThere)
{
    ASSERT_TRUE(playUntilWorldShown()) << printed();
    ASSERT_TRUE(stepUntil([&] { return ownAvatarCentred(lastFrame()); })) << printed();
    // A few cells down and left of the start, then up and further left, then
    // back right past the start: away from where ghosts stand or wander.
    for (const WalkCase& c : {WalkCase{-4, 4}, WalkCase{-2, -4}, WalkCase{6, 0}}) {
        const int x = int(own()->getLogicX()) + c.dx, y = int(own()->getLogicY()) + c.dy;
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        ASSERT_TRUE(DemoMap::isFree(x, y));
        const size_t requestsBefore = moveRequests().size();
        const int fromX = int(own()->getLogicX()), fromY = int(own()->getLogicY());

        touch(screenOfCell(x, y, *own()));
        EXPECT_TRUE(printedLine("demo: walk to " + std::to_string(x) + "," + std::to_string(y))) << printed();
        ASSERT_TRUE(stepUntil([&] { return int(own()->getLogicX()) == x && int(own()->getLogicY()) == y; }))
            << "stands on " << own()->getLogicX() << "," << own()->getLogicY();

        // The server was asked for every step, the path unbroken from the
        // start to the cell: a walk one cell in its direction, a run two.
        ASSERT_TRUE(stepUntil(
            [&] {
                const auto requests = moveRequests();
                return requests.size() > requestsBefore && requests.back().x == x && requests.back().y == y;
            },
            5));
        const auto requests = moveRequests();
        int atX = fromX, atY = fromY;
        for (size_t i = requestsBefore; i < requests.size(); ++i) {
            const loopback::MoveRequest& r = requests[i];
            ASSERT_TRUE(r.dir >= 0 && r.dir < 8);
            const int cells = r.code == loopback::GameMessages::RUN ? 2 : 1;
            EXPECT_EQ(atX + cells * kDirX[r.dir], r.x) << "request " << i;
            EXPECT_EQ(atY + cells * kDirY[r.dir], r.y) << "request " << i;
            EXPECT_TRUE(DemoMap::isFree(r.x, r.y)) << "request " << i;
            atX = r.x;
            atY = r.y;
        }
        // The map scrolled under it: once it stands, it is drawn at the centre again.
        EXPECT_TRUE(stepUntil([&] { return ownAvatarCentred(lastFrame()); }, 5));
    }
    EXPECT_FALSE(printedLine("LUA ERROR")) << printed();
}

TEST_F(DemoClient, ADroppedConnectionShowsTheMessageAndTheReconnectButtonBringsTheWorldBack)
{
    ASSERT_TRUE(playUntilWorldShown()) << printed();
    ASSERT_TRUE(stepUntil([&] { return groundCoversTheView(lastFrame()) && ownAvatarCentred(lastFrame()); }));

    std::set<const cocos2d::Node*> before;
    for (const auto& r : lastFrame().records()) before.insert(r.owner);

    game.closeClient();
    ASSERT_TRUE(stepUntil([&] { return printedLine("demo: connection lost"); })) << printed();
    frames(10);
    // New on screen: a text (the message) and, over the centre, the button.
    std::vector<cocos2d::Renderer::Record> added;
    for (const auto& r : lastFrame().records()) {
        if (!before.count(r.owner)) added.push_back(r);
    }
    EXPECT_TRUE(std::any_of(added.begin(), added.end(), &Frame::isLabel));
    EXPECT_TRUE(anyContains(added, centre()));

    log.clear();
    touch(centre());
    EXPECT_TRUE(printedLine("demo: reconnecting")) << printed();
    ASSERT_TRUE(stepUntil([&] { return printedLine("demo: connected"); })) << printed();
    // The server notes the new client on its own thread, maybe a little later.
    EXPECT_TRUE(stepUntil([&] { return game.connectionCount() == 2; }, 5)) << game.connectionCount();
    ASSERT_TRUE(stepUntil([&] { return groundCoversTheView(lastFrame()) && ownAvatarCentred(lastFrame()); }))
        << printed();
    EXPECT_NE(nullptr, ghosts()->getPixesGhostByID(int(DemoSession::monsters()[1].id)));
    EXPECT_FALSE(printedLine("LUA ERROR")) << printed();
}

TEST_F(DemoClient, ASelectedGhostWearsARingUntilAnotherIsSelected)
{
    ASSERT_TRUE(playUntilWorldShown()) << printed();
    ASSERT_TRUE(stepUntil([&] { return ownAvatarCentred(lastFrame()); })) << printed();
    // The Elder and the sword on the ground: neither walks away.
    std::vector<PixesGhost*> chosen;
    for (uint32_t id : {DemoSession::ELDER_ID, DemoSession::SWORD_ID}) {
        ASSERT_TRUE(stepUntil([&] { return ghosts()->getPixesGhostByID(int(id)) != nullptr; })) << id;
        chosen.push_back(ghosts()->getPixesGhostByID(int(id)));
    }
    for (size_t i = 0; i < chosen.size(); ++i) {
        const int id = chosen[i]->NetAttr(NetGhost::ATTR_ID).asInt();
        SCOPED_TRACE(id);
        EXPECT_FALSE(wearsTheSelectionRing(lastFrame(), chosen[i]));
        touch(screenOfCell(chosen[i]->NetAttr(NetGhost::ATTR_X).asInt(), chosen[i]->NetAttr(NetGhost::ATTR_Y).asInt(),
                           *own()));
        ASSERT_TRUE(printedLine("demo: selected " + std::to_string(id))) << printed();
        frame();
        EXPECT_TRUE(wearsTheSelectionRing(lastFrame(), chosen[i]));
        if (i > 0) {
            EXPECT_FALSE(wearsTheSelectionRing(lastFrame(), chosen[i - 1]));
        }
    }
    EXPECT_FALSE(printedLine("LUA ERROR")) << printed();
}

TEST_F(DemoClient, AReconnectWhileTheServerIsDownKeepsTheDimmedWorldAndSaysItWasRefused)
{
    ASSERT_TRUE(playUntilWorldShown()) << printed();
    ASSERT_TRUE(stepUntil([&] { return groundCoversTheView(lastFrame()) && ownAvatarCentred(lastFrame()); }));
    const std::string address = "127.0.0.1:" + std::to_string(game.port());
    const auto hpShown = [&] {
        const std::set<std::string> texts = labelsDrawn(lastFrame());
        return std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
            return t.find(" / " + std::to_string(DemoSession::MAX_HP)) != std::string::npos;
        });
    };
    ASSERT_TRUE(stepUntil(hpShown)) << testing::PrintToString(labelsDrawn(lastFrame()));

    game.stop();
    ASSERT_TRUE(stepUntil([&] { return printedLine("demo: connection lost"); })) << printed();
    frames(10);
    EXPECT_TRUE(anyLabelHolds(lastFrame(), "Connection lost: the server closed the connection"))
        << testing::PrintToString(labelsDrawn(lastFrame()));

    log.clear();
    touch(centre());
    EXPECT_TRUE(printedLine("demo: reconnecting")) << printed();
    ASSERT_TRUE(stepUntil([&] { return printedLine("demo: connection lost"); })) << printed();
    EXPECT_TRUE(
        printedLine("demo: connection lost (Cannot connect to " + address + ": the game server refused the connection"))
        << printed();
    frames(10);
    // The world stays under the message, the panel with it, and the button is back.
    EXPECT_TRUE(groundCoversTheView(lastFrame()));
    EXPECT_TRUE(ownAvatarCentred(lastFrame()));
    EXPECT_TRUE(hpShown()) << testing::PrintToString(labelsDrawn(lastFrame()));
    EXPECT_TRUE(anyLabelHolds(lastFrame(), "refused the connection"));
    EXPECT_FALSE(anyLabelHolds(lastFrame(), "did not answer"));
    EXPECT_TRUE(anyLabelHolds(lastFrame(), "reconnect"));
    EXPECT_FALSE(printedLine("LUA ERROR")) << printed();
}

TEST_F(DemoClient, ThePanelNamesTheSkillsCast)
{
    ASSERT_TRUE(playUntilWorldShown()) << printed();
    bool fireball = false, frost = false, unnamed = false;
    const auto seen = [&] {
        for (const std::string& text : labelsDrawn(lastFrame())) {
            fireball = fireball || text.find("casts a fireball") != std::string::npos;
            frost = frost || text.find("casts frost") != std::string::npos;
            unnamed = unnamed || text.find("casts skill") != std::string::npos ||
                      text.find("unknown skill") != std::string::npos;
        }
        return fireball && frost;
    };
    // A whole cycle of the session, with the slime's death in it.
    EXPECT_TRUE(stepUntil(seen)) << "fireball " << fireball << ", frost " << frost;
    frames(int(DemoSession::CYCLE_MS * kTimeScale / 1000.0 / kFrame));
    seen();
    EXPECT_FALSE(unnamed);
}

TEST_F(DemoClient, EscapeLeavesTheDemo)
{
    ASSERT_TRUE(playUntilWorldShown()) << printed();
    EXPECT_FALSE(director->isEnded());
    cocos2d::EventKeyboard escape(cocos2d::EventKeyboard::KeyCode::KEY_ESCAPE, true);
    director->getEventDispatcher()->dispatchEvent(&escape);
    EXPECT_TRUE(director->isEnded());
    EXPECT_TRUE(printedLine("demo: Escape pressed, leaving")) << printed();
}

} // namespace
