/*
 * Loads artwork by key and answers its callers on the main thread. A file found through the search
 * paths is used at once; a missing one is downloaded under temp/, checked if it is a picture, and
 * renamed into nds/. One LoadInfo stands for each load and is moved from owner to owner:
 * downloadQueue, inFlight, checking, loadQueue, finishedQueue. The worker threads only pass
 * requests along, while files, textures and callbacks are handled on the main thread. A scheduled
 * pump empties finishedQueue within a per-frame budget, and stop() joins the threads before it
 * frees what is left.
 */
#include "assets/resourcemgr.h"

#include <chrono>

#include "assets/animateclock.h"
#include "assets/animateinfocache.h"
#include "assets/httpdownloader.h"
#include "assets/pathcheck.h"
#include "assets/picturelimits.h"
#include "assets/resourcefetcher.h"
#include "base/oncelog.h"
#include "core/systemutil.h"
#include "core/utilex.h"

using cocos2d::Director;
using cocos2d::FileUtils;
using cocos2d::Texture2D;
using cocos2d::TextureCache;

namespace {

const char* const TEMP_MARK = ".temp";
// Scheduling and unscheduling must use this same key with the same target, or the pump would not
// be found and removed.
const char* const PUMP_KEY = "ResourceMgr::updateFinishedLoads";

// Hands out the pointer by reference so that getInstance can fill the slot and destroyInstance can
// clear it.
ResourceMgr*& instanceSlot()
{
    static ResourceMgr* instance = nullptr;
    return instance;
}

// Looks for the mark anywhere in the path and minds the case: "a.PNG" and "a.jpeg" do not count as
// pictures here. The answer decides whether a download is checked by decoding and whether a
// texture is made from it.
bool isImagePath(const std::string& path)
{
    return path.find(".png") != std::string::npos || path.find(".jpg") != std::string::npos;
}

// Changes the first match only; a text without a match stays as it is.
void replaceFirst(std::string& text, const std::string& what, const std::string& with)
{
    const size_t at = text.find(what);
    if (at != std::string::npos) text.replace(at, what.size(), with);
}

} // namespace

ResourceMgr* ResourceMgr::getInstance()
{
    ResourceMgr*& instance = instanceSlot();
    if (!instance) instance = new ResourceMgr();
    return instance;
}

// Threads are stopped before the reference is dropped, so they end here even if another holder
// keeps the object alive for longer. A call without an instance does nothing.
void ResourceMgr::destroyInstance()
{
    ResourceMgr*& instance = instanceSlot();
    if (!instance) return;
    instance->stop();
    instance->release();
    instance = nullptr;
}

ResourceMgr::ResourceMgr() : alive(std::make_shared<bool>(true))
{
    textureCache = Director::getInstance()->getTextureCache();
    fileUtils = FileUtils::getInstance();

    const std::string writable = fileUtils->getWritablePath();
    tempDir = writable + "temp/";
    ndsDir = writable + "nds/";
    // Both are put at the front of the search order, so nds/, added last, is searched before
    // temp/, and both before the paths that were there already.
    fileUtils->addSearchPath(tempDir, true);
    fileUtils->addSearchPath(ndsDir, true);
    tempDirLength = static_cast<int>(tempDir.size());

    setDownloadUrl(ResourceFetcher::getBaseUrl());
}

// Runs on the main thread, as the functions queued there by the download thread do. The second
// stop() after destroyInstance finds no joinable thread and empty queues.
ResourceMgr::~ResourceMgr()
{
    stop();
    if (pumpScheduled) Director::getInstance()->getScheduler()->unschedule(PUMP_KEY, this);
    if (downloader) {
        // The callback captures this, so it is taken away first in case the downloader outlives
        // this object.
        downloader->setCallback(nullptr);
        downloader->release();
        downloader = nullptr;
    }
    // Functions still queued for the main thread hold a weak pointer to this flag; once it is gone
    // they return without touching the object.
    alive.reset();
}

// Gives the name a download has under temp/ until it is placed: "ui/icon.png" becomes
// "ui/icon.temppng". A path with neither mark keeps its name. Two paths can share one temporary
// name, as "a.png" and "a.temppng" do, which is why claims are made by temporary path and waiters
// are compared by relPath.
std::string ResourceMgr::tempNameFor(const std::string& relPath)
{
    std::string name = relPath;
    replaceFirst(name, ".png", std::string(TEMP_MARK) + "png");
    replaceFirst(name, ".jpg", std::string(TEMP_MARK) + "jpg");
    return name;
}

// Starts one load for each key and lets later callers join it. The returned id is what
// cancelLoadRes needs. The callback is never run from in here: even a texture that is ready goes
// through finishedQueue, so the caller has its id before its completion comes.
int ResourceMgr::asyncLoadRes(const std::string& key, const std::string& path, int type, int id, Callback callback)
{
    const int requestId = ++requestCounter;
    // A listed key has a load under way, even if its list was emptied by cancels, so joining adds
    // a callback and no second request. The path, type and id of the joining call are not used.
    auto listed = callbacks.find(key);
    if (listed != callbacks.end()) {
        listed->second.push_back({requestId, std::move(callback)});
        return requestId;
    }
    callbacks[key].push_back({requestId, std::move(callback)});

    auto request = std::make_unique<LoadInfo>();
    request->key = key;
    request->relPath = path;
    request->fullPath = fileUtils->fullPathForFilename(path);
    request->exists = !request->fullPath.empty() && fileUtils->isFileExist(request->fullPath);
    request->type = type;
    request->id = id;
    if (request->exists) {
        request->texture = getTexture(request->fullPath);
        // The request holds its own reference, so the texture stays alive until the callbacks have
        // run, even if the cache drops it meanwhile.
        CC_SAFE_RETAIN(request->texture);
        if (!request->texture && isImagePath(path)) {
            // A download that broke off, or a bad answer kept by an older
            // client: fetched afresh below.
            dropUndecodable(request->fullPath, "ResourceMgr::asyncLoadRes");
            // Looked up again because only a copy under nds/ is removed. If that happened, the
            // load goes on as a download; a bad picture elsewhere still exists and is answered
            // without a texture.
            request->exists = fileUtils->isFileExist(request->fullPath);
        }
    }

    if (!pumpScheduled) {
        Director::getInstance()->getScheduler()->schedule([this](float dt) { updateFinishedLoads(dt); }, this, 0.0f,
                                                          false, PUMP_KEY);
        pumpScheduled = true;
    }
    // Counts requests, not callers. Each one pushed to finishedQueue takes it down again in
    // stepFinishedLoad, and the pump keeps running until it reaches zero.
    ++pendingCount;

    if (request->texture) {
        parsePlistInfo(request.get());
        pushFinished(std::move(request));
        return requestId;
    }

    // The three loader threads are made together on the first load that needs them, so looking at
    // the first slot is enough.
    if (!loaderThreads[0]) {
        for (int i = 0; i < 3; ++i) loaderThreads[i] = std::make_unique<std::thread>([this, i] { loadThreadFunc(i); });
    }

    bool enabled = false;
    std::string base;
    {
        std::lock_guard<std::mutex> lock(downloadMutex);
        enabled = downloadEnabled;
        base = baseUrl;
    }
    // The path comes from outside and the download writes under temp/ and nds/.
    const bool safe = enabled && !request->exists && PathCheck::isSafeRelative(path);
    if (enabled && !request->exists && !safe) cocos2d::log("ResourceMgr::asyncLoadRes refused path:%s", path.c_str());
    if (safe) {
        SystemUtil::printConsole("ResourceMgr::asyncLoadRes 异步下载:%s \n", (base + path).c_str());
        addDownload(std::move(request));
        return requestId;
    }

    // Every avatar of a look asks for its sheets again on each change of
    // action: a sheet that is neither here nor served is named once.
    if (cocos2d::OnceLog::isFirst("ResourceMgr unavailable " + path))
        SystemUtil::printConsole("ResourceMgr::asyncLoadRes 下载url不存在,停止线程下载:%s\n", path.c_str());
    // Also the way for a refused path and for a file that is present but gave no texture: the
    // request passes through a loader thread and its callers hear ok as false.
    pushLoad(std::move(request));
    return requestId;
}

// Removes one caller and leaves the load running. An emptied list stays in the map, so a later
// request for the key still joins the load under way. Unknown ids are ignored.
void ResourceMgr::cancelLoadRes(const std::string& key, int requestId)
{
    auto listed = callbacks.find(key);
    if (listed != callbacks.end()) {
        std::vector<CallbackInfo>& list = listed->second;
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (it->requestId == requestId) {
                list.erase(it);
                return;
            }
        }
    }
    // A completion of the list being delivered cancels a later one of it (its
    // owner is going away): the entry stays, emptied, so the walk goes on.
    if (!delivering || deliveringKey != key) return;
    for (CallbackInfo& info : *delivering) {
        if (info.requestId == requestId) {
            info.requestId = 0;
            info.callback = nullptr;
            return;
        }
    }
}

// Decodes on the calling thread when the cache has nothing, which holds up the frame; the artwork
// limit applies only to that decode, not to a cached texture.
Texture2D* ResourceMgr::getTexture(const std::string& fullPath)
{
    if (Texture2D* cached = textureCache->getTextureForKeyEx(fullPath)) return cached;
    return textureCache->addImage(fullPath, PictureLimits::artwork());
}

// A missing animation entry is only logged; the load goes on and the picture is still delivered.
void ResourceMgr::parsePlistInfo(LoadInfo* request)
{
    AnimateInfo* info = AnimateInfoCache::getInstance()->createAnimateInfo(request->key, request->type, request->id,
                                                                          request->relPath, request->fullPath);
    if (!info)
        SystemUtil::printConsole("ResourceMgr::parsePlistInfo biz里面没有动画信息 file:%s\n", request->relPath.c_str());
}

// Adds one user for each call. The paths are taken from the first registration of the key, and
// later ones are ignored. An entry unloaded by releaseUnused is kept and becomes loaded again
// here.
void ResourceMgr::registerPlistInfo(const std::string& key, const std::string& path, const std::string& fullPath)
{
    std::unique_ptr<PlistInfo>& info = plistInfos[key];
    if (!info) {
        info = std::make_unique<PlistInfo>();
        info->path = path;
        info->fullPath = fullPath;
    }
    info->loaded = true;
    ++info->userCount;
}

ResourceMgr::PlistInfo* ResourceMgr::getPlistInfo(const std::string& key)
{
    auto it = plistInfos.find(key);
    return it == plistInfos.end() ? nullptr : it->second.get();
}

// Takes away count users, stopping at zero: 2 users less 3 leaves 0. Nothing is freed here; with
// stamp set, the release delay of releaseUnused starts from now.
void ResourceMgr::releasePlistInfo(const std::string& key, int count, bool stamp)
{
    PlistInfo* info = getPlistInfo(key);
    if (!info || !info->loaded) return;
    info->userCount = std::max(0, info->userCount - count);
    if (stamp) info->lastUse = getAnimateClock()->total;
}

// Lets go of the textures of entries without users. With checkTime, an entry last used at 10 with
// a delay of 5 is kept while the clock is below 15. Entries stay in the map with loaded cleared,
// so a second pass skips them.
void ResourceMgr::releaseUnused(bool checkTime)
{
    const double now = getAnimateClock()->total;
    for (auto& entry : plistInfos) {
        PlistInfo& info = *entry.second;
        if (!info.loaded || info.userCount != 0) continue;
        if (checkTime && now < info.lastUse + releaseDelay) continue;
        info.loaded = false;
        textureCache->removeUnusedTextureForKeyEx(info.fullPath);
    }
}

void ResourceMgr::setDownloadUrl(const std::string& url)
{
    {
        // The download thread reads baseUrl under this mutex when it builds an address, so it
        // never sees one half changed. An empty address switches downloads off and gets no slash;
        // "base" becomes "base/".
        std::lock_guard<std::mutex> lock(downloadMutex);
        baseUrl = url;
        downloadEnabled = !url.empty();
        if (!baseUrl.empty() && baseUrl.back() != '/') baseUrl += '/';
    }
    SystemUtil::printConsole("设置纹理异步下载URL:%s\n", url.c_str());
}

// Ends all work without calling a callback. The order matters: the threads are joined first, with
// no mutex held, because they need those mutexes to finish; only then are the queues emptied.
void ResourceMgr::stop()
{
    callbacks.clear();
    {
        std::lock_guard<std::mutex> lock(loadMutex);
        // Set under loadMutex so that a loader thread cannot read the old value and then go to
        // sleep after the notify has passed.
        stopping = true;
    }
    loadCondition.notify_all();
    for (auto& thread : loaderThreads) {
        if (thread && thread->joinable()) thread->join();
    }
    // The download thread looks at stopping once per pass, so this join can last about one pass
    // delay.
    if (downloadThread && downloadThread->joinable()) downloadThread->join();

    // No thread runs now; each queue is still emptied under its own mutex.
    std::deque<LoadPtr> left;
    {
        std::lock_guard<std::mutex> lock(loadMutex);
        for (LoadPtr& request : loadQueue) left.push_back(std::move(request));
        loadQueue.clear();
    }
    {
        std::lock_guard<std::mutex> lock(finishedMutex);
        for (LoadPtr& request : finishedQueue) left.push_back(std::move(request));
        finishedQueue.clear();
    }
    {
        std::lock_guard<std::mutex> lock(downloadMutex);
        for (LoadPtr& request : downloadQueue) left.push_back(std::move(request));
        downloadQueue.clear();
        for (auto& entry : inFlight) left.push_back(std::move(entry.second));
        inFlight.clear();
        for (auto& entry : waitingForPath) left.push_back(std::move(entry.second));
        waitingForPath.clear();
        claimedPaths.clear();
        downloadsInFlight = 0;
    }
    for (auto& entry : checking) {
        // Its check will not be answered: the temporary file goes now.
        UtilEx::deleteFile(entry.first);
        left.push_back(std::move(entry.second));
    }
    checking.clear();
    checker.reset();
    // The requests are freed after the locks are released, so no texture is let go while a mutex
    // is held.
    for (LoadPtr& request : left) freeLoadInfo(std::move(request));
}

// Counts transfers only. A picture whose transfer has ended and which is being checked is no
// longer included.
int ResourceMgr::getDownloadsInFlight()
{
    std::lock_guard<std::mutex> lock(downloadMutex);
    return downloadsInFlight;
}

// Includes requests held back because their temporary path is claimed by another download.
int ResourceMgr::getDownloadsQueued()
{
    std::lock_guard<std::mutex> lock(downloadMutex);
    return static_cast<int>(downloadQueue.size() + waitingForPath.size());
}

int ResourceMgr::getDownloadPasses()
{
    std::lock_guard<std::mutex> lock(downloadMutex);
    return downloadPasses;
}

void ResourceMgr::pushLoad(LoadPtr request)
{
    {
        std::lock_guard<std::mutex> lock(loadMutex);
        loadQueue.push_back(std::move(request));
    }
    loadCondition.notify_one();
}

void ResourceMgr::pushFinished(LoadPtr request)
{
    std::lock_guard<std::mutex> lock(finishedMutex);
    finishedQueue.push_back(std::move(request));
}

void ResourceMgr::pushDownload(LoadPtr request)
{
    std::lock_guard<std::mutex> lock(downloadMutex);
    downloadQueue.push_back(std::move(request));
}

// Moves requests from loadQueue to finishedQueue; nothing is decoded here. After every wake the
// loop starts over, so a wake without work, or one where another thread took the request, does no
// harm.
void ResourceMgr::loadThreadFunc(int)
{
    for (;;) {
        LoadPtr request;
        {
            std::unique_lock<std::mutex> lock(loadMutex);
            if (stopping) return;
            if (loadQueue.empty()) {
                loadCondition.wait(lock);
                continue;
            }
            request = std::move(loadQueue.front());
            loadQueue.pop_front();
        }
        pushFinished(std::move(request));
    }
}

// Main thread only. The downloader is made before the thread, so it is there when the first start
// arrives from that thread.
void ResourceMgr::addDownload(LoadPtr request)
{
    pushDownload(std::move(request));
    if (!downloader) {
        // Listed in the HTTP task list, which steps it every frame.
        downloader = new HttpDownloader();
        downloader->setCallback([this](const std::string& url, const std::string& localPath, const std::string& data,
                                       int size) { asyncDownloadCallback(url, localPath, data, size); });
    }
    if (!downloadThread) downloadThread = std::make_unique<std::thread>([this] { asyncDownloadFunc(); });
}

// Starts at most one download per pass and then sleeps. The queue work is done under
// downloadMutex, while logging, handing over to the main thread and sleeping happen outside it, so
// the main thread is not kept waiting.
void ResourceMgr::asyncDownloadFunc()
{
    cocos2d::Scheduler* scheduler = Director::getInstance()->getScheduler();
    const std::weak_ptr<bool> living = alive;
    while (!stopping) {
        std::string url;
        std::string localPath;
        std::string repeated;
        {
            std::lock_guard<std::mutex> lock(downloadMutex);
            ++downloadPasses;
            if (downloadsInFlight < MAX_DOWNLOADS_IN_FLIGHT && !downloadQueue.empty()) {
                LoadPtr request = std::move(downloadQueue.front());
                downloadQueue.pop_front();
                const std::string temp = tempDir + tempNameFor(request->relPath);
                // A retry finds its own claim in the set, and its tempPath tells it apart from a
                // newcomer. Without the second test it would wait for itself for ever.
                if (claimedPaths.count(temp) && request->tempPath != temp) {
                    // Waits for that download, through all its tries, and
                    // shares its result.
                    repeated = request->relPath;
                    waitingForPath.emplace(temp, std::move(request));
                } else {
                    claimedPaths.insert(temp);
                    request->tempPath = temp;
                    // Counted when a try is handed out, so a request that waits on another's claim
                    // uses up none of its tries.
                    ++request->tries;
                    ++downloadsInFlight;
                    url = baseUrl + request->relPath;
                    localPath = temp;
                    inFlight[temp] = std::move(request);
                }
            }
        }
        if (!repeated.empty()) cocos2d::log("ResourceMgr::asyncDownloadFunc addDownload Repeat path:%s", repeated.c_str());
        if (!localPath.empty()) {
            // The HTTP downloader belongs to the main thread.
            scheduler->performFunctionInCocosThread([this, living, url, localPath] {
                if (living.lock()) startDownload(url, localPath);
            });
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(DOWNLOAD_PASS_MILLIS));
    }
}

// A request the downloader does not take is reported as size -1, so it goes through the same retry
// and slot counting as a broken transfer.
void ResourceMgr::startDownload(const std::string& url, const std::string& localPath)
{
    if (!downloader || !downloader->addRequest(url, localPath, DOWNLOAD_TIMEOUT_SECONDS))
        asyncDownloadCallback(url, localPath, "", -1);
}

// Settles one transfer. A size of 1 or more is a success: pictures go on to their check, other
// files straight to nds/. A smaller size is tried again until MAX_DOWNLOAD_TRIES is reached, and
// then fails the request and those waiting for it.
void ResourceMgr::asyncDownloadCallback(const std::string& url, const std::string& localPath, const std::string&,
                                        int size)
{
    SystemUtil::printConsole("ResourceMgr::asyncDownloadCallback 异步下载回调 url:%s path:%s size:%d\n", url.c_str(),
                         localPath.c_str(), size);

    LoadPtr request;
    std::vector<LoadPtr> waiters;
    {
        std::lock_guard<std::mutex> lock(downloadMutex);
        auto found = inFlight.find(localPath);
        if (found != inFlight.end()) {
            request = std::move(found->second);
            inFlight.erase(found);
            // The slot is freed whatever the outcome, so a retry must take a new one in
            // asyncDownloadFunc.
            --downloadsInFlight;
            // Waiters follow the download once it is settled either way. A
            // picture is settled by its check: until then its temporary file
            // stays claimed, so no other download writes over it.
            const bool checked = size >= 1 && isImagePath(request->relPath);
            if (!checked && (size >= 1 || request->tries >= MAX_DOWNLOAD_TRIES)) waiters = releaseClaim(localPath);
        }
    }
    if (!request) {
        const std::string rel = localPath.size() > static_cast<size_t>(tempDirLength)
                                    ? localPath.substr(static_cast<size_t>(tempDirLength))
                                    : localPath;
        cocos2d::log("ResourceMgr::asyncDownloadCallback invalid path:%s", rel.c_str());
        return;
    }

    const std::string rel = request->relPath;
    if (size >= 1) {
        cocos2d::log("ResourceMgr::download succ:%s, size:%d", rel.c_str(), size);
        if (isImagePath(rel)) {
            checkDownloaded(std::move(request), localPath);
        } else {
            placeDownloaded(std::move(request), std::move(waiters), localPath);
        }
        return;
    }

    // An empty body, or a part left by a transfer that broke off.
    UtilEx::deleteFile(localPath);
    if (request->tries < MAX_DOWNLOAD_TRIES) {
        cocos2d::log("ResourceMgr::download fail:%s, times:%d", rel.c_str(), request->tries);
        // The request goes to the back of the queue and its claim is kept, so its waiters stay
        // where they are until the last try.
        pushDownload(std::move(request));
        return;
    }
    cocos2d::log("ResourceMgr::download fail:%s", rel.c_str());
    failDownloaded(std::move(request), std::move(waiters));
}

// The caller must hold downloadMutex. The waiters are returned, not handled here, because passing
// them on may call pushDownload, which locks the same mutex.
std::vector<ResourceMgr::LoadPtr> ResourceMgr::releaseClaim(const std::string& localPath)
{
    std::vector<LoadPtr> waiters;
    claimedPaths.erase(localPath);
    auto range = waitingForPath.equal_range(localPath);
    for (auto it = range.first; it != range.second; ++it) waiters.push_back(std::move(it->second));
    waitingForPath.erase(range.first, range.second);
    return waiters;
}

void ResourceMgr::checkDownloaded(LoadPtr request, const std::string& localPath)
{
    const std::string target = ndsDir + request->relPath;
    // Filed before the check is started, since onDownloadChecked finds the request only through
    // this map. The key is the temporary path, which its claim keeps unique until the check is
    // answered.
    checking[localPath] = std::move(request);
    checker.current()->addStagedImageAsync(
        localPath, target,
        [this, localPath](Texture2D* texture, TextureCache::LoadResult result) {
            onDownloadChecked(localPath, texture, result);
        },
        this, PictureLimits::artwork());
}

// Takes the request out of checking, then frees its claim. A picture that fails here is not tried
// again, unlike a broken transfer: its request and the waiters for the same path fail at once.
void ResourceMgr::onDownloadChecked(const std::string& localPath, Texture2D* texture, TextureCache::LoadResult result)
{
    auto found = checking.find(localPath);
    if (found == checking.end()) return;
    LoadPtr request = std::move(found->second);
    checking.erase(found);
    std::vector<LoadPtr> waiters;
    {
        std::lock_guard<std::mutex> lock(downloadMutex);
        waiters = releaseClaim(localPath);
    }
    if (texture) {
        placeDownloaded(std::move(request), std::move(waiters), localPath);
        return;
    }
    UtilEx::deleteFile(localPath);
    // A picture over its limit was named, with its size, by the loader.
    if (result != TextureCache::LoadResult::OVER_LIMIT) {
        cocos2d::log("ResourceMgr::onDownloadChecked %s gives no image, removed so that it is downloaded again",
                     request->relPath.c_str());
    }
    failDownloaded(std::move(request), std::move(waiters));
}

// The rename is what makes the file visible under its own name, so a partly written file never
// appears in nds/ under it. A failed rename fails the request without another try.
void ResourceMgr::placeDownloaded(LoadPtr request, std::vector<LoadPtr> waiters, const std::string& localPath)
{
    const std::string rel = request->relPath;
    const std::string target = ndsDir + rel;
    // Creates the folder part of the target: for "ui/icon.png" that is "ui/" under nds/, with the
    // slash kept.
    UtilEx::makeDirectory(target.substr(0, target.rfind('/') + 1));
    if (!fileUtils->renameFile(localPath, target)) {
        UtilEx::deleteFile(localPath);
        // A texture checked from it names a file that is not there.
        textureCache->removeTextureForKey(target);
        failDownloaded(std::move(request), std::move(waiters));
        return;
    }
    // The waiters follow once the file is in place, so those for the same path find it under nds/.
    loadDownloaded(std::move(request));
    passOnWaiters(rel, std::move(waiters), true);
}

void ResourceMgr::failDownloaded(LoadPtr request, std::vector<LoadPtr> waiters)
{
    const std::string rel = request->relPath;
    pushFinished(std::move(request));
    passOnWaiters(rel, std::move(waiters), false);
}

// Must be called without downloadMutex held, because pushDownload locks it.
void ResourceMgr::passOnWaiters(const std::string& rel, std::vector<LoadPtr> waiters, bool placed)
{
    for (LoadPtr& waiter : waiters) {
        // Another path that shares the temporary name: its own download may
        // start now. The same file: here now, or failed with it.
        if (waiter->relPath != rel)
            pushDownload(std::move(waiter));
        else if (placed)
            loadDownloaded(std::move(waiter));
        else
            pushFinished(std::move(waiter));
    }
}

// For a picture now under nds/, sets the full path, registers the animation data and fetches the
// texture before the request is queued for delivery. Other kinds of file pass straight on.
void ResourceMgr::loadDownloaded(LoadPtr request)
{
    const std::string& rel = request->relPath;
    if (isImagePath(rel)) {
        request->fullPath = ndsDir + rel;
        request->exists = true;
        parsePlistInfo(request.get());
        // Retains only a texture fetched here; one the request already held has its reference, and
        // a second would never be released.
        if (!request->texture) {
            request->texture = getTexture(request->fullPath);
            CC_SAFE_RETAIN(request->texture);
        }
        if (!request->texture) dropUndecodable(request->fullPath, "ResourceMgr::loadDownloaded");
    }
    pushLoad(std::move(request));
}

void ResourceMgr::dropUndecodable(const std::string& fullPath, const char* caller)
{
    // Only what this client downloads lives under nds/; files elsewhere in
    // the search paths are never touched.
    if (fullPath.compare(0, ndsDir.size(), ndsDir) != 0 || !fileUtils->isFileExist(fullPath)) return;
    UtilEx::deleteFile(fullPath);
    cocos2d::log("%s %s gives no image, removed so that it is downloaded again", caller, fullPath.c_str());
}

// Delivers one finished request and returns its cost for the frame budget. A request with callers
// costs 9 plus their number, so one caller costs 10 and three cost 12; one whose callers have all
// cancelled costs 0.
int ResourceMgr::stepFinishedLoad()
{
    LoadPtr request;
    {
        std::lock_guard<std::mutex> lock(finishedMutex);
        if (finishedQueue.empty()) return EMPTY_QUEUE_COST;
        request = std::move(finishedQueue.front());
        finishedQueue.pop_front();
    }
    // Tells whether a texture is held, not whether the file is present.
    const bool ok = request->texture != nullptr;
    int cost = 0;
    auto listed = callbacks.find(request->key);
    if (listed != callbacks.end()) {
        // Erased first: a completion that asks for the key again starts anew.
        std::vector<CallbackInfo> list = std::move(listed->second);
        callbacks.erase(listed);
        if (!list.empty()) cost = 9 + static_cast<int>(list.size());
        delivering = &list;
        deliveringKey = request->key;
        // Each entry is checked when its turn comes: an earlier completion may
        // have cancelled it.
        for (CallbackInfo& info : list) {
            if (info.requestId == 0 || !info.callback) continue;
            // Moved out before the call: a completion may cancel its own id, which clears the
            // entry, and the function must not be destroyed while it runs.
            Callback callback = std::move(info.callback);
            info.callback = nullptr;
            callback(request->relPath, ok, request->texture);
        }
        delivering = nullptr;
        deliveringKey.clear();
    }
    // Released after the last callback, since this reference may be the one that kept the texture
    // alive.
    freeLoadInfo(std::move(request));
    // Taken down after the callbacks, so a load started by one of them is already counted and the
    // pump does not go idle between the two.
    --pendingCount;
    return cost;
}

// Delivers until the budget or the count limit is reached. The cost is tested before each step, so
// the last one may go over the limit. The idle time grows only while no request is pending; when
// it is long enough the pump removes itself, and the next new load schedules it again.
void ResourceMgr::updateFinishedLoads(float dt)
{
    int sum = 0;
    for (int i = 0; i < MAX_DELIVERIES_PER_FRAME && sum < PUMP_COST_LIMIT; ++i) sum += stepFinishedLoad();

    if (pendingCount != 0) {
        idleTime = 0.0f;
        return;
    }
    idleTime += dt;
    if (idleTime >= PUMP_IDLE_SECONDS) {
        idleTime = 0.0f;
        pumpScheduled = false;
        Director::getInstance()->getScheduler()->unschedule(PUMP_KEY, this);
    }
}

void ResourceMgr::freeLoadInfo(LoadPtr request)
{
    // The destructor lets go of the texture.
    request.reset();
}
