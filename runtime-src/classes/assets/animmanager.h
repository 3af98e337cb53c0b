#pragma once
// Turns an animation of the animation tables into something that plays: an
// AnimateSprite that loads its own texture, or an engine Animate built from
// the sprite sheet of one part type, optionally cached and optionally run on a
// sprite once its texture has loaded. Main thread only.
//
// Blending follows the sheet's file: ".jpg" sheets are drawn additive, ".png"
// sheets (alpha premultiplied at load) premultiplied.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "cocos2d.h"
#include "core/livenesstoken.h"

class AnimateSprite;
class FrameData;

class AnimManager {
public:
    static constexpr int PART_TYPE_COUNT = 7;
    // Thirtieths of a second per delay unit.
    static constexpr float DELAY_UNIT = 0.033333335f;

    static AnimManager* getInstance();
    // A factory of its own (own animation cache) beside the shared one, for
    // the scripts' `new`. Loads it started and that end after it is gone
    // only give back the sprites they held.
    static std::unique_ptr<AnimManager> createSeparate();
    // Releases the cached actions.
    ~AnimManager();

    AnimateSprite* createAnimateSprite(int type, int id, uint16_t dir, float interval = 0.5f,
                                       int loops = 2147483647, bool additive = false, int action = 4,
                                       bool flipX = false);
    cocos2d::Animate* getPlistAnimate(int type, int id, uint16_t dir = 4, int delay = 4, bool additive = false,
                                      bool cache = false, int action = 0);
    bool getPlistAnimateAsync(cocos2d::Sprite* sprite, int type, int id, uint16_t dir = 4, int loops = 0,
                              int delay = 4, bool additive = false, bool cache = false);
    void remAllAnimate();

    // The folder of a part type ("cloth/", ...), "" outside 0 to 6.
    static const char* partFolder(int type);
    // partFolder(type) + fileId + ".jpg" (additive) or ".png".
    static std::string texturePath(int type, int fileId, bool additive);
    // id x 100, or id x 10000 + dir for a simple effect file (type 4), in
    // 64 bits: ids come from scripts and server messages.
    static int64_t baseOf(int type, int id, uint16_t dir);
    // baseOf + action as a file id; false, with a log line naming caller, when
    // it does not fit the 32-bit file ids of the animation tables.
    static bool fileIdOf(int type, int id, uint16_t dir, int action, int& fileId, const char* caller);
    // The key of an animated sprite's texture: type x 100000000 + file id, in decimal.
    static std::string spriteKey(int type, int fileId);
    // Number of cached actions.
    size_t getCachedCount() const { return animateCache.size(); }

private:
    // Everything that tells two cached actions apart.
    struct CacheKey {
        bool async;
        int type;
        int fileId;
        int dir;
        bool additive;
        int delay;
        int loops;
        bool operator<(const CacheKey& other) const
        {
            return std::tie(async, type, fileId, dir, additive, delay, loops) <
                   std::tie(other.async, other.type, other.fileId, other.dir, other.additive, other.delay,
                            other.loops);
        }
    };

    AnimManager() = default;
    AnimManager(const AnimManager&) = delete;
    AnimManager& operator=(const AnimManager&) = delete;

    cocos2d::Animate* findCached(const CacheKey& key) const;
    void storeCached(const CacheKey& key, cocos2d::Animate* animate);
    static cocos2d::Vector<cocos2d::SpriteFrame*> buildFrames(cocos2d::Texture2D* texture, FrameData* data,
                                                             int dir);
    // The frame table is looked up again here: it may have been replaced
    // since the request.
    void onAsyncTextureLoaded(cocos2d::Texture2D* texture, cocos2d::Sprite* sprite, const CacheKey& key, int dir,
                              int delay, int loops, bool cache);

    // The map holds one reference to each action.
    std::map<CacheKey, cocos2d::Animate*> animateCache;
    LivenessToken liveness;
};
