/*
 * Turns a part type, an id, a direction and an action into a file id, checks that BinManager has a
 * frame table with that direction, and builds either an AnimateSprite or an engine Animate from
 * it. The synchronous path loads the sheet and returns the action; the asynchronous one retains
 * the sprite, requests the sheet and finishes in onAsyncTextureLoaded, which drops that reference.
 * Both paths look in animateCache first, and the async flag in the key keeps their entries apart.
 * The cache holds a reference to each stored action until remAllAnimate or the destructor runs.
 */
#include "assets/animmanager.h"

#include <cstdint>
#include <cstdio>

#include "assets/animatesprite.h"
#include "assets/binmanager.h"
#include "assets/cachemanager.h"
#include "assets/framedata.h"

using cocos2d::Animate;
using cocos2d::Animation;
using cocos2d::BlendFunc;
using cocos2d::Sprite;
using cocos2d::SpriteFrame;
using cocos2d::Texture2D;

namespace {

// Indexed by part type, so the order matters: type 4 has to stay "effect/". The type must pass
// validType before it is used here.
const char* const PART_FOLDERS[AnimManager::PART_TYPE_COUNT] = {"cloth/", "weapon/", "mount/", "wing/",
                                                                  "effect/", "fashion/", "fabao/"};

bool validType(int type)
{
    return type >= 0 && type < AnimManager::PART_TYPE_COUNT;
}

// The frame table of (type, fileId) when it has the direction; null otherwise.
FrameData* frameDataFor(int type, int fileId, int dir)
{
    if (!validType(type)) return nullptr;
    FrameData* data = BinManager::getInstance()->getFrameData(type, fileId);
    if (!data || dir >= data->DirCount()) return nullptr;
    return data;
}

const BlendFunc& blendFor(bool additive)
{
    return additive ? BlendFunc::ADDITIVE : BlendFunc::ALPHA_PREMULTIPLIED;
}

} // namespace

AnimManager* AnimManager::getInstance()
{
    // Never destroyed: it holds engine actions that must not outlive the engine.
    static AnimManager* const instance = new AnimManager();
    return instance;
}

std::unique_ptr<AnimManager> AnimManager::createSeparate() { return std::unique_ptr<AnimManager>(new AnimManager()); }

AnimManager::~AnimManager() { remAllAnimate(); }

const char* AnimManager::partFolder(int type)
{
    return validType(type) ? PART_FOLDERS[type] : "";
}

std::string AnimManager::texturePath(int type, int fileId, bool additive)
{
    char path[64];
    std::snprintf(path, sizeof(path), "%s%d%s", partFolder(type), fileId, additive ? ".jpg" : ".png");
    return path;
}

int64_t AnimManager::baseOf(int type, int id, uint16_t dir)
{
    // With id 1234 the base is 123400; if type is 4 and 123400 is in the simple-file set,
    // direction 3 gives 12340003 instead, so each direction has its own file id. Multiplying in 64
    // bits keeps a large id from overflowing.
    const int64_t base = int64_t(id) * 100;
    // The simple-file set holds 32-bit ids; a base outside them is no simple file.
    const bool simple = type == 4 && base >= INT32_MIN && base <= INT32_MAX &&
                        BinManager::getInstance()->isSimpleFile(int(base));
    return simple ? int64_t(id) * 10000 + dir : base;
}

bool AnimManager::fileIdOf(int type, int id, uint16_t dir, int action, int& fileId, const char* caller)
{
    // For id 21474836 the base is 2147483600, so action 47 still fits as 2147483647 and action 48
    // is refused. On refusal fileId is left as the caller set it.
    const int64_t wide = baseOf(type, id, dir) + action;
    if (wide < INT32_MIN || wide > INT32_MAX) {
        cocos2d::log("%s: animation %d of type %d (direction %d, action %d) gives file id %lld, out of range, refused",
                     caller, id, type, int(dir), action, static_cast<long long>(wide));
        return false;
    }
    fileId = int(wide);
    return true;
}

std::string AnimManager::spriteKey(int type, int fileId)
{
    // Type 4 with file 123400 gives "400123400"; the sum is made in 64 bits because type 6 with a
    // large file id exceeds an int.
    return std::to_string(int64_t(type) * 100000000 + fileId);
}

AnimateSprite* AnimManager::createAnimateSprite(int type, int id, uint16_t dir, float interval, int loops,
                                                bool additive, int action, bool flipX)
{
    int fileId = 0;
    if (!validType(type) || !fileIdOf(type, id, dir, action, fileId, "AnimManager::createAnimateSprite")) return nullptr;
    if (!frameDataFor(type, fileId, dir)) return nullptr;

    AnimateSprite* sprite = AnimateSprite::create();
    if (!sprite) return nullptr;
    sprite->setBlendFunc(blendFor(additive));
    sprite->setAnimate(texturePath(type, fileId, additive), spriteKey(type, fileId), loops, interval, flipX, type, fileId, dir, -1, nullptr);
    return sprite;
}

cocos2d::Vector<SpriteFrame*> AnimManager::buildFrames(Texture2D* texture, FrameData* data, int dir)
{
    cocos2d::Vector<SpriteFrame*> frames;
    const int8_t row = static_cast<int8_t>(dir);
    // A direction without its frame 0 counts as having no animation; later gaps are merely
    // skipped, which makes the animation shorter.
    if (!data->GetInfo(row, 0)) return frames;
    for (int frame = 0; frame < data->FrameCount(); ++frame) {
        BizFrame* info = data->GetInfo(row, static_cast<int16_t>(frame));
        if (!info) continue;
        SpriteFrame* sprite =
            SpriteFrame::createWithTexture(texture, info->rect, info->rotated, info->offset, info->sourceSize);
        if (sprite) frames.pushBack(sprite);
    }
    return frames;
}

Animate* AnimManager::findCached(const CacheKey& key) const
{
    auto it = animateCache.find(key);
    return it == animateCache.end() ? nullptr : it->second;
}

void AnimManager::storeCached(const CacheKey& key, Animate* animate)
{
    // Tested before the retain: emplace does nothing for a key already present, and the extra
    // reference would then never be released. The first action stored for a key stays.
    if (animateCache.count(key)) return;
    animate->retain();
    animateCache.emplace(key, animate);
}

Animate* AnimManager::getPlistAnimate(int type, int id, uint16_t dir, int delay, bool additive, bool cache,
                                      int action)
{
    int fileId = 0;
    if (!validType(type) || !fileIdOf(type, id, dir, action, fileId, "AnimManager::getPlistAnimate")) return nullptr;
    // The loop count is fixed at 1 because this path builds single-pass animations. The cache flag
    // is not part of the key: it decides about storing a new action, while a hit is returned
    // either way.
    const CacheKey key{false, type, fileId, dir, additive, delay, 1};
    if (Animate* cached = findCached(key)) return cached;

    FrameData* data = frameDataFor(type, fileId, dir);
    if (!data) return nullptr;
    Texture2D* texture = CacheManager::getInstance()->loadImage(texturePath(type, fileId, additive), false);
    if (!texture) return nullptr;
    const cocos2d::Vector<SpriteFrame*> frames = buildFrames(texture, data, dir);
    if (frames.empty()) return nullptr;

    // The default delay of 4 shows each frame for 4/30 s, about 0.133 s.
    Animate* animate = Animate::create(Animation::createWithSpriteFrames(frames, delay * DELAY_UNIT, 1));
    if (animate && cache) storeCached(key, animate);
    return animate;
}

// True means that a cached action was started or a load was requested, not that the animation will
// be seen: the callback may still find no texture or no frames. Each refusal comes before the
// retain, so false leaves the sprite's reference count unchanged.
bool AnimManager::getPlistAnimateAsync(Sprite* sprite, int type, int id, uint16_t dir, int loops, int delay,
                                       bool additive, bool cache)
{
    int fileId = 0;
    if (!sprite || !validType(type) || !fileIdOf(type, id, dir, 0, fileId, "AnimManager::getPlistAnimateAsync"))
        return false;
    const CacheKey key{true, type, fileId, dir, additive, delay, loops};
    if (Animate* cached = findCached(key)) {
        // One action object can drive one node at a time; the cached one may
        // already be running elsewhere.
        sprite->runAction(cached->clone());
        return true;
    }

    if (!frameDataFor(type, fileId, dir)) return false;
    const std::string path = texturePath(type, fileId, additive);
    if (!cocos2d::FileUtils::getInstance()->isFileExist(path)) return false;

    // Keeps the sprite alive until the texture callback, whose two branches each release it once.
    sprite->retain();
    sprite->setBlendFunc(blendFor(additive));
    LoadEvent* event = CacheManager::getInstance()->asyncLoadAndListener(
        path,
        [this, watch = liveness.watch(), sprite, key, dir, delay, loops, cache](const std::string&,
                                                                                Texture2D* texture) {
            if (LivenessToken::alive(watch)) {
                onAsyncTextureLoaded(texture, sprite, key, dir, delay, loops, cache);
            } else {
                sprite->release();
            }
        },
        false);
    if (event) event->setActive(true);
    return true;
}

void AnimManager::onAsyncTextureLoaded(Texture2D* texture, Sprite* sprite, const CacheKey& key, int dir, int delay,
                                       int loops, bool cache)
{
    FrameData* data = frameDataFor(key.type, key.fileId, dir);
    if (texture && data) {
        const cocos2d::Vector<SpriteFrame*> frames = buildFrames(texture, data, dir);
        if (!frames.empty()) {
            // With loops 0 one pass is built and RepeatForever repeats it below; with loops 3 the
            // Animation itself plays three times and RemoveSelf then takes the sprite off its
            // parent.
            const unsigned int times = loops != 0 ? static_cast<unsigned int>(loops) : 1u;
            Animate* animate = Animate::create(Animation::createWithSpriteFrames(frames, delay * DELAY_UNIT, times));
            if (animate) {
                if (cache) storeCached(key, animate);
                // Our own reference is the last one: nobody shows the sprite any more.
                if (sprite->getReferenceCount() > 1) {
                    if (loops != 0)
                        sprite->runAction(cocos2d::Sequence::create(animate, cocos2d::RemoveSelf::create(true), nullptr));
                    else
                        sprite->runAction(cocos2d::RepeatForever::create(animate));
                }
            }
        }
    }
    // Reached on every path, including a failed load, to balance the retain in
    // getPlistAnimateAsync.
    sprite->release();
}

void AnimManager::remAllAnimate()
{
    std::map<CacheKey, Animate*> old;
    // The cache is emptied before the first release, so it holds no pointer to a freed action at
    // any point. An action still running survives, as the engine's action manager has its own
    // reference.
    old.swap(animateCache);
    for (auto& entry : old) entry.second->release();
}
