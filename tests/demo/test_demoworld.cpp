// The demo session played headless through the client's start-up and the
// demo's scripts: what the world frame draws, a monster that dies and comes
// back, and the title screen's connect button.
#include <algorithm>
#include <set>

#include "democlient.h"
#include "net/netghost.h"

using namespace demotest;
using cocos2d::Rect;
using cocos2d::Renderer;
using cocos2d::Vec2;
using loopback::DemoSession;

namespace {

std::string bodyOf(int look) { return "cloth/" + std::to_string(look); }

// An effect's sheet: effect/<id * 100>.png or .jpg.
std::string effectOf(int id) { return "effect/" + std::to_string(id * 100) + "."; }

// What a monster on screen shows: its body, a name label and a blood bar,
// all hanging on its own sprite; "" when it does, else what is missing.
std::string monsterParts(const Frame& frame, PixesGhost* ghost, int look)
{
    const auto mine = frame.under(ghost->getSprite());
    const bool body = std::any_of(mine.begin(), mine.end(), [&](const Renderer::Record& r) {
        return r.textureKey.find(bodyOf(look)) != std::string::npos;
    });
    const bool label = std::any_of(mine.begin(), mine.end(), &Frame::isLabel);
    const bool bar = std::any_of(mine.begin(), mine.end(), [](const Renderer::Record& r) {
        return r.textureKey.find("picicon/blood_") != std::string::npos;
    });
    std::string missing;
    if (!body) missing += " body";
    if (!label) missing += " name";
    if (!bar) missing += " blood bar";
    return missing;
}

// Whether the ghost's cell lies inside the view, a cell clear of its edges.
bool onScreen(PixesGhost* ghost, PixesMainAvatar& own)
{
    const Vec2 at = screenOfCellOf(ghost, own);
    return at.x > kCellW && at.x < kWidth - kCellW && at.y > kCellH && at.y < kHeight - 3 * kCellH;
}

TEST_F(DemoClient, TheWorldFrameShowsGroundAvatarMonstersAndEffects)
{
    ASSERT_TRUE(playUntilWorldShown()) << printed();
    ASSERT_NE(nullptr, own());
    EXPECT_TRUE(printedLine("demo: entered map " + std::string(demo::MAP_NAME)) ||
                printedLine("demo: entered map " + std::string(demo::MAP_ID)))
        << printed();

    // The tiles arrive from the HTTP server a few frames later.
    ASSERT_TRUE(stepUntil([&] { return groundCoversTheView(lastFrame()); })) << printed();
    EXPECT_TRUE(ownAvatarCentred(lastFrame()));

    // Every monster in view, once its name is built, with its body, name and bar.
    int inView = 0;
    const auto monstersComplete = [&] {
        const Frame frame = lastFrame();
        inView = 0;
        for (const DemoSession::Monster& m : DemoSession::monsters()) {
            PixesGhost* ghost = ghosts()->getPixesGhostByID(int(m.id));
            if (!ghost || !onScreen(ghost, *own())) continue;
            ++inView;
            if (!monsterParts(frame, ghost, m.look).empty()) return false;
        }
        return inView > 0;
    };
    ASSERT_TRUE(stepUntil(monstersComplete, 10)) << [&] {
        std::string why;
        const Frame frame = lastFrame();
        for (const DemoSession::Monster& m : DemoSession::monsters()) {
            PixesGhost* ghost = ghosts()->getPixesGhostByID(int(m.id));
            if (ghost && onScreen(ghost, *own()))
                why += std::to_string(m.id) + ":" + monsterParts(frame, ghost, m.look) + "\n";
        }
        return why;
    }();
    EXPECT_GE(inView, 5) << "the session puts most monsters near the start";

    // Both kinds of skill effect the session casts: the fireball's flash,
    // flight and blast, the frost's glyph and patch.
    std::set<std::string> seen;
    const std::vector<std::string> wanted = {effectOf(demo::EFFECT_FIREBALL), effectOf(demo::EFFECT_FIREBALL + 1),
                                             effectOf(demo::EFFECT_FIREBALL + 2), effectOf(demo::EFFECT_FROST),
                                             effectOf(demo::EFFECT_FROST + 1)};
    const auto allSeen = [&] {
        const Frame frame = lastFrame();
        for (const Renderer::Record& r : frame.records()) {
            for (const std::string& w : wanted) {
                if (r.textureKey.find(w) != std::string::npos) seen.insert(w);
            }
        }
        return seen.size() == wanted.size();
    };
    EXPECT_TRUE(stepUntil(allSeen)) << "seen: " << testing::PrintToString(seen);
    EXPECT_FALSE(printedLine("LUA ERROR")) << printed();
}

struct GroundCase {
    uint32_t id;
    // The look drawn over the cell's centre, then what else it shows.
    std::vector<std::string> textures;
};

TEST_F(DemoClient, ItemsAndTheTrapLieOnTheirCellsWithTheirNamesAndLooks)
{
    const GroundCase cases[] = {
        {DemoSession::POTION_ID, {"picicon/00101.", effectOf(demo::EFFECT_LIGHT_COLUMN)}},
        {DemoSession::SWORD_ID, {"picicon/00102."}},
        {DemoSession::TRAP_ID, {effectOf(demo::EFFECT_TRAP)}},
    };
    ASSERT_TRUE(playUntilWorldShown()) << printed();
    // What is missing of each, "" once all are drawn.
    const auto missing = [&] {
        std::string out;
        const Frame frame = lastFrame();
        for (const GroundCase& c : cases) {
            PixesGhost* ghost = ghosts()->getPixesGhostByID(int(c.id));
            if (!ghost) {
                out += std::to_string(c.id) + " absent; ";
                continue;
            }
            const Vec2 cell = screenOfCell(ghost->NetAttr(NetGhost::ATTR_X).asInt(),
                                           ghost->NetAttr(NetGhost::ATTR_Y).asInt(), *own());
            const auto mine = frame.under(ghost->getSprite());
            for (size_t i = 0; i < c.textures.size(); ++i) {
                std::vector<Renderer::Record> drawn;
                for (const Renderer::Record& r : mine) {
                    if (r.textureKey.find(c.textures[i]) != std::string::npos) drawn.push_back(r);
                }
                if (drawn.empty())
                    out += std::to_string(c.id) + " without " + c.textures[i] + "; ";
                else if (i == 0 && !anyContains(drawn, cell))
                    out += std::to_string(c.id) + " off its cell; ";
            }
            if (std::none_of(mine.begin(), mine.end(), &Frame::isLabel)) out += std::to_string(c.id) + " unnamed; ";
        }
        return out;
    };
    EXPECT_TRUE(stepUntil([&] { return missing().empty(); }, 10)) << missing();
    EXPECT_FALSE(printedLine("LUA ERROR")) << printed();
}

TEST_F(DemoClient, AKilledMonsterDisappearsAndComesBack)
{
    const DemoSession::Monster& slime = DemoSession::monsters()[0];
    ASSERT_TRUE(playUntilWorldShown()) << printed();
    const auto slimeDrawn = [&] {
        PixesGhost* ghost = ghosts()->getPixesGhostByID(int(slime.id));
        return ghost && monsterParts(lastFrame(), ghost, slime.look).empty();
    };
    ASSERT_TRUE(stepUntil(slimeDrawn)) << printed();
    const Vec2 at = screenOfCell(slime.x, slime.y, *own());

    const auto slimesNearItsCell = [&] {
        int count = 0;
        for (const Renderer::Record& r : lastFrame().withTexture(bodyOf(slime.look))) {
            const Rect box = Frame::box(r);
            count += std::abs(box.getMidX() - at.x) < kCellW / 2 && box.getMinY() < at.y && box.getMaxY() > at.y;
        }
        return count;
    };

    // It falls and is gone; the death effect plays where it fell (on the
    // client's clock, so maybe only after the server has removed it). The
    // server brings it back a moment later in real time, maybe by the next
    // frame: the frame that removed it is the one that must not draw it.
    bool deathEffect = false;
    const auto noteDeathEffect = [&] {
        deathEffect = deathEffect || !lastFrame().withTexture(effectOf(demo::EFFECT_DEATH)).empty();
    };
    ASSERT_TRUE(stepUntil([&] {
        noteDeathEffect();
        return ghosts()->getPixesGhostByID(int(slime.id)) == nullptr;
    })) << printed();
    EXPECT_EQ(0, slimesNearItsCell());

    // The session announces it again: drawn on its cell with its name and bar.
    ASSERT_TRUE(stepUntil([&] {
        noteDeathEffect();
        return slimeDrawn() && deathEffect;
    })) << printed()
        << "death effect seen: " << deathEffect;
    EXPECT_EQ(1, slimesNearItsCell());
    EXPECT_FALSE(printedLine("LUA ERROR")) << printed();
}

class DemoTitleScreen : public DemoClient {
protected:
    DemoTitleScreen() { autoConnect = false; }
};

TEST_F(DemoTitleScreen, WithoutAutoConnectTheConnectButtonConnects)
{
    ASSERT_TRUE(stepUntil([&] { return printedLine("demo: title screen shown"); }));
    frames(60);
    EXPECT_EQ(0, game.connectionCount());
    EXPECT_FALSE(printedLine("demo: connecting"));

    touch(centre());
    EXPECT_TRUE(printedLine("demo: connecting to 127.0.0.1:" + std::to_string(game.port()))) << printed();
    ASSERT_TRUE(playUntilWorldShown()) << printed();
    EXPECT_EQ(1, game.connectionCount());
    EXPECT_FALSE(printedLine("LUA ERROR")) << printed();
}

} // namespace
