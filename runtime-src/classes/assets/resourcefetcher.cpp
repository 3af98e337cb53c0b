/*
 * Fetches files from a resource server into the writable "nds/" folder, with one download per path
 * however many callers wait. A request is answered from disk or from the remembered failures, or
 * joins a running download; otherwise it gets an entry in _pending and a download to a staged
 * name. What arrives is tested, pictures by an image load and other files by the optional check.
 * It then goes to promote, which renames it into place, or to refuse, which deletes it. Both lead
 * to finish, which drops the entry and calls the waiting callbacks.
 */
#include "assets/resourcefetcher.h"

#include <cctype>

#include "assets/pathcheck.h"
#include "base/oncelog.h"
#include "cocos2d.h"
#include "core/utilex.h"
#include "network/downloader.h"

using cocos2d::FileUtils;
using cocos2d::network::DownloadTask;

namespace {

std::unique_ptr<ResourceFetcher>& instanceSlot()
{
    static std::unique_ptr<ResourceFetcher> instance;
    return instance;
}

// Kept outside the instance, so the address can be set before the first getInstance and outlasts
// destroyInstance.
std::string& baseUrlSetting()
{
    static std::string url;
    return url;
}

uint32_t& timeoutSetting()
{
    static uint32_t seconds = ResourceFetcher::DEFAULT_TIMEOUT_SECONDS;
    return seconds;
}

bool isPicturePath(const std::string& path)
{
    // The last dot of the whole path is taken: "map/A.PNG" gives ".png" and is a picture, while
    // "a.b/c" gives ".b/c" and is not.
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos) return false;
    std::string ext = path.substr(dot);
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".png" || ext == ".jpg" || ext == ".jpeg";
}

} // namespace

ResourceFetcher* ResourceFetcher::getInstance()
{
    std::unique_ptr<ResourceFetcher>& slot = instanceSlot();
    if (!slot) slot.reset(new ResourceFetcher());
    return slot.get();
}

void ResourceFetcher::destroyInstance()
{
    // The remembered failures go with the instance, so the next one may ask for those paths again.
    instanceSlot().reset();
}

std::string ResourceFetcher::urlPath(const std::string& path)
{
    // Unreserved bytes and the separators stay; every other byte (spaces,
    // '%', '?', '#', UTF-8) is percent-encoded, so a map name with a space
    // asks for that file instead of breaking the request.
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (const unsigned char c : path) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            out += char(c);
        } else {
            out += '%';
            // High half first, then low: a space (0x20) becomes "%20".
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

void ResourceFetcher::setBaseUrl(const std::string& url)
{
    std::string& base = baseUrlSetting();
    base = url;
    // The slash lets request append the path directly. An empty address stays empty, because
    // request takes that to mean no server is set.
    if (!base.empty() && base.back() != '/') base += '/';
}

std::string ResourceFetcher::getBaseUrl()
{
    return baseUrlSetting();
}

// Read only when an instance is built: a running fetcher keeps the timeout it started with.
void ResourceFetcher::setTimeoutSeconds(uint32_t seconds) { timeoutSetting() = seconds; }

ResourceFetcher::ResourceFetcher()
{
    cocos2d::network::DownloaderHints hints;
    hints.countOfMaxProcessingTasks = 5000;
    hints.timeoutInSeconds = timeoutSetting();
    hints.tempFileNameSuffix = "temp";
    hints.maxBodyBytes = MAX_BODY_BYTES;
    _downloader = std::make_shared<cocos2d::network::Downloader>(hints);
    _downloader->setOnFileTaskSuccess([this](const DownloadTask& task) { onFetchSuccess(task); });
    _downloader->setOnTaskError([this](const DownloadTask& task, int code, int internal, const std::string& text) {
        onFetchError(task, code, internal, text);
    });

    FileUtils* files = FileUtils::getInstance();
    _root = files->getWritablePath() + "nds/";
    files->createDirectory(_root);
}

ResourceFetcher::~ResourceFetcher()
{
    // The downloader goes first: its queued callbacks are dropped with it.
    _downloader.reset();
    _checker.reset();
    // Checks that will never be answered leave no staged file behind.
    for (const auto& entry : _pending) {
        // The staged name is rebuilt from the target, just as request formed it. Only entries
        // handed to the image check are cleaned up here.
        if (entry.second.checking) UtilEx::deleteFile(entry.second.target + STAGED_SUFFIX);
    }
}

void ResourceFetcher::fetch(const std::string& path, Callback callback, const cocos2d::ImageLimit& limit)
{
    request(path, std::move(callback), limit, nullptr);
}

void ResourceFetcher::fetchChecked(const std::string& path, Check check, Callback callback)
{
    request(path, std::move(callback), cocos2d::ImageLimit(), std::move(check));
}

// Shared path of fetch and fetchChecked. The callback may run before this returns, when the answer
// is already known; otherwise it waits in _pending for finish.
void ResourceFetcher::request(const std::string& path, Callback callback, const cocos2d::ImageLimit& limit, Check check)
{
    FileUtils* files = FileUtils::getInstance();
    // Tested before the failures, so a path that failed earlier but exists by now still counts as
    // present.
    if (files->isFileExist(path)) {
        if (callback) callback(true);
        return;
    }
    // A failed path is not asked for again by this instance until forgetRefused clears it, and
    // that works only for paths refuse recorded.
    if (_failed.count(path)) {
        if (callback) callback(false);
        return;
    }
    auto waiting = _pending.find(path);
    if (waiting != _pending.end()) {
        // The download already under way keeps the limit and check of its first request; those of
        // a joining request are not used.
        waiting->second.callbacks.push_back(std::move(callback));
        return;
    }

    // Without a server nothing can be had, but nothing has failed either:
    // the same path may be fetched once an address is set.
    const std::string base = getBaseUrl();
    if (base.empty()) {
        // Callers ask again every frame: each path is said once.
        cocos2d::OnceLog::log("ResourceFetcher no address " + path,
                              "ResourceFetcher::fetch no resource server address (-resource-url) for: %s "
                              "(logged once)",
                              path.c_str());
        if (callback) callback(false);
        return;
    }
    const std::string target = PathCheck::join(_root, path, "ResourceFetcher::fetch");
    if (target.empty()) {
        if (callback) callback(false);
        return;
    }

    const size_t slash = target.find_last_of('/');
    // A path such as "map/a/b.png" needs its folders before the download can write there. The root
    // ends in a slash, so the cut keeps at least the root.
    if (slash != std::string::npos) files->createDirectory(target.substr(0, slash + 1));
    Pending& pending = _pending[path];
    pending.callbacks.push_back(std::move(callback));
    pending.limit = limit;
    pending.check = std::move(check);
    pending.target = target;
    // The URL gets the encoded path, but the task is identified by the raw one, which is the key
    // the result handlers look up in _pending. The staged name keeps untested content away from
    // the final name.
    _downloader->createDownloadFileTask(base + urlPath(path), target + STAGED_SUFFIX, path);
}

bool ResourceFetcher::removeDownloaded(const std::string& path, const char* caller)
{
    const std::string target = PathCheck::join(_root, path, caller);
    if (target.empty() || !FileUtils::getInstance()->isFileExist(target)) return false;
    UtilEx::deleteFile(target);
    return true;
}

bool ResourceFetcher::dropDownloaded(const std::string& path)
{
    // Unlike rejectDownloaded, this records no failure, so the next fetch may start a new
    // download.
    if (!removeDownloaded(path, "ResourceFetcher::dropDownloaded")) return false;
    cocos2d::log("ResourceFetcher::dropDownloaded %s is unusable, removed so that it is downloaded again",
                 path.c_str());
    return true;
}

bool ResourceFetcher::rejectDownloaded(const std::string& path)
{
    // Recorded before the removal, so the path counts as failed even when there is no file to
    // remove and the result is false. It is not added to _refused, so forgetRefused does not clear
    // it.
    _failed[path] = true;
    if (!removeDownloaded(path, "ResourceFetcher::rejectDownloaded")) return false;
    cocos2d::log("ResourceFetcher::rejectDownloaded %s is unusable, removed and counted as a failed download",
                 path.c_str());
    return true;
}

void ResourceFetcher::onFetchSuccess(const DownloadTask& task)
{
    const std::string& path = task.identifier;
    auto waiting = _pending.find(path);
    // With no entry left, nobody waits for the file and its target is unknown, so the staged copy
    // is deleted.
    if (waiting == _pending.end()) {
        UtilEx::deleteFile(task.storagePath);
        return;
    }
    // An empty 200 is no file: kept, it would be found by every later run
    // and never asked for again.
    if (FileUtils::getInstance()->getFileSize(task.storagePath) <= 0) {
        cocos2d::log("ResourceFetcher::onFetchSuccess %s came empty, counted as a failed download", path.c_str());
        refuse(path);
        return;
    }
    if (!isPicturePath(path)) {
        // A copy: promote and refuse look the entry up again after it.
        const Check check = waiting->second.check;
        // Without a check, any file that is not empty is accepted.
        if (check && !check(task.storagePath)) {
            cocos2d::log("ResourceFetcher::onFetchSuccess %s does not read, counted as a failed download",
                         path.c_str());
            refuse(path);
            return;
        }
        promote(path);
        return;
    }

    // Decoded on the loader's thread, the size checked first from the header.
    Pending& pending = waiting->second;
    // Set before the load starts, so that the destructor knows a staged file is waiting for an
    // answer.
    pending.checking = true;
    _checker.current()->addStagedImageAsync(
        task.storagePath, pending.target,
        [this, path](cocos2d::Texture2D* texture, cocos2d::TextureCache::LoadResult result) {
            onPictureChecked(path, texture, result);
        },
        this, pending.limit);
}

void ResourceFetcher::onPictureChecked(const std::string& path, cocos2d::Texture2D* texture,
                                       cocos2d::TextureCache::LoadResult result)
{
    if (texture) {
        promote(path);
        return;
    }
    // A picture over its limit was named, with its size, by the loader.
    if (result != cocos2d::TextureCache::LoadResult::OVER_LIMIT) {
        cocos2d::log("ResourceFetcher::onFetchSuccess %s does not decode, counted as a failed download", path.c_str());
    }
    refuse(path);
}

// The rename comes before finish, so callbacks told true find the file under its final name. If it
// fails, refuse clears the staged file and the callers get false.
void ResourceFetcher::promote(const std::string& path)
{
    auto waiting = _pending.find(path);
    if (waiting == _pending.end()) return;
    const std::string& target = waiting->second.target;
    const std::string staged = target + STAGED_SUFFIX;
    if (!FileUtils::getInstance()->renameFile(staged, target)) {
        cocos2d::log("ResourceFetcher::promote %s is counted as a failed download", path.c_str());
        // A texture checked from it names a file that is not there.
        if (_checker.get()) _checker.get()->removeTextureForKey(target);
        refuse(path);
        return;
    }
    finish(path, true);
}

void ResourceFetcher::refuse(const std::string& path)
{
    auto waiting = _pending.find(path);
    // Must come before finish, which erases the entry holding the target path.
    if (waiting != _pending.end()) UtilEx::deleteFile(waiting->second.target + STAGED_SUFFIX);
    _failed[path] = true;
    // Marks a file that arrived but was unusable, apart from a transfer that failed; forgetRefused
    // lifts only this kind.
    _refused.insert(path);
    finish(path, false);
}

bool ResourceFetcher::forgetRefused(const std::string& path)
{
    if (_refused.erase(path) == 0) return false;
    _failed.erase(path);
    return true;
}

void ResourceFetcher::onFetchError(const DownloadTask& task, int, int, const std::string&)
{
    // Transfer errors stay out of _refused, so forgetRefused returns false for them and the
    // failure stands.
    _failed[task.identifier] = true;
    finish(task.identifier, false);
}

void ResourceFetcher::finish(const std::string& path, bool present)
{
    auto waiting = _pending.find(path);
    if (waiting == _pending.end()) return;
    // A callback may fetch again (even the same path): take the list out first.
    std::list<Callback> callbacks = std::move(waiting->second.callbacks);
    // With the entry gone, a fetch made inside a callback is judged afresh by request, and a
    // second finish for this path does nothing.
    _pending.erase(waiting);
    for (Callback& callback : callbacks) {
        // Callers may pass no callback; empty ones are queued like the others and skipped here.
        if (callback) callback(present);
    }
}
