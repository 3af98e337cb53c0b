#pragma once
// The transfer thread of a Downloader: one libcurl multi handle driving at
// most the hinted number of transfers, the rest waiting in arrival order.
// It reports through the listener, on the transfer thread.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "network/downloaderhints.h"
#include "network/downloadtask.h"

namespace cocos2d {
namespace network {

class DownloaderCurl {
public:
    using TaskPtr = std::shared_ptr<const DownloadTask>;
    struct Listener {
        std::function<void(const TaskPtr&, int64_t received, int64_t total, int64_t expected)> progress;
        std::function<void(const TaskPtr&)> success;
        std::function<void(const TaskPtr&, int code, int internalCode, const std::string& text)> error;
    };

    DownloaderCurl(const DownloaderHints& hints, Listener listener);
    // Stops the thread; unfinished transfers are abandoned and their partial files removed.
    ~DownloaderCurl();
    DownloaderCurl(const DownloaderCurl&) = delete;
    DownloaderCurl& operator=(const DownloaderCurl&) = delete;

    void add(TaskPtr task);

    // Shared with the engine's other HTTP client: the options every transfer
    // gets (http and https only, also after a redirect; TLS peer and host
    // verified; no signals). libcurl's one-time start is CurlLibrary's.
    static void applyCommonOptions(void* easy); // CURL*

    // Internal per-transfer state; defined in the implementation.
    struct Transfer;

private:
    void run();
    void start(const TaskPtr& task);
    void finish(void* easy, int result);
    void abandonAll();

    DownloaderHints _hints;
    Listener _listener;
    void* _multi = nullptr; // CURLM*

    std::mutex _mutex; // guards _waiting and _stop
    std::deque<TaskPtr> _waiting;
    bool _stop = false;

    std::vector<std::unique_ptr<Transfer>> _active; // transfer thread only
    std::thread _thread;
};

} // namespace network
} // namespace cocos2d
