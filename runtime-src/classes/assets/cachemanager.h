#pragma once
// The game's bookkeeping over the engine's TextureCache: per path whether a
// texture is unknown (0), loading (1), cached (2) or kept (3); one reference
// of its own to every texture it loaded; asynchronous loads delivered to
// cancellable LoadEvents; release of textures nobody uses; and an estimate of
// the video memory of all engine textures, in megabytes. Main thread only.

#include <memory>
#include <string>
#include <unordered_map>

#include "assets/loadevent.h"
#include "assets/textureloaderhold.h"
#include "cocos2d.h"

class CacheManager {
public:
    enum State { NONE = 0, LOADING = 1, CACHED = 2, KEPT = 3 };
    // Undecodable images are tried again this many times in a row before
    // their listeners are called without a texture.
    static const int MAX_RETRIES = 3;

    static CacheManager* getInstance();
    // An empty cache of its own beside the shared one, for the scripts' `new`.
    static std::unique_ptr<CacheManager> createSeparate();
    // Withdraws the callbacks of loads still under way, which capture this,
    // and releases the references it took; the engine's cache keeps its
    // textures.
    virtual ~CacheManager();

    // Starts an asynchronous load unless one runs (true), the texture is held
    // (false) or the file is missing (false).
    virtual bool asyncLoad(const std::string& path, bool keep = false);
    // A held texture is handed to the listener at once (null result); else an
    // event for the load is returned, which the caller activates. Null and no
    // call when the file is missing. A picture over limit (checked from its
    // header on the loader's thread) is not decoded and not tried again: the
    // listeners get no texture.
    LoadEvent* asyncLoadAndListener(const std::string& path, const LoadEvent::Listener& listener, bool keep = false,
                                    const cocos2d::ImageLimit& limit = cocos2d::ImageLimit());
    // Synchronous load through the engine, recorded like an asynchronous one.
    cocos2d::Texture2D* loadImage(const std::string& path, bool keep = false);

    int getCache(const std::string& path) const;
    cocos2d::Texture2D* getTexture(const std::string& path) const;

    float getTextureMem() const { return textureMem; }
    // Every engine texture counted as pixelsHigh x pixelsWide x 4 bytes,
    // rounded down to whole kilobytes.
    void calcuTextureMem();

    // all: releaseAll. Else drops the cached textures nothing else holds and
    // the engine textures only the engine's cache holds.
    void releaseUnused(bool all);
    void releaseAll();
    void releaseCache(const std::string& path);

protected:
    CacheManager() = default;

private:
    CacheManager(const CacheManager&) = delete;
    CacheManager& operator=(const CacheManager&) = delete;

    // asyncLoad within limit.
    bool load(const std::string& path, bool keep, const cocos2d::ImageLimit& limit);
    bool startLoad(const std::string& path, bool keep, const cocos2d::ImageLimit& limit);
    void onAsyncLoaded(const std::string& path, cocos2d::Texture2D* texture, bool keep,
                       const cocos2d::ImageLimit& limit, cocos2d::TextureCache::LoadResult result);
    void appendEvent(LoadEvent* event);
    void deliver(const std::string& path, cocos2d::Texture2D* texture);

    std::unordered_map<std::string, int> states;
    cocos2d::Map<std::string, cocos2d::Texture2D*> kept;
    cocos2d::Map<std::string, cocos2d::Texture2D*> cache;
    float textureMem = 0.0f;
    std::unordered_map<std::string, cocos2d::Vector<LoadEvent*>> pending;
    // Failed decodes in a row per path; a load from outside starts afresh.
    std::unordered_map<std::string, int> retries;
    bool retrying = false;
    // The engine cache the pending loads were given to, so the destructor
    // can withdraw them even after the Director is gone.
    TextureLoaderHold loader{this};
};
