#pragma once
// The textures loaded from files, keyed by the full path of the file (so one
// file reached under two relative names is one texture). The cache holds one
// reference to each texture.
//
// Asynchronous loads decode on one loader thread; textures are made and
// callbacks run on the main thread, in update(), which the owner calls once per
// frame (the Director does). update() spends about 4 ms on uploads and then
// leaves the rest for the following frames, so a burst of loads never stalls a
// frame. The budget is checked before every step, and a picture is uploaded
// in slices of rows sized from the measured upload rate, so one large picture
// is spread over several frames rather than taking one whole. A load may carry
// a size limit, which the loader thread checks from the picture's header
// before it decodes, so a picture too large for its role costs the main
// thread nothing.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/ref.h"
#include "platform/imagelimit.h"

namespace cocos2d {

class Image;
class Texture2D;

class TextureCache : public Ref {
public:
    using AsyncCallback = std::function<void(Texture2D*)>;
    // How an asynchronous load ended: FAILED is a missing or undecodable
    // file, OVER_LIMIT a picture refused for its size (not decoded).
    enum class LoadResult { LOADED, FAILED, OVER_LIMIT };
    using AsyncResultCallback = std::function<void(Texture2D*, LoadResult)>;

    // Upload time update() may spend in one frame, in microseconds.
    static const int64_t UPLOAD_BUDGET_MICROS = 4000;
    // The upload rate assumed until one is measured, in bytes per
    // microsecond: 2 MB in a frame's budget.
    static constexpr double INITIAL_UPLOAD_BYTES_PER_MICRO = 500.0;

    TextureCache();
    ~TextureCache() override;

    // Loads a file synchronously (relative paths through the search paths);
    // null when the file is missing, cannot be decoded or is over limit (its
    // header read first). A cached texture is answered as it is.
    Texture2D* addImage(const std::string& path, const ImageLimit& limit = ImageLimit());
    // Makes a texture from a decoded image and caches it under `key`; an
    // existing texture of that key is returned instead.
    Texture2D* addImage(Image* image, const std::string& key);

    // true: queued; the callback runs later on the main thread with the
    // texture, or with null when no image could be made. A path already in
    // flight joins that load (one decode, callbacks in call order).
    // false: the texture is cached; the callback has run before the return.
    // A callback given an owner can be withdrawn with unbindImageAsync(owner);
    // an object that captures itself in the callback passes itself and
    // unbinds in its destructor.
    bool addImageAsync(const std::string& path, const AsyncCallback& callback, const void* owner = nullptr);
    // The same within limit; the callback also learns how the load ended. A
    // load that joins one in flight shares its limit; a cached texture is
    // answered as it is.
    bool addImageAsync(const std::string& path, const AsyncResultCallback& callback, const void* owner,
                       const ImageLimit& limit);
    // Loads the picture of stagedFullPath, a file not yet under its own name
    // (a download being checked), and caches the texture under fullPath, the
    // name the caller gives the file once the texture has come.
    bool addStagedImageAsync(const std::string& stagedFullPath, const std::string& fullPath,
                             const AsyncResultCallback& callback, const void* owner, const ImageLimit& limit);
    // Drops every pending callback of owner, which is then never called. The
    // loads themselves go on: the textures still reach the cache.
    void unbindImageAsync(const void* owner);

    // Looks up a key, then the key resolved through the search paths.
    Texture2D* getTextureForKey(const std::string& key);
    // Looks up a full path as it is; null when not cached.
    Texture2D* getTextureForKeyEx(const std::string& fullPath);

    // The cache's own map. Callers may erase entries; whoever erases one
    // releases its texture.
    std::unordered_map<std::string, Texture2D*>& getTextures() { return _textures; }

    void removeTextureForKey(const std::string& key);
    void removeTexture(Texture2D* texture);
    // Drops the textures nothing but the cache holds.
    void removeUnusedTextures();
    // Drops the texture of a full path when nothing but the cache holds it.
    void removeUnusedTextureForKeyEx(const std::string& fullPath);
    // Drops the textures that nothing but the cache holds and that were
    // neither added nor looked up since the previous clearDated.
    void clearDated();
    void removeAllTextures();

    // The per-frame pump of asynchronous loads (main thread).
    void update(float dt);
    // Loads queued or decoding (not yet delivered).
    size_t getPendingAsyncCount() const { return _inFlight.size(); }
    // Whether a picture is part way through its upload.
    bool isUploading() const { return _uploading != nullptr; }

    // Stops the loader thread; pending loads are dropped without callbacks.
    void waitForQuit();

private:
    struct AsyncRequest;

    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    void insert(const std::string& key, Texture2D* texture);
    void touch(const std::string& key);
    void startLoader();
    void loaderMain();
    std::unique_ptr<AsyncRequest> nextRequest();
    bool startUpload(AsyncRequest& request);
    // What one update() uploaded: the time the rate estimate charges for it
    // (the frame ends when either this or the clock says the budget is
    // spent), and the bytes and measured time that refine the estimate.
    struct FrameUploads {
        int64_t charged = 0;
        double bytes = 0.0;
        int64_t micros = 0;
    };

    bool uploadSlice(AsyncRequest& request, int64_t budgetMicros, FrameUploads& uploads);
    void deliver(std::unique_ptr<AsyncRequest> request);

    std::unordered_map<std::string, Texture2D*> _textures;
    // The clearDated round in which each key was last added or looked up.
    std::unordered_map<std::string, uint64_t> _lastUse;
    uint64_t _round = 0;

    struct PendingCallback {
        AsyncResultCallback callback;
        const void* owner;
    };

    // key: the cache key; source: the file to decode.
    bool queueAsync(const std::string& key, const std::string& source, const AsyncResultCallback& callback,
                    const void* owner, const ImageLimit& limit);

    // Main thread: requests not yet delivered, by key, with their callbacks.
    std::unordered_map<std::string, std::vector<PendingCallback>> _inFlight;
    // The callbacks deliver() is calling, out of _inFlight but still unbindable.
    std::vector<PendingCallback>* _delivering = nullptr;
    // Requests that need no decoding (missing files), delivered by update().
    std::deque<std::unique_ptr<AsyncRequest>> _undecodable;
    // The picture being uploaded over frames, and the rate uploads ran at.
    std::unique_ptr<AsyncRequest> _uploading;
    double _uploadBytesPerMicro = INITIAL_UPLOAD_BYTES_PER_MICRO;

    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::unique_ptr<AsyncRequest>> _toDecode;
    std::deque<std::unique_ptr<AsyncRequest>> _decoded;
    bool _quit = false;
    std::thread _loader;
};

} // namespace cocos2d
