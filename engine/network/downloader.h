#pragma once
// Downloads files over HTTP(S) on a transfer thread of its own. Every callback
// runs on the main thread (through the scheduler's performFunctionInCocosThread),
// in the order: progress reports, then exactly one success or one error per task.
// A file is written to storagePath + the hint's suffix and renamed to storagePath
// on success; on any failure the partial file is removed. Callbacks still queued
// when the downloader is destroyed are dropped, and unfinished transfers are
// abandoned with their partial files removed.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "network/downloaderhints.h"
#include "network/downloadtask.h"

namespace cocos2d {

class Scheduler;

namespace network {

class DownloaderCurl;

class Downloader final {
public:
    using FileSuccess = std::function<void(const DownloadTask& task)>;
    // Bytes since the previous report, bytes so far, bytes announced (0 when unknown).
    using Progress = std::function<void(const DownloadTask& task, int64_t bytesReceived,
                                        int64_t totalBytesReceived, int64_t totalBytesExpected)>;
    // A DownloadTask error code, the library's or the HTTP status, and a text.
    using Error = std::function<void(const DownloadTask& task, int errorCode, int errorCodeInternal,
                                     const std::string& errorStr)>;

    Downloader();
    explicit Downloader(const DownloaderHints& hints);
    ~Downloader();
    Downloader(const Downloader&) = delete;
    Downloader& operator=(const Downloader&) = delete;

    FileSuccess onFileTaskSuccess;
    Progress onTaskProgress;
    Error onTaskError;

    void setOnFileTaskSuccess(const FileSuccess& callback) { onFileTaskSuccess = callback; }
    void setOnTaskProgress(const Progress& callback) { onTaskProgress = callback; }
    void setOnTaskError(const Error& callback) { onTaskError = callback; }

    // Queues a download; it starts when fewer than the hinted number of
    // transfers run. An empty URL or path ends in onTaskError with
    // ERROR_INVALID_PARAMS, also on the main thread.
    std::shared_ptr<const DownloadTask> createDownloadFileTask(const std::string& srcUrl,
                                                               const std::string& storagePath,
                                                               const std::string& identifier = "");

private:
    void post(std::function<void(Downloader&)> call);

    // Queued main-thread calls hold a weak reference and do nothing once it is gone.
    std::shared_ptr<bool> _alive;
    Scheduler* _scheduler;
    std::unique_ptr<DownloaderCurl> _transfers;
};

} // namespace network
} // namespace cocos2d
