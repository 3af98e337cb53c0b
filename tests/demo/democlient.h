#pragma once
// The demo played in this process as the executable plays it: the loopback
// game server runs the demo session, the loopback HTTP server serves the
// demo's served folder, a scratch writable folder holds servers.plist, and
// the client's start-up runs on the built demo folder with a headless
// 1136 x 640 view. The test steps the Director frame by frame on the manual
// clock; the servers run in real time on their own threads.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/resourcefetcher.h"
#include "cocos2d.h"
#include "core/appdelegate.h"
#include "core/frameconfig.h"
#include "demoids.h"
#include "framestepping.h"
#include "logcapture.h"
#include "loopbackgame/demosession.h"
#include "loopbackgame/gamemessages.h"
#include "loopbackgame/gameserver.h"
#include "loopbackhttp/httpserver.h"
#include "net/netclient.h"
#include "net/socketmanager.h"
#include "patientdownloads.h"
#include "platform/glviewheadless.h"
#include "tempfolder.h"
#include "world/ghostmanager.h"
#include "world/pixesmainavatar.h"

namespace demotest {

constexpr float kWidth = 1136.0f;
constexpr float kHeight = 640.0f;
constexpr float kFrame = 1.0f / 60.0f;
// Map pixels of one cell.
constexpr float kCellW = 48.0f;
constexpr float kCellH = 32.0f;

inline const std::string kDemoDir = std::string(QUENMAR_BINARY_DIR) + "/demo/";

// What one frame drew, with the node tree behind each record.
class Frame {
public:
    explicit Frame(const std::vector<cocos2d::Renderer::Record>& records) : _records(records) {}

    // A copy, so that a loop over lastFrame().records() reads live data.
    std::vector<cocos2d::Renderer::Record> records() const { return _records; }

    std::vector<cocos2d::Renderer::Record> withTexture(const std::string& fragment) const
    {
        std::vector<cocos2d::Renderer::Record> out;
        for (const auto& r : _records) {
            if (r.textureKey.find(fragment) != std::string::npos) out.push_back(r);
        }
        return out;
    }

    // Records drawn by node or anything below it.
    std::vector<cocos2d::Renderer::Record> under(const cocos2d::Node* node) const
    {
        std::vector<cocos2d::Renderer::Record> out;
        for (const auto& r : _records) {
            if (isBelow(r.owner, node)) out.push_back(r);
        }
        return out;
    }

    static bool isBelow(const cocos2d::Node* n, const cocos2d::Node* ancestor)
    {
        for (; n; n = n->getParent()) {
            if (n == ancestor) return true;
        }
        return false;
    }

    static bool isLabel(const cocos2d::Renderer::Record& r)
    {
        for (const cocos2d::Node* n = r.owner; n; n = n->getParent()) {
            if (dynamic_cast<const cocos2d::Label*>(n)) return true;
        }
        return false;
    }

    static cocos2d::Rect box(const cocos2d::Renderer::Record& r) { return cocos2d::Rect(r.position, r.size); }

private:
    std::vector<cocos2d::Renderer::Record> _records;
};

// The own avatar's body sheets (cloth/<look * 100 + state>) and the ground tiles.
inline const std::string kHeroBody = "cloth/" + std::to_string(demo::LOOK_HERO * 100);
inline const std::string kTiles = std::string("map/") + demo::MAP_FILE + "/" + demo::MAP_FILE + "_r";

inline bool anyContains(const std::vector<cocos2d::Renderer::Record>& records, cocos2d::Vec2 point)
{
    for (const auto& r : records) {
        if (Frame::box(r).containsPoint(point)) return true;
    }
    return false;
}

inline cocos2d::Vec2 centre() { return {kWidth / 2, kHeight / 2}; }

// The own avatar's body is drawn over the centre of the screen.
inline bool ownAvatarCentred(const Frame& frame) { return anyContains(frame.withTexture(kHeroBody), centre()); }

// The ground tiles cover the whole view.
inline bool groundCoversTheView(const Frame& frame)
{
    const auto tiles = frame.withTexture(kTiles);
    for (cocos2d::Vec2 p : {cocos2d::Vec2(1, 1), cocos2d::Vec2(kWidth - 1, 1), cocos2d::Vec2(1, kHeight - 1),
                            cocos2d::Vec2(kWidth - 1, kHeight - 1), centre()}) {
        if (!anyContains(tiles, p)) return false;
    }
    return true;
}

// Where the own avatar stands on the screen: its cell's top-left corner.
inline cocos2d::Vec2 screenOfOwn(PixesMainAvatar& own)
{
    cocos2d::Sprite* root = own.getSprite();
    return root->getParent()->convertToWorldSpace(root->getPosition());
}

// Where a cell's centre is on the screen, by the cell the own avatar stands on.
inline cocos2d::Vec2 screenOfCell(int x, int y, PixesMainAvatar& own)
{
    return screenOfOwn(own) + cocos2d::Vec2((float(x) - float(own.getLogicX())) * kCellW + kCellW / 2,
                                            -(float(y) - float(own.getLogicY())) * kCellH - kCellH / 2);
}

inline cocos2d::Vec2 screenOfCellOf(PixesGhost* ghost, PixesMainAvatar& own)
{
    return screenOfCell(int(ghost->getLogicX()), int(ghost->getLogicY()), own);
}

class DemoClient : public ::testing::Test {
protected:
    // The session's combat cycle in real time: 24 s scaled by this.
    static constexpr double kTimeScale = 0.1;

    void SetUp() override
    {
        // The client's singletons (the connection, the world, the script
        // handlers) live once per process, as in the client, and a second
        // start-up in the same process does not run cleanly: ctest runs every
        // test case in a process of its own.
        static bool clientStarted = false;
        if (clientStarted) GTEST_SKIP() << "one demo client per process: run the test cases one at a time";
        clientStarted = true;
        const std::string project = projectDir();
        ASSERT_TRUE(testsupport::pathExists(project + "src/main.lua")) << "no project in " << project;
        cocos2d::Clock::setManual(cocos2d::Clock::nowMicros());
        game.setScript(loopback::DemoSession::script(kTimeScale));
        ASSERT_TRUE(game.start());
        ASSERT_TRUE(http.start());
        http.serveFolder(kDemoDir + "http");
        writeServers(autoConnect);
        prepareProject();
        if (HasFatalFailure()) return;

        cocos2d::Director::destroyInstance();
        director = cocos2d::Director::getInstance();
        app->setupGLContext();
        view = makeView();
        ASSERT_NE(nullptr, view);
        director->setOpenGLView(view);
        director->setAnimationInterval(kFrame);
        paths.redirect(project, writable.path());
        ResourceFetcher::setBaseUrl(http.url("/"));
        ResourceFetcher::setTimeoutSeconds(testsupport::kPatientDownloadSeconds);
        ASSERT_TRUE(app->startGame()) << printed();
        director->setEndsScriptEngine(true);
    }

    void TearDown() override
    {
        if (!director) return;
        // The connection and the world go before the Director and the servers.
        SocketManager::getInstance()->stopSocket();
        NetClient::getInstance()->remAllNetGhost();
        NetClient::getInstance()->initClient();
        GhostManager* world = ghosts();
        world->detach();
        world->remAllPixesGhost();
        world->remAllSkill();
        world->remAllEffect();
        director->end();
        director->stepFrame(0.0f);
        app.reset();
        game.stop();
        http.stop();
        ResourceFetcher::destroyInstance();
        ResourceFetcher::setBaseUrl("");
        ResourceFetcher::setTimeoutSeconds(ResourceFetcher::DEFAULT_TIMEOUT_SECONDS);
        paths.restore();
        cocos2d::Clock::useRealClock();
    }

    // The project folder the client starts on (with a trailing "/"); a
    // fixture may run another, and finish it once the servers listen.
    virtual std::string projectDir() const { return kDemoDir; }
    virtual void prepareProject() {}

    // The headless view; a fixture may draw into a window instead.
    virtual cocos2d::GLView* makeView()
    {
        return cocos2d::GLViewHeadless::createWithRect("demo", cocos2d::Rect(0, 0, kWidth, kHeight));
    }

    // servers.plist as scripts/run writes it.
    void writeServers(bool autoConnect)
    {
        testsupport::writeFile(writable / "servers.plist",
                               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                               "  <key>gameHost</key><string>127.0.0.1</string>\n"
                               "  <key>gamePort</key><integer>" +
                                   std::to_string(game.port()) +
                                   "</integer>\n"
                                   "  <key>resourceUrl</key><string>" +
                                   http.url("/") + "</string>\n  <key>autoConnect</key><" +
                                   (autoConnect ? "true" : "false") + "/>\n</dict>\n</plist>\n");
    }

    void frame()
    {
        cocos2d::Clock::advanceMillis(1000.0 * kFrame);
        director->stepFrame(kFrame);
    }

    void frames(int count)
    {
        for (int i = 0; i < count; ++i) frame();
    }

    // Steps frames until done holds; the real-time limit only ends a hung test.
    bool stepUntil(const std::function<bool()>& done, int seconds = 30)
    {
        return testsupport::stepUntil([this] { frame(); }, done, std::chrono::seconds(seconds),
                                      std::chrono::milliseconds(1));
    }

    bool printedLine(const std::string& fragment) const { return log.contains(fragment); }

    std::string printed() const
    {
        std::string all;
        for (const std::string& line : log.lines()) all += line + "\n";
        return all;
    }

    // Until the map is entered and its first frame drawn.
    bool playUntilWorldShown()
    {
        return stepUntil([this] { return printedLine("demo: world shown"); });
    }

    Frame lastFrame() const { return Frame(director->getRenderer()->getRecords()); }

    // A touch at a point of the design resolution (y up), pressed and let go.
    void touch(cocos2d::Vec2 point)
    {
        intptr_t ids[] = {1};
        float xs[] = {point.x};
        float ys[] = {kHeight - point.y};
        view->handleTouchesBegin(1, ids, xs, ys);
        frame();
        view->handleTouchesEnd(1, ids, xs, ys);
        frame();
    }

    static GhostManager* ghosts() { return GhostManager::getInstance(); }
    static PixesMainAvatar* own() { return ghosts()->getMainAvatar(); }

    // The walk and run requests the server has seen on connection index.
    std::vector<loopback::MoveRequest> moveRequests(int index = -1) const
    {
        const loopback::GameConnectionRecord record = index < 0 ? game.latest() : game.connection(index);
        std::vector<loopback::MoveRequest> out;
        for (const loopback::Bytes& frame : record.frames) {
            loopback::MoveRequest request;
            if (loopback::GameMessages::parseMoveRequest(frame, request)) out.push_back(request);
        }
        return out;
    }

    // What servers.plist says; a fixture may clear it before SetUp.
    bool autoConnect = true;
    testsupport::LogCapture log;
    loopback::GameServer game{FrameConfig::DEFAULT_KEY, {2, 0, 3, 1}};
    loopback::HttpServer http;
    testsupport::TempFolder writable{"quenmar-demo-writable"};
    testsupport::FilePathsRedirect paths;
    std::unique_ptr<AppDelegate> app = std::make_unique<AppDelegate>();
    cocos2d::Director* director = nullptr;
    cocos2d::GLView* view = nullptr;
};

} // namespace demotest
