// The avatars' share of a world frame: other players (500 unless the fourth
// argument gives another count) with nine part looks each (seven drawn: body,
// weapon, wing and parts 5 to 8; the shadow part draws nothing) walking
// random one-cell paths on a 256 x 256-cell map, all in view. One frame is the
// Director's step: the avatars' walk notices, engine actions and part
// animations, the ghost manager's render (depth, part order, look refreshes)
// and the headless draw pass. Names are ten characters at every count, so
// each run draws the same avatar. Every name label is built before the measured
// frames, as a player looking on sees the crowd once its labels (rebuilt one a
// frame) are all up. Target: cpu_ms <= 2 (main-thread CPU time) at 500
// avatars; wall_ms and draw_calls beside it. cpu_per_avatar_us is cpu_ms
// over the count, in microseconds: the runs at 100, 500, 1,000 and 2,000
// avatars show how the frame scales (target: the figure at 2,000 at most 1.3
// times the one at 100). Run with the renderer's draw records on (first
// argument 1, as tests have them) and off (0). With the second argument 1 the
// frame also plays 100 looping effects (half of them additive) and keeps 50
// skill sequencers of kind 12 (cast,
// projectile re-aimed at a walking target, hit) running between the players.
// With the third argument 1 every avatar has its blood bar and its name
// label, every name is marked dirty again when the measured frames start (the
// rebuild budget spreads the rebuilds), and 50 injuries a frame float their
// damage numbers. The numbers start two seconds before the measured frames,
// longer than one lives, so those frames see the steady count (numbers: about
// 5,400, of which the shown ones are drawn) however many frames the run takes.

#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "assets/animateinfocache.h"
#include "assets/binmanager.h"
#include "assets/cachemanager.h"
#include "avatarsheetwriter.h"
#include "benchsupport.h"
#include "cocos2d.h"
#include "core/luaeventlistener.h"
#include "mapfilewriter.h"
#include "net/netclient.h"
#include "net/netghost.h"
#include "pngwriter.h"
#include "scripting/lua/luaengine.h"
#include "tilepicturewriter.h"
#include "world/ghostmanager.h"
#include "world/pixesavatar.h"
#include "world/pixeseffect.h"
#include "world/pixesmap.h"

using benchsupport::threadCpuMs;

namespace {

constexpr uint16_t kCells = 256;
// The view shows the map's top-left 24 x 20 cells.
constexpr int kViewCellsX = 23;
constexpr int kViewCellsY = 19;
constexpr int kEffects = 100;
constexpr int kFlights = 50;
// Effects 700 to 702: a skill's cast, projectile and hit; 703 loops in place.
constexpr int kSkillEffect = 700;
constexpr int kLoopEffect = 703;
constexpr int kEffectFrames = 6;
constexpr int kInjuriesPerFrame = 50;
// A damage number lives its delay (0.3 s here) and its 1.5 s motion.
constexpr int kNumberWarmUpFrames = 2 * 60;

// The effect frame table of file id: eight directions of kEffectFrames 16 x
// 16 frames.
cocos2d::ValueMap effectTable()
{
    cocos2d::ValueMap frames;
    for (int dir = 0; dir < 8; ++dir) {
        for (int frame = 0; frame < kEffectFrames; ++frame) {
            cocos2d::ValueMap one;
            one["x"] = frame * 16;
            one["y"] = dir * 16;
            one["width"] = 16;
            one["height"] = 16;
            one["offsetX"] = 0;
            one["offsetY"] = 0;
            one["originalWidth"] = 16;
            one["originalHeight"] = 16;
            frames[std::to_string(dir * 10000 + frame)] = cocos2d::Value(one);
        }
    }
    cocos2d::ValueMap metadata;
    metadata["format"] = 0;
    cocos2d::ValueMap plist;
    plist["frames"] = cocos2d::Value(frames);
    plist["metadata"] = cocos2d::Value(metadata);
    return plist;
}

// Tables, records and cached pictures of effects 700 to 703 (the even ones
// as ".jpg", drawn additive); false when a picture cannot be written.
bool addEffects(const std::string& folder)
{
    const cocos2d::ValueMap table = effectTable();
    for (int id = kSkillEffect; id <= kLoopEffect; ++id) {
        const std::string stem = "effect/" + std::to_string(id * 100);
        const std::string path = stem + (id % 2 == 0 ? ".jpg" : ".png");
        if (!TilePictureWriter::writeJpeg(folder + "/" + path, kEffectFrames * 16, 8 * 16, 90, 140, 200)) return false;
        BinManager::getInstance()->loadPlistData(4, table, stem);
        BinManager::getInstance()->loadEffectText(std::to_string(id) + ",0,6,0,1,2,3,4,5", false);
        CacheManager::getInstance()->loadImage(path);
    }
    return true;
}

// The blood-bar pictures and the damage font (digits and the minus sign);
// false when a file cannot be written.
bool addFeedbackArt(const std::string& folder)
{
    cocos2d::FileUtils::getInstance()->createDirectory(folder + "/fonts/");
    const auto white = [](int, int) { return std::array<uint8_t, 4>{255, 255, 255, 255}; };
    if (!PngWriter::write(folder + "/picicon/blood_normal_bg.png", 60, 8, white) ||
        !PngWriter::write(folder + "/picicon/blood_other.png", 56, 6, white) ||
        !PngWriter::write(folder + "/fonts/digits.png", 128, 16, white)) {
        return false;
    }
    std::ofstream font(folder + "/fonts/reduce.fnt");
    font << "common lineHeight=14 base=11 scaleW=128 scaleH=16 pages=1\npage id=0 file=\"digits.png\"\n"
         << "chars count=11\n";
    for (int i = 0; i <= 10; ++i) {
        font << "char id=" << (i < 10 ? '0' + i : '-') << " x=" << i * 8
             << " y=0 width=8 height=12 xoffset=0 yoffset=1 xadvance=9 page=0\n";
    }
    return bool(font);
}

// The world's per-frame work for the ghosts, as the game scene schedules it.
class GhostFrame : public cocos2d::Node {
public:
    static GhostFrame* create()
    {
        auto* node = new GhostFrame();
        node->autorelease();
        return node;
    }
    void onEnter() override
    {
        Node::onEnter();
        scheduleUpdate();
    }
    void update(float dt) override
    {
        ++NetClient::getInstance()->frameCounter;
        GhostManager::getInstance()->onUpdate(dt);
        GhostManager::getInstance()->onRender(true, dt);
    }
};

void BM_WalkingAvatarsWorldFrame(benchmark::State& state)
{
    cocos2d::Log::setConsoleEcho(false);
    const std::string folder = "/tmp/quenmar_bench_avatars_" + std::to_string(::getpid());
    if (!AvatarSheetWriter::write(folder)) {
        state.SkipWithError("the avatar sheets could not be written");
        return;
    }
    cocos2d::Director::destroyInstance();
    cocos2d::Director* director = cocos2d::Director::getInstance();
    director->setOpenGLView(cocos2d::GLViewHeadless::createWithRect("bench", cocos2d::Rect(0, 0, 1136, 640)));
    cocos2d::FileUtils* files = cocos2d::FileUtils::getInstance();
    files->setSearchPaths({folder + "/"});
    const bool withEffects = state.range(1) != 0;
    if (withEffects && !addEffects(folder)) {
        state.SkipWithError("the effect pictures could not be written");
        return;
    }
    const bool withFeedback = state.range(2) != 0;
    const int avatars = int(state.range(3));
    if (withFeedback && !addFeedbackArt(folder)) {
        state.SkipWithError("the blood-bar and font files could not be written");
        return;
    }
    for (int part = 0; part < PixesAvatar::PART_COUNT; ++part) {
        BinManager::getInstance()->loadBiz(part, AvatarSheetWriter::tablePath(part));
    }

    const std::string mapBytes = MapFileWriter(kCells, kCells, {}).bytes();
    auto map = std::make_unique<PixesMap>();
    if (!map->loadMapData(reinterpret_cast<const unsigned char*>(mapBytes.data()), mapBytes.size())) {
        state.SkipWithError("the map did not load");
        return;
    }
    NetClient* client = NetClient::getInstance();
    client->changeMap(map.release());

    cocos2d::Scene* scene = cocos2d::Scene::create();
    cocos2d::Layer* ghostLayer = cocos2d::Layer::create();
    // The map's top rows at the top of the view.
    ghostLayer->setPosition(0.0f, 640.0f - float(client->getMap()->PixesHeight()));
    scene->addChild(ghostLayer);
    scene->addChild(GhostFrame::create());
    director->runWithScene(scene);
    director->getRenderer()->setRecordsEnabled(state.range(0) != 0);
    director->stepFrame(0.0f);
    GhostManager* ghosts = GhostManager::getInstance();
    ghosts->attach(ghostLayer);

    // The scripts hear every step of a player (event 6) and answer the touch question.
    cocos2d::LuaEngine::getInstance()->executeString("function on_move() end function check_touch_pos() return 0 end");
    LuaEventListener::addLuaEventListener(6, "on_move");

    std::mt19937 random(7);
    for (int id = 1; id <= avatars; ++id) {
        auto record = std::make_unique<NetGhost>();
        record->setNetAttr(NetGhost::ATTR_ID, id);
        record->setNetAttr(NetGhost::ATTR_TYPE, int(GHOST_TYPE_PLAYER));
        record->setNetAttr(NetGhost::ATTR_X, int(1 + random() % (kViewCellsX - 1)));
        record->setNetAttr(NetGhost::ATTR_Y, int(1 + random() % (kViewCellsY - 1)));
        const int looks[][2] = {{2, 10}, {3, 20}, {5, 40}, {55, 50}, {56, 60}, {57, 70}, {58, 80}};
        for (const auto& look : looks) record->setNetAttr(int16_t(look[0]), look[1]);
        // Ten characters whatever the count, so every run draws the same
        // avatar and the per-avatar figures compare.
        char name[24];
        std::snprintf(name, sizeof name, "Player%04d", id);
        record->setNetAttr(NetGhost::ATTR_NAME, std::string(name));
        record->setNetAttr(NetGhost::ATTR_HP, 600000.0);
        record->setNetAttr(13, 1000000.0);
        client->addNetGhost(record.release(), uint32_t(id));
    }

    // Each avatar that stands takes a step to a random neighbour in view.
    auto walk = [&] {
        for (int id = 1; id <= avatars; ++id) {
            PixesAvatar* avatar = ghosts->getPixesAvatarByID(id);
            if (!avatar || avatar->PAttr(2) != 0) continue;
            const int dir = int(random() % 8);
            static const int dx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
            static const int dy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
            int x = avatar->PAttr(6) + dx[dir];
            int y = avatar->PAttr(7) + dy[dir];
            if (x < 1 || x > kViewCellsX) x = avatar->PAttr(6) - dx[dir];
            if (y < 1 || y > kViewCellsY) y = avatar->PAttr(7) - dy[dir];
            avatar->handleNotifyWalk(dir, x, y);
        }
    };
    if (withEffects) {
        for (int i = 0; i < kEffects; ++i) {
            auto effect = std::make_unique<PixesEffect>(kLoopEffect - i % 2, 0, int(i % 8), 1000000);
            effect->getSprite()->setPosition(
                client->logicPosToPixesPos(uint32_t(1 + random() % kViewCellsX), uint32_t(1 + random() % kViewCellsY)));
            ghosts->addEffect(effect.get());
            (void)effect.release();
        }
    }
    // Ended skills are replaced by new ones between random players.
    auto cast = [&] {
        while (withEffects && ghosts->skillCount() < size_t(kFlights)) {
            ghosts->castSkill(int(1 + random() % avatars), 12, kSkillEffect, int(1 + random() % avatars), 0, 0, 0, 0);
        }
    };
    // Damage on random players, due 0.3 s after it is reported.
    auto injure = [&] {
        for (int i = 0; withFeedback && i < kInjuriesPerFrame; ++i) {
            ghosts->getPixesAvatarByID(int(1 + random() % avatars))->handleNotifyInjury(300, -120, 0, 0, 0);
        }
    };
    for (int i = 0; i < 60; ++i) {
        walk();
        cast();
        director->stepFrame(1.0f / 60.0f);
    }
    // A crowd's names are rebuilt one a frame as it arrives; a player looking on
    // sees them all, so the measured frames start with every name built.
    for (int id = 1; id <= avatars; ++id) {
        PixesAvatar::nameRebuiltThisFrame = false;
        ghosts->getPixesAvatarByID(id)->refreshNameLabel();
    }
    int bars = 0;
    for (int id = 1; withFeedback && id <= avatars; ++id) {
        PixesAvatar* avatar = ghosts->getPixesAvatarByID(id);
        avatar->showBloodBar();
        bars += avatar->getSprite()->getChildByName("blood_bg") ? 1 : 0;
        // Every name label is made now, past the rebuild budget, so the
        // measured frames draw all of them whatever their number.
        PixesAvatar::nameRebuiltThisFrame = false;
        avatar->refreshNameLabel();
    }
    for (int i = 0; withFeedback && i < kNumberWarmUpFrames; ++i) {
        walk();
        cast();
        injure();
        director->stepFrame(1.0f / 60.0f);
    }
    for (int id = 1; withFeedback && id <= avatars; ++id) ghosts->getPixesAvatarByID(id)->updateName(true);

    double cpuMs = 0.0;
    double wallMs = 0.0;
    for (auto _ : state) {
        const double cpuStart = threadCpuMs();
        const auto wallStart = std::chrono::steady_clock::now();
        walk();
        cast();
        injure();
        director->stepFrame(1.0f / 60.0f);
        wallMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart).count();
        cpuMs += threadCpuMs() - cpuStart;
    }
    const double frames = double(state.iterations());
    int walking = 0;
    int numbers = 0;
    for (int id = 1; id <= avatars; ++id) {
        PixesAvatar* avatar = ghosts->getPixesAvatarByID(id);
        walking += avatar->PAttr(2) == 1 ? 1 : 0;
        for (cocos2d::Node* child : avatar->getSprite()->getChildren()) numbers += child->getName() == "atlas" ? 1 : 0;
    }
    state.counters["cpu_ms"] = frames > 0 ? cpuMs / frames : 0.0;
    state.counters["cpu_per_avatar_us"] = frames > 0 ? cpuMs * 1000.0 / frames / double(avatars) : 0.0;
    state.counters["avatars"] = double(avatars);
    state.counters["wall_ms"] = frames > 0 ? wallMs / frames : 0.0;
    state.counters["target_ms"] = 2.0;
    state.counters["draw_calls"] = double(director->getRenderer()->getDrawnBatches());
    state.counters["quads"] = double(director->getRenderer()->getDrawnQuads());
    state.counters["walking"] = double(walking);
    state.counters["effects"] = double(ghosts->effectCount());
    state.counters["skills"] = double(ghosts->skillCount());
    state.counters["blood_bars"] = double(bars);
    state.counters["numbers"] = double(numbers);

    LuaEventListener::remLuaEventListener(6);
    ghosts->detach();
    ghosts->remAllSkill();
    ghosts->remAllEffect();
    ghosts->remAllPixesGhost();
    client->remAllNetGhost();
    client->changeMap(nullptr);
    CacheManager::getInstance()->releaseAll();
    cocos2d::Director::destroyInstance();
    AnimateInfoCache::getInstance()->releaseUnused(false);
    files->removeDirectory(folder + "/");
}

} // namespace

// Arguments: records, effects, feedback (blood bars, names, numbers), avatars.
BENCHMARK(BM_WalkingAvatarsWorldFrame)
    ->ArgNames({"records", "effects", "feedback", "avatars"})
    ->Args({1, 0, 0, 500})
    ->Args({0, 0, 0, 500})
    ->Args({1, 1, 0, 500})
    ->Args({0, 1, 0, 500})
    ->Args({1, 0, 1, 500})
    ->Args({0, 0, 1, 500})
    ->Args({0, 0, 0, 100})
    ->Args({0, 0, 0, 1000})
    ->Args({0, 0, 0, 2000})
    ->Unit(benchmark::kMillisecond);
