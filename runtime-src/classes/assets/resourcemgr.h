#pragma once
// Loads the textures of animations asynchronously. Requests are merged per
// key; a file found through the search paths becomes a texture at once on the
// main thread; a missing one is downloaded from the resource server into
// <writable>/temp/ and takes its name under <writable>/nds/ only once it has
// passed its checks: a picture must decode, within the size of an artwork
// sheet (PictureLimits::artwork), on the texture loader's thread; one that
// does not is removed and its requests fail. Finished requests reach
// their completions through a per-frame pump on the main thread that does a
// bounded amount of work each frame. It also counts, per animation key, the
// users of its texture so that the clean-up rotation can drop unused ones.
//
// Threads: three loader threads only move requests from the load queue to the
// finished queue; one download thread takes queued downloads (at most two in
// flight, one pass every 100 ms) and hands their start to the main thread.
// Each queue has its own mutex and no code holds two of them at once.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "assets/animresourceloader.h"
#include "assets/textureloaderhold.h"
#include "cocos2d.h"

class HttpDownloader;

class ResourceMgr : public cocos2d::Ref, public AnimResourceLoader {
public:
    using Callback = AnimResourceLoader::Completion;

    struct CallbackInfo {
        int requestId = 0;
        Callback callback;
    };

    // One request; owned by exactly one queue or table at a time. Made and
    // destroyed on the main thread (it holds a texture reference).
    struct LoadInfo {
        LoadInfo() = default;
        ~LoadInfo() { CC_SAFE_RELEASE(texture); }
        LoadInfo(const LoadInfo&) = delete;
        LoadInfo& operator=(const LoadInfo&) = delete;

        std::string key;
        std::string relPath;
        bool exists = false;
        std::string fullPath;
        int type = 0;
        int id = 0;
        int16_t tries = 0;
        cocos2d::Texture2D* texture = nullptr;
        // Temporary download file (under tempDir), set when a download starts.
        std::string tempPath;
    };

    struct PlistInfo {
        bool loaded = false;
        int userCount = 0;
        double lastUse = 0.0;
        std::string path;
        std::string fullPath;
    };

    using LoadPtr = std::unique_ptr<LoadInfo>;

    static constexpr int MAX_DOWNLOADS_IN_FLIGHT = 2;
    static constexpr int MAX_DOWNLOAD_TRIES = 10;
    static constexpr int MAX_DELIVERIES_PER_FRAME = 10;
    static constexpr int PUMP_COST_LIMIT = 266;
    static constexpr int EMPTY_QUEUE_COST = 9999;
    static constexpr float PUMP_IDLE_SECONDS = 10.0f;
    static constexpr int DOWNLOAD_PASS_MILLIS = 100;
    static constexpr int DOWNLOAD_TIMEOUT_SECONDS = 50;

    // Made on first use; puts nds/ and temp/ in front of the search paths.
    static ResourceMgr* getInstance();
    // Stops the threads and destroys the singleton (shutdown and tests).
    static void destroyInstance();

    int asyncLoadRes(const std::string& key, const std::string& path, int type, int id,
                     Callback callback) override;
    void cancelLoadRes(const std::string& key, int requestId) override;

    // The cached texture of a full path, else a synchronous load; null when
    // neither gives one.
    cocos2d::Texture2D* getTexture(const std::string& fullPath);
    void parsePlistInfo(LoadInfo* request);

    void registerPlistInfo(const std::string& key, const std::string& path,
                           const std::string& fullPath) override;
    PlistInfo* getPlistInfo(const std::string& key);
    void releasePlistInfo(const std::string& key, int count, bool stamp) override;
    // Drops the textures of keys without users; with checkTime only those
    // unused for releaseDelay seconds of the cache clock.
    void releaseUnused(bool checkTime);

    // Empty disables downloads; a missing final "/" is added.
    void setDownloadUrl(const std::string& url);
    void setReleaseDelay(double seconds) { releaseDelay = seconds; }

    // Ends and joins every thread and drops the requests still queued.
    void stop();

    // Observers for tooling and tests.
    bool isPumpScheduled() const { return pumpScheduled; }
    int getPendingCount() const { return pendingCount; }
    int getDownloadsInFlight();
    // Requests queued for download and not started.
    int getDownloadsQueued();
    // Passes the download thread has made so far.
    int getDownloadPasses();
    const std::string& getTempDir() const { return tempDir; }
    const std::string& getNdsDir() const { return ndsDir; }
    // The temporary download name of a relative path: the first ".png"
    // becomes ".temppng", then the first ".jpg" ".tempjpg".
    static std::string tempNameFor(const std::string& relPath);

    ~ResourceMgr() override;

private:
    ResourceMgr();
    ResourceMgr(const ResourceMgr&) = delete;
    ResourceMgr& operator=(const ResourceMgr&) = delete;

    void addDownload(LoadPtr request);
    void loadThreadFunc(int index);
    void asyncDownloadFunc();
    void startDownload(const std::string& url, const std::string& localPath);
    void asyncDownloadCallback(const std::string& url, const std::string& localPath, const std::string& data,
                               int size);
    // Ends the claim on a temporary path and returns the requests that
    // waited for it. The caller holds downloadMutex.
    std::vector<LoadPtr> releaseClaim(const std::string& localPath);
    // Decodes a downloaded picture from its temporary file on the texture
    // loader's thread; onDownloadChecked goes on with it.
    void checkDownloaded(LoadPtr request, const std::string& localPath);
    void onDownloadChecked(const std::string& localPath, cocos2d::Texture2D* texture,
                           cocos2d::TextureCache::LoadResult result);
    // Moves the temporary file to its name under nds/, then loads it and
    // hands the waiters on; a move that fails fails them all.
    void placeDownloaded(LoadPtr request, std::vector<LoadPtr> waiters, const std::string& localPath);
    // Ends request and the waiters for its path without a texture; waiters
    // for another path that shares the temporary name are queued again.
    void failDownloaded(LoadPtr request, std::vector<LoadPtr> waiters);
    // The waiters of a settled download of rel: placed, or failed.
    void passOnWaiters(const std::string& rel, std::vector<LoadPtr> waiters, bool placed);
    void loadDownloaded(LoadPtr request);
    // Removes a file under nds/ that gave no texture, so that it is downloaded afresh.
    void dropUndecodable(const std::string& fullPath, const char* caller);
    int stepFinishedLoad();
    void updateFinishedLoads(float dt);
    void pushLoad(LoadPtr request);
    void pushFinished(LoadPtr request);
    void pushDownload(LoadPtr request);
    void freeLoadInfo(LoadPtr request);

    int requestCounter = 0;
    cocos2d::TextureCache* textureCache = nullptr;
    cocos2d::FileUtils* fileUtils = nullptr;
    std::unordered_map<std::string, std::vector<CallbackInfo>> callbacks;
    // The completions being called by the pump and their key: a completion
    // that cancels another request of the key removes it here too.
    std::vector<CallbackInfo>* delivering = nullptr;
    std::string deliveringKey;
    float idleTime = 0.0f;
    bool pumpScheduled = false;
    std::atomic<bool> stopping{false};
    int pendingCount = 0;

    std::deque<LoadPtr> loadQueue;
    std::deque<LoadPtr> finishedQueue;
    std::unique_ptr<std::thread> loaderThreads[3];
    std::mutex loadMutex;
    std::mutex finishedMutex;
    std::condition_variable loadCondition;

    std::unique_ptr<std::thread> downloadThread;
    HttpDownloader* downloader = nullptr;
    std::mutex downloadMutex;
    std::deque<LoadPtr> downloadQueue;
    // Downloads started and not yet completed, by temporary path, so every
    // completion finds its request whatever the relative path holds.
    std::map<std::string, LoadPtr> inFlight;
    // Temporary paths whose first request has not settled yet (in flight or
    // queued for another try); a later request for one waits for it.
    std::set<std::string> claimedPaths;
    // Requests whose temporary path is claimed, waiting for that download.
    std::multimap<std::string, LoadPtr> waitingForPath;
    bool downloadEnabled = false;
    std::string baseUrl;
    std::string tempDir;
    std::string ndsDir;
    int tempDirLength = 0;
    int downloadsInFlight = 0;
    int downloadPasses = 0;

    // Downloaded pictures being checked, by temporary path (main thread
    // only). The path stays claimed meanwhile.
    std::map<std::string, LoadPtr> checking;
    // The texture loader the checks were given to.
    TextureLoaderHold checker{this};

    std::unordered_map<std::string, std::unique_ptr<PlistInfo>> plistInfos;
    double releaseDelay = 5.0;
    // Queued main-thread starts check this and do nothing once the manager is gone.
    std::shared_ptr<bool> alive;
};
