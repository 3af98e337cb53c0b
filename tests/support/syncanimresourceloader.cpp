/*
 * Loads the texture during the request but hands over the result later: asyncLoadRes parks the
 * callback under a fresh id and queues deliver, which runs it only if that id is still waiting.
 * Cancelling just erases the id, so the queued call still comes and drops its texture reference.
 */
#include "syncanimresourceloader.h"

#include "assets/animateinfocache.h"
#include "cocos2d.h"

using cocos2d::Director;
using cocos2d::FileUtils;
using cocos2d::Texture2D;

int SyncAnimResourceLoader::asyncLoadRes(const std::string& key, const std::string& path, int type, int id,
                                         Completion callback)
{
    const int requestId = ++requestCounter;
    waiting[requestId] = std::move(callback);

    Texture2D* texture = nullptr;
    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(path);
    if (!fullPath.empty() && FileUtils::getInstance()->isFileExist(fullPath)) {
        texture = Director::getInstance()->getTextureCache()->addImage(fullPath);
    }
    if (texture) {
        // Keeps the texture alive until deliver runs, which releases it even when the request was
        // cancelled.
        texture->retain();
        if (!AnimateInfoCache::getInstance()->createAnimateInfo(key, type, id, path, fullPath)) {
            cocos2d::log("SyncAnimResourceLoader::asyncLoadRes no animation frames for %s", path.c_str());
        }
    }
    // Missing animation frames are only logged; success depends on the texture alone.
    const bool ok = texture != nullptr;
    Director::getInstance()->getScheduler()->performFunctionInCocosThread(
        [this, requestId, path, ok, texture] { deliver(requestId, path, ok, texture); });
    return requestId;
}

void SyncAnimResourceLoader::deliver(int requestId, const std::string& path, bool ok, Texture2D* texture)
{
    auto found = waiting.find(requestId);
    if (found != waiting.end()) {
        // Moved out and erased before the call, so the callback can start or cancel requests
        // without disturbing an entry still in use.
        Completion callback = std::move(found->second);
        waiting.erase(found);
        if (callback) callback(path, ok, texture);
    }
    if (texture) texture->release();
}

void SyncAnimResourceLoader::cancelLoadRes(const std::string&, int requestId) { waiting.erase(requestId); }

bool SyncAnimResourceLoader::loadTexture(const std::string& fullPath, const TextureReady& ready)
{
    Texture2D* texture = Director::getInstance()->getTextureCache()->addImage(fullPath);
    if (ready) ready(texture);
    return false;
}
