/*
 * Builds the world's layers on entry, runs one game frame per update and takes the layers down on
 * exit. Entry stores the view size in statics that update reads for its camera limits. A frame
 * updates the ghosts, turns the own avatar's position into one clamped offset shared by the ground
 * and ghost layers, then renders ghosts and map. The layer pointers also tell whether the scene is
 * entered.
 */
#include "world/scenegame.h"

#include "core/luaeventlistener.h"
#include "net/netclient.h"
#include "world/ghostmanager.h"
#include "world/pixesmainavatar.h"
#include "world/pixesmap.h"

using cocos2d::Director;
using cocos2d::Layer;
using cocos2d::Vec2;

cocos2d::Size SceneGame::winSize;
cocos2d::Rect SceneGame::visibleRect;
float SceneGame::gameScale = 1.0f;
int SceneGame::cacheLimit = 200;

namespace {

// Local z orders of the world layers under the shake layer.
constexpr int kGroundZ = -200;
constexpr int kGhostZ = -100;

// The own avatar's cell is 48 x 32 pixels with the sprite at its top-left
// corner: these offsets centre the cell in the view.
constexpr float kCellCentreX = 24.0f;
constexpr float kCellCentreY = 16.0f;

} // namespace

SceneGame* SceneGame::create()
{
    auto* scene = new SceneGame();
    if (!scene->init()) {
        scene->release();
        return nullptr;
    }
    scene->autorelease();
    return scene;
}

SceneGame::~SceneGame()
{
    // A scene entered by a script and dropped without leaving must not stay
    // behind in the dispatcher.
    if (_shakeListener && _shakeListener->isRegistered()) {
        Director::getInstance()->getEventDispatcher()->removeEventListener(_shakeListener);
    }
    CC_SAFE_RELEASE_NULL(_shakeListener);
    _groundLayer = nullptr;
    _ghostLayer = nullptr;
    _shakeLayer = nullptr;
}

bool SceneGame::init() { return Scene::init(); }

void SceneGame::raiseEvent(int id)
{
    if (!LuaEventListener::isLuaEventListener(id)) return;
    LuaEventListener::doLuaFuncByOOS(LuaEventListener::handlerNames[id].c_str(), this, "SceneGame", nullptr, "", "");
}

void SceneGame::onEnterTransitionDidFinish()
{
    Scene::onEnterTransitionDidFinish();
    Director* director = Director::getInstance();
    winSize = director->getWinSize();
    const Vec2 origin = director->getVisibleOrigin();
    const cocos2d::Size visible = director->getVisibleSize();
    visibleRect = cocos2d::Rect(origin.x, origin.y, visible.width, visible.height);

    _shakeLayer = Layer::create();
    _shakeLayer->setName("shake_db");
    addChild(_shakeLayer);
    _groundLayer = Layer::create();
    _groundLayer->setName("map_dest");
    _shakeLayer->addChild(_groundLayer, kGroundZ);
    _ghostLayer = Layer::create();
    _ghostLayer->setName("map_alive");
    _shakeLayer->addChild(_ghostLayer, kGhostZ);

    // The ghosts get their layer before the enter event, so its handler finds all three layers in
    // place. The cache limit is read after the event and so picks up a value the handler sets.
    GhostManager::getInstance()->attach(_ghostLayer);
    raiseEvent(EVENT_ENTER);

    cacheLimit = LuaEventListener::getGlobalValue("G_Cache_Limit").asInt();
    scheduleUpdate();
    // Entering again without leaving replaces this scene's listener, so one
    // event shakes once.
    cocos2d::EventDispatcher* dispatcher = director->getEventDispatcher();
    if (_shakeListener) dispatcher->removeEventListener(_shakeListener);
    CC_SAFE_RELEASE_NULL(_shakeListener);
    _shakeListener =
        dispatcher->addCustomEventListener(SHAKE_EVENT, [this](cocos2d::EventCustom* event) { onShake(event); });
    // The scene holds its own reference, because a later entry or the destructor still uses the
    // pointer even if the dispatcher has dropped the listener.
    CC_SAFE_RETAIN(_shakeListener);
}

void SceneGame::onShake(cocos2d::EventCustom* event)
{
    if (!_ghostLayer || !_groundLayer || !_shakeLayer || !event) return;
    // The moves of +5, -10 and +5 add up to zero, so the layer ends where it began after 0.2
    // seconds. The shake runs on the parent layer because update sets the positions of the two
    // child layers each frame and would overwrite it there.
    _shakeLayer->runAction(cocos2d::Sequence::create(cocos2d::MoveBy::create(0.05f, Vec2(0.0f, 5.0f)),
                                                     cocos2d::MoveBy::create(0.1f, Vec2(0.0f, -10.0f)),
                                                     cocos2d::MoveBy::create(0.05f, Vec2(0.0f, 5.0f)), nullptr));
}

void SceneGame::onExit()
{
    raiseEvent(EVENT_EXIT);
    unscheduleUpdate();
    // This drops every listener registered under the event name, not just this scene's own.
    Director::getInstance()->getEventDispatcher()->removeCustomEventListeners(SHAKE_EVENT);
    CC_SAFE_RELEASE_NULL(_shakeListener);
    GhostManager::getInstance()->detach();
    removeAllChildren();
    _groundLayer = nullptr;
    _ghostLayer = nullptr;
    _shakeLayer = nullptr;
    Scene::onExit();
}

void SceneGame::update(float dt)
{
    NetClient* client = NetClient::getInstance();
    // Counted before the map check, so frames without a map count too.
    ++client->frameCounter;
    PixesMap* map = client->getMap();
    if (!map) return;
    if (!_groundLayer) {
        // The scripts may step a scene that is not entered: there is nothing to draw on.
        cocos2d::log("SceneGame::update the scene is not entered: only the frame is counted");
        return;
    }
    if (!map->Attached()) map->attach(_groundLayer);

    const float mapW = float(map->PixesWidth());
    const float mapH = float(map->PixesHeight());
    const float winW = winSize.width;
    const float winH = winSize.height;
    float camX = 0.0f;
    float camY = 0.0f;

    GhostManager* ghosts = GhostManager::getInstance();
    ghosts->onUpdate(dt);
    if (!stillOn(map)) return;
    PixesMainAvatar* avatar = ghosts->getMainAvatar();
    cocos2d::Sprite* sprite = avatar ? avatar->getSprite() : nullptr;
    if (sprite) {
        const Vec2 at = sprite->getPosition();
        // With the avatar at x 1000 and a window 960 wide, camX is 1000 - 480 + 24 = 544, which
        // puts the cell's middle, 1024, at 480 in the view.
        camX = at.x - winW / 2.0f + kCellCentreX;
        camY = mapH - at.y - winH / 2.0f - kCellCentreY;
    }

    // Left and bottom edges first, then right and top, so that on a map
    // smaller than the view the right and top edges win.
    float offX = -camX;
    float offY = -(mapH - camY - winH);
    if (offX > 0.0f) offX = 0.0f;
    if (offY > 0.0f) offY = 0.0f;
    // For a visible width of 960 from origin 0 and a map 4800 wide, offX stays within -3840 to 0.
    // A map 480 wide gives a limit of 480, so it sits against the right edge.
    if (offX < visibleRect.origin.x + visibleRect.size.width - mapW) {
        offX = visibleRect.origin.x + visibleRect.size.width - mapW;
    }
    if (offY < visibleRect.origin.y + visibleRect.size.height - mapH) {
        offY = visibleRect.origin.y + visibleRect.size.height - mapH;
    }
    const Vec2 offset(offX * gameScale, offY * gameScale);
    _groundLayer->setPosition(offset);
    _ghostLayer->setPosition(offset);

    ghosts->onRender(true, dt);
    if (!stillOn(map)) return;
    // The unclamped camera; render sets the clamped view when the map is on a layer.
    map->setScreenPoint(Vec2(camX, mapH - camY - winH));
    // Turns the offset, measured from the bottom, into a distance from the map's top: with map
    // height 3200, offY -1000, origin 0 and window height 640, the view's top is 3200 - 1000 - 640
    // = 1560 pixels down.
    map->render(int(-offX), int(mapH + offY - visibleRect.origin.y - winH));
    raiseEvent(EVENT_FRAME);
}

bool SceneGame::stillOn(const PixesMap* map) const { return _groundLayer && NetClient::getInstance()->getMap() == map; }

void SceneGame::setGameScale(float scale)
{
    if (!_groundLayer || !_ghostLayer) {
        cocos2d::log("SceneGame::setGameScale refused: the scene is not entered");
        return;
    }
    gameScale = scale;
    _groundLayer->setScale(scale);
    _ghostLayer->setScale(scale);
}

void SceneGame::EnableSceneGrayscale(bool on)
{
    if (!_groundLayer) {
        cocos2d::log("SceneGame::EnableSceneGrayscale refused: the scene is not entered");
        return;
    }
    cocos2d::GLProgram* program = cocos2d::GLProgramCache::getInstance()->getGLProgram(
        on ? cocos2d::GLProgram::SHADER_NAME_POSITION_GRAYSCALE
           : cocos2d::GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP);
    // Only children on the ground layer at the time of this call are switched; the map's glProgram
    // carries the choice to the avatars.
    for (cocos2d::Node* child : _groundLayer->getChildren()) child->setGLProgram(program);
    if (PixesMap* map = NetClient::getInstance()->getMap()) map->glProgram = program;
}
