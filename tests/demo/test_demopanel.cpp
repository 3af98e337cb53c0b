// What the demo says on screen, played headless through the client's start-up
// and the demo's scripts: a failed reconnect's reason inside the window and on
// the message line, each message tab's own last messages, a map that cannot
// be fetched, and the names over the heads of players, non-player characters
// and creatures.
#include <algorithm>
#include <map>
#include <memory>

#include "democlient.h"
#include "demopixels.h"
#include "scripting/lua/luaengine.h"

using namespace demotest;
using cocos2d::Label;
using cocos2d::Node;
using cocos2d::Rect;
using cocos2d::Renderer;
using cocos2d::Vec2;
using loopback::DemoSession;

namespace {

bool shownOnScreen(const Node* node)
{
    for (; node; node = node->getParent()) {
        if (!node->isVisible()) return false;
    }
    return true;
}

// The shown labels of the running scene whose text holds fragment.
std::vector<Label*> labelsSaying(const std::string& fragment)
{
    std::vector<Label*> found;
    std::vector<Node*> open = {cocos2d::Director::getInstance()->getRunningScene()};
    while (!open.empty()) {
        Node* node = open.back();
        open.pop_back();
        if (!node) continue;
        auto* label = dynamic_cast<Label*>(node);
        if (label && shownOnScreen(label) && label->getString().find(fragment) != std::string::npos)
            found.push_back(label);
        for (Node* child : node->getChildren()) open.push_back(child);
    }
    return found;
}

// "" when every record drawn by the node lies inside the window and it drew
// something, else what is wrong.
std::string drawnInsideTheWindow(const Frame& frame, const Node* node)
{
    const auto drawn = frame.under(node);
    if (drawn.empty()) return "nothing drawn";
    const Rect window(0, 0, kWidth, kHeight);
    std::string out;
    for (const Renderer::Record& r : drawn) {
        const Rect box = Frame::box(r);
        if (box.getMinX() < 0 || box.getMaxX() > kWidth || box.getMinY() < 0 || box.getMaxY() > kHeight)
            out += "drawn at x " + std::to_string(box.getMinX()) + " to " + std::to_string(box.getMaxX()) + "; ";
    }
    return out;
}

// The highest screen row where a record's first quad (upright, as bodies are
// drawn) shows an opaque texel of its picture; -1 when none does.
float opaqueTop(const Renderer::Record& r, std::map<std::string, std::unique_ptr<cocos2d::Image>>& pictures)
{
    std::unique_ptr<cocos2d::Image>& picture = pictures[r.textureKey];
    if (!picture) {
        picture = std::make_unique<cocos2d::Image>();
        if (!picture->initWithImageFile(r.textureKey)) return -1;
    }
    const auto& q = r.quad;
    const float w = q.br.vertices.x - q.bl.vertices.x, h = q.tl.vertices.y - q.bl.vertices.y;
    if (w == 0 || h <= 0) return -1;
    for (float y = q.tl.vertices.y - 0.5f; y > q.bl.vertices.y; y -= 1) {
        const float v = q.bl.texCoords.v + (y - q.bl.vertices.y) / h * (q.tl.texCoords.v - q.bl.texCoords.v);
        for (float x = std::min(q.bl.vertices.x, q.br.vertices.x) + 0.5f;
             x < std::max(q.bl.vertices.x, q.br.vertices.x); x += 1) {
            const float u = q.bl.texCoords.u + (x - q.bl.vertices.x) / w * (q.br.texCoords.u - q.bl.texCoords.u);
            int alpha = 0;
            pixelAt(*picture, int(u * float(picture->getWidth())), int(v * float(picture->getHeight())), &alpha);
            if (alpha > 0) return y;
        }
    }
    return -1;
}

void runLua(const std::string& code) { cocos2d::LuaEngine::getInstance()->executeString(code.c_str()); }

TEST_F(DemoClient, AFailedReconnectSaysWhyInsideTheWindowAndOnTheMessageLine)
{
    ASSERT_TRUE(playUntilWorldShown()) << printed();
    // The "world" tab: on the "all" tab a creature killed just before the
    // server went may still be announced after the reason, in its own time.
    touch({280, 62});
    ASSERT_TRUE(printedLine("demo: message tab world")) << printed();
    const std::string address = "127.0.0.1:" + std::to_string(game.port());
    game.stop();
    ASSERT_TRUE(stepUntil([&] { return printedLine("demo: connection lost"); })) << printed();
    touch(centre()); // the reconnect button
    const std::string reason = "Cannot connect to " + address + ": the game server refused the connection";
    ASSERT_TRUE(stepUntil([&] { return printedLine(reason); })) << printed();
    // The message line types the news out, then shows it.
    frames(180);

    const Frame frame = lastFrame();
    const std::vector<Label*> saying = labelsSaying(reason);
    EXPECT_EQ(2u, saying.size()) << "the message over the world and the message line";
    for (Label* label : saying) EXPECT_EQ("", drawnInsideTheWindow(frame, label)) << label->getString();
    EXPECT_TRUE(labelsSaying("Connecting to").empty()) << "the message line still says it is connecting";
    EXPECT_FALSE(printedLine("LUA ERROR")) << printed();
}

TEST_F(DemoClient, EachMessageTabKeepsItsOwnLastMessages)
{
    ASSERT_TRUE(playUntilWorldShown()) << printed();
    // One world message, then more combat than a tab keeps.
    runLua(R"(
        local panel = require "src/panel"
        panel.say("world", "The bell of the meadow rings.")
        for i = 1, 45 do panel.say("combat", "Blow number " .. i .. ".") end
    )");
    // The tab buttons along the message bar: all, combat, world. The session
    // goes on fighting, so the combat tab shows some later blow.
    const std::string bell = "The bell of the meadow rings.";
    const struct {
        Vec2 tab;
        bool bellShown;
    } cases[] = {{{280, 62}, true}, {{176, 62}, false}, {{72, 62}, false}, {{280, 62}, true}};
    for (const auto& c : cases) {
        touch(c.tab);
        frame();
        EXPECT_EQ(c.bellShown, !labelsSaying(bell).empty()) << "after the tab at " << c.tab.x;
    }
    EXPECT_FALSE(printedLine("LUA ERROR")) << printed();
}

class DemoWithoutMap : public DemoClient {
protected:
    void SetUp() override
    {
        DemoClient::SetUp();
        // Nothing listens there: the map file cannot be fetched.
        ResourceFetcher::setBaseUrl("http://127.0.0.1:1/");
    }
};

TEST_F(DemoWithoutMap, TheScreenSaysTheMapIsMissingAndNoGhostIsDrawn)
{
    ASSERT_TRUE(stepUntil([&] { return own() != nullptr; })) << printed();
    ASSERT_TRUE(stepUntil([&] { return printedLine("demo: The map could not be loaded"); })) << printed();
    frame();
    ASSERT_EQ(nullptr, NetClient::getInstance()->getMap());

    const Frame frame = lastFrame();
    const std::vector<Label*> note = labelsSaying("The map could not be loaded");
    ASSERT_EQ(1u, note.size());
    EXPECT_EQ("", drawnInsideTheWindow(frame, note[0]));
    // Without a map the ghosts would all be drawn in the bottom-left corner.
    EXPECT_TRUE(frame.under(own()->getSprite()).empty());
    for (const DemoSession::Monster& m : DemoSession::monsters()) {
        PixesGhost* ghost = ghosts()->getPixesGhostByID(int(m.id));
        if (ghost) {
            EXPECT_TRUE(frame.under(ghost->getSprite()).empty()) << m.id;
        }
    }
    EXPECT_FALSE(printedLine("LUA ERROR")) << printed();
}

TEST_F(DemoClient, EveryNameStandsAboveItsHead)
{
    struct Figure {
        uint32_t id;
        int look;
    };
    std::vector<Figure> figures = {{DemoSession::OWN_ID, demo::LOOK_HERO}, {DemoSession::ELDER_ID, demo::LOOK_ELDER}};
    for (const DemoSession::Monster& m : DemoSession::monsters()) figures.push_back({m.id, m.look});

    // A label's glyph quads reach a pixel or two below its letters.
    constexpr float kGlyphMargin = 2;
    std::map<std::string, std::unique_ptr<cocos2d::Image>> pictures;
    ASSERT_TRUE(playUntilWorldShown()) << printed();
    // "" once every figure in view has its name drawn wholly above its body.
    const auto misplaced = [&] {
        std::string out;
        const Frame frame = lastFrame();
        for (const Figure& f : figures) {
            auto* avatar = dynamic_cast<PixesAvatar*>(ghosts()->getPixesGhostByID(int(f.id)));
            if (!avatar || !avatar->getNameSprite()) continue;
            float bodyTop = -1, nameBottom = 1e9f;
            for (const Renderer::Record& r : frame.under(avatar->getSprite())) {
                if (r.textureKey.find("cloth/" + std::to_string(f.look)) != std::string::npos)
                    bodyTop = std::max(bodyTop, opaqueTop(r, pictures));
            }
            for (const Renderer::Record& r : frame.under(avatar->getNameSprite())) {
                if (Frame::isLabel(r)) nameBottom = std::min(nameBottom, Frame::box(r).getMinY());
            }
            if (bodyTop < 0 || nameBottom > 1e8f) {
                if (f.id == DemoSession::OWN_ID || f.id == DemoSession::ELDER_ID)
                    out += std::to_string(f.id) + " not drawn with its name; ";
            } else if (nameBottom < bodyTop - kGlyphMargin) {
                out += std::to_string(f.id) + ": name from y " + std::to_string(nameBottom) + ", body up to " +
                       std::to_string(bodyTop) + "; ";
            }
        }
        return out;
    };
    EXPECT_TRUE(stepUntil([&] { return misplaced().empty(); }, 10)) << misplaced();
    EXPECT_FALSE(printedLine("LUA ERROR")) << printed();
}

} // namespace
