// The demo session drawn by GL into a window under a private Xvfb server, its
// pixels read back: where the world frame's records say the own avatar's
// opaque body is, around the screen centre, the screen shows the body sheet's
// colours; where only a ground tile is drawn, it shows the tile picture's
// colours. The expected colours come from the built artwork itself. Holding
// and dragging the pointer there makes the own avatar follow it.
#include <algorithm>
#include <map>
#include <memory>

#include "democlient.h"
#include "demomap.h"
#include "demopixels.h"
#include "world/pixesmap.h"
#include "xvfbdisplay.h"

using namespace demotest;
using cocos2d::Image;
using cocos2d::Renderer;
using cocos2d::Vec2;

namespace {

// The texel a record's first quad puts at a screen point (an upright quad
// without rotation), with the record's colour applied; false where the point
// is outside it or the texel is not opaque.
bool texelAt(const Renderer::Record& r, const Image& picture, Vec2 p, Rgb& out)
{
    const auto& q = r.quad;
    const float w = q.br.vertices.x - q.bl.vertices.x, h = q.tl.vertices.y - q.bl.vertices.y;
    if (w <= 0 || h <= 0) return false;
    const float fx = (p.x - q.bl.vertices.x) / w, fy = (p.y - q.bl.vertices.y) / h;
    if (fx < 0 || fx >= 1 || fy < 0 || fy >= 1) return false;
    const float u = q.bl.texCoords.u + fx * (q.br.texCoords.u - q.bl.texCoords.u);
    const float v = q.bl.texCoords.v + fy * (q.tl.texCoords.v - q.bl.texCoords.v);
    int alpha = 0;
    const Rgb texel = pixelAt(picture, int(u * float(r.texture->getPixelsWide())),
                              int(v * float(r.texture->getPixelsHigh())), &alpha);
    if (alpha != 255) return false;
    out = {texel.r * r.color.r / 255, texel.g * r.color.g / 255, texel.b * r.color.b / 255};
    return true;
}

class DemoOnScreen : public DemoClient {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(display.isRunning()) << display.error();
        DemoClient::SetUp();
    }

    cocos2d::GLView* makeView() override
    {
        return cocos2d::GLViewImpl::createWithRect("demo", cocos2d::Rect(0, 0, kWidth, kHeight));
    }

    // One more draw pass into the back buffer, without the swap that would
    // leave it undefined, then the grab; the pass's records stay readable.
    Image* drawAndGrab()
    {
        Renderer* renderer = director->getRenderer();
        renderer->clear();
        renderer->setVisibleRect(view->getVisibleRect());
        director->getRunningScene()->visit(renderer, cocos2d::Mat4::IDENTITY, 0);
        renderer->render();
        view->submit(renderer);
        return static_cast<cocos2d::GLViewImpl*>(view)->grabFrame();
    }

    static Rgb screenAt(const Image& shot, Vec2 p) { return pixelAt(shot, int(p.x), int(kHeight) - 1 - int(p.y)); }

    // The records in the order they were painted.
    std::vector<Renderer::Record> painted() const
    {
        std::vector<Renderer::Record> records = director->getRenderer()->getRecords();
        std::stable_sort(records.begin(), records.end(), [](const Renderer::Record& a, const Renderer::Record& b) {
            return a.globalZOrder < b.globalZOrder;
        });
        return records;
    }

    // The picture behind a record's texture, decoded once.
    const Image* pictureOf(const Renderer::Record& r)
    {
        std::unique_ptr<Image>& picture = pictures[r.textureKey];
        if (!picture) {
            picture = std::make_unique<Image>();
            if (!picture->initWithImageFile(r.textureKey)) return nullptr;
        }
        return picture.get();
    }

    // The pointer pressed, moved and let go at points of the design
    // resolution (y up), as the window's mouse reports them.
    void pointer(void (cocos2d::GLView::*phase)(int, intptr_t[], float[], float[]), Vec2 at)
    {
        intptr_t ids[] = {0};
        float xs[] = {at.x};
        float ys[] = {kHeight - at.y};
        (view->*phase)(1, ids, xs, ys);
        frame();
    }

    bool standsStill()
    {
        PixesMainAvatar* me = own();
        const int x = me->PAttr(PixesAvatar::PATTR_X), y = me->PAttr(PixesAvatar::PATTR_Y);
        frames(20);
        return me->PAttr(PixesAvatar::PATTR_STATE) == 0 && x == me->PAttr(PixesAvatar::PATTR_X) &&
               y == me->PAttr(PixesAvatar::PATTR_Y);
    }

    testsupport::XvfbDisplay display; // before the window, gone after it
    std::map<std::string, std::unique_ptr<Image>> pictures;
};

// Compares the screen with the topmost record at each point the filter keeps.
struct Tally {
    int compared = 0;
    int matched = 0;
    std::string misses;
};

TEST_F(DemoOnScreen, TheAvatarAtTheCentreAndTheGroundAroundItShowTheirArtworksColours)
{
    ASSERT_TRUE(playUntilWorldShown()) << printed();
    ASSERT_TRUE(stepUntil([&] { return groundCoversTheView(lastFrame()) && ownAvatarCentred(lastFrame()); }))
        << printed();
    frames(5);
    // Autoreleased: it lives until the next frame, and no frame follows.
    const Image* shot = drawAndGrab();
    ASSERT_NE(nullptr, shot);
    const std::vector<Renderer::Record> records = painted();

    // Every 4th pixel within radius of the centre, by what is painted on top there.
    const auto compare = [&](float radius, const std::string& key, Tally& tally) {
        for (float y = centre().y - radius; y <= centre().y + radius; y += 4) {
            for (float x = centre().x - radius; x <= centre().x + radius; x += 4) {
                const Vec2 p(x + 0.5f, y + 0.5f);
                const auto top = std::find_if(records.rbegin(), records.rend(), [&](const Renderer::Record& r) {
                    return Frame::box(r).containsPoint(p);
                });
                if (top == records.rend() || top->textureKey.find(key) == std::string::npos) continue;
                // Only where the record's quad is all that is drawn at the point.
                if (top->quadCount != 1 || top->opacity != 255) continue;
                const Image* picture = pictureOf(*top);
                Rgb expected;
                if (!picture || !texelAt(*top, *picture, p, expected)) continue;
                const Rgb seen = screenAt(*shot, p);
                ++tally.compared;
                if (near(seen, expected, 24)) {
                    ++tally.matched;
                } else if (tally.misses.size() < 400) {
                    tally.misses += text(seen) + " for " + text(expected) + "; ";
                }
            }
        }
    };
    Tally avatar, ground;
    compare(40, kHeroBody, avatar);
    compare(260, kTiles, ground);

    ASSERT_GE(avatar.compared, 20) << "too few opaque body pixels at the centre";
    EXPECT_GE(avatar.matched * 10, avatar.compared * 9) << avatar.misses;
    ASSERT_GE(ground.compared, 500);
    EXPECT_GE(ground.matched * 10, ground.compared * 9) << ground.misses;
    EXPECT_FALSE(printedLine("LUA ERROR")) << printed();
}

TEST_F(DemoOnScreen, HoldingAndDraggingThePointerMakesTheAvatarWalkTowardItInEveryDirection)
{
    // A cell's step in each direction, 0 up and clockwise (rows count down),
    // and the pointer's way on the screen (y up).
    constexpr int kDirX[8] = {0, 1, 1, 1, 0, -1, -1, -1};
    constexpr int kDirY[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
    constexpr float kReach = 160.0f;

    ASSERT_TRUE(playUntilWorldShown()) << printed();
    ASSERT_TRUE(stepUntil([&] { return ownAvatarCentred(lastFrame()); })) << printed();
    // Open ground west of the start, clear of the monsters' rounds and far
    // enough from the map's edges for the view to scroll every way.
    constexpr int kStartX = 16, kStartY = 34;
    own()->startAutoMoveToPos(kStartX, kStartY, 0);
    const auto atStart = [&] {
        return own()->PAttr(PixesAvatar::PATTR_X) == kStartX && own()->PAttr(PixesAvatar::PATTR_Y) == kStartY &&
               standsStill();
    };
    ASSERT_TRUE(stepUntil(atStart, 120)) << "stands on " << own()->PAttr(PixesAvatar::PATTR_X) << ","
                                         << own()->PAttr(PixesAvatar::PATTR_Y);
    PixesMap* map = NetClient::getInstance()->getMap();
    ASSERT_NE(nullptr, map);

    // Round an octagon: each drag ends about three cells on, where the next starts.
    for (int dir = 0; dir < 8; ++dir) {
        SCOPED_TRACE("direction " + std::to_string(dir));
        const int fromX = own()->PAttr(PixesAvatar::PATTR_X), fromY = own()->PAttr(PixesAvatar::PATTR_Y);
        for (int step = 1; step <= 4; ++step) {
            ASSERT_TRUE(DemoMap::isFree(fromX + step * kDirX[dir], fromY + step * kDirY[dir]));
        }
        const Vec2 view = map->ScreenPoint();
        const Vec2 way(float(kDirX[dir]), float(-kDirY[dir]));

        // Pressed on the avatar's cell, dragged out in a few moves, then held still.
        const Vec2 avatar = screenOfOwn(*own()) + Vec2(kCellW / 2, -kCellH / 2);
        pointer(&cocos2d::GLView::handleTouchesBegin, avatar);
        for (float part : {0.25f, 0.5f, 0.75f, 1.0f})
            pointer(&cocos2d::GLView::handleTouchesMove, avatar + way * kReach * part);
        const auto cellsGone = [&] {
            return std::max(std::abs(own()->PAttr(PixesAvatar::PATTR_X) - fromX),
                            std::abs(own()->PAttr(PixesAvatar::PATTR_Y) - fromY));
        };
        // The view scrolls with the avatar, so the pointer stays ahead of it:
        // three cells take well under ten seconds of game time.
        for (int i = 0; i < 600 && cellsGone() < 3; ++i) frame();
        pointer(&cocos2d::GLView::handleTouchesEnd, avatar + way * kReach);
        ASSERT_TRUE(stepUntil([&] { return standsStill(); }, 120));

        const int cells = cellsGone();
        const int dx = own()->PAttr(PixesAvatar::PATTR_X) - fromX, dy = own()->PAttr(PixesAvatar::PATTR_Y) - fromY;
        EXPECT_GE(cells, 3);
        EXPECT_EQ(cells * kDirX[dir], dx) << "walked " << dx << "," << dy;
        EXPECT_EQ(cells * kDirY[dir], dy) << "walked " << dx << "," << dy;
        const Vec2 scrolled = map->ScreenPoint() - view;
        EXPECT_EQ(Vec2(kCellW * float(dx), -kCellH * float(dy)), scrolled) << scrolled.x << "," << scrolled.y;
        EXPECT_TRUE(ownAvatarCentred(lastFrame()));
    }
    EXPECT_FALSE(printedLine("LUA ERROR")) << printed();
}

} // namespace
