#include "assets/httpdownloader.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <map>

#include "assets/httpmanager.h"
#include "core/utilex.h"
#include "network/curllibrary.h"
#include "network/downloadercurl.h"

namespace {

// libcurl's own default from 8.3 on; older versions follow redirects without end.
constexpr long kMaxRedirects = 30;
constexpr long kConnectTimeoutSeconds = 10;
constexpr int kLongestTimeoutSeconds = 1200;
constexpr int kTimeoutGraceSeconds = 10;
// Bounds on the libcurl calls of one step, so a busy handle cannot hold a frame.
constexpr int kMaxCallsPerStep = 256;

std::string withSlashes(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

} // namespace

// One request; the worker owns it (its address is libcurl's write pointer).
struct HttpDownloadItem {
    bool done = false;
    std::string url;
    std::string localPath; // empty: the body is kept in data
    std::string data;
    CURL* easy = nullptr;
    FILE* file = nullptr;
    int timeout = 0;       // seconds; 0 or less means none
    int64_t received = 0;  // body bytes libcurl handed over
    int64_t counted = 0;   // of those, already added to the worker's total
    int64_t maxBody = HttpDownloader::DEFAULT_MAX_BODY_BYTES;
};

// The libcurl engine of one downloader: a multi handle and its requests by URL.
class HttpDownloadWorker {
public:
    HttpDownloadWorker();
    ~HttpDownloadWorker();
    HttpDownloadWorker(const HttpDownloadWorker&) = delete;
    HttpDownloadWorker& operator=(const HttpDownloadWorker&) = delete;

    bool addRequest(const std::string& url, const std::string& localPath, int timeout);
    void delRequest(const std::string& url);
    void update(int ms);

    HttpDownloader::Callback callback;
    int64_t maxBody = HttpDownloader::DEFAULT_MAX_BODY_BYTES;
    int64_t totalSize = 0;
    double size = 0;
    double speed = 0;

private:
    bool startRequest(HttpDownloadItem& item);
    void stopRequest(HttpDownloadItem& item);
    void doneRequest(HttpDownloadItem& item, bool ok);
    void countBytes(HttpDownloadItem& item);
    static size_t onWriteData(char* data, size_t size, size_t count, void* user);

    CURLM* _multi = nullptr;
    std::map<std::string, std::unique_ptr<HttpDownloadItem>> _items;
};

HttpDownloadWorker::HttpDownloadWorker() = default;

HttpDownloadWorker::~HttpDownloadWorker()
{
    for (auto& entry : _items) {
        if (entry.second) stopRequest(*entry.second);
    }
    _items.clear();
    if (_multi) cocos2d::CurlLibrary::api().multi_cleanup(_multi);
}

bool HttpDownloadWorker::addRequest(const std::string& url, const std::string& localPath, int timeout)
{
    if (_items.count(url)) return true;
    auto item = std::make_unique<HttpDownloadItem>();
    item->url = url;
    item->localPath = localPath;
    item->timeout = timeout;
    item->maxBody = maxBody;
    if (!startRequest(*item)) return false;
    _items[url] = std::move(item);
    return true;
}

void HttpDownloadWorker::delRequest(const std::string& url)
{
    auto found = _items.find(url);
    if (found == _items.end()) return;
    // Moved out first: stopping must not leave a dangling entry if anything looks.
    std::unique_ptr<HttpDownloadItem> item = std::move(found->second);
    _items.erase(found);
    if (!item) return;
    countBytes(*item);
    stopRequest(*item);
}

bool HttpDownloadWorker::startRequest(HttpDownloadItem& item)
{
    const cocos2d::CurlEntries& curl = cocos2d::CurlLibrary::api();
    if (!_multi) {
        _multi = curl.multi_init();
        if (!_multi) {
            cocos2d::log("HttpDownloadWorker::startRequest: curl_multi_init failed");
            return false;
        }
    }
    if (item.easy) return true;

    if (!item.localPath.empty()) {
        // A bare file name has no folder to make (getParentDir gives the name itself).
        const std::string parent = UtilEx::getParentDir(item.localPath);
        if (parent != withSlashes(item.localPath)) UtilEx::makeDirectory(parent);
        item.file = std::fopen(item.localPath.c_str(), "wb");
        if (!item.file) {
            cocos2d::log("HttpDownloadWorker::startRequest: cannot open %s", item.localPath.c_str());
            stopRequest(item);
            return false;
        }
    }

    item.easy = curl.easy_init();
    if (!item.easy) {
        cocos2d::log("HttpDownloadWorker::startRequest: curl_easy_init failed for %s", item.url.c_str());
        stopRequest(item);
        return false;
    }
    CURL* easy = item.easy;
    curl.easy_setopt(easy, CURLOPT_URL, item.url.c_str());
    // Scripts hand in any address: the engine's HTTP(S)-only, verified-TLS
    // options, with this downloader's own redirect cap on top.
    cocos2d::network::DownloaderCurl::applyCommonOptions(easy);
    curl.easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl.easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpDownloadWorker::onWriteData);
    curl.easy_setopt(easy, CURLOPT_WRITEDATA, &item);
    if (item.timeout > 0) {
        const long total = std::min(item.timeout, kLongestTimeoutSeconds) + kTimeoutGraceSeconds;
        curl.easy_setopt(easy, CURLOPT_TIMEOUT, total);
    }
    curl.easy_setopt(easy, CURLOPT_FORBID_REUSE, 0L);
    curl.easy_setopt(easy, CURLOPT_NOPROGRESS, 1L);
    curl.easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl.easy_setopt(easy, CURLOPT_HEADER, 0L);
    curl.easy_setopt(easy, CURLOPT_READFUNCTION, nullptr);
    curl.easy_setopt(easy, CURLOPT_POST, 0L);

    const CURLMcode added = curl.multi_add_handle(_multi, easy);
    if (added != CURLM_OK) {
        cocos2d::log("HttpDownloadWorker::startRequest: curl_multi_add_handle failed for %s: %s", item.url.c_str(),
                     curl.multi_strerror(added));
        stopRequest(item);
        return false;
    }
    int running = 0;
    curl.multi_perform(_multi, &running);
    cocos2d::log("http-download:startRequest: %s, %s", item.url.c_str(), item.localPath.c_str());
    return true;
}

size_t HttpDownloadWorker::onWriteData(char* data, size_t size, size_t count, void* user)
{
    const size_t bytes = size * count;
    auto* item = static_cast<HttpDownloadItem*>(user);
    if (!data || !item) return bytes;
    if (static_cast<int64_t>(bytes) > item->maxBody - item->received) {
        // A count other than bytes makes libcurl end the transfer as an error.
        cocos2d::log("HttpDownloadWorker::onWriteData: %s passes %lld bytes, stopped", item->url.c_str(),
                     static_cast<long long>(item->maxBody));
        return 0;
    }
    item->received += static_cast<int64_t>(bytes);
    if (item->file) {
        // A short write (full disk) must not pass for a complete file: a
        // count other than bytes makes libcurl end the transfer as an error.
        if (std::fwrite(data, 1, bytes, item->file) != bytes) {
            cocos2d::log("HttpDownloadWorker::onWriteData: cannot write %s", item->localPath.c_str());
            return 0;
        }
    } else {
        item->data.append(data, bytes);
    }
    return bytes;
}

void HttpDownloadWorker::stopRequest(HttpDownloadItem& item)
{
    cocos2d::log("http-download:stopRequest: %s, %s", item.url.c_str(), item.localPath.c_str());
    if (item.easy) {
        if (_multi) cocos2d::CurlLibrary::api().multi_remove_handle(_multi, item.easy);
        cocos2d::CurlLibrary::api().easy_cleanup(item.easy);
        item.easy = nullptr;
    }
    if (item.file) {
        std::fclose(item.file);
        item.file = nullptr;
    }
    item.done = true;
}

void HttpDownloadWorker::countBytes(HttpDownloadItem& item)
{
    totalSize += item.received - item.counted;
    item.counted = item.received;
}

void HttpDownloadWorker::doneRequest(HttpDownloadItem& item, bool ok)
{
    // Buffered bytes reach the disk only now, so a full disk may show up only here.
    if (ok && item.file && std::fflush(item.file) != 0) {
        cocos2d::log("HttpDownloadWorker::doneRequest: cannot write %s", item.localPath.c_str());
        ok = false;
    }
    cocos2d::log("http-download:doneRequest: %s, %s, %d", item.url.c_str(), item.localPath.c_str(), ok ? 1 : 0);
    countBytes(item);

    int size = -1;
    if (ok) {
        const long long bytes = item.file ? static_cast<long long>(std::ftell(item.file))
                                          : static_cast<long long>(item.data.size());
        size = static_cast<int>(std::min<long long>(bytes, INT_MAX));
    } else if (item.file) {
        std::fclose(item.file);
        item.file = nullptr;
        // Only what a download leaves behind goes: a file, or a link (not what
        // it points to). A device or pipe a script named stays where it is.
        struct stat info {};
        if (lstat(item.localPath.c_str(), &info) == 0 && (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)))
            UtilEx::deleteFile(item.localPath);
    } else {
        item.data.clear();
    }
    stopRequest(item);

    // The callback may delete or re-add this URL, or replace itself: it gets
    // copies, and nothing here touches the item after it.
    if (!callback) return;
    const HttpDownloader::Callback call = callback;
    const std::string url = item.url;
    const std::string localPath = item.localPath;
    const std::string data = std::move(item.data);
    call(url, localPath, data, size);
}

void HttpDownloadWorker::update(int ms)
{
    if (_items.empty()) return;

    const cocos2d::CurlEntries& curl = cocos2d::CurlLibrary::api();
    long curlTimeout = -1;
    curl.multi_timeout(_multi, &curlTimeout);
    if (curlTimeout < 0) curlTimeout = 0;
    long wait = std::min<long>(ms, curlTimeout);
    if (wait < 1 || wait > 10) wait = 1;
    // poll-based: no descriptor limit as with select.
    curl.multi_wait(_multi, nullptr, 0, static_cast<int>(wait), nullptr);

    int running = 0;
    for (int calls = 0; calls < kMaxCallsPerStep; ++calls) {
        if (curl.multi_perform(_multi, &running) != CURLM_CALL_MULTI_PERFORM || running <= 0) break;
    }

    for (int reads = 0; reads < kMaxCallsPerStep; ++reads) {
        int left = 0;
        CURLMsg* message = curl.multi_info_read(_multi, &left);
        if (!message) break;
        if (message->msg != CURLMSG_DONE) continue;
        // The message does not survive removing its handle: copy what is needed.
        CURL* const easy = message->easy_handle;
        const CURLcode result = message->data.result;
        for (auto& entry : _items) {
            HttpDownloadItem* item = entry.second.get();
            if (!item || !item->easy || item->easy != easy) continue;
            bool ok = false;
            if (result == CURLE_OK) {
                long code = 0;
                curl.easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
                ok = code == 200;
                cocos2d::log("http-download:update: %s, %s, code:%ld", item->url.c_str(), item->localPath.c_str(),
                             code);
            } else {
                cocos2d::log("http-download:update (result != CURLE_OK): %s, %s, result:%d", item->url.c_str(),
                             item->localPath.c_str(), static_cast<int>(result));
            }
            doneRequest(*item, ok);
            break; // the callback may have changed _items
        }
    }

    size = 0;
    speed = 0;
    for (auto it = _items.begin(); it != _items.end();) {
        HttpDownloadItem* item = it->second.get();
        if (!item || item->done) {
            it = _items.erase(it);
            continue;
        }
        countBytes(*item);
        curl_off_t bytes = 0;
        curl_off_t bytesPerSecond = 0;
        curl.easy_getinfo(item->easy, CURLINFO_SIZE_DOWNLOAD_T, &bytes);
        curl.easy_getinfo(item->easy, CURLINFO_SPEED_DOWNLOAD_T, &bytesPerSecond);
        size += static_cast<double>(bytes);
        speed += static_cast<double>(bytesPerSecond);
        ++it;
    }
}

// ----------------------------------------------------------------- downloader

HttpDownloader::HttpDownloader() : _worker(std::make_unique<HttpDownloadWorker>())
{
    retain(); // the task list's reference
    HttpManager::getTaskList().push_back(this);
}

HttpDownloader::~HttpDownloader() = default;

HttpDownloader* HttpDownloader::create()
{
    auto* downloader = new HttpDownloader();
    cocos2d::log("HttpDownloader:create %p", static_cast<void*>(downloader));
    downloader->autorelease();
    // Kept for good: a script's downloader must never die under a running download.
    downloader->retain();
    return downloader;
}

bool HttpDownloader::addRequest(const std::string& url, const std::string& localPath, int timeout)
{
    return _worker ? _worker->addRequest(url, localPath, timeout) : false;
}

void HttpDownloader::delRequest(const std::string& url)
{
    if (_worker) _worker->delRequest(url);
}

bool HttpDownloader::setCallback(const Callback& callback)
{
    if (!_worker) return false;
    _worker->callback = callback;
    return true;
}

void HttpDownloader::setMaxBodyBytes(int64_t bytes)
{
    if (_worker) _worker->maxBody = bytes > 0 ? bytes : DEFAULT_MAX_BODY_BYTES;
}

int64_t HttpDownloader::getMaxBodyBytes() const { return _worker ? _worker->maxBody : DEFAULT_MAX_BODY_BYTES; }

double HttpDownloader::getDownloadSize() const { return _worker ? _worker->size : 0; }

double HttpDownloader::getDownloadSpeed() const { return _worker ? _worker->speed : 0; }

int64_t HttpDownloader::getDownloadTotalSize() const { return _worker ? _worker->totalSize : 0; }

void HttpDownloader::tick()
{
    if (_worker) _worker->update(interval);
}
