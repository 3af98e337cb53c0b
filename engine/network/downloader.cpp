/*
 * Carries the events of DownloaderCurl to the user's callbacks on the main thread. Each listener
 * closure copies what its event holds into a function and gives it to post(), which queues it on
 * the scheduler. The callback is looked up only when that function runs, so it may still be set or
 * changed after a task was created. Shutdown goes in a fixed order: transfers, then the _alive
 * flag, then the scheduler.
 */
#include "network/downloader.h"

#include "base/director.h"
#include "base/log.h"
#include "base/scheduler.h"
#include "network/downloadercurl.h"

namespace cocos2d {
namespace network {

Downloader::Downloader() : Downloader(DownloaderHints()) {}

Downloader::Downloader(const DownloaderHints& hints)
    : _alive(std::make_shared<bool>(true)), _scheduler(Director::getInstance()->getScheduler())
{
    // Held so that callbacks posted by the transfer thread always have a queue to go to.
    _scheduler->retain();
    DownloaderCurl::Listener listener;
    listener.progress = [this](const DownloaderCurl::TaskPtr& task, int64_t received, int64_t total,
                               int64_t expected) {
        post([task, received, total, expected](Downloader& self) {
            // Called through a copy, so that the function object survives if the callback replaces
            // onTaskProgress or destroys the downloader.
            Progress callback = self.onTaskProgress;
            if (callback) callback(*task, received, total, expected);
        });
    };
    listener.success = [this](const DownloaderCurl::TaskPtr& task) {
        post([task](Downloader& self) {
            FileSuccess callback = self.onFileTaskSuccess;
            if (callback) callback(*task);
        });
    };
    listener.error = [this](const DownloaderCurl::TaskPtr& task, int code, int internal, const std::string& text) {
        post([task, code, internal, text](Downloader& self) {
            log("Downloader: %s failed: %s (%d, %d)", task->requestURL.c_str(), text.c_str(), code, internal);
            Error callback = self.onTaskError;
            if (callback) callback(*task, code, internal, text);
        });
    };
    // Created last, because its constructor starts the transfer thread and post() needs _alive and
    // _scheduler to be set by then.
    _transfers = std::make_unique<DownloaderCurl>(hints, std::move(listener));
}

Downloader::~Downloader()
{
    // The transfer thread ends first, so nothing posts after _alive is gone.
    _transfers.reset();
    _alive.reset();
    _scheduler->release();
}

std::shared_ptr<const DownloadTask> Downloader::createDownloadFileTask(const std::string& srcUrl,
                                                                      const std::string& storagePath,
                                                                      const std::string& identifier)
{
    auto task = std::make_shared<DownloadTask>();
    task->requestURL = srcUrl;
    task->storagePath = storagePath;
    task->identifier = identifier;
    // Const from here on: the transfer thread reads the same object without a lock, so its fields
    // must not change any more.
    std::shared_ptr<const DownloadTask> shared = task;
    if (srcUrl.empty() || storagePath.empty()) {
        // Refused tasks are reported through the same queue as failed transfers, and the task is
        // still returned, so the result is never null.
        post([shared](Downloader& self) {
            log("Downloader::createDownloadFileTask: empty URL or storage path (identifier \"%s\")",
                shared->identifier.c_str());
            Error callback = self.onTaskError;
            if (callback) callback(*shared, DownloadTask::ERROR_INVALID_PARAMS, 0, "empty URL or storage path");
        });
        return shared;
    }
    _transfers->add(shared);
    return shared;
}

void Downloader::post(std::function<void(Downloader&)> call)
{
    // Weak, since a strong reference in the queue would keep the flag alive past the destructor.
    // The test and the call below are separate steps, so the downloader must be destroyed on the
    // thread that runs these functions.
    std::weak_ptr<bool> alive = _alive;
    Downloader* self = this;
    _scheduler->performFunctionInCocosThread([alive, self, call = std::move(call)] {
        // A callback may destroy this downloader; nothing touches it afterwards.
        if (alive.expired()) return;
        call(*self);
    });
}

} // namespace network
} // namespace cocos2d
