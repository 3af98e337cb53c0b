/*
 * Plays one animation on the map by showing rectangle after rectangle of a single texture as the
 * clock advances. The constructor turns effect and direction into a file id and a length in ticks;
 * attach starts the clock and requests the picture, and onTexture makes the effect ready. From
 * then on onRender derives the tick from the time and the frame from the tick. A picture or table
 * that can't be had sets ended, which isEnd reports; detach drops the request and both sprites.
 */
#include "world/pixeseffect.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "assets/binmanager.h"
#include "assets/cachemanager.h"
#include "assets/downmanager.h"
#include "assets/loadevent.h"
#include "core/deferreddelete.h"
#include "core/luaeventlistener.h"
#include "core/systemutil.h"
#include "net/netclient.h"
#include "world/pixesmap.h"

namespace {
// Download state from which a file is on disk.
constexpr int FILE_PRESENT = 4;
constexpr int EFFECT_SPRITE_X = 24;
constexpr int EFFECT_SPRITE_Y = -16;
} // namespace

PixesEffect::PixesEffect(int effectId, int ownerId, int dir, int loops) : dir(dir), loops(loops), ownerId(ownerId)
{
    ghostSprite = cocos2d::Sprite::create();
    ghostSprite->retain();
    effectSprite = cocos2d::Sprite::create();
    ghostSprite->addChild(effectSprite);
    ghostSprite->setScale(1.0f);

    // For a simple file the direction goes into the id: effect 12 facing 3 becomes file 1203,
    // while for other effects it is 1200. Dividing by 100 gives 12 back, which the record lookups
    // here and in onRender rely on; that holds for a dir of 0 to 99.
    BinManager* bin = BinManager::getInstance();
    // 64 bits: a large server id times 100 does not fit an int.
    const int64_t file = int64_t(effectId) * 100 + (bin->isSimpleFile(effectId) ? dir : 0);
    if (file < std::numeric_limits<int>::min() || file > std::numeric_limits<int>::max()) {
        cocos2d::log("PixesEffect::PixesEffect: effect %d has no file id", effectId);
        ended = true;
        return;
    }
    fileId = int(file);
    resName = "effect/" + std::to_string(fileId);
    const FrameData* frameData = bin->getFrameData(4, fileId);
    const EffectInfo* effectInfo = bin->getEffectInfo(fileId / 100);
    if (!frameData || !effectInfo) {
        ended = true;
        return;
    }
    // The larger of the two counts sets the loop's length; a tick with no entry in frameSteps
    // hides the sprite in onRender.
    frameCount = std::max<int>(frameData->FrameCount(), effectInfo->stepCount);
}

PixesEffect::~PixesEffect() { detach(); }

void PixesEffect::startLoop(double now)
{
    startTime = now;
    endTime = startTime + double(float(frameCount) * frameInterval);
}

void PixesEffect::attach(cocos2d::Node* parent)
{
    if (!parent) {
        cocos2d::log("PixesEffect::attach: no parent for %s", resName.c_str());
        return;
    }
    if (ended) return;
    if (!ghostSprite) {
        cocos2d::log("PixesEffect::attach: %s was detached for good", resName.c_str());
        return;
    }
    if (ghostSprite->getParent()) ghostSprite->removeFromParent();
    parent->addChild(ghostSprite);
    startLoop(SystemUtil::getTime());
    // An effect attached again moves to the new parent and restarts its clock, but keeps the
    // picture it has or is waiting for.
    if (texture || loadEvent) return;
    // requestPicture answers true once the file is on disk, even if loading it fails, so .png is
    // tried when .jpg is absent, not when it is broken.
    if (!requestPicture(".jpg") && !requestPicture(".png")) ended = true;
}

bool PixesEffect::requestPicture(const char* ext)
{
    const std::string path = resName + ext;
    if (DownManager::getInstance()->getDownLoadState(path) < FILE_PRESENT) return false;
    // A JPEG has no alpha channel; adding its colours to what lies behind makes the black parts
    // vanish, as black adds nothing.
    additive = std::string(ext) == ".jpg";
    // The listener holds a bare this, so the request has to be cancelled before the effect is
    // freed; detach, which the destructor calls, does it.
    LoadEvent* event = CacheManager::getInstance()->asyncLoadAndListener(
        path, [this](const std::string&, cocos2d::Texture2D* loaded) { onTexture(loaded); }, false);
    if (event) {
        event->retain();
        event->setActive(true);
        loadEvent = event;
    } else if (!ready && !ended) {
        // Neither handed over at once nor on its way: it will never come.
        cocos2d::log("PixesEffect::attach: %s could not be loaded", path.c_str());
        ended = true;
    }
    return true;
}

void PixesEffect::onTexture(cocos2d::Texture2D* loaded)
{
    cancelRequest();
    if (!loaded) {
        // A picture that does not decode ends the effect, as a missing one does.
        cocos2d::log("PixesEffect::onTexture: no picture for %s", resName.c_str());
        ended = true;
        return;
    }
    if (effectSprite) effectSprite->setTexture(loaded);
    texture = loaded;
    ready = true;
}

void PixesEffect::cancelRequest()
{
    if (!loadEvent) return;
    loadEvent->setActive(false);
    loadEvent->release();
    loadEvent = nullptr;
}

void PixesEffect::detach()
{
    cancelRequest();
    if (ghostSprite) {
        if (ghostSprite->getParent()) ghostSprite->removeFromParent();
        ghostSprite->release();
        ghostSprite = nullptr;
        effectSprite = nullptr;
    }
    ready = false;
}

void PixesEffect::collectedByScript()
{
    detach();
    DeferredDelete::dispose(std::shared_ptr<PixesEffect>(this));
}

void PixesEffect::onRender()
{
    if (ended || !ready || !ghostSprite) return;
    // Looked up each frame, not kept: a script may load the tables again
    // (BinManager:loadEffectInfo, loadPlist), which replaces them.
    BinManager* bin = BinManager::getInstance();
    const EffectInfo* effectInfo = bin->getEffectInfo(fileId / 100);
    if (!effectInfo) {
        ended = true;
        return;
    }
    double now = SystemUtil::getTime();
    // The next loop starts where the last one ended, not at the present time, so no time is lost
    // between loops. With loops at 2 the first end leaves 1 and restarts, the second leaves 0 and
    // ends; 0 plays once, like 1.
    if (now >= endTime) {
        now = endTime;
        --loops;
        soundPlayed = false;
        if (loops <= 0) {
            // The last frame stays on screen until the owner removes the effect.
            ended = true;
            return;
        }
        startLoop(now);
    }
    int tick = int((now - startTime) / double(frameInterval));
    if (tick < 0 || tick >= frameCount) {
        tick = frameCount - 1;
        ended = true;
    }
    const std::vector<int16_t>& steps = effectInfo->frameSteps;
    const int frame = tick >= 0 && size_t(tick) < steps.size() ? steps[size_t(tick)] : -1;
    if (frame < 0) {
        effectSprite->setVisible(false);
        return;
    }
    // Compared with >=, since a slow frame can jump over the sound's tick; the flag is set before
    // the call and cleared when a loop ends.
    if (!soundPlayed && !effectInfo->soundName.empty() && tick >= effectInfo->soundStep) {
        soundPlayed = true;
        LuaEventListener::doLuaFuncBySNN("play_effect_sound", effectInfo->soundName.c_str(), tick, ownerId);
        // The script may have detached the effect.
        if (!ghostSprite) return;
    }
    effectSprite->setVisible(true);
    // curFrame starts at 0, so frame 0 is drawn anew each time; otherwise an effect that opens
    // with frame 0 would not get its rectangle.
    if (frame > 0 && frame == curFrame) return;
    curFrame = frame;
    const int shownDir = bin->isNoDir(fileId / 100) ? NO_DIR : dir;
    if (additive) effectSprite->setBlendFunc(cocos2d::BlendFunc::ADDITIVE);
    // Taken after the sound script, which may have loaded the tables again.
    const FrameData* frameData = bin->getFrameData(4, fileId);
    if (!frameData) {
        ended = true;
        return;
    }
    const BizFrame* info = frameData->at(shownDir, frame);
    if (!info) return;
    effectSprite->setTextureRect(info->rect, info->rotated, info->sourceSize);
    effectSprite->setFlippedX(false);
    effectSprite->setPosition(EFFECT_SPRITE_X + info->offset.x + effectOffset.x,
                              info->offset.y + EFFECT_SPRITE_Y + effectOffset.y);
    // The depth follows the outer sprite's y, so the effect is sorted by where it stands, not by
    // its frame offsets.
    if (const PixesMap* map = NetClient::getInstance()->getMap()) {
        ghostSprite->setLocalZOrder(map->depthAt(ghostSprite->getPositionY()));
    }
}

void PixesEffect::setGhostRotate(int degrees)
{
    if (ghostSprite) ghostSprite->setRotation(float(degrees));
}

void PixesEffect::setEffectRotate(int degrees)
{
    if (effectSprite) effectSprite->setRotation(float(degrees));
}

void PixesEffect::setEffectOffset(cocos2d::Vec2 offset) { effectOffset = offset; }

void PixesEffect::setMapPosition(int, int x, int y)
{
    NetClient* client = NetClient::getInstance();
    if (!client->getMap() || !ghostSprite) return;
    ghostSprite->setPosition(client->logicPosToPixesPos(uint32_t(x), uint32_t(y)));
}
