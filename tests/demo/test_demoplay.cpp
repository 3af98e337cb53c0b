// The player's side of the demo, played headless: a touch on the ground
// walks the own avatar there, and a connection the server drops shows its
// message, with a reconnect button that brings the world back.
#include <algorithm>
#include <set>

#include "democlient.h"
#include "demomap.h"

using namespace demotest;
using loopback::DemoSession;

namespace {

// A cell's step in each direction, 0 up and clockwise.
constexpr int kDirX[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int kDirY[8] = {-1, -1, 0, 1, 1, 1, 0, -1};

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

} // namespace
