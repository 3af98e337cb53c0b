#include "renderer/texturecache.h"

#include <algorithm>

#include "base/clock.h"
#include "base/log.h"
#include "base/oncelog.h"
#include "platform/fileutils.h"
#include "platform/image.h"
#include "renderer/texture2d.h"

namespace cocos2d {

// One load in flight. It is created, delivered and destroyed on the main
// thread; the loader thread only fills in the image between the two queues.
struct TextureCache::AsyncRequest {
    explicit AsyncRequest(std::string k) : key(std::move(k)) {}
    ~AsyncRequest()
    {
        CC_SAFE_RELEASE(image);
        CC_SAFE_RELEASE(texture);
    }
    AsyncRequest(const AsyncRequest&) = delete;
    AsyncRequest& operator=(const AsyncRequest&) = delete;

    std::string key;
    // The file decoded: the key's own, or a staged one.
    std::string source;
    ImageLimit limit;
    Image* image = nullptr;
    bool decoded = false;
    bool overLimit = false;
    // The texture being filled from the image, and the rows filled so far.
    Texture2D* texture = nullptr;
    int rowsDone = 0;
};

namespace {
// A slice shorter than this says little about the upload rate.
const int64_t MIN_MEASURED_MICROS = 100;
// The slowest rate an unlucky measurement can pull the estimate down to.
const double MIN_BYTES_PER_MICRO = 16.0;
// The fastest rate the estimate rises to (the initial one), and how much it
// may rise in one frame. A copy into memory already touched runs many times
// faster than one into fresh pages (a new picture's), so a fast frame is
// only believed a little at a time and never past the start; a slow one at
// once.
const double MAX_BYTES_PER_MICRO = TextureCache::INITIAL_UPLOAD_BYTES_PER_MICRO;
const double MAX_RATE_GROWTH = 1.25;
} // namespace

TextureCache::TextureCache() = default;

TextureCache::~TextureCache()
{
    waitForQuit();
    removeAllTextures();
}

void TextureCache::touch(const std::string& key) { _lastUse[key] = _round; }

void TextureCache::insert(const std::string& key, Texture2D* texture)
{
    texture->setPath(key);
    _textures[key] = texture;
    touch(key);
}

Texture2D* TextureCache::addImage(const std::string& path, const ImageLimit& limit)
{
    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(path);
    if (fullPath.empty()) {
        // Asked for again and again (a sprite made every frame): said once.
        OnceLog::log("TextureCache missing " + path, "TextureCache::addImage: file not found: %s (logged once)",
                     path.c_str());
        return nullptr;
    }
    auto it = _textures.find(fullPath);
    if (it != _textures.end()) {
        touch(fullPath);
        return it->second;
    }
    Image image;
    if (!image.initWithImageFileThreadSafe(fullPath, limit)) {
        if (!image.isOverLimit()) log("TextureCache::addImage: cannot load %s", fullPath.c_str());
        return nullptr;
    }
    return addImage(&image, fullPath);
}

Texture2D* TextureCache::addImage(Image* image, const std::string& key)
{
    auto it = _textures.find(key);
    if (it != _textures.end()) {
        touch(key);
        return it->second;
    }
    if (!image) {
        log("TextureCache::addImage: no image for %s", key.c_str());
        return nullptr;
    }
    auto* texture = new Texture2D();
    if (!texture->initWithImage(image)) {
        log("TextureCache::addImage: cannot make a texture of %s", key.c_str());
        texture->release();
        return nullptr;
    }
    insert(key, texture);
    return texture;
}

bool TextureCache::addImageAsync(const std::string& path, const AsyncCallback& callback, const void* owner)
{
    AsyncResultCallback wrapped;
    if (callback) wrapped = [callback](Texture2D* texture, LoadResult) { callback(texture); };
    return addImageAsync(path, wrapped, owner, ImageLimit());
}

bool TextureCache::addImageAsync(const std::string& path, const AsyncResultCallback& callback, const void* owner,
                                 const ImageLimit& limit)
{
    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(path);
    if (fullPath.empty()) {
        // A missing file still gets its (null) answer through update(), so
        // every caller that was told "queued" hears back exactly once.
        if (_inFlight.count(path) == 0) {
            OnceLog::log("TextureCache missing " + path,
                         "TextureCache::addImageAsync: file not found: %s (logged once)", path.c_str());
        }
        return queueAsync(path, "", callback, owner, limit);
    }
    return queueAsync(fullPath, fullPath, callback, owner, limit);
}

bool TextureCache::addStagedImageAsync(const std::string& stagedFullPath, const std::string& fullPath,
                                       const AsyncResultCallback& callback, const void* owner, const ImageLimit& limit)
{
    return queueAsync(fullPath, stagedFullPath, callback, owner, limit);
}

bool TextureCache::queueAsync(const std::string& key, const std::string& source, const AsyncResultCallback& callback,
                              const void* owner, const ImageLimit& limit)
{
    auto it = source.empty() ? _textures.end() : _textures.find(key);
    if (it != _textures.end()) {
        touch(key);
        if (callback) callback(it->second, LoadResult::LOADED);
        return false;
    }
    auto pending = _inFlight.find(key);
    if (pending != _inFlight.end()) {
        pending->second.push_back({callback, owner});
        return true;
    }
    _inFlight[key].push_back({callback, owner});
    auto request = std::make_unique<AsyncRequest>(key);
    if (source.empty()) {
        _undecodable.push_back(std::move(request));
        return true;
    }
    request->source = source;
    request->limit = limit;
    request->image = new Image();
    startLoader();
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _toDecode.push_back(std::move(request));
    }
    _wake.notify_one();
    return true;
}

void TextureCache::startLoader()
{
    if (_loader.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _quit = false;
    }
    _loader = std::thread([this] { loaderMain(); });
}

void TextureCache::loaderMain()
{
    for (;;) {
        std::unique_ptr<AsyncRequest> request;
        {
            std::unique_lock<std::mutex> lock(_mutex);
            _wake.wait(lock, [this] { return _quit || !_toDecode.empty(); });
            if (_quit) return;
            request = std::move(_toDecode.front());
            _toDecode.pop_front();
        }
        // Only the image's own pixel fields are written here; the request
        // goes back to the main thread whatever the outcome.
        request->decoded = request->image->initWithImageFileThreadSafe(request->source, request->limit);
        request->overLimit = request->image->isOverLimit();
        std::lock_guard<std::mutex> lock(_mutex);
        _decoded.push_back(std::move(request));
    }
}

void TextureCache::update(float dt)
{
    CC_UNUSED_PARAM(dt);
    if (_inFlight.empty() && _undecodable.empty() && !_uploading) return;
    const int64_t start = Clock::nowMicros();
    FrameUploads uploads;
    for (;;) {
        const int64_t spent = std::max(Clock::nowMicros() - start, uploads.charged);
        if (spent >= UPLOAD_BUDGET_MICROS) break;
        if (!_uploading) {
            std::unique_ptr<AsyncRequest> request = nextRequest();
            if (!request) break;
            if (!startUpload(*request)) {
                deliver(std::move(request));
                continue;
            }
            _uploading = std::move(request);
        }
        if (uploadSlice(*_uploading, UPLOAD_BUDGET_MICROS - spent, uploads)) deliver(std::move(_uploading));
    }
    // Measured over the whole frame: single slices of small pictures are too
    // short to time.
    if (uploads.micros >= MIN_MEASURED_MICROS) {
        const double measured = uploads.bytes / static_cast<double>(uploads.micros);
        const double next =
            measured < _uploadBytesPerMicro ? measured : std::min(measured, _uploadBytesPerMicro * MAX_RATE_GROWTH);
        _uploadBytesPerMicro = std::max(MIN_BYTES_PER_MICRO, std::min(next, MAX_BYTES_PER_MICRO));
    }
}

std::unique_ptr<TextureCache::AsyncRequest> TextureCache::nextRequest()
{
    std::unique_ptr<AsyncRequest> request;
    if (!_undecodable.empty()) {
        request = std::move(_undecodable.front());
        _undecodable.pop_front();
        return request;
    }
    std::lock_guard<std::mutex> lock(_mutex);
    if (_decoded.empty()) return request;
    request = std::move(_decoded.front());
    _decoded.pop_front();
    return request;
}

// true when the request's picture is to be uploaded into a texture of its own.
bool TextureCache::startUpload(AsyncRequest& request)
{
    if (!request.decoded || _textures.count(request.key) != 0) return false;
    Image* image = request.image;
    auto* texture = new Texture2D();
    const Size size(static_cast<float>(image->getWidth()), static_cast<float>(image->getHeight()));
    if (!texture->initWithSize(image->getWidth(), image->getHeight(), size, image->hasPremultipliedAlpha())) {
        texture->release();
        return false;
    }
    request.texture = texture;
    return true;
}

// Uploads the rows the estimated rate allows in budgetMicros, one at least,
// and counts them into uploads; true when the picture is complete (or cannot
// be uploaded).
bool TextureCache::uploadSlice(AsyncRequest& request, int64_t budgetMicros, FrameUploads& uploads)
{
    Image* image = request.image;
    const size_t rowBytes = static_cast<size_t>(image->getWidth()) * 4;
    const int rowsLeft = image->getHeight() - request.rowsDone;
    const double affordable = static_cast<double>(budgetMicros) * _uploadBytesPerMicro / static_cast<double>(rowBytes);
    const int rows = std::max(1, static_cast<int>(std::min(affordable, static_cast<double>(rowsLeft))));
    const double bytes = static_cast<double>(rowBytes) * rows;
    uploads.charged += std::max<int64_t>(1, static_cast<int64_t>(bytes / _uploadBytesPerMicro));
    const int64_t before = Clock::nowMicros();
    const unsigned char* from = image->getData() + rowBytes * static_cast<size_t>(request.rowsDone);
    if (!request.texture->updateRows(from, request.rowsDone, rows)) {
        CC_SAFE_RELEASE_NULL(request.texture);
        request.decoded = false;
        return true;
    }
    uploads.micros += Clock::nowMicros() - before;
    uploads.bytes += bytes;
    request.rowsDone += rows;
    return request.rowsDone >= image->getHeight();
}

void TextureCache::unbindImageAsync(const void* owner)
{
    if (!owner) return;
    auto clear = [owner](std::vector<PendingCallback>& callbacks) {
        for (auto& pending : callbacks) {
            if (pending.owner == owner) pending = PendingCallback{nullptr, nullptr};
        }
    };
    for (auto& entry : _inFlight) clear(entry.second);
    // A callback being delivered may destroy another owner of the same load.
    if (_delivering) clear(*_delivering);
}

void TextureCache::deliver(std::unique_ptr<AsyncRequest> request)
{
    std::vector<PendingCallback> callbacks;
    auto pending = _inFlight.find(request->key);
    if (pending != _inFlight.end()) {
        callbacks = std::move(pending->second);
        _inFlight.erase(pending);
    }
    Texture2D* texture = nullptr;
    auto cached = _textures.find(request->key);
    if (cached != _textures.end()) {
        // Loaded synchronously while this request was decoding.
        texture = cached->second;
        touch(request->key);
    } else if (request->texture) {
        texture = request->texture;
        request->texture = nullptr; // the cache's reference now
        insert(request->key, texture);
    } else if (request->decoded) {
        texture = addImage(request->image, request->key);
    } else if (request->image && !request->overLimit) {
        // (A picture over its limit was named in the decoder's refusal.)
        log("TextureCache::addImageAsync: cannot load %s", request->key.c_str());
    }
    LoadResult result = LoadResult::LOADED;
    if (!texture) result = request->overLimit ? LoadResult::OVER_LIMIT : LoadResult::FAILED;
    // A callback may drop the texture from the cache; the later callbacks
    // still get a live one.
    CC_SAFE_RETAIN(texture);
    std::vector<PendingCallback>* outer = _delivering;
    _delivering = &callbacks;
    for (auto& pending : callbacks) {
        // Moved out first, so an unbind from inside leaves the running one alone.
        AsyncResultCallback callback = std::move(pending.callback);
        pending.owner = nullptr;
        if (callback) callback(texture, result);
    }
    _delivering = outer;
    CC_SAFE_RELEASE(texture);
}

void TextureCache::waitForQuit()
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _quit = true;
    }
    _wake.notify_all();
    if (_loader.joinable()) _loader.join();
    _toDecode.clear();
    _decoded.clear();
    _undecodable.clear();
    _uploading.reset();
    _inFlight.clear();
}

Texture2D* TextureCache::getTextureForKey(const std::string& key)
{
    auto it = _textures.find(key);
    if (it == _textures.end() && !key.empty()) {
        const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(key);
        if (!fullPath.empty()) it = _textures.find(fullPath);
    }
    if (it == _textures.end()) return nullptr;
    touch(it->first);
    return it->second;
}

Texture2D* TextureCache::getTextureForKeyEx(const std::string& fullPath)
{
    auto it = _textures.find(fullPath);
    if (it == _textures.end()) return nullptr;
    touch(fullPath);
    return it->second;
}

void TextureCache::removeTextureForKey(const std::string& key)
{
    auto it = _textures.find(key);
    if (it == _textures.end() && !key.empty()) {
        const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(key);
        if (!fullPath.empty()) it = _textures.find(fullPath);
    }
    if (it == _textures.end()) return;
    CC_SAFE_RELEASE(it->second);
    _lastUse.erase(it->first);
    _textures.erase(it);
}

void TextureCache::removeTexture(Texture2D* texture)
{
    if (!texture) return;
    for (auto it = _textures.begin(); it != _textures.end(); ++it) {
        if (it->second == texture) {
            _lastUse.erase(it->first);
            _textures.erase(it);
            texture->release();
            return;
        }
    }
}

void TextureCache::removeUnusedTextures()
{
    for (auto it = _textures.begin(); it != _textures.end();) {
        Texture2D* texture = it->second;
        if (!texture || texture->getReferenceCount() == 1) {
            CC_SAFE_RELEASE(texture);
            _lastUse.erase(it->first);
            it = _textures.erase(it);
        } else {
            ++it;
        }
    }
}

void TextureCache::removeUnusedTextureForKeyEx(const std::string& fullPath)
{
    auto it = _textures.find(fullPath);
    if (it == _textures.end()) return;
    Texture2D* texture = it->second;
    if (texture && texture->getReferenceCount() != 1) return;
    CC_SAFE_RELEASE(texture);
    _lastUse.erase(it->first);
    _textures.erase(it);
}

void TextureCache::clearDated()
{
    for (auto it = _textures.begin(); it != _textures.end();) {
        auto use = _lastUse.find(it->first);
        if (use == _lastUse.end()) {
            // Put in the map by someone else; it starts its first round now.
            _lastUse[it->first] = _round;
            ++it;
            continue;
        }
        Texture2D* texture = it->second;
        const bool unused = !texture || texture->getReferenceCount() == 1;
        if (unused && use->second < _round) {
            CC_SAFE_RELEASE(texture);
            _lastUse.erase(use);
            it = _textures.erase(it);
        } else {
            ++it;
        }
    }
    // Forget the rounds of keys that callers erased from the map themselves.
    for (auto it = _lastUse.begin(); it != _lastUse.end();) {
        if (_textures.count(it->first) == 0) {
            it = _lastUse.erase(it);
        } else {
            ++it;
        }
    }
    ++_round;
}

void TextureCache::removeAllTextures()
{
    for (auto& entry : _textures) CC_SAFE_RELEASE(entry.second);
    _textures.clear();
    _lastUse.clear();
}

} // namespace cocos2d
