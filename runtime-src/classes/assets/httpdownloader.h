#pragma once
// The client's own HTTP downloader: fetches http/https URLs into local files or
// into memory through libcurl's multi interface, stepped by the HTTP task list
// once a frame on the main thread (no thread of its own). Every finished
// request is reported once through the callback with the URL, the local path,
// the body (requests kept in memory) and the size: the bytes received, or -1
// on failure (a failed request leaves no file). Main thread only.
//
// Constructed directly, the object is listed and holds two references (the
// creator's and the list's); the list lets it go once the creator releases it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "assets/httptask.h"

class HttpDownloadWorker;

class HttpDownloader : public HttpTask {
public:
    using Callback = std::function<void(const std::string& url, const std::string& localPath,
                                        const std::string& data, int size)>;

    HttpDownloader();
    ~HttpDownloader() override;

    // The scripts' factory: autoreleased, with one more reference that nothing
    // releases, so the downloader lives until the process ends.
    static HttpDownloader* create();

    // Starts a request; an empty localPath keeps the body in memory. timeout in
    // seconds, 0 or less for none. True also when the URL is already held (then
    // nothing new starts); false when the request cannot start (no callback then).
    bool addRequest(const std::string& url, const std::string& localPath, int timeout);
    // Stops a held request without a callback; a partial file stays.
    void delRequest(const std::string& url);
    // Replaces the completion callback.
    bool setCallback(const Callback& callback);

    // The longest body a request may receive, for requests started after the
    // call; a longer one fails (size -1, its partial file removed). 64 MB
    // unless set; 0 or less restores that.
    static constexpr int64_t DEFAULT_MAX_BODY_BYTES = 64LL * 1024 * 1024;
    void setMaxBodyBytes(int64_t bytes);
    int64_t getMaxBodyBytes() const;

    // Bytes received and summed average speeds (bytes/s) of the running
    // requests, as of the last step.
    double getDownloadSize() const;
    double getDownloadSpeed() const;
    // Every byte received since the downloader was made, finished and failed
    // requests included.
    int64_t getDownloadTotalSize() const;

    void tick() override;

private:
    std::unique_ptr<HttpDownloadWorker> _worker;
};
