#pragma once
// Makes sure a resource file is present before a caller uses it: a file found
// through the search paths is answered at once; a missing one is downloaded
// from the resource server into <writable>/nds/ (one download however many
// callers ask for the path) and answered when it ends; a path that failed once
// answers false for the rest of the run. Main thread only; the engine
// downloader and texture loader call their completions on the main thread.
//
// A download is written under a staged name (its own + STAGED_SUFFIX) and
// takes its own name only once it has passed its checks: it is not empty,
// and a picture (a ".png", ".jpg" or ".jpeg" path) decodes within the
// caller's limit on the texture loader's thread, its texture then cached
// under the file's own name; another kind passes the caller's check, if it
// gives one. A file that fails is removed and its path counted as failed. A kill at any moment leaves at most a staged
// file, which the next download of its path replaces.
//
// The resource server's base address is a launch setting, empty by default.
// With no address the fetcher answers false and marks nothing failed.

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "assets/textureloaderhold.h"
#include "platform/imagelimit.h"
#include "renderer/texturecache.h"

namespace cocos2d {
namespace network {
class Downloader;
class DownloadTask;
} // namespace network
} // namespace cocos2d

class ResourceFetcher {
public:
    using Callback = std::function<void(bool present)>;
    // Reads a downloaded file, still under its staged name, as its kind;
    // false refuses it. Main thread, before the callbacks.
    using Check = std::function<bool(const std::string& stagedPath)>;

    static ResourceFetcher* getInstance();
    // Drops the singleton (pending callbacks are dropped uncalled); the next
    // getInstance makes a fresh one. For shutdown and tests.
    static void destroyInstance();

    // The resource server's address; "/" is appended when missing. Kept apart
    // from the instance so the launcher can set it before anything is made.
    static void setBaseUrl(const std::string& url);
    static std::string getBaseUrl();
    // A resource path as it goes after the base address: bytes other than
    // letters, digits, "-._~" and '/' percent-encoded.
    static std::string urlPath(const std::string& path);

    // The downloads' time-out in seconds (connecting, and the longest silence
    // of a transfer), taken when a fetcher is made. Tests whose resource
    // server shares a loaded machine set a longer one.
    static constexpr uint32_t DEFAULT_TIMEOUT_SECONDS = 2;
    static void setTimeoutSeconds(uint32_t seconds);
    // The largest file it downloads: maps, tiles and sheets are far smaller,
    // and a server must not fill the disk.
    static constexpr uint64_t MAX_BODY_BYTES = 64ull * 1024 * 1024;

    static constexpr const char* STAGED_SUFFIX = ".part";

    // callback(true) when the file is present (at once or after a download
    // that passed its checks), callback(false) when it cannot be had; called
    // at most once. An empty callback is never called. A download that ends
    // with an empty file, or a picture that does not decode or is over limit,
    // fails like a 404: the file is removed and the path marked failed. A
    // present file is answered as it is: its loader applies the limit. A
    // fetch that joins one under way shares its limit.
    void fetch(const std::string& path, Callback callback, const cocos2d::ImageLimit& limit = cocos2d::ImageLimit());
    // fetch for a file that is not a picture, with a check its download must
    // pass (a fetch that joins one under way shares its check).
    void fetchChecked(const std::string& path, Check check, Callback callback);

    // Removes the copy of path that a download left under nds/ (a file that
    // turned out unusable), so that the next fetch downloads it afresh; false
    // when there is none. Files elsewhere in the search paths are not touched.
    bool dropDownloaded(const std::string& path);
    // For a downloaded file that does not decode: removes the copy under nds/
    // as dropDownloaded does, and marks the path failed for the rest of the
    // run, as a failed download is, so that a caller asking every frame does
    // not download and decode it again and again. False when no downloaded
    // copy was there (the path is marked all the same).
    bool rejectDownloaded(const std::string& path);

    // Forgets that path failed because its download failed its checks
    // (empty, undecodable, over its limit), so that the next fetch downloads
    // it afresh: for callers that ask once per use, not every frame. False,
    // and nothing changes, for a path that did not fail that way (a 404
    // stays failed for the run).
    bool forgetRefused(const std::string& path);

    // <writable>/nds/ as it was when the fetcher was made.
    const std::string& getRoot() const { return _root; }

    ~ResourceFetcher();
    ResourceFetcher(const ResourceFetcher&) = delete;
    ResourceFetcher& operator=(const ResourceFetcher&) = delete;

private:
    ResourceFetcher();

    // A path being downloaded or checked, and its callers.
    struct Pending {
        std::list<Callback> callbacks;
        cocos2d::ImageLimit limit;
        Check check;
        // The file's own full path under nds/; the download goes to target + STAGED_SUFFIX.
        std::string target;
        bool checking = false;
    };

    void request(const std::string& path, Callback callback, const cocos2d::ImageLimit& limit, Check check);
    void onFetchSuccess(const cocos2d::network::DownloadTask& task);
    void onFetchError(const cocos2d::network::DownloadTask& task, int errorCode, int errorCodeInternal,
                      const std::string& errorStr);
    void onPictureChecked(const std::string& path, cocos2d::Texture2D* texture,
                          cocos2d::TextureCache::LoadResult result);
    // Gives the staged file its own name and answers the callers; a rename
    // that fails counts as a failed download.
    void promote(const std::string& path);
    // Removes the staged file, marks the path failed and answers false.
    void refuse(const std::string& path);
    void finish(const std::string& path, bool present);
    // Deletes the copy of path under nds/; false when there is none.
    bool removeDownloaded(const std::string& path, const char* caller);

    std::shared_ptr<cocos2d::network::Downloader> _downloader;
    std::unordered_map<std::string, Pending> _pending;
    std::unordered_map<std::string, bool> _failed;
    // The failed paths whose download came but failed its checks.
    std::unordered_set<std::string> _refused;
    std::string _root;
    // The texture loader the checks under way were given to.
    TextureLoaderHold _checker{this};
};
