/*
 * Keeps a state per path in step with two maps of retained textures and a list of waiting events.
 * A request goes through load or asyncLoadAndListener into startLoad, and the engine's answer
 * returns through onAsyncLoaded, which records the texture or tries again, then hands the outcome
 * to deliver. The state decides which map getTexture reads, so the code that records or releases a
 * texture changes state and map together. Releasing is a separate path that works from reference
 * counts or by name.
 */
#include "assets/cachemanager.h"

#include <vector>

#include "core/systemutil.h"

using cocos2d::Director;
using cocos2d::FileUtils;
using cocos2d::Texture2D;
using cocos2d::TextureCache;

namespace {

TextureCache* engineCache()
{
    return Director::getInstance()->getTextureCache();
}

} // namespace

CacheManager* CacheManager::getInstance()
{
    // Never destroyed: textures and listeners may still reach it at exit.
    static CacheManager* instance = new CacheManager();
    return instance;
}

std::unique_ptr<CacheManager> CacheManager::createSeparate()
{
    // The constructor is protected, so std::make_unique could not call it; a member function can.
    return std::unique_ptr<CacheManager>(new CacheManager());
}

// Members are destroyed in reverse order of declaration, so loader, declared last, goes first and
// withdraws its callbacks while the maps they write to still exist.
CacheManager::~CacheManager() = default;

bool CacheManager::asyncLoad(const std::string& path, bool keep) { return load(path, keep, cocos2d::ImageLimit()); }

// True means that a load is under way after the call. False covers a held texture, a missing file
// and a texture the engine delivered during the call.
bool CacheManager::load(const std::string& path, bool keep, const cocos2d::ImageLimit& limit)
{
    const int state = getCache(path);
    if (state == LOADING) return true;
    if (state == CACHED || state == KEPT) return false;
    if (!FileUtils::getInstance()->isFileExist(path)) return false;
    // A load asked for from outside starts a fresh series of tries.
    if (!retrying) retries.erase(path);
    return startLoad(path, keep, limit);
}

bool CacheManager::startLoad(const std::string& path, bool keep, const cocos2d::ImageLimit& limit)
{
    // Set before the engine is asked: it may deliver during the call, and a later write would
    // replace CACHED or KEPT with LOADING.
    states[path] = LOADING;
    auto loaded = [this, path, keep, limit](Texture2D* texture, TextureCache::LoadResult result) {
        onAsyncLoaded(path, texture, keep, limit, result);
    };
    return loader.current()->addImageAsync(path, loaded, this, limit);
}

LoadEvent* CacheManager::asyncLoadAndListener(const std::string& path, const LoadEvent::Listener& listener, bool keep,
                                              const cocos2d::ImageLimit& limit)
{
    const int state = getCache(path);
    if (state == CACHED || state == KEPT) {
        Texture2D* texture = getTexture(path);
        if (listener) listener(path, texture);
        return nullptr;
    }
    // When a load already runs, the new event simply joins it, and that load's own keep and limit
    // stay in force.
    if (state != LOADING) {
        if (!FileUtils::getInstance()->isFileExist(path)) return nullptr;
        retries.erase(path);
        if (!startLoad(path, keep, limit)) {
            // The engine held the texture and has delivered it already.
            Texture2D* texture = getTexture(path);
            if (texture && listener) listener(path, texture);
            return nullptr;
        }
    }
    LoadEvent* event = LoadEvent::create(path, listener);
    if (event) appendEvent(event);
    return event;
}

void CacheManager::appendEvent(LoadEvent* event)
{
    pending[event->path].pushBack(event);
}

void CacheManager::onAsyncLoaded(const std::string& path, Texture2D* texture, bool keep,
                                 const cocos2d::ImageLimit& limit, TextureCache::LoadResult result)
{
    if (texture) {
        retries.erase(path);
        if (keep) {
            states[path] = KEPT;
            kept.insert(path, texture);
        } else {
            states[path] = CACHED;
            cache.insert(path, texture);
        }
        deliver(path, texture);
        return;
    }

    // Has to be NONE before the retry, because load returns at once for a path still marked
    // LOADING.
    states[path] = NONE;
    int& tries = retries[path];
    // A picture over its limit stays over it: the refusal was logged once,
    // and no further try is made.
    if (tries < MAX_RETRIES && result != TextureCache::LoadResult::OVER_LIMIT) {
        // With MAX_RETRIES at 3, the first failure and two more each start another try, and the
        // fourth failure in a row gives up. The reference tries is not used after load, since a
        // delivery inside that call erases the entry.
        ++tries;
        // Tells load to leave the count alone; erased on each retry, it would never reach the
        // maximum.
        retrying = true;
        load(path, keep, limit);
        retrying = false;
        // Loading again, or already delivered by an engine that held it.
        if (getCache(path) != NONE) return;
    }
    // Out of tries (or the file went away): the listeners learn that no
    // texture is coming rather than waiting for ever.
    retries.erase(path);
    if (result != TextureCache::LoadResult::OVER_LIMIT)
        cocos2d::log("CacheManager::onAsyncLoaded cannot load image:%s", path.c_str());
    deliver(path, nullptr);
}

void CacheManager::deliver(const std::string& path, Texture2D* texture)
{
    auto entry = pending.find(path);
    if (entry == pending.end()) return;
    // Listeners may ask for more textures (even this one) while we call them.
    cocos2d::Vector<LoadEvent*> events = std::move(entry->second);
    pending.erase(entry);
    for (LoadEvent* event : events) {
        // The active flag is read just before each call, so an event cancelled by an earlier
        // listener in this round is skipped.
        if (event->active && event->listener) event->listener(path, texture);
    }
}

// A path still loading asynchronously is loaded here as well. Its waiting listeners are not called
// from here but when the asynchronous load ends.
Texture2D* CacheManager::loadImage(const std::string& path, bool keep)
{
    if (Texture2D* held = getTexture(path)) return held;
    Texture2D* texture = engineCache()->addImage(path);
    if (!texture) return nullptr;
    if (keep) {
        states[path] = KEPT;
        kept.insert(path, texture);
    } else {
        states[path] = CACHED;
        cache.insert(path, texture);
    }
    return texture;
}

int CacheManager::getCache(const std::string& path) const
{
    auto it = states.find(path);
    return it == states.end() ? NONE : it->second;
}

Texture2D* CacheManager::getTexture(const std::string& path) const
{
    switch (getCache(path)) {
    case CACHED: return cache.at(path);
    case KEPT: return kept.at(path);
    default: return nullptr;
    }
}

void CacheManager::calcuTextureMem()
{
    textureMem = 0.0f;
    for (const auto& entry : engineCache()->getTextures()) {
        const Texture2D* texture = entry.second;
        // Whole-number division drops the fraction per texture: 1024 x 1024 gives 4096 kilobytes,
        // or 4 megabytes, while 10 x 10 gives 400 bytes and counts as 0.
        const int32_t kilobytes = texture->getPixelsHigh() * texture->getPixelsWide() * 4 / 1024;
        textureMem += static_cast<float>(kilobytes) / 1024.0f;
    }
}

void CacheManager::releaseUnused(bool all)
{
    if (all) {
        releaseAll();
        return;
    }

    std::vector<std::string> unused;
    for (const auto& entry : cache) {
        // Two references are the engine cache's and this map's own; a third means somebody still
        // uses the texture. Names are collected first because erasing inside the loop would
        // invalidate its iterator.
        if (entry.second->getReferenceCount() <= 2) unused.push_back(entry.first);
    }
    for (const std::string& path : unused) {
        states.erase(path);
        cache.erase(path);
    }

    auto& textures = engineCache()->getTextures();
    for (auto it = textures.begin(); it != textures.end();) {
        // Textures dropped above have fallen from two references to one and go here. Kept ones
        // still have the reference from kept and stay.
        if (it->second->getReferenceCount() == 1) {
            it->second->release();
            it = textures.erase(it);
        } else {
            ++it;
        }
    }
    calcuTextureMem();
}

void CacheManager::releaseAll()
{
    kept.clear();
    cache.clear();
    TextureCache* textures = engineCache();
    // Run after both maps are cleared but before states is, since states supplies the names to
    // remove.
    for (const auto& entry : states) textures->removeTextureForKey(entry.first);
    states.clear();
    textures->removeUnusedTextures();
}

void CacheManager::releaseCache(const std::string& path)
{
    const int state = getCache(path);
    if (state == CACHED) {
        cache.erase(path);
    } else if (state == KEPT) {
        kept.erase(path);
    } else {
        return;
    }
    SystemUtil::printConsole("缓存管理器 释放纹理:%s\n", path.c_str());
    engineCache()->removeTextureForKey(path);
    states.erase(path);
}
