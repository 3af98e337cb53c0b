#pragma once
// Downloads files that the scripts name by a relative path, one at a time,
// from a base URL into a save folder, and keeps a download state per path:
//   0 not present and not queued (also after a failed download)
//   1 queued
//   2 downloading
//   4 present (found through the search paths, or downloaded)
// The scripts may store any other value with setDownLoadState.
//
// A one-second "download" tick (scheduled when a path is queued or a state
// drops to 0, unscheduled when it finds the queue empty) starts the next
// queued download while none runs. Results reach the scripts as events 35
// (done: path, "", ""), 36 (progress: path, bytes so far, bytes expected) and
// 37 (failed: path, "", ""). A queued path stays at the queue's head while it
// downloads, so getDownListSize counts it until its download ends.
//
// Main thread only: the downloader delivers its callbacks there.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace cocos2d {
class Scheduler;
namespace network {
class Downloader;
class DownloadTask;
} // namespace network
} // namespace cocos2d

class DownManager {
public:
    // The shared manager, made by the first call and kept for the process.
    static DownManager* getInstance();

    // Process-wide switch; while it is off nothing is queued or started.
    static void setAllowDown(bool allow);
    static bool isAllowDown();

    // The downloads' time-out in seconds (connecting, and the longest silence
    // of a transfer), taken when a manager is made. Tests whose server shares
    // a loaded machine set a longer one.
    static constexpr uint32_t DEFAULT_TIMEOUT_SECONDS = 2;
    static void setTimeoutSeconds(uint32_t seconds);
    // The largest file it downloads (update archives among them); a longer
    // body fails the download, so a server cannot fill the disk.
    static constexpr uint64_t MAX_BODY_BYTES = 512ull * 1024 * 1024;

    DownManager();
    ~DownManager();
    DownManager(const DownManager&) = delete;
    DownManager& operator=(const DownManager&) = delete;

    void setDownForce(bool force) { _force = force; }
    // Joined directly with the relative paths (no separator is added).
    void setDownUrl(const std::string& url) { _url = url; }
    void setSavePath(const std::string& savePath) { _savePath = savePath; }

    // Queued paths, the one downloading included.
    int getDownListSize() const { return static_cast<int>(_queue.size()); }

    // Queues a path unless it is queued, downloading or present; force first
    // resets it to 0, so a present file is downloaded again.
    void requestAdd(const std::string& path, bool force = false);
    // A path without a state gets 4 when the search paths find it, else 0.
    int getDownLoadState(const std::string& path);
    // Stores the state; a 0 schedules the tick.
    void setDownLoadState(const std::string& path, int state);

    // One step of the queue (the tick's job): starts the head path when no
    // download runs. Returns whether a download runs afterwards.
    bool onDownLoad();
    // Empties the queue; states below 4 become 0. A running download goes on.
    void clearDown();

    // Unpacks a zip archive into its own folder. Folders must be listed before
    // the files in them. Fails (logged) at the first entry that cannot be
    // unpacked, including a name that would lead outside the folder; a file
    // that was being written when it failed is removed.
    bool decompress(const std::string& zipPath);

private:
    void onSuccess(const std::string& path);
    void onError(const std::string& path);
    void onProgress(const std::string& path, double received, double expected);
    // The state-0 end of a download that failed or could not start.
    void failDownload(const std::string& path);
    void removeFromQueue(const std::string& path);
    void scheduleTick();

    static bool s_allowDown;
    static uint32_t s_timeoutSeconds;

    cocos2d::Scheduler* _scheduler;

    std::string _savePath;
    std::string _url;
    std::vector<std::string> _queue;
    bool _force = false;
    bool _busy = false;
    std::unique_ptr<cocos2d::network::Downloader> _downloader;
    std::unordered_map<std::string, int> _states;
    // Expires when the manager is deleted.
    std::shared_ptr<const bool> _alive = std::make_shared<const bool>(true);
};
