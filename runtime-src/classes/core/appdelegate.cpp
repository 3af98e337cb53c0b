#include "core/appdelegate.h"

#include <memory>

#include "assets/animateclock.h"
#include "assets/animateinfocache.h"
#include "assets/cachemanager.h"
#include "assets/httpmanager.h"
#include "assets/resourcemgr.h"
#include "audio/audiomixer.h"
#include "bindings/auto/lua_cocos2dx_orvane_auto.h"
#include "bindings/luamoduleregister.h"
#include "bindings/manual/lua_animatesprite.h"
#include "bindings/manual/lua_httpdownloader.h"
#include "bindings/manual/lua_utilex.h"
#include "core/dispatchmsgnode.h"
#include "core/systemutil.h"
#include "net/netclient.h"
#include "network/curllibrary.h"
#include "scripting/lua/luaengine.h"
#include "world/pixesmap.h"

using cocos2d::Director;

double* AppDelegate::cacheClock = &getAnimateClock()->total;
AppDelegate::Registration AppDelegate::registerHttpDownloader = register_HttpDownloader;
AppDelegate::Registration AppDelegate::registerAnimateSprite = register_client_AnimateSprite;
int AppDelegate::s_cleanupTurn = 0;

AppDelegate::CleanupSlots& AppDelegate::cleanupSlots()
{
    static CleanupSlots slots = [] {
        CleanupSlots filled;
        filled.animations = [] { AnimateInfoCache::getInstance()->releaseUnused(true); };
        filled.resources = [] { ResourceMgr::getInstance()->releaseUnused(true); };
        filled.textures = [] { CacheManager::getInstance()->releaseUnused(false); };
        filled.datedTextures = [] { Director::getInstance()->getTextureCache()->clearDated(); };
        return filled;
    }();
    return slots;
}

AppDelegate::AppDelegate() = default;

AppDelegate::~AppDelegate()
{
    cocos2d::CurlLibrary::finishPreload();
    if (_msgNode) {
        _msgNode->stop();
        _msgNode->release();
        _msgNode = nullptr;
    }
    CocosDenshion::SimpleAudioEngine::end();
}

bool AppDelegate::startGame()
{
    // libcurl loads while the first frame is presented, when the main thread
    // waits on the display: loading holds the dynamic loader's lock, which
    // the launch's own symbol lookups (the script loader's for every
    // require, the GL driver's) would otherwise wait for. The first download
    // (the map, a script's request) then finds it ready; one asked for
    // earlier loads it at once. The listener goes with its first call.
    cocos2d::EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    auto preloader = std::make_shared<cocos2d::EventListenerCustom*>(nullptr);
    *preloader =
        dispatcher->addCustomEventListener(Director::EVENT_AFTER_DRAW, [dispatcher, preloader](cocos2d::EventCustom*) {
            cocos2d::CurlLibrary::preload();
            dispatcher->removeEventListener(*preloader);
        });
    // The audio device opens later, in the background (see update).
    _audioPending = true;
    _sinceLaunch = 0.0;
    Director::getInstance()->getScheduler()->schedulePerFrame([this](float dt) { update(dt); }, this, 0, false);

    cocos2d::LuaEngine* engine = cocos2d::LuaEngine::getInstance();
    cocos2d::ScriptEngineManager::getInstance()->setScriptEngine(engine);

    lua_State* L = engine->getLuaStack()->getLuaState();
    registerLuaModules(L);
    register_UtilEx(L);
    if (registerHttpDownloader) registerHttpDownloader(L);
    registerQuickModules();
    if (registerAnimateSprite) registerAnimateSprite(cocos2d::LuaEngine::getInstance()->getLuaStack()->getLuaState());

    if (!_msgNode) {
        _msgNode = DispatchMsgNode::create();
        if (_msgNode) {
            _msgNode->retain();
            _msgNode->start();
        }
    }

    SystemUtil::initSearchPaths();
    // A wrong project folder is the usual cause: say where the client looked.
    cocos2d::FileUtils* files = cocos2d::FileUtils::getInstance();
    const bool hasMain = files->isFileExist("src/main.lua");
    if (!hasMain) {
        cocos2d::log("AppDelegate::startGame: no src/main.lua in the project folder %s; the launch fails",
                     files->getDefaultResourceRootPath().c_str());
    }

    // A script error is logged by the call; the client keeps running. Without
    // an entry script nothing would ever be drawn: the launch fails instead of
    // leaving an empty window open.
    return engine->executeString("require \"src/main\"") == 0 && hasMain;
}

void AppDelegate::pauseApp()
{
    Director::getInstance()->stopAnimation();
    CocosDenshion::SimpleAudioEngine::getInstance()->pauseBackgroundMusic();
    cocos2d::experimental::AudioEngine::pauseAll();
}

void AppDelegate::resumeApp()
{
    Director::getInstance()->startAnimation();
    CocosDenshion::SimpleAudioEngine::getInstance()->resumeBackgroundMusic();
    cocos2d::experimental::AudioEngine::resumeAll();
}

void AppDelegate::setupGLContext()
{
    cocos2d::GLContextAttrs attrs = {8, 8, 8, 8, 24, 8};
    cocos2d::GLView::setGLContextAttrs(attrs);
}

void AppDelegate::openAudioWhenDue(float dt)
{
    if (!_audioPending) return;
    _sinceLaunch += static_cast<double>(dt);
    const PixesMap* map = NetClient::getInstance()->getMap();
    // The map goes on its layer in the frame that first draws it.
    const bool worldDrawn = map && map->Attached();
    if (!worldDrawn && _sinceLaunch < AUDIO_OPEN_DEADLINE) return;
    _audioPending = false;
    // Loading the audio libraries and opening the device takes a good part of
    // a second, so it is done in the background before the first sound of
    // play needs it; but not during the launch: the loading holds the dynamic
    // loader's lock, which the launch's own symbol lookups (the script
    // loader's for every require, the GL driver's) would wait for.
    cocos2d::AudioMixer::openInBackground();
}

void AppDelegate::update(float dt)
{
    openAudioWhenDue(dt);
    double& clock = *cacheClock;
    clock += static_cast<double>(dt);

    HttpManager::tick(HttpManager::getTaskList());

    // One clean-up at most per frame; seconds missed in a stall are not made up.
    if (!(clock > _lastCleanupTime + 1.0)) return;
    _lastCleanupTime = clock;
    CleanupSlots& slots = cleanupSlots();
    switch (s_cleanupTurn % 3) {
    case 0:
        if (slots.animations) slots.animations();
        break;
    case 1:
        if (slots.resources) slots.resources();
        break;
    default:
        if (slots.textures) slots.textures();
        if (slots.datedTextures) slots.datedTextures();
        break;
    }
    ++s_cleanupTurn;
}
