// The game scene on a 1136 x 640 headless view: camera and clamps, the frame
// without a map, entering and leaving, the screen shake, grey scale and scale.
#include "logcapture.h"
#include "mapfilewriter.h"
#include "world/pixesmainavatar.h"
#include "world/scenegame.h"
#include "worldfixture.h"

using namespace worldtest;

namespace {

// The own avatar until the avatar's drawing exists: a root sprite the test places.
class PlacedMainAvatar : public PixesMainAvatar
{
public:
    // The avatar takes its own reference to the sprite and drops it in the destructor, so fixture
    // and avatar can let go in either order.
    PlacedMainAvatar(NetGhost* ghost, cocos2d::Sprite* sprite) : PixesMainAvatar(ghost), _sprite(sprite)
    {
        _sprite->retain();
    }
    ~PlacedMainAvatar() override { _sprite->release(); }
    cocos2d::Sprite* getSprite() override { return _sprite; }
    // Attaching and detaching do nothing, so the sprite stays out of the scene and its position is
    // exactly what the test set.
    void attach(cocos2d::Node*) override {}
    void detach() override {}

private:
    cocos2d::Sprite* _sprite;
};

// Records each render call with the screen point it found.
class RecordingMap : public PixesMap
{
public:
    struct Call {
        int x, y;
        cocos2d::Vec2 pointBefore;
    };
    // The point is copied before the base class renders, because it differs from the one found
    // after the frame when the camera hits a map edge.
    void render(int x, int y) override
    {
        calls.push_back({x, y, ScreenPoint()});
        PixesMap::render(x, y);
    }
    std::vector<Call> calls;
};

// Runs a real SceneGame under the director, with the own avatar replaced by a sprite the tests
// place. The scene is created in SetUp but not entered, so a test can also check what happens
// before enter().
class SceneGameTest : public WorldTest
{
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        cocos2d::GLView* view = director->getOpenGLView();
        // Frame and design size are equal, so the view adds no scaling and the expected camera
        // numbers are plain pixels.
        view->setFrameSize(1136, 640);
        view->setDesignResolutionSize(1136, 640, ResolutionPolicy::SHOW_ALL);
        // The manager starts without a layer; entering the scene hands it the scene's ghost layer.
        GhostManager::getInstance()->detach();
        avatarSprite = cocos2d::Sprite::create();
        // create() returns an autoreleased object, so the fixture needs its own reference to keep
        // it past the frame.
        avatarSprite->retain();
        // Type 999 yields the placed avatar; other types go through the normal factory.
        GhostManager::getInstance()->setGhostFactory([this](int16_t type, NetGhost* ghost) {
            if (type == 999) return std::unique_ptr<PixesGhost>(new PlacedMainAvatar(ghost, avatarSprite));
            return GhostManager::makeGhost(type, ghost);
        });
        game = SceneGame::create();
        // The director drops its reference when another scene replaces this one. This reference
        // lets tests leave, inspect the scene and enter it again.
        game->retain();
        // The scene's script type exists once the bindings register it.
        luaL_getmetatable(L, "SceneGame");
        const bool known = lua_istable(L, -1);
        lua_pop(L, 1);
        // Registered just when missing, so a type already set up by the bindings is left alone.
        // The frame event passes the scene to the script under this type name.
        if (!known) tolua_usertype(L, "SceneGame");
    }

    void TearDown() override
    {
        // The scene is left first, with a frame to carry out the switch, so its exit runs while
        // the ghosts and the sprite still exist.
        director->replaceScene(cocos2d::Scene::create());
        frame(0.0f);
        game->release();
        GhostManager::getInstance()->remAllPixesGhost();
        avatarSprite->release();
        // The scale is static and would otherwise carry over into the next test.
        SceneGame::gameScale = 1.0f;
        WorldTest::TearDown();
    }

    // replaceScene takes effect on the director's next loop, so a frame of zero length completes
    // the entry without advancing any action.
    void enter()
    {
        director->replaceScene(game);
        frame(0.0f);
    }

    void leave()
    {
        director->replaceScene(cocos2d::Scene::create());
        frame(0.0f);
    }

    // A map of width x height cells made current, recording its renders.
    RecordingMap* installRecordingMap(uint16_t width, uint16_t height)
    {
        auto map = std::make_unique<RecordingMap>();
        // No resource server is set: InitMap only keeps the names and the
        // window size, and the grid comes from the bytes.
        map->InitMap("m", "", "none");
        const std::string bytes = MapFileWriter(width, height, {}).bytes();
        EXPECT_TRUE(map->loadMapData(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
        // The raw pointer is taken before release() gives up ownership to the client. It is usable
        // while the client keeps this map, so a test should not use it after installing another.
        RecordingMap* raw = map.get();
        NetClient::getInstance()->changeMap(map.release());
        return raw;
    }

    cocos2d::Sprite* avatarSprite = nullptr;
    SceneGame* game = nullptr;
};

} // namespace

TEST_F(SceneGameTest, TheCameraCentresTheOwnAvatarAndStopsAtTheMapEdges)
{
    struct Case {
        const char* what;
        uint16_t width, height; // cells
        cocos2d::Vec2 sprite;
        float scale;
        cocos2d::Vec2 layers;
        int renderX, renderY;
        cocos2d::Vec2 unclamped, screenPoint;
    };
    // The camera point is sprite + half a cell - half the view: 1000 + 24 - 568 = 456 and 600 + 16
    // - 320 = 296. renderY counts from the top: 3200 - 640 - 296 = 2264. The scale multiplies the
    // layer offsets but not the render position. In the corner, (-544, 2896) is clamped to (0,
    // 2560). On the 960 pixel map the right edge limit wins, 960 - 1136 = -176, so the map sits
    // against the view's right side.
    const Case cases[] = {
        {"inside a 4800 x 3200 map", 100, 100, {1000, 600}, 1.0f, {-456, -296}, 456, 2264, {456, 296}, {456, 296}},
        {"scaled by 2", 100, 100, {1000, 600}, 2.0f, {-912, -592}, 456, 2264, {456, 296}, {456, 296}},
        {"at the top-left corner", 100, 100, {0, 3200}, 1.0f, {0, -2560}, 0, 0, {-544, 2896}, {0, 2560}},
        {"on a map 960 pixels wide", 20, 100, {300, 600}, 1.0f, {176, -296}, -176, 2264, {-244, 296}, {-176, 296}},
    };
    // The factory turns type 999 into the placed avatar, which the camera follows.
    addGhost(7, 999);
    enter();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingMap* map = installRecordingMap(c.width, c.height);
        game->setGameScale(c.scale);
        avatarSprite->setPosition(c.sprite);
        frame();
        EXPECT_EQ(c.layers, game->getGroundLayer()->getPosition());
        EXPECT_EQ(c.layers, game->getGhostLayer()->getPosition());
        EXPECT_EQ(cocos2d::Vec2::ZERO, game->getShakeLayer()->getPosition());
        ASSERT_EQ(1u, map->calls.size());
        EXPECT_EQ(c.renderX, map->calls[0].x);
        EXPECT_EQ(c.renderY, map->calls[0].y);
        // At the call the map's own point is still unclamped, although the x and y passed to
        // render are already clamped. By the end of the frame the point is clamped too.
        EXPECT_EQ(c.unclamped, map->calls[0].pointBefore);
        EXPECT_EQ(c.screenPoint, map->ScreenPoint());
        EXPECT_EQ(game->getGroundLayer(), map->getLayer());
    }
}

TEST_F(SceneGameTest, WithoutAMainAvatarTheViewShowsTheTopLeftCorner)
{
    enter();
    RecordingMap* map = installRecordingMap(100, 100);
    frame();
    // The top of the 3200 pixel map meets the top of the view: 3200 - 640 = 2560, and the layer
    // moves down by that much.
    EXPECT_EQ(cocos2d::Vec2(0, -2560), game->getGroundLayer()->getPosition());
    ASSERT_EQ(1u, map->calls.size());
    EXPECT_EQ(0, map->calls[0].x);
    EXPECT_EQ(0, map->calls[0].y);
}

TEST_F(SceneGameTest, FramesWithoutAMapOnlyCount)
{
    recordEvent(SceneGame::EVENT_FRAME);
    enter();
    // Read after entering, so the frame that enter() itself runs does not disturb the difference
    // of 2.
    const int before = NetClient::getInstance()->frameCounter;
    frame();
    frame();
    EXPECT_EQ(before + 2, NetClient::getInstance()->frameCounter);
    // Without a map the frame counter advances, but the script's frame event is not sent and the
    // ground layer stays empty.
    EXPECT_TRUE(callsTo("event14").empty());
    EXPECT_EQ(0u, game->getGroundLayer()->getChildrenCount());

    installRecordingMap(10, 10);
    frame();
    ASSERT_EQ(1u, callsTo("event14").size());
    EXPECT_EQ("SceneGame", callsTo("event14")[0].args.at(0).text);
    EXPECT_EQ(game, callsTo("event14")[0].args.at(0).object);
}

TEST_F(SceneGameTest, LeavingAndEnteringAgainBuildsNewLayersAndKeepsTheMapOnItsFirst)
{
    recordEvent(SceneGame::EVENT_ENTER);
    recordEvent(SceneGame::EVENT_EXIT);
    // Set before entering because the scene reads this global on entry; the limit follows it again
    // on the next entry.
    run("G_Cache_Limit = 300");
    enter();
    EXPECT_EQ(300, SceneGame::cacheLimit);
    EXPECT_EQ(cocos2d::Size(1136, 640), SceneGame::winSize);
    EXPECT_EQ(cocos2d::Rect(0, 0, 1136, 640), SceneGame::visibleRect);
    ASSERT_NE(nullptr, game->getShakeLayer());
    EXPECT_EQ("shake_db", game->getShakeLayer()->getName());
    EXPECT_EQ("map_dest", game->getGroundLayer()->getName());
    // The ground's lower z order draws it beneath the ghosts.
    EXPECT_EQ(-200, game->getGroundLayer()->getLocalZOrder());
    EXPECT_EQ("map_alive", game->getGhostLayer()->getName());
    EXPECT_EQ(-100, game->getGhostLayer()->getLocalZOrder());
    EXPECT_EQ(game->getGhostLayer(), GhostManager::getInstance()->getLayer());

    RecordingMap* map = installRecordingMap(10, 10);
    frame();
    // This layer is read again after the scene has been left, so the test needs it to stay alive
    // until then.
    cocos2d::Layer* firstGround = game->getGroundLayer();
    ASSERT_EQ(firstGround, map->getLayer());

    // Clearing the global makes the second entry read a missing value, which must give a limit of
    // 0 rather than the old 300.
    run("G_Cache_Limit = nil");
    leave();
    EXPECT_EQ(nullptr, game->getGroundLayer());
    EXPECT_EQ(nullptr, GhostManager::getInstance()->getLayer());
    enter();
    EXPECT_EQ(0, SceneGame::cacheLimit);
    frame();
    EXPECT_NE(nullptr, game->getGroundLayer());
    EXPECT_EQ(nullptr, firstGround->getParent());
    // The map keeps the layer it was attached to.
    EXPECT_EQ(firstGround, map->getLayer());
    // The new ground layer stays empty because the map remains on the first one.
    EXPECT_EQ(0u, game->getGroundLayer()->getChildrenCount());

    std::vector<std::string> enterExit;
    for (const ScriptCall& call : scriptRecord().calls) enterExit.push_back(call.name);
    // Enter, exit, enter: the order shows that each switch of scene sent one event.
    EXPECT_EQ((std::vector<std::string>{"event12", "event13", "event12"}), enterExit);
}

TEST_F(SceneGameTest, TheShakeMovesTheShakeLayerUpAndBackOnlyWhileEntered)
{
    cocos2d::EventDispatcher* dispatcher = director->getEventDispatcher();
    // Sent before the scene is entered, when it must have no effect.
    dispatcher->dispatchCustomEvent(SceneGame::SHAKE_EVENT);
    enter();
    cocos2d::Layer* shake = game->getShakeLayer();
    dispatcher->dispatchCustomEvent(SceneGame::SHAKE_EVENT);
    // A newly started action uses its first step to begin at time zero, so this frame makes the
    // timings below exact.
    frame(0.0f);
    // The shake lasts 0.2 seconds: up 5 pixels by 0.05, down to -5 by 0.15, back to 0 by 0.2. The
    // last frame checks that it does not repeat.
    frame(0.05f);
    EXPECT_NEAR(5.0f, shake->getPositionY(), 0.01f);
    frame(0.1f);
    EXPECT_NEAR(-5.0f, shake->getPositionY(), 0.01f);
    frame(0.05f);
    EXPECT_NEAR(0.0f, shake->getPositionY(), 0.01f);
    frame(0.1f);
    EXPECT_NEAR(0.0f, shake->getPositionY(), 0.01f);

    // Another listener on the same name goes too when the scene leaves.
    int others = 0;
    dispatcher->addCustomEventListener(SceneGame::SHAKE_EVENT, [&](cocos2d::EventCustom*) { ++others; });
    // Leaving removes listeners by event name, not just the scene's own, so the counter added
    // above stays at 0.
    leave();
    dispatcher->dispatchCustomEvent(SceneGame::SHAKE_EVENT);
    EXPECT_EQ(0, others);
}

TEST_F(SceneGameTest, EnteringAgainWithoutLeavingStillShakesOnce)
{
    cocos2d::EventDispatcher* dispatcher = director->getEventDispatcher();
    enter();
    // The scripts may call the entry themselves on the running scene.
    game->onEnterTransitionDidFinish();
    cocos2d::Layer* shake = game->getShakeLayer();
    dispatcher->dispatchCustomEvent(SceneGame::SHAKE_EVENT);
    frame(0.0f);
    frame(0.05f);
    // The entry ran twice, yet the offset must be that of a single shake, 5 pixels.
    EXPECT_NEAR(5.0f, shake->getPositionY(), 0.01f);
    // Covers the remaining 0.15 seconds of the shake in one step.
    frame(0.15f);
    EXPECT_NEAR(0.0f, shake->getPositionY(), 0.01f);

    leave();
    dispatcher->dispatchCustomEvent(SceneGame::SHAKE_EVENT);
    // One leave must clear the listeners of both entries.
    EXPECT_FALSE(dispatcher->hasEventListener(SceneGame::SHAKE_EVENT));
}

TEST_F(SceneGameTest, GreyScaleSwitchesTheGroundChildrenAndTheMapsProgram)
{
    testsupport::LogCapture log;
    // Both calls depend on the scene being entered. Before that they log a refusal and change
    // nothing, so the scale stays 1.
    game->EnableSceneGrayscale(true);
    game->setGameScale(3.0f);
    EXPECT_TRUE(log.contains("SceneGame::EnableSceneGrayscale refused: the scene is not entered"));
    EXPECT_TRUE(log.contains("SceneGame::setGameScale refused: the scene is not entered"));
    EXPECT_FLOAT_EQ(1.0f, SceneGame::gameScale);

    enter();
    PixesMap* map = installRecordingMap(10, 10);
    // The map joins the ground layer during a frame, so one must run before the switch is tested.
    frame();
    cocos2d::Sprite* tile = cocos2d::Sprite::create();
    game->getGroundLayer()->addChild(tile);
    cocos2d::GLProgramCache* programs = cocos2d::GLProgramCache::getInstance();
    // The cache hands out one shared program per name, so comparing pointers is enough to tell
    // which is in use.
    cocos2d::GLProgram* grey = programs->getGLProgram(cocos2d::GLProgram::SHADER_NAME_POSITION_GRAYSCALE);
    cocos2d::GLProgram* normal = programs->getGLProgram(cocos2d::GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP);
    EXPECT_EQ(normal, map->glProgram);

    game->EnableSceneGrayscale(true);
    EXPECT_EQ(grey, tile->getGLProgram());
    EXPECT_EQ(grey, map->glProgram);
    game->EnableSceneGrayscale(false);
    EXPECT_EQ(normal, tile->getGLProgram());
    EXPECT_EQ(normal, map->glProgram);

    leave();
    // The scene is no longer entered, so the call is refused and the map, still the client's
    // current one, keeps its normal program.
    game->EnableSceneGrayscale(true);
    EXPECT_EQ(normal, map->glProgram);
}
