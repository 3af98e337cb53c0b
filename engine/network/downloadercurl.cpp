#include "network/downloadercurl.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "base/log.h"
#include "network/curllibrary.h"

namespace cocos2d {
namespace network {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Progress is reported at the first bytes, then at most this often, then once at the end.
constexpr std::chrono::milliseconds kProgressInterval{100};
// The thread's longest sleep when nothing happens; new tasks and stop wake it at
// once. It also bounds how late a stalled transfer is noticed.
constexpr int kIdleWaitMs = 100;
// The longest gap between two looks at a transfer that counts as silence in
// full. A longer one means this process did not run (a starved or suspended
// machine); the peer could not be heard meanwhile, so only this much counts.
constexpr std::chrono::milliseconds kLongestCountedGap{250};
// libcurl's own connect time-out, in time-outs: it reads the wall clock, so
// it only catches a connect that watch() is never asked about.
constexpr long kConnectBackstopFactor = 10;

} // namespace

struct DownloaderCurl::Transfer {
    TaskPtr task;
    CURL* easy = nullptr;
    FILE* file = nullptr;
    std::string tempPath;
    int64_t total = 0;
    int64_t sinceReport = 0;
    SteadyClock::time_point lastReport;
    bool reported = false;
    bool writeFailed = false;
    int writeErrno = 0;
    uint64_t maxBody = 0; // 0: no limit
    bool tooLarge = false;
    bool stalled = false;
    SteadyClock::duration stallLimit{};
    SteadyClock::duration silence{};  // since the last bytes, or the start
    SteadyClock::time_point lastLook; // the last bytes or the last check of the silence
    const Listener* listener = nullptr;
    char errorText[CURL_ERROR_SIZE] = {0};

    int64_t expected() const
    {
        curl_off_t length = -1;
        CurlLibrary::api().easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        return length > 0 ? static_cast<int64_t>(length) : 0;
    }

    void report()
    {
        if (listener->progress) listener->progress(task, sinceReport, total, expected());
        sinceReport = 0;
        lastReport = SteadyClock::now();
        reported = true;
    }

    static size_t write(char* data, size_t size, size_t count, void* user)
    {
        auto* self = static_cast<Transfer*>(user);
        size_t bytes = size * count;
        if (bytes == 0) return 0;
        if (self->maxBody > 0 && static_cast<uint64_t>(self->total) + bytes > self->maxBody) {
            self->tooLarge = true;
            return 0; // ends the transfer; finish() reports it
        }
        if (std::fwrite(data, 1, bytes, self->file) != bytes) {
            self->writeFailed = true;
            self->writeErrno = errno;
            return 0; // makes libcurl end the transfer with a write error
        }
        self->heard();
        self->total += static_cast<int64_t>(bytes);
        self->sinceReport += static_cast<int64_t>(bytes);
        if (!self->reported || SteadyClock::now() - self->lastReport >= kProgressInterval) self->report();
        return bytes;
    }

    static size_t header(char*, size_t size, size_t count, void* user)
    {
        static_cast<Transfer*>(user)->heard();
        return size * count;
    }

    void heard()
    {
        silence = SteadyClock::duration::zero();
        lastLook = SteadyClock::now();
    }

    // libcurl's own low-speed check averages over several seconds, so a
    // stall right after a burst would go unnoticed for that long; this one
    // measures the silence itself, in the worker's own steps (see
    // kLongestCountedGap), so that a pause of this process is not taken for
    // a silent peer.
    static int watch(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        auto* self = static_cast<Transfer*>(user);
        const SteadyClock::time_point now = SteadyClock::now();
        self->silence += std::min<SteadyClock::duration>(now - self->lastLook, kLongestCountedGap);
        self->lastLook = now;
        if (self->stallLimit.count() > 0 && self->silence > self->stallLimit) {
            self->stalled = true;
            return 1; // aborts the transfer
        }
        return 0;
    }
};

DownloaderCurl::DownloaderCurl(const DownloaderHints& hints, Listener listener)
    : _hints(hints), _listener(std::move(listener))
{
    if (_hints.countOfMaxProcessingTasks == 0) _hints.countOfMaxProcessingTasks = 1;
    _multi = CurlLibrary::api().multi_init();
    if (!_multi) {
        log("DownloaderCurl::DownloaderCurl: curl_multi_init failed; downloads will fail");
        return;
    }
    _thread = std::thread([this] { run(); });
}

DownloaderCurl::~DownloaderCurl()
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stop = true;
    }
    if (_multi) CurlLibrary::api().multi_wakeup(_multi);
    if (_thread.joinable()) _thread.join();
    if (_multi) CurlLibrary::api().multi_cleanup(_multi);
}

void DownloaderCurl::applyCommonOptions(void* easyHandle)
{
    CURL* easy = static_cast<CURL*>(easyHandle);
    const CurlEntries& curl = CurlLibrary::api();
    curl.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl.easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl.easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl.easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
    curl.easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl.easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
}

void DownloaderCurl::add(TaskPtr task)
{
    if (!_multi) {
        if (_listener.error) {
            _listener.error(task, DownloadTask::ERROR_IMPL_INTERNAL, 0, "the transfer engine did not start");
        }
        return;
    }
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _waiting.push_back(std::move(task));
    }
    CurlLibrary::api().multi_wakeup(_multi);
}

void DownloaderCurl::run()
{
    const CurlEntries& curl = CurlLibrary::api();
    for (;;) {
        std::vector<TaskPtr> starting;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            if (_stop) break;
            while (_active.size() + starting.size() < _hints.countOfMaxProcessingTasks && !_waiting.empty()) {
                starting.push_back(std::move(_waiting.front()));
                _waiting.pop_front();
            }
        }
        for (const auto& task : starting) start(task);

        int running = 0;
        curl.multi_perform(_multi, &running);
        bool finishedAny = false;
        int left = 0;
        while (CURLMsg* message = curl.multi_info_read(_multi, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            finish(message->easy_handle, message->data.result);
            finishedAny = true;
        }
        // A freed slot goes to the next waiting task before sleeping.
        if (finishedAny) continue;
        curl.multi_poll(_multi, nullptr, 0, kIdleWaitMs, nullptr);
    }
    abandonAll();
}

void DownloaderCurl::start(const TaskPtr& task)
{
    auto transfer = std::make_unique<Transfer>();
    transfer->task = task;
    transfer->listener = &_listener;
    transfer->tempPath = task->storagePath + _hints.tempFileNameSuffix;
    transfer->file = std::fopen(transfer->tempPath.c_str(), "wb");
    if (!transfer->file) {
        std::string text = "cannot create " + transfer->tempPath + ": " + std::strerror(errno);
        if (_listener.error) _listener.error(task, DownloadTask::ERROR_FILE_OP_FAILED, 0, text);
        return;
    }
    const CurlEntries& curl = CurlLibrary::api();
    CURL* easy = curl.easy_init();
    if (!easy) {
        std::fclose(transfer->file);
        std::remove(transfer->tempPath.c_str());
        if (_listener.error) _listener.error(task, DownloadTask::ERROR_IMPL_INTERNAL, 0, "curl_easy_init failed");
        return;
    }
    transfer->easy = easy;
    long timeout = static_cast<long>(_hints.timeoutInSeconds);
    curl.easy_setopt(easy, CURLOPT_URL, task->requestURL.c_str());
    applyCommonOptions(easy);
    curl.easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
    // The time-out bounds connecting and every silence, not the transfer:
    // a large archive over a slow line must still arrive. The silence is
    // measured in watch(), which libcurl calls at every step of the loop,
    // the connect included; its own low-speed limit and connect time-out
    // would count a pause of this process as silence, so the first is not
    // set and the second is only a distant backstop.
    curl.easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, timeout * kConnectBackstopFactor);
    transfer->stallLimit = std::chrono::seconds(_hints.timeoutInSeconds);
    transfer->maxBody = _hints.maxBodyBytes;
    // An announced length past the limit fails before any byte is written.
    if (_hints.maxBodyBytes > 0) {
        curl.easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(_hints.maxBodyBytes));
    }
    transfer->heard();
    curl.easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl.easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Transfer::watch);
    curl.easy_setopt(easy, CURLOPT_XFERINFODATA, transfer.get());
    curl.easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::header);
    curl.easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
    curl.easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::write);
    curl.easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    curl.easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->errorText);
    curl.easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());
    CURLMcode added = curl.multi_add_handle(_multi, easy);
    if (added != CURLM_OK) {
        curl.easy_cleanup(easy);
        std::fclose(transfer->file);
        std::remove(transfer->tempPath.c_str());
        if (_listener.error) {
            _listener.error(task, DownloadTask::ERROR_IMPL_INTERNAL, static_cast<int>(added),
                            curl.multi_strerror(added));
        }
        return;
    }
    _active.push_back(std::move(transfer));
}

void DownloaderCurl::finish(void* easyHandle, int resultCode)
{
    CURL* easy = static_cast<CURL*>(easyHandle);
    auto found = std::find_if(_active.begin(), _active.end(),
                              [easy](const std::unique_ptr<Transfer>& t) { return t->easy == easy; });
    if (found == _active.end()) return;
    std::unique_ptr<Transfer> transfer = std::move(*found);
    _active.erase(found);
    const CurlEntries& curl = CurlLibrary::api();
    curl.multi_remove_handle(_multi, easy);

    auto result = static_cast<CURLcode>(resultCode);
    long status = 0;
    curl.easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    // Buffered bytes reach the disk only here, so a full disk may show up only now.
    bool flushed = std::fflush(transfer->file) == 0;
    int flushErrno = errno;
    bool closed = std::fclose(transfer->file) == 0;
    if (!flushed || !closed) {
        transfer->writeErrno = flushed ? errno : flushErrno;
    }
    transfer->file = nullptr;

    int code = DownloadTask::ERROR_NO_ERROR;
    int internal = 0;
    std::string text;
    if (transfer->writeFailed || !flushed || !closed) {
        code = DownloadTask::ERROR_FILE_OP_FAILED;
        internal = CURLE_WRITE_ERROR;
        text = "cannot write " + transfer->tempPath + ": " + std::strerror(transfer->writeErrno);
    } else if (transfer->tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
        code = DownloadTask::ERROR_IMPL_INTERNAL;
        internal = CURLE_FILESIZE_EXCEEDED;
        text = "the body is larger than " + std::to_string(_hints.maxBodyBytes) + " bytes";
    } else if (transfer->stalled) {
        code = DownloadTask::ERROR_IMPL_INTERNAL;
        internal = CURLE_OPERATION_TIMEDOUT;
        text = "no data received for " + std::to_string(_hints.timeoutInSeconds) + " s";
    } else if (status >= 400) {
        code = DownloadTask::ERROR_IMPL_INTERNAL;
        internal = static_cast<int>(status);
        text = "HTTP status " + std::to_string(status);
    } else if (result != CURLE_OK) {
        code = DownloadTask::ERROR_IMPL_INTERNAL;
        internal = static_cast<int>(result);
        text = transfer->errorText[0] ? transfer->errorText : curl.easy_strerror(result);
    } else if (std::rename(transfer->tempPath.c_str(), transfer->task->storagePath.c_str()) != 0) {
        code = DownloadTask::ERROR_FILE_OP_FAILED;
        text = "cannot rename " + transfer->tempPath + ": " + std::strerror(errno);
    }
    curl.easy_cleanup(easy);

    if (code != DownloadTask::ERROR_NO_ERROR) {
        std::remove(transfer->tempPath.c_str());
        if (_listener.error) _listener.error(transfer->task, code, internal, text);
        return;
    }
    // The last report shows the whole file, also for an empty one.
    if ((transfer->sinceReport > 0 || !transfer->reported) && _listener.progress) {
        _listener.progress(transfer->task, transfer->sinceReport, transfer->total, transfer->total);
    }
    if (_listener.success) _listener.success(transfer->task);
}

void DownloaderCurl::abandonAll()
{
    for (auto& transfer : _active) {
        CurlLibrary::api().multi_remove_handle(_multi, transfer->easy);
        CurlLibrary::api().easy_cleanup(transfer->easy);
        std::fclose(transfer->file);
        std::remove(transfer->tempPath.c_str());
    }
    _active.clear();
    std::lock_guard<std::mutex> lock(_mutex);
    _waiting.clear();
}

} // namespace network
} // namespace cocos2d
