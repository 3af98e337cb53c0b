// The client executable on the built demo, as scripts/run starts it without a
// display: both loopback servers (here in the test), a fresh writable folder
// with servers.plist (autoConnect), a private Xvfb server and a screenshot
// after a fixed number of frames. The screenshot is read against the built
// artwork: around the centre the own avatar's colours over the ground, and
// around it the ground tiles' pixels where the map puts them.
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include <gtest/gtest.h>

#include "cocos2d.h"
#include "core/frameconfig.h"
#include "demoids.h"
#include "demomap.h"
#include "demopixels.h"
#include "loopbackgame/demosession.h"
#include "loopbackgame/gameserver.h"
#include "loopbackhttp/httpserver.h"
#include "tempfolder.h"
#include "xvfbdisplay.h"

using namespace demotest;

namespace {

const std::string kDemo = std::string(QUENMAR_BINARY_DIR) + "/demo/";
const std::string kClient = std::string(QUENMAR_BINARY_DIR) + "/runtime-src/Quenmar";
constexpr int kWidth = 1136, kHeight = 640, kCellW = 48, kCellH = 32;
constexpr int kTileW = demo::TILE_WIDTH, kTileH = demo::TILE_HEIGHT;

// The colours of the own avatar's body in every state, from its sheets.
std::set<int> heroColours()
{
    std::set<int> colours;
    for (int state = 0; state < 8; ++state) {
        cocos2d::Image sheet;
        if (!sheet.initWithImageFile(kDemo + "res/cloth/" + std::to_string(demo::LOOK_HERO * 100 + state) + ".png"))
            continue;
        for (int y = 0; y < sheet.getHeight(); ++y) {
            for (int x = 0; x < sheet.getWidth(); ++x) {
                int alpha = 0;
                const Rgb c = pixelAt(sheet, x, y, &alpha);
                if (alpha == 255) colours.insert(c.r << 16 | c.g << 8 | c.b);
            }
        }
    }
    return colours;
}

// The ground tiles of the served map, decoded on first use.
class Ground {
public:
    // The ground at a map pixel counted from the map's top-left corner.
    bool at(int x, int y, Rgb& out)
    {
        const int row = y / kTileH, column = x / kTileW;
        std::unique_ptr<cocos2d::Image>& tile = _tiles[{row, column}];
        if (!tile) {
            tile = std::make_unique<cocos2d::Image>();
            const std::string name = std::string(demo::MAP_FILE) + "/" + demo::MAP_FILE + "_r" +
                                     std::to_string(row + 1) + "_c" + std::to_string(column + 1) + ".jpg";
            if (!tile->initWithImageFile(kDemo + "http/map/" + name)) return false;
        }
        if (tile->getWidth() == 0) return false;
        out = pixelAt(*tile, x % kTileW, y % kTileH);
        return true;
    }

private:
    std::map<std::pair<int, int>, std::unique_ptr<cocos2d::Image>> _tiles;
};

TEST(DemoScreenshot, TheClientsScreenshotShowsTheAvatarAtTheCentreOverTheGround)
{
    testsupport::XvfbDisplay display;
    ASSERT_TRUE(display.isRunning()) << display.error();
    loopback::GameServer game(FrameConfig::DEFAULT_KEY, {2, 0, 3, 1});
    // Five times slower than played: the first skill effect, which flashes
    // over the avatar, comes 2.5 s after the connection, after the screenshot.
    game.setScript(loopback::DemoSession::script(5.0));
    loopback::HttpServer http;
    ASSERT_TRUE(game.start());
    ASSERT_TRUE(http.start());
    http.serveFolder(kDemo + "http");
    testsupport::TempFolder writable("quenmar-demoshot");
    testsupport::writeFile(writable / "servers.plist",
                           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                           "<key>gameHost</key><string>127.0.0.1</string><key>gamePort</key><integer>" +
                               std::to_string(game.port()) + "</integer><key>resourceUrl</key><string>" +
                               http.url("/") + "</string><key>autoConnect</key><true/></dict></plist>\n");

    // 90 frames: a second and a half, well after the world frame also on a
    // loaded machine. The time-out only guards against a hang.
    const std::string shot = writable / "shot.png", out = writable / "out.txt";
    const std::string command = "timeout 120 '" + kClient + "' -workdir '" + kDemo + "' -writable-path '" +
                                writable.path() + "' -resource-url '" + http.url("/") + "' -screenshot '" + shot +
                                "' -screenshot-frames 90 >'" + out + "' 2>&1";
    ASSERT_EQ(0, std::system(command.c_str())) << testsupport::readFile(out);
    const std::string printed = testsupport::readFile(out);
    ASSERT_NE(std::string::npos, printed.find("demo: world shown")) << printed;
    EXPECT_EQ(std::string::npos, printed.find("LUA ERROR")) << printed;
    // The demo's config.json names its window.
    EXPECT_NE(std::string::npos, printed.find("Quenmar: window 1136x640 \"Quenmar demo: Orvane of zeph2\"")) << printed;
    cocos2d::Image image;
    ASSERT_TRUE(image.initWithImageFile(shot));
    ASSERT_EQ(kWidth, image.getWidth());
    ASSERT_EQ(kHeight, image.getHeight());

    // The own avatar stands on its start cell, drawn at the centre: the view
    // is centred half a cell right of the cell's top-left corner and half a
    // cell above it (map pixels counted from the map's top-left corner).
    const int originX = DemoMap::START_X * kCellW + kCellW / 2 - kWidth / 2;
    const int originY = DemoMap::START_Y * kCellH - kCellH / 2 - kHeight / 2;
    Ground ground;
    const std::set<int> hero = heroColours();
    ASSERT_FALSE(hero.empty());
    const auto isHero = [&](const Rgb& c) {
        for (int dr = -3; dr <= 3; ++dr) {
            for (int dg = -3; dg <= 3; ++dg) {
                for (int db = -3; db <= 3; ++db) {
                    if (hero.count((c.r + dr) << 16 | (c.g + dg) << 8 | (c.b + db))) return true;
                }
            }
        }
        return false;
    };

    // Just above the centre, where its head and body are: the hero's colours,
    // not the ground.
    int body = 0, bodyGround = 0, bodySamples = 0;
    for (int y = kHeight / 2 - 36; y < kHeight / 2 - 4; ++y) {
        for (int x = kWidth / 2 - 8; x <= kWidth / 2 + 8; ++x) {
            const Rgb seen = pixelAt(image, x, y);
            Rgb under;
            ++bodySamples;
            body += isHero(seen);
            bodyGround += ground.at(originX + x, originY + y, under) && near(seen, under, 24);
        }
    }
    EXPECT_GE(body * 4, bodySamples * 3) << body << " of " << bodySamples << " pixels in the hero's colours";
    EXPECT_LE(bodyGround * 10, bodySamples) << bodyGround << " of " << bodySamples << " pixels show the ground";

    // A ring around it: mostly the ground the tiles have there (monsters,
    // names and effects may stand on some of it).
    int matched = 0, samples = 0;
    std::string misses;
    for (int y = kHeight / 2 - 200; y <= kHeight / 2 + 200; y += 8) {
        for (int x = kWidth / 2 - 200; x <= kWidth / 2 + 200; x += 8) {
            const int dx = x - kWidth / 2, dy = y - kHeight / 2;
            if (dx * dx + dy * dy < 120 * 120 || dx * dx + dy * dy > 200 * 200) continue;
            Rgb expected;
            ASSERT_TRUE(ground.at(originX + x, originY + y, expected));
            const Rgb seen = pixelAt(image, x, y);
            ++samples;
            if (near(seen, expected, 24))
                ++matched;
            else if (misses.size() < 300)
                misses += text(seen) + " for " + text(expected) + "; ";
        }
    }
    ASSERT_GT(samples, 500);
    EXPECT_GE(matched * 10, samples * 7) << matched << " of " << samples << ": " << misses;
}

} // namespace
