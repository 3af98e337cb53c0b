// Server values flowing into the world: sessions of game messages applied by
// NetClient to a running game scene, with frames stepped in between. The
// Director has a headless view and a SceneGame entered, the script engine has
// the game's classes and a script function for every script event and every
// function the world calls by name, the resource root holds a 32 x 16 map
// ("map/field.mapo", which enter-map messages load) and the avatar animation
// set, whose sheets are read at once. Each input starts from a fresh client on
// that map and leaves nothing behind.
// Input, record after record:
//   0x00-0x7F  a message: ((byte << 8 | next byte) & 0x7FFF) bytes (cut to
//              what is left), its 16-bit code first, then the body;
//   0x80-0xFF  (byte & 0x0F) + 1 frames of kFrameTimes[(byte >> 4) & 7]
//              seconds each, on the game, animation and Director clocks.
// Checked: a message's cursor ends inside it and never before its code; after
// every frame each sprite on the ghost layer stands at a finite place, every
// ghost object belongs to a record the client holds, and a shown ghost is
// drawn in the depth order of its row (local z = map height - y).
// Seeds: the build writes sessions (fuzz/seeds/fuzzseeds.cpp).

#include <sanitizer/lsan_interface.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "assets/animateclock.h"
#include "assets/animateinfocache.h"
#include "assets/binmanager.h"
#include "avatarsheetwriter.h"
#include "base/scriptenginemanager.h"
#include "bindings/luamoduleregister.h"
#include "cocos2d.h"
#include "core/bytearray.h"
#include "core/luaeventlistener.h"
#include "fuzzsupport.h"
#include "mapfilewriter.h"
#include "net/netclient.h"
#include "net/netghost.h"
#include "scripting/lua/cclua.h"
#include "syncanimresourceloader.h"
#include "world/ghostmanager.h"
#include "world/pixesavatar.h"
#include "world/pixesmap.h"
#include "world/scenegame.h"

using fuzzsupport::require;

namespace {

constexpr int kMapWidth = 32;
constexpr int kMapHeight = 16;
constexpr int kEventCount = 40;
// Frames per input: long sessions are cut here.
constexpr int kMaxFrames = 600;
constexpr float kFrameTimes[8] = {1.0f / 60.0f, 1.0f / 30.0f, 0.05f, 0.1f, 0.25f, 0.5f, 1.0f, 5.0f};

std::string g_root;
cocos2d::Director* g_director = nullptr;
SceneGame* g_scene = nullptr;
SyncAnimResourceLoader* g_loader = nullptr;

// Script functions for every event and for each function the world calls by
// name; they answer 0 and touch nothing.
const char* const kScript = R"(
for i = 0, 39 do _G["fuzz_event" .. i] = function(...) return 0 end end
for _, name in ipairs({"show_player_title", "show_monster_title", "show_npc_flags", "show_ghost_name",
                       "show_ghost_vesk_hp", "set_blood_pos", "set_relive_time", "handleTouchPixels",
                       "set_item_name", "play_effect_sound"}) do
    _G[name] = function(...) return 0 end
end
)";

bool makeFolder(const std::string& path) { return mkdir(path.c_str(), 0700) == 0 || access(path.c_str(), W_OK) == 0; }

void removeTree(const std::string& path)
{
    // The resource root holds only what this target wrote: files and folders.
    cocos2d::FileUtils::getInstance()->removeDirectory(path);
}

std::unique_ptr<PixesMap> openMap()
{
    const MapFileWriter writer(kMapWidth, kMapHeight,
                               MapFileWriter::runsOf(std::vector<uint8_t>(size_t(kMapWidth) * kMapHeight)));
    const std::string bytes = writer.bytes();
    auto map = std::make_unique<PixesMap>();
    require(map->loadMapData(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
    return map;
}

// The client and ghost manager as a fresh session has them, on the open map.
void startSession()
{
    NetClient* client = NetClient::getInstance();
    client->remAllNetGhost();
    client->initClient();
    client->changeMap(openMap().release());
}

void endSession()
{
    NetClient* client = NetClient::getInstance();
    client->remAllNetGhost();
    client->initClient();
    client->changeMap(nullptr);
    GhostManager* ghosts = GhostManager::getInstance();
    ghosts->remAllSkill();
    ghosts->remAllEffect();
    // Completions queued for the next frame run, and what was released goes.
    g_director->stepFrame(0.0f);
    AnimateInfoCache::getInstance()->releaseUnused(false);
}

void checkMessage(int length, int end)
{
    require(end >= 2 || length < 2);
    require(end <= length);
}

// What every frame leaves: finite places on the ghost layer, ghost objects
// of held records, and their sprites in the depth order of their rows.
void checkWorld()
{
    cocos2d::Layer* layer = g_scene->getGhostLayer();
    require(layer != nullptr);
    for (cocos2d::Node* child : layer->getChildren()) {
        const cocos2d::Vec2 at = child->getPosition();
        require(std::isfinite(at.x) && std::isfinite(at.y));
    }
    NetClient* client = NetClient::getInstance();
    PixesMap* map = client->getMap();
    GhostManager* ghosts = GhostManager::getInstance();
    for (const cocos2d::Value& id : client->getNearGhost(0, false)) {
        PixesGhost* ghost = ghosts->getPixesGhostByID(id.asInt());
        if (!ghost) continue;
        require(ghost->getNetGhost() == client->getGhostByID(uint32_t(id.asInt())));
        cocos2d::Sprite* sprite = ghost->getSprite();
        // An item is placed when its icon arrives: until then it shows nothing.
        if (!map || !sprite || sprite->getParent() != layer || !sprite->isVisible()) continue;
        if (sprite->getPosition() == cocos2d::Vec2::ZERO) continue;
        const float depth = float(map->PixesHeight()) - sprite->getPositionY();
        if (std::fabs(depth) < 2.0e9f) require(sprite->getLocalZOrder() == int(depth));
    }
}

void stepFrames(int count, float dt, int& framesLeft)
{
    for (int i = 0; i < count && framesLeft > 0; ++i, --framesLeft) {
        cocos2d::Clock::advanceMillis(double(dt) * 1000.0);
        getAnimateClock()->total += dt;
        g_director->stepFrame(dt);
        checkWorld();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::quietLog();
    cocos2d::Clock::setManual(1800000000000000);

    // Memory-backed, so a run costs no disk write.
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    g_root = std::string(base) + "/fuzz_world-" + std::to_string(getpid());
    const MapFileWriter mapFile(kMapWidth, kMapHeight,
                                MapFileWriter::runsOf(std::vector<uint8_t>(size_t(kMapWidth) * kMapHeight)));
    if (!makeFolder(g_root) || !AvatarSheetWriter::write(g_root) || !mapFile.writeTo(g_root + "/map/field.mapo")) {
        std::fprintf(stderr, "fuzz_world: cannot write the resource root %s\n", g_root.c_str());
        std::abort();
    }
    std::atexit([] { removeTree(g_root + "/"); });
    cocos2d::FileUtils::getInstance()->setSearchPaths({g_root + "/"});

    g_director = cocos2d::Director::getInstance();
    g_director->setOpenGLView(cocos2d::GLViewHeadless::createWithRect("fuzz_world", cocos2d::Rect(0, 0, 960, 640)));

    // The script engine and the game's classes keep their records in
    // LuaJIT's memory, which LeakSanitizer does not scan.
    __lsan_disable();
    cocos2d::LuaEngine* engine = cocos2d::LuaEngine::getInstance();
    cocos2d::ScriptEngineManager::getInstance()->setScriptEngine(engine);
    lua_State* L = engine->getLuaStack()->getLuaState();
    registerGameScriptNames();
    registerLuaModules(L);
    const bool scripted = luaL_dostring(L, kScript) == 0;
    __lsan_enable();
    require(scripted);
    for (int id = 0; id < kEventCount; ++id) {
        LuaEventListener::addLuaEventListener(id, "fuzz_event" + std::to_string(id));
    }

    static SyncAnimResourceLoader loader;
    g_loader = &loader;
    AnimResourceLoader::setCurrent(g_loader);
    for (int part = 0; part < PixesAvatar::PART_COUNT; ++part) {
        BinManager::getInstance()->loadBiz(part, AvatarSheetWriter::tablePath(part));
    }

    g_scene = SceneGame::create();
    g_scene->retain();
    g_director->runWithScene(g_scene);
    g_director->stepFrame(0.0f);
    require(g_scene->getGhostLayer() != nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 65536) return 0;
    // One message buffer for the process, written afresh for each message.
    static const std::unique_ptr<ByteArray> msg = ByteArray::build(ByteArray::MAX_LEN);
    startSession();
    int framesLeft = kMaxFrames;
    for (size_t at = 0; at < size;) {
        const uint8_t head = data[at++];
        if (head & 0x80) {
            stepFrames((head & 0x0F) + 1, kFrameTimes[(head >> 4) & 7], framesLeft);
            continue;
        }
        size_t length = at < size ? size_t((head << 8 | data[at++]) & 0x7FFF) : 0;
        if (length > size - at) length = size - at;
        if (length > size_t(ByteArray::MAX_LEN)) length = ByteArray::MAX_LEN;
        msg->clean();
        for (size_t i = 0; i < length; ++i) msg->writeUByte(data[at + i]);
        at += length;
        msg->setPos(0);
        NetClient::getInstance()->handleNetMsg(msg.get());
        checkMessage(int(length), msg->getPos());
    }
    endSession();
    return 0;
}
