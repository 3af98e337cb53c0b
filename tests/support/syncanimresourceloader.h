#pragma once
// A test loader: textures come only from the search paths, read at request
// time (loadTexture too answers at once); nothing is downloaded and no
// texture use is counted. The completions
// still run later on the main thread (in the next frame), as the resource
// manager's do, so the animation classes see one behaviour.

#include <string>
#include <unordered_map>

#include "assets/animresourceloader.h"

class SyncAnimResourceLoader : public AnimResourceLoader {
public:
    int asyncLoadRes(const std::string& key, const std::string& path, int type, int id,
                     Completion callback) override;
    void cancelLoadRes(const std::string& key, int requestId) override;
    bool loadTexture(const std::string& fullPath, const TextureReady& ready) override;
    void registerPlistInfo(const std::string&, const std::string&, const std::string&) override {}
    void releasePlistInfo(const std::string&, int, bool) override {}

    // Requests whose completion has not run and was not cancelled.
    size_t pendingCount() const { return waiting.size(); }

private:
    void deliver(int requestId, const std::string& path, bool ok, cocos2d::Texture2D* texture);

    int requestCounter = 0;
    // Each request on its own: a queue dropped with its Director leaves no
    // merged list behind for later requests to join.
    std::unordered_map<int, Completion> waiting;
};
