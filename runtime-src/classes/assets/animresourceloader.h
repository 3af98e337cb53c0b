#pragma once
// Where the animation classes get their textures from and report texture use.
// AnimateInfoCache and AnimateSprite talk only to this interface; the resource
// manager (ResourceMgr) is the loader unless another one is installed with
// setCurrent() (tests do): it does the loading, downloading and the per-key
// texture use counts.

#include <functional>
#include <string>

namespace cocos2d {
class Texture2D;
}

class AnimResourceLoader {
public:
    // Called on the main thread, never from inside asyncLoadRes: relPath is the
    // path of the first request for the key, ok tells whether a texture came.
    using Completion = std::function<void(const std::string& relPath, bool ok, cocos2d::Texture2D* texture)>;
    using TextureReady = std::function<void(cocos2d::Texture2D* texture)>;

    virtual ~AnimResourceLoader() = default;

    // Starts or joins the load of the texture at path under key; once the
    // texture is there the loader has AnimateInfoCache build the record of
    // (type, id) and then calls the completion. Returns the request id (> 0).
    virtual int asyncLoadRes(const std::string& key, const std::string& path, int type, int id,
                             Completion callback) = 0;
    // Drops one completion of key; the load itself goes on.
    virtual void cancelLoadRes(const std::string& key, int requestId) = 0;
    // Loads the present image file at fullPath into the engine texture cache.
    // true: queued, and ready runs later on the main thread with the texture
    // (null when none could be made); false: ready has run before the return.
    // By default the engine decodes it on its loader thread.
    virtual bool loadTexture(const std::string& fullPath, const TextureReady& ready);
    // One more user of key's texture (a record was built on it).
    virtual void registerPlistInfo(const std::string& key, const std::string& path,
                                   const std::string& fullPath) = 0;
    // count fewer users of key's texture; stamp sets its last use to the cache clock.
    virtual void releasePlistInfo(const std::string& key, int count, bool stamp) = 0;

    // The loader in use: the installed one, else the resource manager.
    static AnimResourceLoader* current();
    // Installs a loader (not owned; it must outlive its use) or, with null,
    // goes back to the resource manager.
    static void setCurrent(AnimResourceLoader* loader);
};
