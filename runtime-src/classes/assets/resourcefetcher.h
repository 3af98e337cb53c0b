#pragma once
// Makes sure a resource file is present before a caller uses it: a file found
// through the search paths is answered at once; a missing one is downloaded
// from the resource server into <writable>/nds/ (one download however many
// callers ask for the path) and answered when it ends; a path that failed once
// answers false for the rest of the run. Main thread only; the engine
// downloader calls its completions on the main thread.
//
// The resource server's base address is a launch setting, empty by default.
// With no address the fetcher answers false and marks nothing failed.

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

namespace cocos2d {
namespace network {
class Downloader;
class DownloadTask;
} // namespace network
} // namespace cocos2d

class ResourceFetcher {
public:
    using Callback = std::function<void(bool present)>;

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

    // callback(true) when the file is present (at once or after a download),
    // callback(false) when it cannot be had; called at most once. An empty
    // callback is never called. A download that ends with an empty file
    // fails like a 404: the file is removed and the path marked failed.
    void fetch(const std::string& path, Callback callback);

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

    // <writable>/nds/ as it was when the fetcher was made.
    const std::string& getRoot() const { return _root; }

    ~ResourceFetcher();
    ResourceFetcher(const ResourceFetcher&) = delete;
    ResourceFetcher& operator=(const ResourceFetcher&) = delete;

private:
    ResourceFetcher();

    void onFetchSuccess(const cocos2d::network::DownloadTask& task);
    void onFetchError(const cocos2d::network::DownloadTask& task, int errorCode, int errorCodeInternal,
                      const std::string& errorStr);
    void finish(const std::string& path, bool present);
    // Deletes the copy of path under nds/; false when there is none.
    bool removeDownloaded(const std::string& path, const char* caller);

    std::shared_ptr<cocos2d::network::Downloader> _downloader;
    std::unordered_map<std::string, std::list<Callback>> _pending;
    std::unordered_map<std::string, bool> _failed;
    std::string _root;
};
